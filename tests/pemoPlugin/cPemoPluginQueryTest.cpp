// The index rules of the built-in plug-in's attribute queries and how it raises their faults.
#include "../support/descriptionMember.h"
#include "pemoSandbox.h"

#include <zuqor/qorStatus.h>

#include <string>

namespace {

using zuqorTest::completeDevice;
using zuqorTest::member;
using zuqorTest::outOfRangeText;
using zuqorTest::raisedBy;
using zuqorTest::sRaised;

constexpr const char kAbsent[] = "<absent>";

// One listed device with two ports.
class PemoQueries : public zuqorTest::PemoPluginSandbox {
protected:
    void SetUp() override {
        PemoPluginSandbox::SetUp();
        enumerate({completeDevice("dev", 9, 2)});
        ASSERT_EQ(deviceCount(), 1u);
    }
};

// Every raise of the plug-in is the invalid-parameter error of the manager's component; a bad
// device or port index also carries the text of the checked access's exception.
void expectInvalidParam(const sRaised& raised, const std::string& stdexception) {
    ASSERT_EQ(raised.code, kQorManErrInvalidParam);
    const char* description = raised.description.c_str();
    EXPECT_EQ(member(description, "error_constant"), "kQorManErrInvalidParam");
    EXPECT_EQ(member(description, "component"), "zuqormgr");
    EXPECT_EQ(member(description, "file").rfind("cPemoPlugin", 0), 0u) << raised.description;
    EXPECT_NE(ZUQOR_NAMESPACE::zuerr::findMember(description, "line"), nullptr)
        << raised.description;
    EXPECT_EQ(member(description, "stdexception"), stdexception);
}

TEST_F(PemoQueries, NumbersFollowTheirIndexRules) {
    struct sCase {
        std::uint32_t attribute;
        bool raises;
        std::int32_t expected = 0;
    };
    const sCase cases[] = {
        // An index byte on an attribute without index is refused.
        {0x01000101, true},
        {0x01000201, true},
        {0x01000301, true},
        {0x01000401, true},
        {0x01000501, true},
        {0x01000601, true},
        {0x01000801, true},
        {0x01000901, true},
        {0x01000A01, true},
        // The per-port numbers have no value, for any port.
        {0x01000707, false, -1},
        {0x010007FF, false, -1},
        {0x01000B02, false, -1},
        {0x01000CFF, false, -1},
        // Unknown numbers, and a text asked for as a number.
        {0x01000000, true},
        {0x01000D00, true},
        {0x01010100, true},
        {0x02000100, true},
        {0x00000100, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attribute);
        std::int32_t value = 12345;
        const sRaised raised =
            raisedBy([&] { mPlugin.getDeviceAttributeI32(0, c.attribute, value); });
        if (c.raises) {
            expectInvalidParam(raised, kAbsent);
        } else {
            EXPECT_EQ(raised.code, 0) << raised.description;
            EXPECT_EQ(value, c.expected);
        }
    }
}

TEST_F(PemoQueries, TextsFollowTheirIndexRules) {
    struct sCase {
        std::uint32_t attribute;
        bool raises;
        std::string expected;  // the value, or the "stdexception" member of the raise
    };
    const sCase cases[] = {
        {0x02000300, false, "m0"},
        {0x02000401, false, "n1"},
        // Port indexes are checked.
        {0x02000302, true, outOfRangeText(2, 2)},
        {0x020004FF, true, outOfRangeText(2, 255)},
        // An index byte on an attribute without index is refused.
        {0x02000101, true, kAbsent},
        {0x02000201, true, kAbsent},
        {0x02000501, true, kAbsent},
        // Port slot paths are not known; unknown texts, and a number asked for as a text.
        {0x02000600, true, kAbsent},
        {0x02000601, true, kAbsent},
        {0x02000700, true, kAbsent},
        {0x02000000, true, kAbsent},
        {0x01000100, true, kAbsent},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attribute);
        std::string value = "<unset>";
        const sRaised raised =
            raisedBy([&] { mPlugin.getDeviceAttributeUTF8(0, c.attribute, value); });
        if (c.raises) {
            expectInvalidParam(raised, c.expected);
        } else {
            EXPECT_EQ(raised.code, 0) << raised.description;
            EXPECT_EQ(value, c.expected);
        }
    }
}

TEST_F(PemoQueries, BadDeviceIndexIsCheckedBeforeTheAttribute) {
    for (std::uint32_t device : {1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(device);
        const std::string expected = outOfRangeText(1, device);
        std::int32_t number = 0;
        std::string text;
        expectInvalidParam(raisedBy([&] {
                               mPlugin.getDeviceAttributeI32(device, kQorPluginAttrDeviceCategory,
                                                             number);
                           }),
                           expected);
        expectInvalidParam(
            raisedBy([&] { mPlugin.getDeviceAttributeI32(device, 0x7F000000, number); }), expected);
        expectInvalidParam(
            raisedBy(
                [&] { mPlugin.getDeviceAttributeUTF8(device, kQorPluginAttrModelName, text); }),
            expected);
    }
}

TEST_F(PemoQueries, NoIndexIsValidAfterFinalize) {
    mPlugin.finalize();
    std::string text;
    expectInvalidParam(
        raisedBy([&] { mPlugin.getDeviceAttributeUTF8(0, kQorPluginAttrModelName, text); }),
        outOfRangeText(0, 0));
}

}  // namespace
