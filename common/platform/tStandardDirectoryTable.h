// The named installation directories ("libdir", "sharedstatedir", ...) with their built-in
// defaults, each possibly relocated once by the optional relocation library.
#ifndef ZUQOR_COMMON_PLATFORM_TSTANDARDDIRECTORYTABLE_H
#define ZUQOR_COMMON_PLATFORM_TSTANDARDDIRECTORYTABLE_H

#include "error/zuerrStatus.h"
#include "platform/tString.h"

#include <cstddef>
#include <string>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

// The relocation library that the process-wide table consults: found by the loader's search in
// the installed flavor, beside the deliverable in the sandbox flavor (zudynlib_loadCompanion).
constexpr const char kRelocationLibrary[] = "libzurelocations.so.0";

class tStandardDirectoryTable {
public:
    // Size of the buffer handed to get_relocated_dir.
    static constexpr int kRelocationBufferSize = 255;
    // Smallest capacity of a grown entry array.
    static constexpr std::size_t kMinimumEntryCapacity = 8;

    // Builds the table: the built-in entries, then whatever `relocationLibrary` relocates (null:
    // the flavor's own kRelocationLibrary). A failure while building stays in buildStatus() for
    // the table's life. The sandbox flavor's built-in defaults lie below the working directory of
    // this moment, as its relocation library answers, so that a missing relocation library never
    // leads it to the machine's directories; a working directory that cannot be read, or that
    // leaves no room in the relocation buffer, builds no entry and records -52006.
    explicit tStandardDirectoryTable(const char* relocationLibrary = nullptr);
    tStandardDirectoryTable(const tStandardDirectoryTable&) = delete;
    tStandardDirectoryTable& operator=(const tStandardDirectoryTable&) = delete;
    ~tStandardDirectoryTable();

    const zuerr::Status& buildStatus() const { return mBuildStatus; }
    std::size_t size() const { return mCount; }

    // Merges the build status into `status`; then, when that holds no error, copies the current
    // value of the entry named exactly `name` into `value`, or sets -52008.
    void lookup(const char* name, tString& value, zuerr::Status& status) const;
    // The built-in default of the entry, or null when there is none.
    const char* defaultValue(const char* name) const;

private:
    struct sEntry {
        tString name;
        tString defaultValue;
        tString value;
        zuerr::Status status;  // set by nothing; kept with each entry
    };

    bool append(const char* name, const char* value);
    sEntry* find(const char* name) const;
    void relocate(int (*getRelocatedDir)(const char*, char*, int));

    sEntry** mEntries = nullptr;
    std::size_t mCount = 0;
    std::size_t mCapacity = 0;
    zuerr::Status mBuildStatus;
};

// The process-wide table, built once per deliverable (at load, or by the first lookup that
// comes earlier) and destroyed at exit.
const tStandardDirectoryTable& standardDirectoryTable();

void getStandardDirectory(const char* name, tString& value, zuerr::Status& status);

// The directory's value; throws zuerr::Exception when the lookup fails.
std::string getDirectoryOrThrow(const char* name);

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
