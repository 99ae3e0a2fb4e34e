/*
 * Writes zuqor/_header.py, the Python package's copy of what the public headers define: the
 * status table, the seven functions' signatures, the constants the package reads and the
 * manager's soname. Compiled against the headers themselves, so the copy cannot be wrong; the
 * test suite compares the committed module with this program's output.
 */
#include <zuqor/qorManager.h>

#include <stdio.h>

#ifndef ZUQOR_MANAGER_SONAME
#error "ZUQOR_MANAGER_SONAME must name the manager library's soname"
#endif

/* `text` as a Python string literal; the header's texts are ASCII, anything else is escaped. */
static void pythonString(const char* text) {
    putchar('"');
    for (const unsigned char* c = (const unsigned char*)text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') {
            printf("\\%c", *c);
        } else if (*c < 0x20 || *c > 0x7e) {
            printf("\\x%02x", *c);
        } else {
            putchar(*c);
        }
    }
    putchar('"');
}

static void status(const char* name, long code, const char* group, const char* meaning) {
    printf("    %ld: (\"%s\", \"%s\", ", code, name, group);
    pythonString(meaning);
    printf("),\n");
}

static void function(const char* returnType, const char* name, const char* parameters) {
    printf("    \"qorManager_%s\": (\"%s\", ", name, returnType);
    pythonString(parameters);
    printf("),\n");
}

/* Attribute identifiers and handles read best in hexadecimal, as the header writes them. */
static void constant(const char* name, long long value) {
    if (value >= 0x10000) {
        printf("%s = 0x%08llX\n", name, value);
    } else {
        printf("%s = %lld\n", name, value);
    }
}

/* Writes to standard output, or to the file named by the one argument. */
int main(int argc, char** argv) {
    if (argc > 2) {
        fprintf(stderr, "usage: %s [FILE]\n", argv[0]);
        return 2;
    }
    if (argc == 2 && freopen(argv[1], "w", stdout) == NULL) {
        perror(argv[1]);
        return 1;
    }
    printf(
        "# Generated from include/zuqor/qorManager.h and qorStatus.h by\n"
        "# python/generator/headerModule.c; do not edit. After a change of the headers, run\n"
        "# cmake --build BUILD --target python_header_module\n\n");

    printf("MANAGER_SONAME = ");
    pythonString(ZUQOR_MANAGER_SONAME);
    printf("\n\n");

    printf("# Every status code: (constant name, the header's group, what it means).\n");
    printf("STATUSES: dict[int, tuple[str, str, str]] = {\n");
#define ZUQOR_CELL_MANAGER(name, code, meaning)  status(#name, (long)(code), "manager", meaning);
#define ZUQOR_CELL_PLUGIN(name, code, meaning)   status(#name, (long)(code), "plugin", meaning);
#define ZUQOR_CELL_PLATFORM(name, code, meaning) status(#name, (long)(code), "platform", meaning);
#define ZUQOR_CELL_SUPPORT(name, code, meaning)  status(#name, (long)(code), "support", meaning);
#define ZUQOR_CELL_BRIDGE(name, code, meaning)   status(#name, (long)(code), "bridge", meaning);
    ZUQOR_STATUS_LIST_MANAGER(ZUQOR_CELL_MANAGER)
    ZUQOR_STATUS_LIST_PLUGIN(ZUQOR_CELL_PLUGIN)
    ZUQOR_STATUS_LIST_PLATFORM(ZUQOR_CELL_PLATFORM)
    ZUQOR_STATUS_LIST_SUPPORT(ZUQOR_CELL_SUPPORT)
    ZUQOR_STATUS_LIST_BRIDGE(ZUQOR_CELL_BRIDGE)
    printf("}\n\n");

    /* A row that ZUQOR_STATUS_LIST holds but no group list does would be missed above. */
    long listed = 0;
#define ZUQOR_COUNT_(name, code, meaning) ++listed;
    ZUQOR_STATUS_LIST(ZUQOR_COUNT_)
    printf("STATUS_COUNT = %ld\n\n", listed);

    printf("# The seven functions: (return type, parameter list), as the header declares them.\n");
    printf("FUNCTIONS: dict[str, tuple[str, str]] = {\n");
#define ZUQOR_FUNCTION_(returnType, name, parameters) function(#returnType, #name, #parameters);
    ZUQOR_MANAGER_FUNCTIONS(ZUQOR_FUNCTION_)
    printf("}\n\n");

#define ZUQOR_CONSTANT_(name) constant(#name, (long long)(name));
    ZUQOR_CONSTANT_(kQorManInitDefault)
    ZUQOR_CONSTANT_(kQorManInvalidDeviceHandle)
    ZUQOR_CONSTANT_(kQorManTextBufferSize)
    ZUQOR_CONSTANT_(kQorManSuccess)
    ZUQOR_CONSTANT_(kQorManErrInvalidParam)
    ZUQOR_CONSTANT_(kQorManErrAttributeNotSupported)
    ZUQOR_CONSTANT_(kQorManErrInsufficientBufferSize)
    ZUQOR_CONSTANT_(kZuPemoErrInvalidParameter)
    ZUQOR_CONSTANT_(kQorManCategoryPci)
    ZUQOR_CONSTANT_(kQorManCategoryExpresscard)
    ZUQOR_CONSTANT_(kQorManCategorySwitchboxQor)
    ZUQOR_CONSTANT_(kQorManAttrDepth)
    ZUQOR_CONSTANT_(kQorManAttrDsPortCount)
    ZUQOR_CONSTANT_(kQorManAttrDeviceCategory)
    ZUQOR_CONSTANT_(kQorManAttrPciBusNumber)
    ZUQOR_CONSTANT_(kQorManAttrPciDeviceNumber)
    ZUQOR_CONSTANT_(kQorManAttrPciFunctionNumber)
    ZUQOR_CONSTANT_(kQorManAttrLinkWidthPerLabel)
    ZUQOR_CONSTANT_(kQorManAttrDsPortLinkWidth)
    ZUQOR_CONSTANT_(kQorManAttrDsPortLinkParam)
    ZUQOR_CONSTANT_(kQorManAttrDsPortMaxLinkWidth)
    ZUQOR_CONSTANT_(kQorManAttrDsPortMaxLinkGeneration)
    ZUQOR_CONSTANT_(kQorManAttrDsPortSecondaryBus)
    ZUQOR_CONSTANT_(kQorManAttrUpstreamPortSlotPath)
    ZUQOR_CONSTANT_(kQorManAttrUpstreamPortName)
    ZUQOR_CONSTANT_(kQorManAttrDsPortSlotPath)
    ZUQOR_CONSTANT_(kQorManAttrDsPortName)
    ZUQOR_CONSTANT_(kQorManAttrDeviceName)
    ZUQOR_CONSTANT_(kQorManAttrTerminalDeviceName)
    ZUQOR_CONSTANT_(kQorManAttrTerminalPortName)
    ZUQOR_CONSTANT_(kQorManAttrModelName)
    ZUQOR_CONSTANT_(kQorManAttrUpstreamDeviceName)
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror(argc == 2 ? argv[1] : "standard output");
        return 1;
    }
    return 0;
}
