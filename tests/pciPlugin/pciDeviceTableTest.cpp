// The two attribute queries over a device table of two records: every base, the order of the
// checks, and the delivery of texts into the caller's buffer.
#include "../support/descriptionMember.h"
#include "error/zuerrCatch.h"
#include "error/zuerrException.h"
#include "pciDeviceTable.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorPlugin.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

namespace table = ZUQOR_NAMESPACE::nPciDeviceTable;
using ZUQOR_NAMESPACE::sPciDeviceRecord;
using zuqorTest::member;

// Far past the two records of twoDevices, so a query that looks the device up cannot succeed. A
// case that still gets another answer for it shows which check runs before the lookup.
constexpr std::uint32_t kFarDevice = 1000;
// Compared character by character with the "Message" of the raised error.
constexpr char kIndexMessage[] = "Tried to specify an index on a non-indexable attribute.";
// Stands for an error without a "Message". raised() takes it by default, so a returned status and
// an error raised without a message compare equal.
constexpr char kAbsent[] = "<absent>";

// A card with two ports, the first with its maxima, and an upstream bus, and a box without either
// link width or upstream bus.
table::tDeviceTable twoDevices() {
    sPciDeviceRecord card;
    card.address = {3, 0, 0};
    card.modelName = "Cable Card X2";
    card.deviceCategory = 10;
    card.terminalName = "Card1";
    card.linkWidthPerLabel = 4;
    // The values are label, secondary bus, width, link parameter, maximum width and maximum
    // generation, as the cases below read them. Port "2" leaves out the last two, and its maxima
    // are expected to be not supported. Its bus 0 must still come back as a value.
    card.ports = {{"1", 4, 4, 3, 8, 4}, {"2", 0, 8, 1}};
    card.upstreamBus = 2;

    sPciDeviceRecord box;
    // Bus 200 does not fit a signed char, and 0x1f and 7 are the highest device and function
    // numbers that PCI allows.
    box.address = {200, 0x1f, 7};
    box.modelName = "Switch Box";
    box.deviceCategory = 12;
    box.terminalName = "Box1";
    // The zero width here, the zeros in the port and the upstream bus of -1 are what the queries
    // must answer as not supported.
    box.linkWidthPerLabel = 0;
    box.ports = {{"A", 9, 0, 0}};
    box.upstreamBus = -1;
    return {card, box};
}

// What a query did: stored a value, raised a code (with its "Message" or kAbsent), or let the
// checked access's std::out_of_range escape.
struct sAnswer {
    enum class eKind { value, raised, outOfRange };
    eKind kind = eKind::value;
    std::int32_t number = 0;  // the value, or the code raised
    std::string text;         // the text delivered, or the "Message" member

    // All three fields count, so the makers below give an unused field a fixed value: text()
    // leaves number at 0 and number() leaves text empty.
    friend bool operator==(const sAnswer& a, const sAnswer& b) {
        return a.kind == b.kind && a.number == b.number && a.text == b.text;
    }
    // GoogleTest prints both sides of a failed comparison through this operator.
    friend std::ostream& operator<<(std::ostream& out, const sAnswer& answer) {
        switch (answer.kind) {
        case eKind::value: return out << "value " << answer.number << " \"" << answer.text << '"';
        case eKind::raised: return out << "raised " << answer.number << " (" << answer.text << ')';
        case eKind::outOfRange: return out << "std::out_of_range";
        }
        // Follows the switch so that the function returns on every path, even for a kind outside
        // the enumerators.
        return out;
    }
};

sAnswer number(std::int32_t value) { return {sAnswer::eKind::value, value, ""}; }
sAnswer text(const std::string& value) { return {sAnswer::eKind::value, 0, value}; }
sAnswer raised(std::int32_t code, const std::string& message = kAbsent) {
    return {sAnswer::eKind::raised, code, message};
}
sAnswer outOfRange() { return {sAnswer::eKind::outOfRange, 0, ""}; }

const sAnswer kNotSupported = raised(kQorManErrAttributeNotSupported);
const sAnswer kInvalid = raised(kQorManErrInvalidParam);
// Has the same code as kInvalid; only the message tells a refused index from an unknown base or a
// null output.
const sAnswer kIndexRefused = raised(kQorManErrInvalidParam, kIndexMessage);

// What a query call did; the checked access's exception and ours are told apart.
template <class tCall>
sAnswer answerOf(tCall call) {
    // Any other exception passes through and fails the running test.
    try {
        return call();
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
        return raised(error.code(), member(error.what(), "Message"));
    } catch (const std::out_of_range&) {
        return outOfRange();
    }
}

// The status that the export's catch ladder makes of a throwing query's answer.
std::int32_t statusOf(const sAnswer& answer) {
    // std::out_of_range and a raised kQorManErrInvalidParam end in the same status here. That is
    // why the helpers below also look at the direct call, where the two can still be told apart.
    switch (answer.kind) {
    case sAnswer::eKind::value: return kQorManSuccess;
    case sAnswer::eKind::raised: return answer.number;
    case sAnswer::eKind::outOfRange: return kQorManErrInvalidParam;
    }
    return kQorManSuccess;
}

// Each query's output starts out as this, and a failure must leave it so.
constexpr std::int32_t kUntouchedValue = 0x5a5a5a5a;

// A returned status without a value reads as that code raised without a "Message". Every case
// is also asked behind the export's catch ladder, which must give the same status and value.
sAnswer numberAnswer(const table::tDeviceTable& devices, std::uint32_t device,
                     std::uint32_t attribute) {
    // The first call goes straight to the query, so that answerOf sees what is thrown before it is
    // turned into a status.
    std::int32_t value = kUntouchedValue;
    const sAnswer answer = answerOf([&] {
        const std::int32_t status = table::answerAttributeI32(devices, device, attribute, &value);
        return status == kQorManSuccess ? number(value) : raised(status);
    });
    if (answer.kind != sAnswer::eKind::value) {
        EXPECT_EQ(value, kUntouchedValue) << "the value was written on failure";
    }
    // The second call has an output of its own, so a value stored by the first call cannot hide a
    // missing one. Comparing the two outputs also covers failures, where both must still hold
    // kUntouchedValue.
    std::int32_t answered = kUntouchedValue;
    const std::int32_t status = ZUQOR_NAMESPACE::zuerr::catchToStatus(
        [&] { return table::answerAttributeI32(devices, device, attribute, &answered); });
    EXPECT_EQ(status, statusOf(answer)) << "status at the boundary";
    EXPECT_EQ(answered, value) << "value at the boundary";
    return answer;
}

// The text counterpart of kUntouchedValue: both buffers start with it, and a failed query must
// leave it in place.
constexpr char kUntouchedText[] = "untouched";

sAnswer textAnswer(const table::tDeviceTable& devices, std::uint32_t device,
                   std::uint32_t attribute) {
    char buffer[256];
    // The filler replaces indeterminate bytes, so a text delivered without its NUL shows up with
    // leftover characters behind it.
    std::memset(buffer, 'x', sizeof buffer);
    std::strcpy(buffer, kUntouchedText);
    // Starts errno at a nonzero value, so that finding 0 after a delivered text proves that the
    // query cleared it.
    errno = EINVAL;
    const sAnswer answer = answerOf([&] {
        const std::int32_t status = table::answerAttributeUTF8(devices, device, attribute, buffer);
        if (status != kQorManSuccess) return raised(status);
        EXPECT_EQ(errno, 0) << "errno after a delivered text";
        return text(buffer);
    });
    // Saved at once, because the expectations and the second call below may change errno.
    const int thrownErrno = errno;
    // Holds for the failures asked through this helper. A text that is too long empties the buffer
    // instead, so it has a test of its own that does not come through here.
    if (answer.kind != sAnswer::eKind::value) {
        EXPECT_STREQ(buffer, kUntouchedText) << "the buffer was written on failure";
    }
    char answered[256];
    std::memset(answered, 'x', sizeof answered);
    std::strcpy(answered, kUntouchedText);
    // Set again so that both calls start from the same errno and the comparison at the end shows
    // only what the catch ladder adds or loses.
    errno = EINVAL;
    const std::int32_t status = ZUQOR_NAMESPACE::zuerr::catchToStatus(
        [&] { return table::answerAttributeUTF8(devices, device, attribute, answered); });
    EXPECT_EQ(status, statusOf(answer)) << "status at the boundary";
    EXPECT_STREQ(answered, buffer) << "buffer at the boundary";
    EXPECT_EQ(errno, thrownErrno) << "errno at the boundary";
    return answer;
}

// One query and its expected answer, used for both the number and the text queries.
struct sCase {
    std::uint32_t device;
    std::uint32_t attribute;
    sAnswer expected;
};

// An attribute is a base plus an index, and the table shows the order of the checks by combining
// faults. Bus number + 1 on kFarDevice is refused for its index, while the plain bus number there
// is out of range. The box's port 0 has no link parameter and answers not supported, but its port
// 1 is out of range, so the port is looked up before its value is judged.
TEST(PciDeviceTable, NumberQueryAnswersEveryBaseInTheStatedOrder) {
    const sCase cases[] = {
        {0, kQorPluginAttrDeviceCategory, number(10)},
        {1, kQorPluginAttrDeviceCategory, number(12)},
        {0, kQorPluginAttrPciBusNumber, number(3)},
        {1, kQorPluginAttrPciBusNumber, number(200)},  // a byte, not a signed char
        {1, kQorPluginAttrPciDeviceNumber, number(0x1f)},
        {1, kQorPluginAttrPciFunctionNumber, number(7)},
        {0, kQorPluginAttrUpstreamBusNumber, number(2)},
        {1, kQorPluginAttrUpstreamBusNumber, kNotSupported},
        {0, kQorPluginAttrDsPortCount, number(2)},
        {1, kQorPluginAttrDsPortCount, number(1)},
        {0, kQorPluginAttrDsPortSecondaryBus + 0, number(4)},
        {0, kQorPluginAttrDsPortSecondaryBus + 1, number(0)},  // bus 0 is a value
        {0, kQorPluginAttrDsPortSecondaryBus + 2, outOfRange()},
        {1, kQorPluginAttrDsPortSecondaryBus + 1, outOfRange()},
        {kFarDevice, kQorPluginAttrDsPortSecondaryBus, outOfRange()},
        {0, kQorPluginAttrLinkWidthPerLabel, number(4)},
        {0, kQorPluginAttrLinkWidthPerLabel + 5, number(4)},  // the index is ignored
        {1, kQorPluginAttrLinkWidthPerLabel, kNotSupported},
        {kFarDevice, kQorPluginAttrLinkWidthPerLabel + 5, outOfRange()},
        {0, kQorPluginAttrDsPortLinkWidth + 0, number(4)},
        {0, kQorPluginAttrDsPortLinkWidth + 1, number(8)},
        {0, kQorPluginAttrDsPortLinkParam + 0, number(3)},
        {0, kQorPluginAttrDsPortLinkParam + 1, number(1)},
        {1, kQorPluginAttrDsPortLinkWidth + 0, kNotSupported},
        {1, kQorPluginAttrDsPortLinkParam + 0, kNotSupported},
        {0, kQorPluginAttrDsPortLinkWidth + 2, outOfRange()},
        {1, kQorPluginAttrDsPortLinkParam + 1, outOfRange()},
        // The maxima answer as the negotiated values do, apart from them.
        {0, kQorPluginAttrDsPortMaxLinkWidth + 0, number(8)},
        {0, kQorPluginAttrDsPortMaxLinkGeneration + 0, number(4)},
        {0, kQorPluginAttrDsPortMaxLinkWidth + 1, kNotSupported},
        {0, kQorPluginAttrDsPortMaxLinkGeneration + 1, kNotSupported},
        {1, kQorPluginAttrDsPortMaxLinkWidth + 0, kNotSupported},
        {0, kQorPluginAttrDsPortMaxLinkWidth + 2, outOfRange()},
        {1, kQorPluginAttrDsPortMaxLinkGeneration + 1, outOfRange()},
        {kFarDevice, kQorPluginAttrDsPortMaxLinkWidth, outOfRange()},
        {kFarDevice, kQorPluginAttrDsPortMaxLinkGeneration + 7, outOfRange()},
        // Never supplied: the device index is not looked at.
        {0, kQorPluginAttrDeviceValue09, kNotSupported},
        {kFarDevice, kQorPluginAttrDeviceValue09, kNotSupported},
        {kFarDevice, kQorPluginAttrDeviceValue0A, kNotSupported},
        // The index rule comes before the device index.
        {kFarDevice, kQorPluginAttrPciBusNumber + 1, kIndexRefused},
        {kFarDevice, kQorPluginAttrPciBusNumber, outOfRange()},
        {2, kQorPluginAttrDeviceCategory, outOfRange()},
        {0, kQorPluginAttrDeviceCategory + 1, kIndexRefused},
        {0, kQorPluginAttrPciDeviceNumber + 0xff, kIndexRefused},
        {0, kQorPluginAttrPciFunctionNumber + 1, kIndexRefused},
        {0, kQorPluginAttrUpstreamBusNumber + 1, kIndexRefused},
        {0, kQorPluginAttrDsPortCount + 1, kIndexRefused},
        {kFarDevice, kQorPluginAttrDeviceValue09 + 1, kIndexRefused},
        {kFarDevice, kQorPluginAttrDeviceValue0A + 2, kIndexRefused},
        // Unknown bases, a text identifier among them, carry no "Message".
        {0, 0x01000000, kInvalid},
        {0, 0x01000F00, kInvalid},
        {0, 0x01000F01, kInvalid},
        {0, kQorPluginAttrModelName, kInvalid},
        {0, 0x03000100, kInvalid},
    };
    // One table serves all cases, since the helpers take it as const and no case can affect the
    // next.
    const table::tDeviceTable devices = twoDevices();
    for (const sCase& c : cases) {
        // The device is printed before std::hex takes effect, so it stays decimal and only the
        // attribute is in hexadecimal.
        EXPECT_EQ(numberAnswer(devices, c.device, c.attribute), c.expected)
            << "device " << c.device << ", attribute 0x" << std::hex << c.attribute;
    }
}

// The same order as for numbers: the model name + 1 on kFarDevice is refused for its index, and
// the plain model name there is out of range. For a port's visible name the index picks the port,
// so + 1 on the card gives "2" and on the box, which has one port, is out of range.
TEST(PciDeviceTable, TextQueryAnswersEveryBaseInTheStatedOrder) {
    const sCase cases[] = {
        {0, kQorPluginAttrModelName, text("Cable Card X2")},
        {1, kQorPluginAttrModelName, text("Switch Box")},
        {kFarDevice, kQorPluginAttrModelName, outOfRange()},
        {kFarDevice, kQorPluginAttrModelName + 1, kIndexRefused},
        {0, kQorPluginAttrTerminalDeviceName, text("Card1")},
        {1, kQorPluginAttrTerminalDeviceName, text("Box1")},
        {0, kQorPluginAttrTerminalDeviceName + 1, kIndexRefused},
        {0, kQorPluginAttrDsPortVisibleName + 0, text("1")},
        {0, kQorPluginAttrDsPortVisibleName + 1, text("2")},
        {1, kQorPluginAttrDsPortVisibleName + 0, text("A")},
        {1, kQorPluginAttrDsPortVisibleName + 1, outOfRange()},
        {kFarDevice, kQorPluginAttrDsPortVisibleName, outOfRange()},
        // Maps are not available whatever the device and the index.
        {0, kQorPluginAttrUpstreamMap, kNotSupported},
        {kFarDevice, kQorPluginAttrUpstreamMap + 3, kNotSupported},
        {0, kQorPluginAttrDsPortMap + 0, kNotSupported},
        {kFarDevice, kQorPluginAttrDsPortMap + 9, kNotSupported},
        // Unknown bases, the port slot path and a number identifier among them.
        {0, kQorPluginAttrDsPortSlotPath, kInvalid},
        {0, kQorPluginAttrDsPortSlotPath + 1, kInvalid},
        {0, 0x02000000, kInvalid},
        {0, 0x02000700, kInvalid},
        {0, kQorPluginAttrDeviceCategory, kInvalid},
    };
    const table::tDeviceTable devices = twoDevices();
    for (const sCase& c : cases) {
        EXPECT_EQ(textAnswer(devices, c.device, c.attribute), c.expected)
            << "device " << c.device << ", attribute 0x" << std::hex << c.attribute;
    }
}

// The null check comes first of all, before the index rule and the attribute base.
TEST(PciDeviceTable, NullOutputIsRefusedBeforeAnyOtherCheck) {
    const table::tDeviceTable devices = twoDevices();
    // With a real output these would answer 10, the index message and not supported, in that
    // order. Getting kInvalid for all three shows that the null check precedes the rest.
    const sCase numberCases[] = {
        {0, kQorPluginAttrDeviceCategory, kInvalid},
        {kFarDevice, kQorPluginAttrPciBusNumber + 1, kInvalid},
        {0, kQorPluginAttrDeviceValue09, kInvalid},
    };
    for (const sCase& c : numberCases) {
        EXPECT_EQ(
            answerOf([&] {
                // A returned status is wrapped as a value on purpose: it then differs from
                // kInvalid, so the case passes only when the query raises the error.
                return number(table::answerAttributeI32(devices, c.device, c.attribute, nullptr));
            }),
            c.expected)
            << std::hex << c.attribute;
    }
    const sCase textCases[] = {
        {0, kQorPluginAttrModelName, kInvalid},
        {kFarDevice, kQorPluginAttrTerminalDeviceName + 1, kInvalid},
        {0, kQorPluginAttrUpstreamMap, kInvalid},
    };
    for (const sCase& c : textCases) {
        EXPECT_EQ(
            answerOf([&] {
                return number(table::answerAttributeUTF8(devices, c.device, c.attribute, nullptr));
            }),
            c.expected)
            << std::hex << c.attribute;
    }
}

TEST(PciDeviceTable, TextFitsTheBufferWithItsNulOrIsRefused) {
    struct sTextCase {
        const char* what;
        std::string stored;
        sAnswer expected;
    };
    // 255 bytes and the NUL take exactly the 256 bytes of the buffer in textAnswer.
    const std::string longest(255, 'n');
    // The NUL is appended as a character and stays inside the string, which is 5 + 1 + 300 = 306
    // bytes long. By its full length it would not fit; up to the NUL it is 5 bytes.
    const std::string withNul = std::string("Card7") + '\0' + std::string(300, 'z');
    const sTextCase cases[] = {
        {"255 bytes and the NUL fill the buffer", longest, text(longest)},
        {"the empty text", "", text("")},
        {"only the bytes before the first NUL count", withNul, text("Card7")},
    };
    for (const sTextCase& c : cases) {
        // Built anew for each case, because the case overwrites the box's terminal name.
        table::tDeviceTable devices = twoDevices();
        devices[1].terminalName = c.stored;
        EXPECT_EQ(textAnswer(devices, 1, kQorPluginAttrTerminalDeviceName), c.expected) << c.what;
    }
}

TEST(PciDeviceTable, TooLongTextLeavesAnEmptyBufferAndErange) {
    table::tDeviceTable devices = twoDevices();
    // One byte more than the longest text that fits: 256 bytes and the NUL would need 257.
    devices[0].modelName = std::string(256, 'm');
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    errno = 0;
    try {
        table::answerAttributeUTF8(devices, 0, kQorPluginAttrModelName, buffer);
        // Reached whenever the query returns, even with an error status, so the refusal has to be
        // raised.
        ADD_FAILURE() << "a text of 256 bytes was delivered";
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& error) {
        // Read before the expectations, which may change errno themselves.
        const int raisedErrno = errno;
        EXPECT_EQ(error.code(), kQorManErrSoftwareFault);
        EXPECT_EQ(raisedErrno, ERANGE);
        EXPECT_EQ(buffer[0], '\0');
    }
    // Filled again, so that the NUL found at the start afterwards comes from the second call and
    // not from the first.
    std::memset(buffer, 'x', sizeof buffer);
    errno = 0;
    // The same query behind the catch ladder: the status replaces the exception, while ERANGE and
    // the emptied buffer must reach the caller.
    EXPECT_EQ(ZUQOR_NAMESPACE::zuerr::catchToStatus([&] {
                  return table::answerAttributeUTF8(devices, 0, kQorPluginAttrModelName, buffer);
              }),
              kQorManErrSoftwareFault);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
