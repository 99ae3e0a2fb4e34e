// The platform layer's trace facility. Each deliverable holds one console trace from load to exit
// so that platform-layer code links unchanged; nothing in the system writes through it.
#ifndef ZUQOR_COMMON_PLATFORM_TTRACE_H
#define ZUQOR_COMMON_PLATFORM_TTRACE_H

#include "zuqorDeliverable.h"

#include <pthread.h>

#include <cstddef>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

class iTraceDestination {
public:
    virtual ~iTraceDestination() = default;
    virtual void print(const char* text) = 0;
    virtual void printCounted(const char* text, std::size_t count) = 0;
    virtual void flush() = 0;
    // Copies a description of the destination into `buffer`; returns the size it needs.
    virtual std::size_t describe(char* buffer, std::size_t size) const = 0;
    virtual bool isAvailable() const = 0;
    virtual void reserved() = 0;
    virtual const char* name() const = 0;
};

// Writes to standard error, one formatted write of at most 511 characters per call.
class tConsoleTraceDestination : public iTraceDestination {
public:
    void print(const char* text) override;
    void printCounted(const char* text, std::size_t count) override;
    void flush() override {}
    std::size_t describe(char* buffer, std::size_t size) const override;
    bool isAvailable() const override { return true; }
    void reserved() override {}
    const char* name() const override { return "zusdbg_printf"; }
};

class tTrace {
public:
    explicit tTrace(iTraceDestination& destination);
    tTrace(const tTrace&) = delete;
    tTrace& operator=(const tTrace&) = delete;
    virtual ~tTrace();

    iTraceDestination& destination() const { return *mDestination; }
    bool enabled() const { return mEnabled; }
    int level() const { return mLevel; }

private:
    static constexpr int kDefaultLevel = 50;

    iTraceDestination* mDestination;
    bool mEnabled = false;
    int mLevel = kDefaultLevel;
    pthread_mutex_t mMutex;
    bool mMutexCreated = false;
    [[maybe_unused]] char mText[512] = {};
};

tConsoleTraceDestination& globalTraceDestination();
tTrace& globalTrace();

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
