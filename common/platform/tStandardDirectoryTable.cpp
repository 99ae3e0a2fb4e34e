#include "platform/tStandardDirectoryTable.h"

#include "error/tStatusConversion.h"
#include "error/zuerrCodes.h"
#include "error/zuerrException.h"
#include "platform/belowWorkingDirectory.h"
#include "platform/standardDirectoryDefaults.h"
#include "platform/tAllocation.h"
#include "platform/zudynlib.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifndef ZUQOR_DIRECTORIES_BELOW_WORKING_DIRECTORY
#error "ZUQOR_DIRECTORIES_BELOW_WORKING_DIRECTORY must say where the flavor's defaults lie"
#endif

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

using tGetRelocatedDir = int (*)(const char* name, char* buffer, int size);

bool sameName(const tString& entryName, const char* name) {
    const std::size_t length = std::strlen(name);
    return entryName.length() == length && std::memcmp(entryName.c_str(), name, length) == 0;
}

void recordShortage(zuerr::Status& status, int line) {
    status.setError(zuerr::kZuPemoErrMemoryFull,
                    {"Allocator", line, ZUQOR_COMPONENT, zuerr::kMemoryFullConstant});
}

}  // namespace

tStandardDirectoryTable::tStandardDirectoryTable(const char* relocationLibrary) {
    for (const auto& entry : zuqorStandardDirectories::kDefaults) {
        char below[kRelocationBufferSize];
        const char* value = entry.value;
        if (ZUQOR_DIRECTORIES_BELOW_WORKING_DIRECTORY) {
            if (!zuqorStandardDirectories::belowWorkingDirectory(entry.value, below, sizeof below)) {
                mBuildStatus.setCode(zuerr::kZuPemoErrPlatform);
                return;
            }
            value = below;
        }
        if (!append(entry.name, value)) return;
    }

    // A missing library, or one without the function, is no failure: the defaults stay.
    zuerr::Status local;
    void* library = relocationLibrary != nullptr
                        ? zudynlib_load(relocationLibrary, kDynamicLibraryFlags, local)
                        : zudynlib_loadCompanion(kRelocationLibrary, kDynamicLibraryFlags, local);
    void* symbol = zudynlib_symbol(library, "get_relocated_dir", local);
    if (local.code >= 0 && symbol != nullptr) {
        relocate(reinterpret_cast<tGetRelocatedDir>(symbol));
    }
    if (library != nullptr) zudynlib_unload(library);
}

tStandardDirectoryTable::~tStandardDirectoryTable() {
    for (std::size_t i = 0; i < mCount; ++i) delete mEntries[i];
    delete[] mEntries;
}

void tStandardDirectoryTable::relocate(tGetRelocatedDir getRelocatedDir) {
    for (const auto& builtIn : zuqorStandardDirectories::kDefaults) {
        // Checked before each name, so an error with one directory ends the relocation of those
        // behind it; entries already relocated keep their new values.
        if (mBuildStatus.code < 0) return;
        unsigned char* buffer = nullptr;
        zuerr::callWithStatusAdapter(mBuildStatus, [&](tStatus* record) {
            buffer = allocateArray(kRelocationBufferSize, record);
        });
        if (buffer == nullptr) return;
        char* text = reinterpret_cast<char*>(buffer);
        const int result = getRelocatedDir(builtIn.name, text, kRelocationBufferSize);
        text[kRelocationBufferSize - 1] = '\0';  // a library that forgets the NUL cannot overrun
        // A positive result announces a replacement, zero keeps the default, and a negative one is
        // recorded as a platform error. The result is not used as a length: that is measured in
        // the text, which holds at most 254 characters.
        if (result > 0) {
            if (sEntry* entry = find(builtIn.name)) {
                // Only the current value changes; defaultValue keeps the built-in text for
                // defaultValue().
                entry->value.assign(text, std::strlen(text), mBuildStatus);
            } else {
                append(builtIn.name, text);
            }
        } else if (result < 0) {
            mBuildStatus.setCode(zuerr::kZuPemoErrPlatform);
        }
        releaseArray(buffer);
    }
}

bool tStandardDirectoryTable::append(const char* name, const char* value) {
    // The capacity runs 0, 8, 12, 18, 27, so the 19 built-in entries end up in an array of 27.
    // Growing moves only the pointers; the entries themselves keep their addresses.
    if (mCount == mCapacity) {
        const std::size_t capacity =
            std::max({mCount + 1, kMinimumEntryCapacity, mCapacity + mCapacity / 2});
        sEntry** entries = new (std::nothrow) sEntry*[capacity];
        if (entries == nullptr) {
            recordShortage(mBuildStatus, __LINE__);
            return false;
        }
        std::copy(mEntries, mEntries + mCount, entries);
        delete[] mEntries;
        mEntries = entries;
        mCapacity = capacity;
    }
    sEntry* entry = new (std::nothrow) sEntry;
    if (entry == nullptr) {
        recordShortage(mBuildStatus, __LINE__);
        return false;
    }
    const std::size_t length = std::strlen(value);
    if (!entry->name.assign(name, std::strlen(name), mBuildStatus) ||
        !entry->defaultValue.assign(value, length, mBuildStatus) ||
        !entry->value.assign(value, length, mBuildStatus)) {
        delete entry;
        return false;
    }
    // Counted only when complete: a failed append leaves the existing entries as they were, and
    // the destructor, which goes by mCount, meets whole entries only.
    mEntries[mCount++] = entry;
    return true;
}

tStandardDirectoryTable::sEntry* tStandardDirectoryTable::find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (std::size_t i = 0; i < mCount; ++i) {
        if (sameName(mEntries[i]->name, name)) return mEntries[i];
    }
    return nullptr;
}

void tStandardDirectoryTable::lookup(const char* name, tString& value,
                                     zuerr::Status& status) const {
    status.copyFrom(mBuildStatus);
    if (status.code < 0) return;
    // A null name finds nothing and so ends as an unknown directory; in that case `value` is left
    // alone.
    if (const sEntry* entry = find(name)) {
        value.assign(entry->value.c_str(), entry->value.length(), status);
    } else {
        status.setCode(zuerr::kZuPemoErrNoSuchDirectory);
    }
}

const char* tStandardDirectoryTable::defaultValue(const char* name) const {
    const sEntry* entry = find(name);
    return entry ? entry->defaultValue.c_str() : nullptr;
}

const tStandardDirectoryTable& standardDirectoryTable() {
    static const tStandardDirectoryTable table;
    return table;
}

void getStandardDirectory(const char* name, tString& value, zuerr::Status& status) {
    standardDirectoryTable().lookup(name, value, status);
}

std::string getDirectoryOrThrow(const char* name) {
    zuerr::ThrowingStatus status;
    tString value;
    getStandardDirectory(name, value, status);
    return status.code < 0 ? std::string() : std::string(value.c_str(), value.length());
}

namespace {

// Builds the table, and consults the relocation library, while the deliverable is loaded.
const struct sBuildAtLoad {
    sBuildAtLoad() { standardDirectoryTable(); }
} kBuildAtLoad;

}  // namespace

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
