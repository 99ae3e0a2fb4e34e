/*
 * Creates one console destination and one trace for the deliverable during static initialisation
 * and hands out references to them. The destination formats into a stack buffer before writing to
 * standard error; the trace holds a pointer to its destination and a recursive mutex.
 */
#include "platform/tTrace.h"

#include <cstdio>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {
namespace {

constexpr std::size_t kConsoleBuffer = 512;
const char kDescription[] = " --destination pemo";

// Load-time instances; they are never written to.
tConsoleTraceDestination gDestination;
// Must stay below gDestination, whose address it keeps: objects of one file are built in order and
// destroyed in reverse, so the destination outlives the trace.
tTrace gTrace(gDestination);

}  // namespace

void tConsoleTraceDestination::print(const char* text) {
    char buffer[kConsoleBuffer];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    std::fprintf(stderr, "%s", buffer);
}

void tConsoleTraceDestination::printCounted(const char* text, std::size_t count) {
    if (count > kConsoleBuffer - 1) count = kConsoleBuffer - 1;
    char format[32];
    // Puts the count into the format as a precision: 5 gives "%.5s", which reads at most 5 bytes,
    // so the text needs no NUL within the count.
    std::snprintf(format, sizeof format, "%%.%zus", count);
    char buffer[kConsoleBuffer];
    std::snprintf(buffer, sizeof buffer, format, text);
    std::fprintf(stderr, "%s", buffer);
}

std::size_t tConsoleTraceDestination::describe(char* buffer, std::size_t size) const {
    if (buffer != nullptr && size > 0) {
        std::strncpy(buffer, kDescription, size);
        // strncpy adds no NUL when the description fills the buffer.
        buffer[size - 1] = '\0';
    }
    return sizeof kDescription;
}

tTrace::tTrace(iTraceDestination& destination) : mDestination(&destination) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0) {
        // Remembered because the destructor may destroy only a mutex that was really initialised.
        mMutexCreated = pthread_mutex_init(&mMutex, &attributes) == 0;
    }
    pthread_mutexattr_destroy(&attributes);
}

tTrace::~tTrace() {
    if (mMutexCreated) pthread_mutex_destroy(&mMutex);
}

tConsoleTraceDestination& globalTraceDestination() { return gDestination; }
tTrace& globalTrace() { return gTrace; }

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE
