// A device walk that cannot start makes initialize fail with the walk's own status, even when the
// iterator would still hand out a device.
#include "../support/descriptionMember.h"
#include "cPemoPlugin.h"
#include "pemoSandbox.h"

#include <zuqor/qorStatus.h>

#include <cstring>

namespace {

using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;
using zuqorTest::member;
using zuqorTest::raisedBy;
using zuqorTest::sRaised;

constexpr std::int64_t kFailureLine = 77;

// Fails at construction like a failed pattern match, but still shows one device whose every
// property reads as the number 1 (so that a plug-in that ignored the status would list it).
class tFailingDeviceIterator {
public:
    explicit tFailingDeviceIterator(tStatus* status) {
        status->record(kZuPemoErrPlatform, ZUQOR_COMPONENT, "tDeviceIterator", kFailureLine);
    }
    bool isEnd() const { return mAdvanced; }
    const char* currentPath() const { return "proc/driver/zu/one"; }
    tFailingDeviceIterator& advance() {
        mAdvanced = true;
        return *this;
    }
    void readDeviceProperty(const char*, void* buffer, std::size_t size, std::size_t* length,
                            tStatus*) const {
        const unsigned char one[4] = {1, 0, 0, 0};
        if (length != nullptr) *length = sizeof one;
        if (buffer != nullptr && size >= sizeof one) std::memcpy(buffer, one, sizeof one);
    }
    void readBusProperty(const char* name, void* buffer, std::size_t size, std::size_t* length,
                         tStatus* status) const {
        readDeviceProperty(name, buffer, size, length, status);
    }

private:
    bool mAdvanced = false;
};

TEST(PemoIteratorFailure, InitializeRaisesTheWalksStatusAndListsNothing) {
    ZUQOR_NAMESPACE::cPemoPluginTemplated<tFailingDeviceIterator> plugin;
    const sRaised raised = raisedBy([&] { plugin.initialize(); });
    EXPECT_EQ(raised.code, kZuPemoErrPlatform);
    EXPECT_EQ(member(raised.description.c_str(), "file"), "tDeviceIterator");
    EXPECT_EQ(member(raised.description.c_str(), "component"), ZUQOR_COMPONENT);
    EXPECT_NE(raised.description.find("\"line\":" + std::to_string(kFailureLine)),
              std::string::npos)
        << raised.description;
    std::uint32_t count = 12345;
    plugin.getDeviceCount(count);
    EXPECT_EQ(count, 0u);
}

}  // namespace
