/*
 * Has qorsim build a machine's root in a temporary directory, puts the libraries under test into
 * it and starts the fault runner there. Each run turns the runner's output and the call log into
 * one sRun. Runs share the root, so the names file carries over from one to the next, and two runs
 * must not overlap.
 */
#include "faultSandbox.h"

#include <filesystem>
#include <stdexcept>

namespace faultTest {
namespace {

const char kNamesFile[] = "/var/lib/zuqormanager/zuqorpci.ini";
const char kCallLog[] = "calls.log";

void copyLibrary(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// mRoot is built from mDirectory, so mDirectory must stay declared first.
cFaultSandbox::cFaultSandbox(const std::string& topology, const std::string& models)
    : mRoot(mDirectory.path() + "/root") {
    const std::string lib = mRoot + "/lib";
    const zuqorTest::sProgramResult built = zuqorTest::runQorsim(
        {"build", topology, mRoot, "--models", models, "--pci-plugin", lib + "/libzuqorpci.so"},
        mDirectory.path());
    if (built.exitStatus != 0) throw std::runtime_error("qorsim: " + built.err);
    std::filesystem::create_directories(lib);
    // The manager library and the plug-in load the bridge and relocation libraries by their
    // names from their own directory.
    copyLibrary(ZUQOR_SANDBOX_MANAGER, lib + "/libzuqormgr.so");
    copyLibrary(ZUQOR_SANDBOX_PCI_PLUGIN, lib + "/libzuqorpci.so");
    copyLibrary(ZUQOR_SANDBOX_RELOCATIONS, lib + "/libzurelocations.so.0");
    copyLibrary(ZUQOR_FAULT_BRIDGE_LIBRARY, lib + "/libzupcibrd.so.1");
}

sRun cFaultSandbox::run(const std::string& plan, eDriver driver,
                        const std::vector<std::string>& prefix) const {
    // Without this, a run that logs nothing would return the previous run's calls.
    std::filesystem::remove(mRoot + "/" + kCallLog);
    // A non-empty plan must end with a line end, or the log instruction joins its last line.
    zuqorTest::writeFile(mRoot + "/zupcibrd.faults", plan + "log " + kCallLog + "\n");
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {ZUQOR_FAULT_RUNNER, mRoot});
    if (driver == eDriver::kPlugin)
        command.insert(command.end(), {mRoot + "/lib/libzuqorpci.so", "plugin"});
    else
        command.push_back(mRoot + "/lib/libzuqormgr.so");
    if (driver == eDriver::kManagerTwice) command.push_back("twice");
    sRun run;
    // A failing exit status does not throw here; the caller finds it in run.program.
    run.program = zuqorTest::runProgram(command, mDirectory.path());
    run.transcript = parseTranscript(run.program.out);
    run.parts = parseTranscriptParts(run.program.out);
    run.calls = parseCallLog(zuqorTest::readFile(mRoot + "/" + kCallLog));
    return run;
}

std::string cFaultSandbox::namesFile() const { return zuqorTest::readFile(mRoot + kNamesFile); }

void cFaultSandbox::writeNamesFile(const std::string& content) const {
    zuqorTest::writeFile(mRoot + kNamesFile, content);
}

}  // namespace faultTest
