// The INI file object: owns one engine document and turns the engine's results into status codes.
#ifndef ZUQOR_COMMON_INIFILE_CINIFILE_H
#define ZUQOR_COMMON_INIFILE_CINIFILE_H

#include "inifile/iIniFile.h"
#include "inifile/iniEngine.h"

namespace ZUQOR_NAMESPACE {

class cIniFile : public iIniFile {
public:
    // Bits of the flags of open. kReadOnly refuses every edit (saving still works).
    // kNoSymbolicLink refuses a path whose last component is a symbolic link: the file is then
    // unreadable, as is anything but a regular file (FIFOs, directories and devices never load).
    static constexpr std::uint32_t kReadOnly = 1;
    static constexpr std::uint32_t kNoSymbolicLink = 2;

    cIniFile() = default;
    cIniFile(const cIniFile&) = delete;
    cIniFile& operator=(const cIniFile&) = delete;
    ~cIniFile() override;

    void open(const char* path, std::uint32_t flags, nZUPEMO000::tStatus* status) override;
    void getFilePath(std::string& out, nZUPEMO000::tStatus* status) override;
    void close() override;
    void save(nZUPEMO000::tStatus* status) override;
    // Like save, but the file never loses what it held: through a synced temporary file and a
    // rename where the directory allows creating files, else in place with the new length
    // reserved first. Never deletes the file; a failure is -313319 with the file unchanged.
    void saveDurably(nZUPEMO000::tStatus* status);
    // saveDurably, only when the file's bytes would change; true when it wrote. A file that
    // holds the written form already keeps its inode and times, whatever getRequireNewTimestamp
    // says.
    bool saveDurablyWhenChanged(nZUPEMO000::tStatus* status);
    // Removes what saves of the open file left beside it when their process was killed before
    // the rename. Only for the one writer of the file's directory (the holder of its lock).
    void removeLeftoverTemporaries(nZUPEMO000::tStatus* status);
    void clear(nZUPEMO000::tStatus* status) override;
    void getSectionNames(std::vector<std::string>& out, nZUPEMO000::tStatus* status) override;
    bool sectionExists(const char* section, nZUPEMO000::tStatus* status) override;
    bool keyExists(const char* section, const char* key, nZUPEMO000::tStatus* status) override;
    void removeKey(const char* section, const char* key, nZUPEMO000::tStatus* status) override;
    void removeSection(const char* section, nZUPEMO000::tStatus* status) override;
    void renameSection(const char* section, const char* newName,
                       nZUPEMO000::tStatus* status) override;
    void getString(const char* section, const char* key, std::string& out,
                   nZUPEMO000::tStatus* status) override;
    void setString(const char* section, const char* key, const char* value,
                   nZUPEMO000::tStatus* status) override;
    void getHexU32(const char* section, const char* key, std::uint32_t& out,
                   nZUPEMO000::tStatus* status) override;
    void setHexU32(const char* section, const char* key, std::uint32_t value,
                   nZUPEMO000::tStatus* status) override;
    void getI32(const char* section, const char* key, std::int32_t& out,
                nZUPEMO000::tStatus* status) override;
    void setI32(const char* section, const char* key, std::int32_t value,
                nZUPEMO000::tStatus* status) override;
    void getU32(const char* section, const char* key, std::uint32_t& out,
                nZUPEMO000::tStatus* status) override;
    void setU32(const char* section, const char* key, std::uint32_t value,
                nZUPEMO000::tStatus* status) override;
    void getI32List(const char* section, const char* key, std::list<std::int32_t>& out,
                    nZUPEMO000::tStatus* status) override;
    void setI32List(const char* section, const char* key, const std::list<std::int32_t>& values,
                    nZUPEMO000::tStatus* status) override;
    void getStringList(const char* section, const char* key, std::list<std::string>& out,
                       nZUPEMO000::tStatus* status) override;
    void setStringList(const char* section, const char* key, const std::list<std::string>& values,
                       nZUPEMO000::tStatus* status) override;
    bool isModifiedOnDisk(nZUPEMO000::tStatus* status) override;
    // For telling a file's author where things are: the names of the section's keys in file
    // order (appended; -313321 when there is no such section), and the 1-based line
    // of a key's value, or with a null key of the section's header; 0 when there is no such key
    // or section, or it was not read from the file.
    void getKeyNames(const char* section, std::vector<std::string>& out,
                     nZUPEMO000::tStatus* status);
    int getLine(const char* section, const char* key, nZUPEMO000::tStatus* status);
    bool getRequireNewTimestamp() const override { return mRequireNewTimestamp; }
    void setRequireNewTimestamp(bool requireNewTimestamp) override {
        mRequireNewTimestamp = requireNewTimestamp;
    }

private:
    // Each records its code and returns false when the operation may not go on.
    bool checkOpen(nZUPEMO000::tStatus* status, int line);
    bool checkEditable(nZUPEMO000::tStatus* status, int line);

    std::string mPath;
    tIniDoc* mDocument = nullptr;
    bool mReadOnly = false;
    // save repeats until the file's modification time differs from the one before.
    bool mRequireNewTimestamp = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
