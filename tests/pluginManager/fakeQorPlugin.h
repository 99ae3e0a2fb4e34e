// An in-process plug-in with a table of answers per device index and attribute: a number, a
// text, a failure with a chosen code, or leaving the caller's value untouched. Attributes not in
// the table fail with kQorManErrInvalidParam, as a plug-in answers attributes it does not know.
#ifndef ZUQOR_TESTS_PLUGINMANAGER_FAKEQORPLUGIN_H
#define ZUQOR_TESTS_PLUGINMANAGER_FAKEQORPLUGIN_H

#include "callLog.h"
#include "error/zuerrRaise.h"
#include "qorPluginWrapper/iQorPlugin.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace pluginManagerTest {

// A failure code that makes a fake throw something other than zuerr::Exception.
constexpr std::int32_t kForeignFailure = 1;

// Throws zuerr::Exception with `code`, or std::runtime_error for kForeignFailure.
inline void fail(std::int32_t code) {
    if (code == kForeignFailure) throw std::runtime_error("foreign failure");
    ZUERR_RAISE_OUTSIDE(code);
}

// Counts the callers inside the fakes at once; a second one at the same time is an overlap.
struct sOverlapCounter {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
};

class cOverlapGuard {
public:
    explicit cOverlapGuard(sOverlapCounter* counter) : mCounter(counter) {
        if (mCounter == nullptr) return;
        if (++mCounter->inside > 1) ++mCounter->overlaps;
        // Widens the window in which an unserialised second caller would be seen.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    ~cOverlapGuard() {
        if (mCounter != nullptr) --mCounter->inside;
    }

private:
    sOverlapCounter* mCounter;
};

struct sAnswer {
    enum class eKind { kNumber, kText, kFailure, kUntouched };
    eKind kind = eKind::kUntouched;
    std::int32_t number = 0;
    std::string text;
    std::int32_t code = 0;

    static sAnswer value(std::int32_t number) { return {eKind::kNumber, number, "", 0}; }
    static sAnswer value(std::string text) { return {eKind::kText, 0, std::move(text), 0}; }
    static sAnswer failure(std::int32_t code) { return {eKind::kFailure, 0, "", code}; }
    static sAnswer untouched() { return {}; }
};

class cFakePlugin : public ZUQOR_NAMESPACE::nZuQorPluginWrapper_15_0::iQorPlugin {
public:
    cFakePlugin(std::string name, std::shared_ptr<cCallLog> log)
        : mName(std::move(name)), mLog(std::move(log)) {}
    ~cFakePlugin() override { mLog->add(mName + ".destroyed"); }

    // Adds a device with these address numbers (-1 for "not available") and returns its index.
    std::uint32_t addDevice(std::int32_t bus, std::int32_t device, std::int32_t function) {
        const std::uint32_t index = mCount++;
        answer(index, kQorPluginAttrPciBusNumber, sAnswer::value(bus));
        answer(index, kQorPluginAttrPciDeviceNumber, sAnswer::value(device));
        answer(index, kQorPluginAttrPciFunctionNumber, sAnswer::value(function));
        return index;
    }
    void answer(std::uint32_t index, std::uint32_t attribute, sAnswer answer) {
        mAnswers[{index, attribute}] = std::move(answer);
    }
    void setCount(std::uint32_t count) { mCount = count; }
    // `operation` is "initialize", "finalize" or "getDeviceCount"; code 0 removes the failure.
    void failOn(const std::string& operation, std::int32_t code) { mFailures[operation] = code; }
    void watchOverlaps(sOverlapCounter* counter) { mOverlaps = counter; }

    void initialize() override { lifecycle("initialize"); }
    void finalize() override { lifecycle("finalize"); }
    void getDeviceCount(std::uint32_t& count) override {
        lifecycle("getDeviceCount");
        count = mCount;
    }
    void getDeviceAttributeI32(std::uint32_t index, std::uint32_t attribute,
                               std::int32_t& value) override {
        const sAnswer& found = lookUp("I32", index, attribute);
        if (found.kind == sAnswer::eKind::kNumber) value = found.number;
    }
    void getDeviceAttributeUTF8(std::uint32_t index, std::uint32_t attribute,
                                std::string& value) override {
        const sAnswer& found = lookUp("UTF8", index, attribute);
        if (found.kind == sAnswer::eKind::kText) value = found.text;
    }
    std::string getName() override { return mName; }

private:
    void lifecycle(const std::string& operation) {
        const cOverlapGuard guard(mOverlaps);
        mLog->add(mName + "." + operation);
        const auto failure = mFailures.find(operation);
        if (failure != mFailures.end() && failure->second != 0) fail(failure->second);
    }
    const sAnswer& lookUp(const char* kind, std::uint32_t index, std::uint32_t attribute) {
        const cOverlapGuard guard(mOverlaps);
        mLog->add(mName + "." + kind + " " + std::to_string(index) + " " + hex(attribute));
        const auto found = mAnswers.find({index, attribute});
        if (found == mAnswers.end()) fail(kQorManErrInvalidParam);
        if (found->second.kind == sAnswer::eKind::kFailure) fail(found->second.code);
        return found->second;
    }

    std::string mName;
    std::shared_ptr<cCallLog> mLog;
    std::uint32_t mCount = 0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, sAnswer> mAnswers;
    std::map<std::string, std::int32_t> mFailures;
    sOverlapCounter* mOverlaps = nullptr;
};

}  // namespace pluginManagerTest

#endif
