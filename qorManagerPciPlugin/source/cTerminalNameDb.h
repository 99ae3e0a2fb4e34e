// Stable terminal names: per slot path, the model found there and the name it got, kept in
// "zuqorpci.ini" in the state directory and guarded by the lock on "zuqorpci.loc" from load to
// release. A new device gets its base followed by the smallest number that no remembered name of
// that base holds.
#ifndef ZUQOR_QORMANAGERPCIPLUGIN_CTERMINALNAMEDB_H
#define ZUQOR_QORMANAGERPCIPLUGIN_CTERMINALNAMEDB_H

#include "iPciQorFilesystem.h"
#include "inifile/cIniFile.h"
#include "slotpath/cSlotPath.h"

#include <string>

namespace ZUQOR_NAMESPACE {

class cTerminalNameDb {
public:
    static constexpr const char kLockFileName[] = "zuqorpci.loc";
    static constexpr const char kNamesFileName[] = "zuqorpci.ini";

    // Neither is owned; both outlive this object.
    cTerminalNameDb(iPciQorFilesystem& filesystem, cIniFile& iniFile)
        : mFilesystem(filesystem), mIniFile(iniFile) {}
    cTerminalNameDb(const cTerminalNameDb&) = delete;
    cTerminalNameDb& operator=(const cTerminalNameDb&) = delete;
    // release(); never throws.
    ~cTerminalNameDb();

    // Takes the lock and opens the names file; throws zuerr::Exception or the lock's exception.
    void load();
    // The model and the base count without outer blanks, which the names file cannot hold.
    void assignTerminalName(const cSlotPath& slotPath, const std::string& modelName,
                            const std::string& terminalNameBase, std::string& terminalName);
    // Writes the names file back without ever losing the names it held.
    void save();
    // Closes the names file and drops the lock; harmless when called again.
    void release();

private:
    bool findStoredName(const cSlotPath& slotPath, const std::string& modelName,
                        const std::string& base, std::string& terminalName);
    void makeNewName(const std::string& base, std::string& terminalName);
    // The stored text, decoded; "_" when missing or empty.
    std::string readEntry(const std::string& section, const char* key);
    void storeEntry(const cSlotPath& slotPath, const std::string& modelName,
                    const std::string& terminalName);
    // Throws -388801 unless opened with the lock held.
    void requireOpen(int line) const;

    iPciQorFilesystem& mFilesystem;
    cIniFile& mIniFile;
    bool mOpened = false;
};

}  // namespace ZUQOR_NAMESPACE

#endif
