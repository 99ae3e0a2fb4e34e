/* Prints the names of one function list, one per line, for the export and version script checks:
 * "zuqormgr", "zuqorpci" or "zupcibrd" selects the manager's, the plug-in's or the bridge
 * library's list. Built as C, so the lists stay usable from C. */
#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include "pciBrdWrapper/zuPciBrd.h"

#include <stdio.h>
#include <string.h>

/* Each entry declares its function once more: an entry whose return or parameter types differ
 * from the prototype does not compile. */
#define REDECLARE_MANAGER(returnType, name, parameters) returnType qorManager_##name parameters;
#define REDECLARE_PLUGIN(returnType, name, parameters)  returnType qorPlugin_##name parameters;
#define REDECLARE_BRIDGE(returnType, name, parameters)  returnType ZuPciBrd_##name parameters;
ZUQOR_MANAGER_FUNCTIONS(REDECLARE_MANAGER)
ZUQOR_PLUGIN_FUNCTIONS(REDECLARE_PLUGIN)
ZUPCIBRD_FUNCTIONS(REDECLARE_BRIDGE)

#define MANAGER_NAME(returnType, name, parameters) "qorManager_" #name,
#define PLUGIN_NAME(returnType, name, parameters)  "qorPlugin_" #name,
#define BRIDGE_NAME(returnType, name, parameters)  "ZuPciBrd_" #name,
static const char* const kManager[] = {ZUQOR_MANAGER_FUNCTIONS(MANAGER_NAME) NULL};
static const char* const kPlugin[] = {ZUQOR_PLUGIN_FUNCTIONS(PLUGIN_NAME) NULL};
static const char* const kBridge[] = {ZUPCIBRD_FUNCTIONS(BRIDGE_NAME) NULL};

int main(int argc, char** argv) {
    const char* const* names = NULL;
    size_t k;
    if (argc == 2 && strcmp(argv[1], "zuqormgr") == 0) names = kManager;
    if (argc == 2 && strcmp(argv[1], "zuqorpci") == 0) names = kPlugin;
    if (argc == 2 && strcmp(argv[1], "zupcibrd") == 0) names = kBridge;
    if (names == NULL) {
        fprintf(stderr, "usage: listedFunctions zuqormgr|zuqorpci|zupcibrd\n");
        return 2;
    }
    for (k = 0; names[k] != NULL; ++k) printf("%s\n", names[k]);
    return 0;
}
