#include "sandboxWriter.h"

#include "visibleText.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace qorsim {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& path, const std::string& what) {
    throw cWriteError("cannot write " + path.string() + ": " + what);
}

// The system takes names as C strings, which end at a NUL byte: a name holding one would be
// written as its first part, which is not what was checked.
void checkStorable(const fs::path& root, const std::string& path, const std::string& target = "") {
    if (path.find('\0') != std::string::npos)
        fail(root / visibleText(path), "its name holds a NUL byte");
    if (target.find('\0') != std::string::npos)
        fail(root / path, "its link target (" + visibleText(target) + ") holds a NUL byte");
}

void makeDirectories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) fail(path, error.message());
}

void writeFile(const fs::path& path, const std::string& content) {
    makeDirectories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (!file) fail(path, "the file could not be written");
}

}  // namespace

void prepareSandboxDirectory(const std::string& directory) {
    std::error_code error;
    if (!fs::exists(directory, error)) {
        makeDirectories(directory);
        return;
    }
    if (!fs::is_directory(directory, error)) fail(directory, "it is no directory");
    if (!fs::is_empty(directory, error) || error)
        fail(directory, "it is not empty (qorsim builds only into a new or empty directory)");
}

void writeSandbox(const std::string& directory, const sSandboxPlan& plan) {
    const fs::path root(directory);
    for (const std::string& path : plan.directories) checkStorable(root, path);
    for (const sPlannedFile& file : plan.files) checkStorable(root, file.path);
    for (const sPlannedLink& link : plan.links) checkStorable(root, link.path, link.target);
    for (const std::string& path : plan.directories) makeDirectories(root / path);
    for (const sPlannedFile& file : plan.files) writeFile(root / file.path, file.content);
    for (const sPlannedLink& link : plan.links) {
        const fs::path path = root / link.path;
        makeDirectories(path.parent_path());
        std::error_code error;
        fs::create_symlink(link.target, path, error);
        if (error) fail(path, error.message());
    }
}

}  // namespace qorsim
