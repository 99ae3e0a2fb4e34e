// The exported functions as an application sees them, on a machine where no plug-in reports a
// device. Each test runs in a process of its own, so each starts without a manager.
#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Keys count up from 1 and no test in this file opens more than three sessions, so 77 can't
// collide with an open one.
constexpr std::int32_t kUnknownSession = 77;

// The outputs start with values that a successful call would overwrite (5, 1, "unchanged"), so the
// comparisons after the calls prove that a refused call writes nothing. finalize is the exception
// among the calls: it answers 0 even without a manager, so cleanup code may call it
// unconditionally. The test depends on having its process to itself, because a session left open
// by another test would turn the faults into invalid parameters.
TEST(ManagerApi, WithoutAManagerEveryCallButInitializeIsAFault) {
    std::size_t count = 5;
    std::int32_t handles[2];
    std::int32_t handle = 1;
    std::int32_t value = 1;
    char text[kQorManTextBufferSize] = "unchanged";
    int notification = 0;
    EXPECT_EQ(qorManager_getDeviceHandles(1, handles, &count), kQorManErrSoftwareFault);
    EXPECT_EQ(qorManager_getDeviceHandle(1, 0, 0, 0, &handle), kQorManErrSoftwareFault);
    EXPECT_EQ(qorManager_waitForNotification(1, &notification), kQorManErrSoftwareFault);
    EXPECT_EQ(qorManager_getDeviceAttributeI32(1, 0, kQorManAttrPciBusNumber, &value),
              kQorManErrSoftwareFault);
    EXPECT_EQ(qorManager_getDeviceAttributeUTF8(1, 0, kQorManAttrModelName, text),
              kQorManErrSoftwareFault);
    EXPECT_EQ(qorManager_finalize(1), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(text, "unchanged");

    // Null outputs are checked before the manager is looked for.
    EXPECT_EQ(qorManager_getDeviceHandles(1, handles, nullptr), kQorManErrInvalidParam);
    EXPECT_EQ(qorManager_getDeviceHandle(1, 0, 0, 0, nullptr), kQorManErrInvalidParam);
    EXPECT_EQ(qorManager_waitForNotification(1, nullptr), kQorManErrInvalidParam);
    EXPECT_EQ(qorManager_getDeviceAttributeI32(1, 0, kQorManAttrDepth, nullptr),
              kQorManErrInvalidParam);
    EXPECT_EQ(qorManager_getDeviceAttributeUTF8(1, 0, kQorManAttrModelName, nullptr),
              kQorManErrInvalidParam);
    EXPECT_EQ(qorManager_initialize(1, nullptr), kQorManErrInvalidParam);
    // ... and initialize with a null output made no manager.
    EXPECT_EQ(qorManager_getDeviceHandles(1, nullptr, &count), kQorManErrSoftwareFault);
}

// The warning is positive and the session is open all the same: the first call gets key 1, the
// second key 2, and both must be finalized. A caller that takes every non-zero status for a
// failure would leave a session open.
TEST(ManagerApi, OptionsBitZeroDecidesTheWarning) {
    std::int32_t first = 0;
    std::int32_t second = 0;
    EXPECT_EQ(qorManager_initialize(0, &first), kQorManWarnInitOptions);
    // With all 32 bits set the call still succeeds, so the bits above bit zero are neither refused
    // nor reported.
    EXPECT_EQ(qorManager_initialize(0xFFFFFFFFu, &second), kQorManSuccess);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(qorManager_finalize(first), 0);
    EXPECT_EQ(qorManager_finalize(second), 0);
}

// With a = 1 closed and b = 2 still open, the next session gets 3 and not the free 1. Otherwise a
// stale copy of a would silently reach somebody else's session.
TEST(ManagerApi, KeysCountUpAndAreNotReusedWhileOpen) {
    std::int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(qorManager_initialize(1, &a), 0);
    ASSERT_EQ(qorManager_initialize(1, &b), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(qorManager_finalize(a), 0);
    ASSERT_EQ(qorManager_initialize(1, &c), 0);
    EXPECT_EQ(c, 3);

    // A finalize of an unknown or closed key releases no reference: b and c stay usable.
    EXPECT_EQ(qorManager_finalize(a), 0);
    EXPECT_EQ(qorManager_finalize(kUnknownSession), 0);
    std::size_t count = 9;
    // A null array always gets the buffer-size status from an open session, even with no device to
    // list. It therefore marks a live key, while the closed key a gets an invalid parameter from
    // the same manager.
    EXPECT_EQ(qorManager_getDeviceHandles(b, nullptr, &count), kQorManErrInsufficientBufferSize);
    EXPECT_EQ(qorManager_getDeviceHandles(a, nullptr, &count), kQorManErrInvalidParam);

    // b and c hold the last two references, so the manager outlives the first of these calls and
    // ends with the second.
    EXPECT_EQ(qorManager_finalize(b), 0);
    EXPECT_EQ(qorManager_finalize(c), 0);
    // The last finalize destroyed the manager: even key c is no longer known to anyone.
    EXPECT_EQ(qorManager_getDeviceHandles(c, nullptr, &count), kQorManErrSoftwareFault);
    // A new manager starts counting afresh.
    ASSERT_EQ(qorManager_initialize(1, &a), 0);
    // Keys are unique only during one manager's life: a key 1 kept from before the last finalize
    // would match this new session.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(qorManager_finalize(a), 0);
}

// Holds one open session around each test. The fatal assertion in SetUp keeps the test body from
// running without a session, and TearDown closes the only one, which also ends the manager.
class OpenSession : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qorManager_initialize(1, &session), 0); }
    void TearDown() override { EXPECT_EQ(qorManager_finalize(session), 0); }
    std::int32_t session = 0;
};

// Covers both steps of the usual listing: a null array asks for the number of devices, then an
// array with its capacity in count receives them. With no device the number is 0, and the second
// step succeeds with a capacity of 0.
TEST_F(OpenSession, AnEmptySessionListsNoDevice) {
    std::size_t count = 7;
    EXPECT_EQ(qorManager_getDeviceHandles(session, nullptr, &count),
              kQorManErrInsufficientBufferSize);
    EXPECT_EQ(count, 0u);
    // The capacity passed is 0 although the array has one element, so -5 must survive: count
    // decides what may be written.
    std::int32_t handles[1] = {-5};
    count = 0;
    EXPECT_EQ(qorManager_getDeviceHandles(session, handles, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(handles[0], -5);

    std::int32_t handle = 0;
    EXPECT_EQ(qorManager_getDeviceHandle(session, 3, 4, 0, &handle), kQorManErrInvalidParam);
    EXPECT_EQ(handle, kQorManInvalidDeviceHandle);
    // Read as bus, device and function bytes this is 255, 31 and 8. PCI functions end at 7, so no
    // real device address has this handle.
    EXPECT_EQ(handle, 0xFF1F08);
}

// The session is checked before the device or attribute. The bus number shows it: for an open
// session it is read from the handle alone, so here only the session can be the reason for the
// refusal.
TEST_F(OpenSession, UnknownSessionsAreInvalidParameters) {
    std::size_t count = 0;
    std::int32_t handle = 12;
    std::int32_t value = 12;
    char text[kQorManTextBufferSize] = "unchanged";
    EXPECT_EQ(qorManager_getDeviceHandles(kUnknownSession, nullptr, &count),
              kQorManErrInvalidParam);
    // An unknown session leaves the handle at 12, whereas an open session that finds no device at
    // the address overwrites it with the invalid handle.
    EXPECT_EQ(qorManager_getDeviceHandle(kUnknownSession, 0, 0, 0, &handle),
              kQorManErrInvalidParam);
    EXPECT_EQ(handle, 12);
    EXPECT_EQ(qorManager_getDeviceAttributeI32(kUnknownSession, 0, kQorManAttrPciBusNumber, &value),
              kQorManErrInvalidParam);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(qorManager_getDeviceAttributeUTF8(kUnknownSession, 0, kQorManAttrModelName, text),
              kQorManErrInvalidParam);
    EXPECT_STREQ(text, "unchanged");
    // The only exception: notifications are refused whatever the session.
    int notification = 0;
    EXPECT_EQ(qorManager_waitForNotification(kUnknownSession, &notification),
              kQorManErrNotificationsNotAvailable);
    EXPECT_EQ(qorManager_waitForNotification(session, &notification),
              kQorManErrNotificationsNotAvailable);
    EXPECT_EQ(notification, 0);
}

// Bus, device and function come from the handle's own bytes, so they need no device. 0x00030400
// gives bus 3, device 4, function 0; in 0xAAFF1F07 the top byte is ignored and the bus is 255. The
// other attributes in the table are refused for this handle.
TEST_F(OpenSession, AddressNumbersAreDecodedWithoutADevice) {
    struct Case {
        std::int32_t handle;
        std::uint32_t attribute;
        std::int32_t status;
        std::int32_t value;
    };
    const Case cases[] = {
        {0x00030400, kQorManAttrPciBusNumber, 0, 3},
        {0x00030400, kQorManAttrPciDeviceNumber, 0, 4},
        {0x00030400, kQorManAttrPciFunctionNumber, 0, 0},
        {static_cast<std::int32_t>(0xAAFF1F07u), kQorManAttrPciBusNumber, 0, 255},
        {0x00030400, kQorManAttrPciBusNumber + 1, kQorManErrInvalidParam, -9},
        {0x00030400, kQorManAttrDepth, kQorManErrInvalidParam, -9},
        {0x00030400, kQorManAttrDsPortLinkWidth, kQorManErrInvalidParam, -9},
        {0x00030400, 0x01007000, kQorManErrInvalidParam, -9},
        {0x00030400, kQorManAttrModelName, kQorManErrInvalidParam, -9},
    };
    for (const Case& c : cases) {
        // Set again for each case, so that -9 afterwards means this very call wrote nothing.
        std::int32_t value = -9;
        EXPECT_EQ(qorManager_getDeviceAttributeI32(session, c.handle, c.attribute, &value),
                  c.status)
            << std::hex << c.handle << " " << c.attribute;
        EXPECT_EQ(value, c.value) << std::hex << c.handle << " " << c.attribute;
    }
}

// Unlike the numeric getter, the text getter refuses the bus number too, though the handle would
// be enough to work it out. errno is set to 99 before each call because an application may still
// need its own value after a failed read.
TEST_F(OpenSession, TextOfAMissingDeviceTouchesNeitherBufferNorErrno) {
    char text[kQorManTextBufferSize] = "unchanged";
    for (std::uint32_t attribute :
         {kQorManAttrModelName, kQorManAttrDeviceName, kQorManAttrModelName + 1,
          kQorManAttrDsPortName + 3, kQorManAttrPciBusNumber, 0x02007000u}) {
        errno = 99;
        EXPECT_EQ(qorManager_getDeviceAttributeUTF8(session, 0x00030400, attribute, text),
                  kQorManErrInvalidParam)
            << std::hex << attribute;
        EXPECT_EQ(errno, 99);
        EXPECT_STREQ(text, "unchanged");
    }
}

}  // namespace
