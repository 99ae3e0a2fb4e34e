/*
 * Walks small device trees written to a temporary directory and checks what the iterator visits
 * and reads. Each device is a directory below the root, with its properties as files in
 * deviceProperties or busProperties. Tests write the files first and construct the iterator
 * afterwards, passing the root explicitly so that the working directory plays no part. Errors are
 * read from the status handed to each call.
 */
#include "../support/temporaryDirectory.h"
#include "platform/tDeviceIterator.h"

#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ZUQOR_NAMESPACE::nZUPEMO000::tDeviceIterator;
using ZUQOR_NAMESPACE::nZUPEMO000::tStatus;

// A device tree of its own below a fresh temporary directory.
class DeviceTree : public ::testing::Test {
protected:
    // Only the path is set here; the directory doesn't exist until a test creates it. The trailing
    // slash lets device names be appended directly.
    void SetUp() override { mRoot = mBase + "/proc/driver/zu/"; }

    void writeProperty(const std::string& device, const char* kind, const char* name,
                       const std::string& bytes) {
        const std::string directory = mRoot + device + "/" + kind;
        std::system(("mkdir -p '" + directory + "'").c_str());
        // Binary mode and the string's own length let values hold NUL bytes; no terminator or
        // newline is added.
        std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
    }

    // Must stay declared before mBase, whose initializer reads it; members are initialized in
    // declaration order.
    zuqorTest::cTemporaryDirectory mTemporary;
    std::string mBase = mTemporary.path();
    std::string mRoot;
};

// Neither a missing root nor one without devices counts as an error: both walks share one status,
// and it is still 0 at the end.
TEST_F(DeviceTree, NoTreeOrAnEmptyOneIsAnEmptyWalk) {
    tStatus status;
    EXPECT_TRUE(tDeviceIterator(&status, mRoot.c_str()).isEnd());
    std::system(("mkdir -p '" + mRoot + "'").c_str());
    EXPECT_TRUE(tDeviceIterator(&status, mRoot.c_str()).isEnd());
    EXPECT_EQ(status.code, 0);
}

TEST_F(DeviceTree, VisitsDeviceDirectoriesInSortedOrder) {
    // Created out of order, so that creation order can't pass for sorted order.
    for (const char* device : {"b", "a", "c"})
        writeProperty(device, "busProperties", "busType", "pci ");
    // A plain file beside the device directories must be skipped by the walk.
    std::ofstream(mRoot + "plainFile") << "not a device";
    tStatus status;
    std::vector<std::string> seen;
    for (tDeviceIterator devices(&status, mRoot.c_str()); !devices.isEnd(); devices.advance()) {
        seen.push_back(devices.currentPath());
        char type[4];
        devices.readBusProperty("busType", type, sizeof type, nullptr, &status);
        EXPECT_EQ(std::string(type, 4), "pci ");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{mRoot + "a", mRoot + "b", mRoot + "c"}));
    EXPECT_EQ(status.code, 0);
}

TEST_F(DeviceTree, ReadsWholeValuesIntoLargeEnoughBuffers) {
    // Nine characters, a NUL and "ab" make 12 bytes. The NUL in the middle shows that the value is
    // read by file size and not as a C string.
    writeProperty("dev", "deviceProperties", "modelName", std::string("Model X-1\0", 10) + "ab");
    writeProperty("dev", "busProperties", "pciBusNumber", std::string("\x05\0\0\0", 4));
    // The walk may be constructed without a status; the reads below bring their own.
    tDeviceIterator devices(nullptr, mRoot.c_str());
    ASSERT_FALSE(devices.isEnd());

    tStatus status;
    char text[256];
    // The filler makes a write past the end of the value visible.
    std::memset(text, '#', sizeof text);
    std::size_t length = 0;
    devices.readDeviceProperty("modelName", text, sizeof text, &length, &status);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(std::string(text, 12), std::string("Model X-1\0ab", 12));
    EXPECT_EQ(text[12], '#');  // nothing written behind the value

    unsigned char number[11];
    devices.readBusProperty("pciBusNumber", number, sizeof number, &length, &status);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(number[0], 5);
    EXPECT_EQ(status.code, 0);
}

// A short buffer gets no partial value. The needed length is still reported if asked for, so a
// caller can pass a null buffer to learn the size, though the status fails then too.
TEST_F(DeviceTree, AValueLargerThanTheBufferIsRefusedWithItsLength) {
    writeProperty("dev", "deviceProperties", "qorUpstreamMap", std::string(20, 'm'));
    tDeviceIterator devices(nullptr, mRoot.c_str());
    struct {
        bool withBuffer;
        bool withLength;
    } const cases[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& each : cases) {
        // A new status for each case, since a failed one would stop the next read.
        tStatus status;
        char buffer[4] = {'a', 'b', 'c', 'd'};
        std::size_t length = 0;
        devices.readDeviceProperty("qorUpstreamMap", each.withBuffer ? buffer : nullptr, 4,
                                   each.withLength ? &length : nullptr, &status);
        EXPECT_EQ(status.code, kZuPemoErrBufferTooSmall);
        EXPECT_STREQ(status.file, "linuxDevEnumHelper");
        EXPECT_EQ(std::string(buffer, 4), "abcd");
        EXPECT_EQ(length, each.withLength ? 20u : 0u);
    }
}

TEST_F(DeviceTree, ReadsAtMostTheFirst4096Bytes) {
    // The marker at index 4095 is the last byte inside the limit; the 904 bytes after it are
    // dropped without an error. The buffer holds 8192 bytes, so its size isn't what cuts the
    // value.
    std::string big(5000, 'z');
    big[4095] = 'e';
    writeProperty("dev", "deviceProperties", "huge", big);
    tDeviceIterator devices(nullptr, mRoot.c_str());
    std::vector<char> buffer(8192, '#');
    std::size_t length = 0;
    tStatus status;
    devices.readDeviceProperty("huge", buffer.data(), buffer.size(), &length, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(length, 4096u);
    EXPECT_EQ(buffer[4095], 'e');
    EXPECT_EQ(buffer[4096], '#');
}

TEST_F(DeviceTree, AMissingPropertyOrAFailedStatusReadsNothing) {
    writeProperty("dev", "deviceProperties", "modelName", std::string("M\0", 2));
    tDeviceIterator devices(nullptr, mRoot.c_str());
    char buffer[8] = "keep";
    // Neither 99 nor "keep" may change: both failing reads have to leave the outputs untouched.
    std::size_t length = 99;

    tStatus missing;
    devices.readDeviceProperty("qorDsPortMap0", buffer, sizeof buffer, &length, &missing);
    EXPECT_EQ(missing.code, kZuPemoErrPlatform);
    EXPECT_STREQ(missing.file, "linuxDevEnumHelper");

    tStatus failed;
    failed.record(-1, "x", "y", 1);
    // This property exists, so only the earlier failure can be what stops the read.
    devices.readDeviceProperty("modelName", buffer, sizeof buffer, &length, &failed);
    EXPECT_EQ(failed.code, -1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(length, 99u);
}

TEST_F(DeviceTree, AnUnreadablePropertyIsAReadError) {
    // A directory opens for reading but fails at the first read.
    std::system(("mkdir -p '" + mRoot + "dev/busProperties/busType'").c_str());
    // The code differs from that of a missing property, kZuPemoErrPlatform, so callers can tell
    // the two apart.
    tDeviceIterator devices(nullptr, mRoot.c_str());
    char buffer[8];
    tStatus status;
    devices.readBusProperty("busType", buffer, sizeof buffer, nullptr, &status);
    EXPECT_EQ(status.code, kZuPemoErrReadFailed);
}

}  // namespace
