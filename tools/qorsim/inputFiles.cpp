/*
 * Loads input as whole strings; readModelFiles fetches its files through readInput, so both report
 * a failed open as cUsageError.
 */
#include "inputFiles.h"

#include "cUsageError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qorsim {

std::string readInput(const std::string& source) {
    std::ostringstream text;
    if (source == "-") {
        text << std::cin.rdbuf();
        if (std::cin.bad()) throw cUsageError("cannot read the standard input");
        return text.str();
    }
    // Binary mode keeps the bytes, line ends included, as they are stored.
    std::ifstream file(source, std::ios::binary);
    if (!file) throw cUsageError("cannot read " + source + ": " + std::strerror(errno));
    text << file.rdbuf();
    return text.str();
}

std::vector<sNamedFile> readModelFiles(const std::string& directory) {
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    // On failure the error_code constructor yields the end iterator, so the loop is skipped and
    // the check below reports it.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".ini" && entry.is_regular_file())
            paths.push_back(entry.path());
    }
    if (error) throw cUsageError("cannot list " + directory + ": " + error.message());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<sNamedFile> files;
    for (const auto& path : paths)
        files.push_back({path.filename().string(), readInput(path.string())});
    return files;
}

}  // namespace qorsim
