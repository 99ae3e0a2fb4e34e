#include "hiddenFromLoader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace zuqorTest {
namespace {

// Where the loader of this platform looks without being told: its cache's directories come from
// ldconfig's list, these it searches on its own.
const char* const kSystemDirectories[] = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu",
                                          "/lib64", "/usr/lib64", "/lib", "/usr/lib"};
// Inside each covered directory, its real entries.
const char kRealEntries[] = ".zuqorHiddenFromLoader";

std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The directories of the loader's cache that hold `fileName`, as ldconfig lists them
// ("\tNAME (FLAGS) => PATH").
std::vector<std::string> cachedDirectories(const std::string& fileName) {
    std::vector<std::string> directories;
    for (const char* ldconfig : {"/sbin/ldconfig", "/usr/sbin/ldconfig"}) {
        if (access(ldconfig, X_OK) != 0) continue;
        FILE* list = popen((std::string(ldconfig) + " -p 2>/dev/null").c_str(), "r");
        if (list == nullptr) break;
        char line[PATH_MAX + 256];
        while (std::fgets(line, sizeof line, list) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            const std::size_t name = text.find_first_not_of(" \t");
            const std::size_t arrow = text.find(" => ");
            if (name == std::string::npos || arrow == std::string::npos) continue;
            if (text.compare(name, fileName.size() + 1, fileName + " ") != 0) continue;
            directories.push_back(parentOf(text.substr(arrow + 4)));
        }
        pclose(list);
        break;
    }
    return directories;
}

// The directories of LD_LIBRARY_PATH, which the loader read when the process started and
// searches before its cache.
std::vector<std::string> loaderPathDirectories() {
    std::vector<std::string> directories;
    const char* path = std::getenv("LD_LIBRARY_PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(":;");
        const std::string directory = rest.substr(0, end);
        if (!directory.empty()) directories.push_back(directory);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return directories;
}

bool writeText(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

cHiddenFromLoader::cHiddenFromLoader(const std::string& fileName) {
    std::vector<std::string> candidates = loaderPathDirectories();
    const std::vector<std::string> cached = cachedDirectories(fileName);
    candidates.insert(candidates.end(), cached.begin(), cached.end());
    candidates.insert(candidates.end(), std::begin(kSystemDirectories),
                      std::end(kSystemDirectories));
    std::set<std::string> holding;  // by real path: /lib is often a link to /usr/lib
    for (const std::string& directory : candidates) {
        struct stat status {};
        char real[PATH_MAX];
        if (lstat((directory + "/" + fileName).c_str(), &status) == 0 &&
            realpath(directory.c_str(), real) != nullptr) {
            holding.insert(real);
        }
    }
    if (holding.empty()) return;

    bool hidden = enterPrivateNamespace();
    for (auto directory = holding.begin(); hidden && directory != holding.end(); ++directory) {
        hidden = cover(*directory, fileName);
        if (hidden) mCovered.push_back(*directory);
    }
    if (!hidden) {
        // A directory half covered would hide the system's other libraries too.
        leave();
        mCovered.clear();
        mFailure = *holding.begin() + "/" + fileName +
                   " is on the loader's search and cannot be hidden from it here (" + mFailure +
                   ")";
    }
}

cHiddenFromLoader::~cHiddenFromLoader() { leave(); }

void cHiddenFromLoader::leave() {
    if (mPreviousNamespace < 0) return;
    if (setns(mPreviousNamespace, CLONE_NEWNS) != 0) std::perror("setns");
    close(mPreviousNamespace);
    mPreviousNamespace = -1;
}

bool cHiddenFromLoader::enterPrivateNamespace() {
    const int previous = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (unshare(CLONE_NEWNS) == 0) {
        mPreviousNamespace = previous;
    } else {
        // An ordinary user may still have a user namespace of its own, mapped to itself; there is
        // no way back from it, which only this process and its children see.
        const std::string failure = reason("unshare(CLONE_NEWNS)");
        if (previous >= 0) close(previous);
        const uid_t user = getuid();
        const gid_t group = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            mFailure = failure + "; " + reason("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
            return false;
        }
        const auto toItself = [](unsigned id) {
            return std::to_string(id) + " " + std::to_string(id) + " 1";
        };
        if (!writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", toItself(user)) ||
            !writeText("/proc/self/gid_map", toItself(group))) {
            mFailure = reason("mapping the user namespace");
            return false;
        }
    }
    // Without this the mounts below would propagate to the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        mFailure = reason("making the mounts private");
        return false;
    }
    return true;
}

bool cHiddenFromLoader::cover(const std::string& directory, const std::string& fileName) {
    const int real = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (real < 0) {
        mFailure = reason(directory);
        return false;
    }
    const std::string entries = directory + "/" + kRealEntries;
    const std::string realPath = "/proc/self/fd/" + std::to_string(real);
    bool covered = mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         "mode=0755") == 0 &&
                   mkdir(entries.c_str(), 0755) == 0 &&
                   // Not recursive: below the directory now lies the tmpfs itself.
                   mount(realPath.c_str(), entries.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   mount(nullptr, entries.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                         nullptr) == 0;
    if (!covered) mFailure = reason("covering " + directory);
    close(real);
    if (!covered) return false;

    DIR* listing = opendir(entries.c_str());
    if (listing == nullptr) {
        mFailure = reason(entries);
        return false;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == fileName) continue;
        if (symlink((std::string(kRealEntries) + "/" + name).c_str(),
                    (directory + "/" + name).c_str()) != 0) {
            mFailure = reason("linking " + directory + "/" + name);
            closedir(listing);
            return false;
        }
    }
    closedir(listing);
    struct stat status {};
    if (lstat((directory + "/" + fileName).c_str(), &status) == 0 || errno != ENOENT) {
        mFailure = directory + "/" + fileName + " is still there";
        return false;
    }
    return true;
}

}  // namespace zuqorTest
