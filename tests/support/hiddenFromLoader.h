// Takes a library that the machine has installed out of the dynamic loader's reach, for this
// process and the programs it starts, while the object lives: a test of a missing library then
// gives the same result wherever the suite runs, also where the project's packages are installed.
#ifndef ZUQOR_TESTS_SUPPORT_HIDDENFROMLOADER_H
#define ZUQOR_TESTS_SUPPORT_HIDDENFROMLOADER_H

#include <string>
#include <vector>

namespace zuqorTest {

// Each directory of the loader's own search (LD_LIBRARY_PATH, its cache and the system library
// directories) that holds `fileName` is covered, in a private mount namespace, by a directory of
// links to all of its other entries. The machine's mounts never change: nothing is mounted unless the process
// has a mount namespace of its own whose mounts do not propagate. A process that cannot make one
// keeps the library in reach, and failure() says why, for the test to skip with.
class cHiddenFromLoader {
public:
    explicit cHiddenFromLoader(const std::string& fileName);
    // Back to the namespace of before; the private one goes with its last process.
    ~cHiddenFromLoader();
    cHiddenFromLoader(const cHiddenFromLoader&) = delete;
    cHiddenFromLoader& operator=(const cHiddenFromLoader&) = delete;

    // Empty when the loader's search finds no `fileName` (now hidden, or never installed).
    const std::string& failure() const { return mFailure; }
    // The directories that held it and are covered now.
    const std::vector<std::string>& covered() const { return mCovered; }

private:
    bool enterPrivateNamespace();
    void leave();
    bool cover(const std::string& directory, const std::string& fileName);

    int mPreviousNamespace = -1;
    std::string mFailure;
    std::vector<std::string> mCovered;
};

}  // namespace zuqorTest

#endif
