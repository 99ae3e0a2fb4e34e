/*
 * Holds what the plug-in template needs whatever its iterator type: text helpers for reading
 * properties, the turning of a failed index check into a status, and the one observer pointer that
 * initialize loads per enumeration.
 */
#include "cPemoPlugin.h"

#include "error/zuerrException.h"

#include <atomic>
#include <cstring>

namespace ZUQOR_NAMESPACE {
namespace nPemoPluginHelpers {

std::string textOfBuffer(const char* buffer, std::size_t size) {
    // The search is bounded by size, so a property that fills the buffer without a NUL is not read
    // past its end.
    const void* end = std::memchr(buffer, '\0', size);
    return std::string(buffer, end ? static_cast<const char*>(end) - buffer : size);
}

std::string portPropertyName(const char* prefix, std::uint32_t port) {
    // No padding: "qorDsPortMap" and port 3 give "qorDsPortMap3".
    return prefix + std::to_string(port);
}

void raiseOutOfRange(const std::out_of_range& error, const char* file, std::int32_t line) {
    zuerr::Exception exception;
    zuerr::Status& status = exception.status();
    // File and line come from the caller, so the error points at the failed access, not at this
    // shared helper.
    status.setError(kQorManErrInvalidParam,
                    zuerr::SourceLocation{file, line, ZUQOR_COMPONENT, "kQorManErrInvalidParam"});
    status.appendMember("stdexception", error.what());
    throw exception;
}

}  // namespace nPemoPluginHelpers

namespace {

// Relaxed: a tool sets it once before its first session, on the thread that runs the session.
std::atomic<iEnumerationObserver*> gEnumerationObserver{nullptr};

}  // namespace

iEnumerationObserver* enumerationObserver() {
    return gEnumerationObserver.load(std::memory_order_relaxed);
}

// Only the pointer is kept, so the observer must outlive every enumeration that loads it; null
// turns reporting off.
void setEnumerationObserver(iEnumerationObserver* observer) {
    gEnumerationObserver.store(observer, std::memory_order_relaxed);
}

}  // namespace ZUQOR_NAMESPACE
