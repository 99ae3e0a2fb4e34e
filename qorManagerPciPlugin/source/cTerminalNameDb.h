// Stable terminal names: per slot path, the model found there and the name it got, kept in
// "zuqorpci.ini" in the state directory and guarded by the lock on "zuqorpci.loc" from load to
// release. A new device gets its base followed by the smallest number that no remembered name of
// that base holds. A process that may not write the state files reads the names under the
// readers' lock, which it gives up once they are read, and gives every position its stored
// name, but cannot give a new one.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CTERMINALNAMEDB_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CTERMINALNAMEDB_H

#include "iPciQorFilesystem.h"
#include "inifile/cIniFile.h"
#include "slotpath/cSlotPath.h"

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ZUQOR_NAMESPACE {

class cTerminalNameDb {
public:
    static constexpr const char kLockFileName[] = "zuqorpci.loc";
    static constexpr const char kNamesFileName[] = "zuqorpci.ini";
    // Only the writers open the lock file, so no other user can hold their lock; everyone reads
    // the names.
    static constexpr mode_t kLockFileMode = 0600;
    static constexpr mode_t kNamesFileMode = 0644;

    // Neither is owned; both outlive this object.
    cTerminalNameDb(iPciQorFilesystem& filesystem, cIniFile& iniFile)
        : mFilesystem(filesystem), mIniFile(iniFile) {}
    cTerminalNameDb(const cTerminalNameDb&) = delete;
    cTerminalNameDb& operator=(const cTerminalNameDb&) = delete;
    // release(); never throws.
    ~cTerminalNameDb();

    // Takes a lock and opens the names file: for writing where this process may write the state
    // files, else for reading. Throws zuerr::Exception or the lock's exception.
    void load();
    // The names file was opened for reading only: no new name can be given.
    bool readOnly() const { return mReadOnly; }
    // The model and the base count without outer blanks, which the names file cannot hold.
    void assignTerminalName(const cSlotPath& slotPath, const std::string& modelName,
                            const std::string& terminalNameBase, std::string& terminalName);
    // Writes the names file back without ever losing the names it held, when that changes its
    // bytes (a new name, or a file not in the form that the save writes); does nothing for a
    // file opened for reading only, which holds nothing new.
    void save();
    // Closes the names file and drops the lock; harmless when called again.
    void release();

private:
    // The numbers that the stored names of one base take, kept in step with every entry stored,
    // so that a new name costs the same however many sections the file holds.
    struct sTakenNumbers {
        // Number to the count of sections whose name has it; only numbers held.
        std::unordered_map<std::size_t, std::size_t> holders;
        // Every number from 1 below it is held, or in freed.
        std::size_t firstUnheld = 1;
        // Numbers below firstUnheld that no section holds any more.
        std::set<std::size_t> freed;
    };

    bool findStoredName(const cSlotPath& slotPath, const std::string& modelName,
                        const std::string& base, std::string& terminalName);
    void makeNewName(const std::string& base, std::string& terminalName);
    // The numbers of the base, from one look at every section the first time the base is asked.
    sTakenNumbers& takenNumbers(const std::string& base);
    // The stored text, decoded; "_" when missing or empty.
    std::string readEntry(const std::string& section, const char* key);
    void storeEntry(const cSlotPath& slotPath, const std::string& modelName,
                    const std::string& terminalName);
    // Throws -388801 unless opened, by a writer with the lock held.
    void requireOpen(int line) const;
    // Notes the sections whose stored name an earlier section of the file holds already.
    void findShadowedEntries();

    iPciQorFilesystem& mFilesystem;
    cIniFile& mIniFile;
    bool mOpened = false;
    bool mReadOnly = false;
    // Opened without the writers' lock; the readers' lock was given up once the file was read.
    bool mReader = false;
    // Sections that hold a name that an earlier section holds: the name stays with the first,
    // and their positions get fresh names, which repairs the file.
    std::unordered_set<std::string> mShadowed;
    // By base, for the bases that got a new name since load.
    std::map<std::string, sTakenNumbers> mTakenNumbers;
};

}  // namespace ZUQOR_NAMESPACE

#endif
