// A qorsim sandbox whose lib/ holds copies of the sandbox manager library, PCI plug-in and
// relocation library beside the fault-injecting bridge library, the registration naming the
// copied plug-in, in which faultRunner runs the application with a fault plan. The test program
// is compiled with the paths of those libraries, of the runner and of qorsim.
#ifndef ZUQOR_TESTS_FAULTS_FAULTSANDBOX_H
#define ZUQOR_TESTS_FAULTS_FAULTSANDBOX_H

#include "../support/qorsimSandbox.h"
#include "faultTranscript.h"

#include <string>
#include <vector>

namespace faultTest {

struct sRun {
    zuqorTest::sProgramResult program;
    sTranscript transcript;
    std::vector<sTranscript> parts;  // for two sessions: see faultRunner.cpp
    std::vector<sBridgeCall> calls;
};

class cFaultSandbox {
public:
    // The machine that the qorsim description in the file `topology` describes, with the model
    // files of `models`; throws std::runtime_error when it cannot be built.
    cFaultSandbox(const std::string& topology, const std::string& models);

    const std::string& root() const { return mRoot; }

    // What faultRunner drives: the manager library's C functions with one session or with two,
    // or the PCI plug-in's C functions.
    enum class eDriver { kManager, kManagerTwice, kPlugin };

    // One run of faultRunner with the fault plan `plan` (its log instruction is added), behind
    // the command `prefix` (for example a memory checker) when given.
    sRun run(const std::string& plan, eDriver driver = eDriver::kManager,
             const std::vector<std::string>& prefix = {}) const;

    std::string namesFile() const;
    void writeNamesFile(const std::string& content) const;

private:
    zuqorTest::cTemporaryDirectory mDirectory;
    std::string mRoot;
};

}  // namespace faultTest

#endif
