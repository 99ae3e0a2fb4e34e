// The calls that the fakes of the plug-in manager's tests saw, in order, shared by all fakes of a
// test so that the order across plug-ins and the bridge wrapper shows.
#ifndef ZUQOR_TESTS_PLUGINMANAGER_CALLLOG_H
#define ZUQOR_TESTS_PLUGINMANAGER_CALLLOG_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace pluginManagerTest {

class cCallLog {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    // The entries that are not attribute reads: the life cycle of plug-ins and bridge session.
    std::vector<std::string> lifecycle() const {
        std::vector<std::string> result;
        for (const std::string& entry : entries()) {
            if (entry.find(".I32 ") == std::string::npos &&
                entry.find(".UTF8 ") == std::string::npos)
                result.push_back(entry);
        }
        return result;
    }
    bool contains(const std::string& entry) const {
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    // True when some entry begins with `prefix`.
    bool containsPrefix(const std::string& prefix) const {
        for (const std::string& entry : entries())
            if (entry.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEntries;
};

inline std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace pluginManagerTest

#endif
