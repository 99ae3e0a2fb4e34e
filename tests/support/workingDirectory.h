// The working directory of the test process inside a sandbox, for the life of one object: the
// sandbox flavor of the libraries reads everything below the working directory.
#ifndef ZUQOR_TESTS_SUPPORT_WORKINGDIRECTORY_H
#define ZUQOR_TESTS_SUPPORT_WORKINGDIRECTORY_H

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace zuqorTest {

class cWorkingDirectory {
public:
    // Enters `directory`; throws std::runtime_error when it cannot.
    explicit cWorkingDirectory(const std::string& directory) {
        char previous[PATH_MAX];
        if (getcwd(previous, sizeof previous) == nullptr) throw std::runtime_error("getcwd");
        mPrevious = previous;
        if (chdir(directory.c_str()) != 0) throw std::runtime_error("cannot enter " + directory);
    }
    // Returns to the directory of before.
    ~cWorkingDirectory() {
        if (chdir(mPrevious.c_str()) != 0) std::perror("chdir");
    }
    cWorkingDirectory(const cWorkingDirectory&) = delete;
    cWorkingDirectory& operator=(const cWorkingDirectory&) = delete;

private:
    std::string mPrevious;
};

}  // namespace zuqorTest

#endif
