// What the model and discovery checks hand the PCI plug-in's classes in place of the plug-in's
// own collaborators: the model files of the installed places or of --models, and the state
// directory for reading only, never waiting on its lock and never creating or writing a file.
#ifndef ZUQOR_TOOLS_QORCHECK_PLUGINPLACES_H
#define ZUQOR_TOOLS_QORCHECK_PLUGINPLACES_H

#include "cPciQorFilesystem.h"
#include "error/zuerrDescriptionReader.h"
#include "iPciQorFilesystem.h"
#include "inifile/cIniFile.h"

#include <zuqor/qorStatus.h>

#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qorcheck {

class cCheckFilesystem : public ZUQOR_NAMESPACE::iPciQorFilesystem {
public:
    // Model files from this directory instead of the installed ones when it is not empty.
    explicit cCheckFilesystem(std::string modelsDirectory)
        : mModelsDirectory(std::move(modelsDirectory)) {}

    std::string getHardwareRegistrationPattern() override {
        if (mModelsDirectory.empty()) return mPlaces.getHardwareRegistrationPattern();
        return mModelsDirectory + (mModelsDirectory.back() == '/' ? "*.ini" : "/*.ini");
    }
    std::string getStateDirectory() override { return mPlaces.getStateDirectory(); }
    void listFiles(const std::string& pattern, std::vector<std::string>& files) override {
        mPlaces.listFiles(pattern, files);
    }
    // Nothing is created, and no lock is taken: the names are read as a reader without a lock
    // reads them.
    void ensureFileExists(const std::string&, mode_t) override {}
    bool isLocked() override { return false; }
    bool lock(const std::string&) override { return false; }
    void lockForReading(const std::string&) override {}
    void unlock() override {}

private:
    ZUQOR_NAMESPACE::cPciQorFilesystem mPlaces;
    std::string mModelsDirectory;
};

// The names file held in memory: opened editable so that discovery can give new names, which
// are noted and never saved (nothing here saves). A missing file, as before the first listing,
// or one that cannot be read counts as empty.
class cNamesInMemory : public ZUQOR_NAMESPACE::cIniFile {
public:
    void open(const char* path, std::uint32_t flags,
              ZUQOR_NAMESPACE::nZUPEMO000::tStatus* status) override {
        ZUQOR_NAMESPACE::nZUPEMO000::tStatus opened;
        cIniFile::open(path, flags & ~kReadOnly, &opened);
        if (opened.isError()) {
            struct stat info;
            if (lstat(path, &info) == 0) mUnreadable = opened.code;
            ZUQOR_NAMESPACE::nZUPEMO000::tStatus cleared;
            clear(&cleared);
            if (cleared.isError() && status != nullptr) *status = cleared;
        }
    }
    void setString(const char* section, const char* key, const char* value,
                   ZUQOR_NAMESPACE::nZUPEMO000::tStatus* status) override {
        cIniFile::setString(section, key, value, status);
        if (std::string(key) == "TerminalName") mNewNames.insert(section);
    }
    // Whether the position (a slot path's text) got a name of its own in this run.
    bool isNew(const std::string& slotPath) const { return mNewNames.count(slotPath) != 0; }
    // The status of a names file that could not be read, 0 when it was read.
    std::int32_t unreadable() const { return mUnreadable; }

private:
    std::set<std::string> mNewNames;
    std::int32_t mUnreadable = 0;
};

// What a failure says: the "Message" of a status description, else the meaning of its code, else
// the text as it is.
inline std::string failureText(const std::string& what, std::int32_t code) {
    namespace zuerr = ZUQOR_NAMESPACE::zuerr;
    if (const char* value = zuerr::findMember(what.c_str(), "Message")) {
        std::size_t length = 0;
        const char* raw = zuerr::readStringValue(value, "", &length);
        if (length != 0) {
            std::string decoded(length + 1, '\0');
            zuerr::decodeString(raw, length, &decoded[0]);
            return decoded.c_str();
        }
    }
    if (code != 0) return std::string(qorStatus_describe(code)) + " (" + qorStatus_name(code) + ")";
    return what;
}

}  // namespace qorcheck

#endif
