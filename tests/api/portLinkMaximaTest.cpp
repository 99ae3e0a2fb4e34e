// The ports' maximum link width and generation as an application reads them, from a plug-in that
// knows them and from an older one that does not: the older one still works, and the maxima then
// have no value.
#include "../e2e/e2eSandbox.h"
#include "../plugins/portLinkFixtures.h"

#include <zuqor/qorManager.h>
#include <zuqor/qorStatus.h>

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kCard = zuqorTest::kPortLinkCard;
constexpr std::int32_t kNone = kQorManErrAttributeNotSupported;

// The value, or the status when the read fails.
std::int32_t number(const sManagerApi& api, std::int32_t session, std::uint32_t attribute) {
    std::int32_t value = 12345;
    const std::int32_t status = api.getDeviceAttributeI32(session, kCard, attribute, &value);
    return status == kQorManSuccess ? value : status;
}

TEST(PortLinkMaxima, ComeFromAPluginThatKnowsThemAndAreNotSupportedFromAnOlderOne) {
    struct sExpected {
        std::int32_t width, maxWidth, maxGeneration;
    };
    const struct {
        const char* name;
        bool withMaxima;
        sExpected ports[3];
    } cases[] = {
        {"plug-in with maxima", true, {{4, 4, 3}, {kNone, 4, 1}, {1, 4, kNone}}},
        {"older plug-in", false, {{4, kNone, kNone}, {kNone, kNone, kNone}, {1, kNone, kNone}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cE2eSandbox sandbox("{}", zuqorTest::cardWithPortLinks(c.withMaxima));
        const sManagerApi& api = sandbox.manager();
        std::int32_t session = 0;
        ASSERT_EQ(api.initialize(kQorManInitDefault, &session), kQorManSuccess);
        std::size_t count = 0;
        api.getDeviceHandles(session, nullptr, &count);
        ASSERT_EQ(count, 1u) << "the test plug-in's calls:\n" << sandbox.pluginLog();
        for (std::uint32_t port = 0; port < 3; ++port) {
            const sExpected& expected = c.ports[port];
            EXPECT_EQ(number(api, session, kQorManAttrDsPortLinkWidth + port), expected.width)
                << "port " << port;
            EXPECT_EQ(number(api, session, kQorManAttrDsPortMaxLinkWidth + port), expected.maxWidth)
                << "port " << port;
            EXPECT_EQ(number(api, session, kQorManAttrDsPortMaxLinkGeneration + port),
                      expected.maxGeneration)
                << "port " << port;
        }
        // Beyond the ports, and the unassigned number between the old and the new attributes.
        EXPECT_EQ(number(api, session, kQorManAttrDsPortMaxLinkWidth + 3), kQorManErrInvalidParam);
        EXPECT_EQ(number(api, session, kQorManAttrDsPortMaxLinkGeneration + 3),
                  kQorManErrInvalidParam);
        EXPECT_EQ(number(api, session, 0x01007000u), kQorManErrInvalidParam);
        // The rest of the device reads as before.
        char name[kQorManTextBufferSize] = "";
        EXPECT_EQ(api.getDeviceAttributeUTF8(session, kCard, kQorManAttrDsPortName + 1, name),
                  kQorManSuccess);
        EXPECT_STREQ(name, "2");
        EXPECT_EQ(api.finalize(session), kQorManSuccess);
    }
}

}  // namespace
