// The operations of an INI file object: typed access to the sections and keys of one file, every
// failure recorded into the status passed along instead of thrown. The slot order is fixed.
#ifndef ZUQOR_COMMON_INIFILE_IINIFILE_H
#define ZUQOR_COMMON_INIFILE_IINIFILE_H

#include "error/tStatus.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace ZUQOR_NAMESPACE {

class iIniFile {
public:
    virtual ~iIniFile() = default;

    // Bit 0 of flags opens the file read-only; bit 1 refuses a symbolic link (see cIniFile).
    virtual void open(const char* path, std::uint32_t flags, nZUPEMO000::tStatus* status) = 0;
    // Copies the path even when the status already holds an error.
    virtual void getFilePath(std::string& out, nZUPEMO000::tStatus* status) = 0;
    virtual void close() = 0;
    virtual void save(nZUPEMO000::tStatus* status) = 0;
    virtual void clear(nZUPEMO000::tStatus* status) = 0;
    // Appends; out is not emptied first.
    virtual void getSectionNames(std::vector<std::string>& out, nZUPEMO000::tStatus* status) = 0;
    virtual bool sectionExists(const char* section, nZUPEMO000::tStatus* status) = 0;
    virtual bool keyExists(const char* section, const char* key, nZUPEMO000::tStatus* status) = 0;
    virtual void removeKey(const char* section, const char* key, nZUPEMO000::tStatus* status) = 0;
    virtual void removeSection(const char* section, nZUPEMO000::tStatus* status) = 0;
    virtual void renameSection(const char* section, const char* newName,
                               nZUPEMO000::tStatus* status) = 0;
    virtual void getString(const char* section, const char* key, std::string& out,
                           nZUPEMO000::tStatus* status) = 0;
    virtual void setString(const char* section, const char* key, const char* value,
                           nZUPEMO000::tStatus* status) = 0;
    virtual void getHexU32(const char* section, const char* key, std::uint32_t& out,
                           nZUPEMO000::tStatus* status) = 0;
    virtual void setHexU32(const char* section, const char* key, std::uint32_t value,
                           nZUPEMO000::tStatus* status) = 0;
    virtual void getI32(const char* section, const char* key, std::int32_t& out,
                        nZUPEMO000::tStatus* status) = 0;
    virtual void setI32(const char* section, const char* key, std::int32_t value,
                        nZUPEMO000::tStatus* status) = 0;
    virtual void getU32(const char* section, const char* key, std::uint32_t& out,
                        nZUPEMO000::tStatus* status) = 0;
    virtual void setU32(const char* section, const char* key, std::uint32_t value,
                        nZUPEMO000::tStatus* status) = 0;
    // The list getters append; out is not emptied first.
    virtual void getI32List(const char* section, const char* key, std::list<std::int32_t>& out,
                            nZUPEMO000::tStatus* status) = 0;
    virtual void setI32List(const char* section, const char* key,
                            const std::list<std::int32_t>& values, nZUPEMO000::tStatus* status) = 0;
    virtual void getStringList(const char* section, const char* key, std::list<std::string>& out,
                               nZUPEMO000::tStatus* status) = 0;
    virtual void setStringList(const char* section, const char* key,
                               const std::list<std::string>& values,
                               nZUPEMO000::tStatus* status) = 0;
    virtual bool isModifiedOnDisk(nZUPEMO000::tStatus* status) = 0;
    virtual bool getRequireNewTimestamp() const = 0;
    virtual void setRequireNewTimestamp(bool requireNewTimestamp) = 0;
};

}  // namespace ZUQOR_NAMESPACE

#endif
