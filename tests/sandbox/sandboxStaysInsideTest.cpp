// The sandbox programs copied with their lib/ but without one of the libraries that come with
// them, run in a sandbox as root and traced: whatever they lack, they name no file of the machine
// beyond what the loader and the C library give every program. A missing relocation library
// changes nothing; a missing bridge library is an error that names the file in the copy's lib/.
#include "../support/qorsimSandbox.h"
#include "../support/temporaryDirectory.h"
#include "../support/workingDirectory.h"
#include "fileTrace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace sandboxTest {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// A library of the system's that the loader maps into every program (the C and C++ libraries,
// a sanitizer's runtime), as opposed to one of ours or a file of our installed places.
bool systemLibrary(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    bool inLibraryDirectory = false;
    for (const char* directory :
         {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/", "/usr/local/lib/"})
        inLibraryDirectory = inLibraryDirectory || startsWith(path, directory);
    return inLibraryDirectory && (startsWith(name, "lib") || startsWith(name, "ld-")) &&
           name.find(".so") != std::string::npos && !startsWith(name, "libzu") &&
           path.find("/zuqormanager") == std::string::npos;
}

// What any program names: the loader's cache, the user database, locale data, its own view
// under /proc, the device nodes and the scratch file of ThreadSanitizer's runtime.
bool everyProgramsFile(const std::string& path) {
    for (const char* file : {"/etc/ld.so.cache", "/etc/ld.so.preload", "/etc/nsswitch.conf",
                             "/etc/passwd", "/etc/group", "/etc/localtime"})
        if (path == file) return true;
    for (const char* prefix : {"/proc/self/", "/proc/thread-self/", "/dev/", "/usr/lib/locale/",
                               "/usr/share/locale/", "/usr/lib/x86_64-linux-gnu/gconv/"})
        if (startsWith(path, prefix)) return true;
    if (startsWith(path.substr(path.rfind('/') + 1), "tsan.rodata.")) return true;
    return systemLibrary(path);
}

// The traced names that lie outside `roots` and are no file of every program's; a relative name
// lies below the working directory (or a directory already opened) unless it climbs out.
std::vector<std::string> outside(const std::vector<sTracedFile>& files,
                                 const std::vector<std::string>& roots) {
    std::vector<std::string> found;
    for (const sTracedFile& file : files) {
        bool inside = false;
        if (file.relative) {
            inside = ("/" + file.path + "/").find("/../") == std::string::npos;
        } else {
            for (const std::string& root : roots)
                inside = inside || startsWith(file.path, root + "/");
            inside = inside || everyProgramsFile(file.path);
        }
        if (!inside) found.push_back(file.call + " " + file.path);
    }
    return found;
}

bool names(const std::vector<sTracedFile>& files, const std::string& path) {
    for (const sTracedFile& file : files)
        if (file.path == path) return true;
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct sTracedRun {
    zuqorTest::sProgramResult result;
    std::vector<sTracedFile> files;
    std::string straceErrors;  // when the trace holds nothing
};

// The programs of the sandbox flavor, copied into bin/ with every library but `missing` in lib/,
// and a demo sandbox whose registration names the copy's plug-in.
class cCopiedPrograms {
public:
    explicit cCopiedPrograms(const std::string& missing)
        : mSandbox(zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json"),
                   {"--models", ZUQOR_EXAMPLE_MODELS, "--pci-plugin", plugin()}) {
        mkdir(mCopy.file("bin").c_str(), 0755);
        mkdir(mCopy.file("lib").c_str(), 0755);
        for (const char* program : {ZUQOR_SANDBOX_QORLS, ZUQOR_SANDBOX_QORCHECK,
                                    ZUQOR_SANDBOX_LIST_DEVICES}) {
            const std::string path = program;
            zuqorTest::copyExecutable(path, mCopy.file("bin" + path.substr(path.rfind('/'))));
        }
        for (const std::string& library : {std::string(ZUQOR_SANDBOX_MANAGER_SONAME),
                                          std::string("libzupcibrd.so.1"),
                                          std::string("libzurelocations.so.0")}) {
            if (library == missing) continue;
            zuqorTest::copyExecutable(std::string(ZUQOR_SANDBOX_LIBRARY_DIR) + "/" + library,
                                      mCopy.file("lib/" + library));
        }
        zuqorTest::copyExecutable(ZUQOR_SANDBOX_PCI_PLUGIN, plugin());
    }

    std::string program(const std::string& name) const { return mCopy.file("bin/" + name); }
    std::string library(const std::string& name) const { return mCopy.file("lib/" + name); }
    const std::string& root() const { return mSandbox.root(); }
    // Where everything that the copied programs may name lies.
    std::vector<std::string> roots() const {
        return {mCopy.path(), realPath(mCopy.path()), mSandbox.directory(),
                realPath(mSandbox.directory())};
    }

    // `argv` run in the sandbox, without the loader's path of a sanitized suite (so that the
    // copy meets only its own lib/) unless `environment` gives one.
    zuqorTest::sProgramResult run(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> command = {"env", "-u", "LD_LIBRARY_PATH"};
        // LeakSanitizer does not run under a tracer.
        const char* options = std::getenv("ASAN_OPTIONS");
        command.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                          (options && *options ? ":" : "") + "detect_leaks=0");
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), argv.begin(), argv.end());
        const zuqorTest::cWorkingDirectory inside(root());
        return zuqorTest::runProgram(command, mScratch.path());
    }

    sTracedRun traced(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment = {}) const {
        const std::string trace = mScratch.file("trace");
        sTracedRun run;
        run.result = this->run(tracedCommand(ZUQOR_STRACE, trace, argv), environment);
        const std::string text = zuqorTest::readFile(trace);
        run.files = tracedFiles(text);
        if (run.files.empty()) run.straceErrors = run.result.err;
        return run;
    }

private:
    std::string plugin() const { return mCopy.file("lib/libzuqorpci.so"); }

    zuqorTest::cTemporaryDirectory mCopy{"zuqorCopy"};
    zuqorTest::cTemporaryDirectory mScratch{"zuqorTrace"};
    zuqorTest::cQorsimSandbox mSandbox;
};

const struct sProgram {
    const char* name;
    const char* build;  // the build's own, beside the sandbox libraries
    std::vector<std::string> arguments;
} kPrograms[] = {
    {"qorls", ZUQOR_SANDBOX_QORLS, {"--json"}},
    {"qorcheck", ZUQOR_SANDBOX_QORCHECK, {"--json"}},
    {"list_devices", ZUQOR_SANDBOX_LIST_DEVICES, {}},
};

// The command line that runs `program`'s copy.
std::vector<std::string> copiedCommand(const cCopiedPrograms& copy, const sProgram& program) {
    std::vector<std::string> argv = {copy.program(program.name)};
    argv.insert(argv.end(), program.arguments.begin(), program.arguments.end());
    return argv;
}

class SandboxStaysInside : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(ZUQOR_STRACE).empty())
            GTEST_SKIP() << "strace is not installed (make deps installs it): no trace to check";
    }
};

TEST_F(SandboxStaysInside, WithoutTheRelocationLibraryEverythingLiesBelowTheWorkingDirectory) {
    const cCopiedPrograms copy("libzurelocations.so.0");
    for (const sProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        std::vector<std::string> argv = copiedCommand(copy, program);
        const sTracedRun run = copy.traced(argv);
        if (run.files.empty()) GTEST_SKIP() << "strace traced nothing: " << run.straceErrors;
        EXPECT_EQ(joined(outside(run.files, copy.roots())), "");
        // Looked for in the copy's lib/ only, then the same listing as with it.
        EXPECT_TRUE(names(run.files, copy.library("libzurelocations.so.0")));
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.out << run.result.err;
        argv[0] = program.build;
        const zuqorTest::sProgramResult complete = copy.run(argv);
        EXPECT_EQ(run.result.out, complete.out);
    }
}

TEST_F(SandboxStaysInside, WithoutTheBridgeLibraryTheCopyFailsNamingItsOwnFile) {
    const cCopiedPrograms copy("libzupcibrd.so.1");
    const std::string bridge = copy.library("libzupcibrd.so.1");
    for (const sProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const std::vector<std::string> argv = copiedCommand(copy, program);
        const sTracedRun run = copy.traced(argv);
        if (run.files.empty()) GTEST_SKIP() << "strace traced nothing: " << run.straceErrors;
        EXPECT_EQ(joined(outside(run.files, copy.roots())), "");
        EXPECT_TRUE(names(run.files, bridge));
        EXPECT_EQ(run.result.exitStatus, 1) << run.result.out << run.result.err;
        const std::string said = run.result.out + run.result.err;
        EXPECT_NE(said.find("libzupcibrd.so.1"), std::string::npos) << said;
        if (std::string(program.name) == "qorcheck") {
            EXPECT_NE(said.find("the bridge library " + bridge + " is missing"), std::string::npos)
                << said;
        }
    }
}

// The installed flavor's libraries, which carry the same sonames, on the loader's path change
// nothing: a sandbox program takes its own manager library before anything that path names.
TEST_F(SandboxStaysInside, TheInstalledFlavorOnTheLoadersPathChangesNothing) {
    const cCopiedPrograms copy("");
    for (const sProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const std::vector<std::string> argv = copiedCommand(copy, program);
        const std::string installed = ZUQOR_INSTALLED_LIBRARY_DIR;
        const sTracedRun run = copy.traced(argv, {"LD_LIBRARY_PATH=" + installed});
        if (run.files.empty()) GTEST_SKIP() << "strace traced nothing: " << run.straceErrors;
        // The loader looks for the C and C++ runtimes there first, and may; for nothing of ours.
        std::vector<std::string> roots = copy.roots();
        roots.push_back(installed);
        EXPECT_EQ(joined(outside(run.files, roots)), "");
        for (const sTracedFile& file : run.files)
            EXPECT_NE(file.path.rfind(installed + "/libzu", 0), 0u) << file.call << " " << file.path;
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.out << run.result.err;
        EXPECT_EQ(run.result.out, copy.run(argv).out);
    }
}

// The check sees the machine where a program reaches it: the installed flavor's qorls, run in the
// same sandbox with its own libraries, lists the machine's registrations and reads its PCI tree.
TEST_F(SandboxStaysInside, TheTraceShowsWhereTheInstalledFlavorReachesTheMachine) {
    const cCopiedPrograms copy("");
    const sTracedRun run = copy.traced({ZUQOR_INSTALLED_QORLS, "--json"},
                                       {"LD_LIBRARY_PATH=" ZUQOR_INSTALLED_LIBRARY_DIR});
    if (run.files.empty()) GTEST_SKIP() << "strace traced nothing: " << run.straceErrors;
    const std::string found = joined(outside(run.files, copy.roots()));
    EXPECT_NE(found.find(" /usr/lib/x86_64-linux-gnu/zuqormanager/registration"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find(" /sys/"), std::string::npos) << found;
}

}  // namespace
}  // namespace sandboxTest
