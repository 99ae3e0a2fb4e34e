#include "replayCapture.h"

#include "captureArchive.h"
#include "sandboxWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qorsim {
namespace {

namespace fs = std::filesystem;

std::string readArchive(const std::string& archive) {
    std::ifstream file(archive, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + archive + ": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) throw std::runtime_error("cannot read " + archive);
    return bytes.str();
}

std::string temporaryParent() {
    const char* directory = std::getenv("TMPDIR");
    return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

}  // namespace

bool isCaptureArchive(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char start[2];
    const ssize_t got = read(fd, start, sizeof start);
    close(fd);
    return got == 2 && looksGzipped(std::string(start, 2));
}

std::string replayCapture(const std::string& archive, const std::string& pluginPath) {
    sSandboxPlan plan;
    try {
        plan = planOfCaptureArchive(readArchive(archive), pluginPath);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(archive + ": " + error.what());
    }
    std::string directory = temporaryParent() + "/zuqorCaptureXXXXXX";
    if (mkdtemp(&directory[0]) == nullptr)
        throw std::runtime_error("cannot make a directory in " + temporaryParent() + ": " +
                                 std::strerror(errno));
    try {
        std::error_code error;
        const fs::path absolute = fs::absolute(directory, error);
        if (!error) directory = absolute.lexically_normal().string();
        writeSandbox(directory, plan);
    } catch (...) {
        removeReplay(directory);
        throw;
    }
    return directory;
}

bool removeReplay(const std::string& directory) {
    std::error_code error;
    fs::remove_all(directory, error);
    return !error;
}

std::string sandboxPciPluginOf(const std::string& executablePath) {
    return (fs::path(executablePath).parent_path() / ".." / "lib" / "libzuqorpci.so")
        .lexically_normal()
        .string();
}

}  // namespace qorsim
