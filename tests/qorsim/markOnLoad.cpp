// A library that leaves a mark when it is loaded: its constructor, which runs before any of its
// functions could be looked up, appends a line to the file that ZUQOR_TEST_MARK names. The tests
// register it where a stranger would, to see that it never runs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMark() {
    const char* mark = std::getenv("ZUQOR_TEST_MARK");
    if (mark == nullptr || *mark == '\0') return;
    const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char line[] = "loaded\n";
    const ssize_t written = write(fd, line, sizeof line - 1);
    static_cast<void>(written);
    close(fd);
}

}  // namespace
