// Driver device trees for the built-in plug-in's tests: devices described as property lists,
// built into a qorsim sandbox that becomes the working directory, where the sandbox flavor of the
// manager reads its device tree.
#ifndef ZUQOR_TESTS_PEMOPLUGIN_PEMOSANDBOX_H
#define ZUQOR_TESTS_PEMOPLUGIN_PEMOSANDBOX_H

#include "../support/qorsimSandbox.h"
#include "cPemoPlugin.h"
#include "error/zuerrException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zuqorTest {

// Property name and its value as qorsim's JSON: a number, a text or {"hex": ...}.
using tProperties = std::vector<std::pair<std::string, std::string>>;

struct sDriverDevice {
    std::string name;
    tProperties deviceProperties;
    tProperties busProperties;
};

// JSON values of properties.
std::string jsonText(const std::string& text);  // stored with its NUL
std::string jsonHex(const std::string& bytes);  // exactly these bytes
std::string jsonNumber(std::int64_t number);    // 4 bytes little-endian

// A device with every property the plug-in reads, and `ports` downstream ports whose maps are
// "m<port>" and visible names "n<port>".
sDriverDevice completeDevice(const std::string& name, int bus, int ports = 2);
// The same list without the property `name`; removing one that is not there is a test fault.
tProperties without(tProperties properties, const std::string& name);
// Sets or adds a property.
tProperties with(tProperties properties, const std::string& name, const std::string& json);

std::string topologyOf(const std::vector<sDriverDevice>& devices);

// The text of what std::vector::at throws for `index` on a vector of `size` elements.
std::string outOfRangeText(std::size_t size, std::size_t index);

struct sRaised {
    std::int32_t code = 0;  // 0 when nothing was raised
    std::string description;
};

template <class tCall>
sRaised raisedBy(tCall call) {
    sRaised raised;
    try {
        call();
    } catch (const ZUQOR_NAMESPACE::zuerr::Exception& exception) {
        raised.code = exception.code();
        raised.description = exception.what();
    }
    return raised;
}

// Builds a sandbox, works inside it, and gives the plug-in's answers.
class PemoPluginSandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the sandbox from a whole topology and enumerates afresh in it (finalize, then
    // initialize), as the plug-in manager does from its second refresh on.
    void enumerateTopology(const std::string& topology);
    void enumerate(const std::vector<sDriverDevice>& devices) {
        enumerateTopology(topologyOf(devices));
    }

    std::uint32_t deviceCount();
    std::int32_t number(std::uint32_t device, std::uint32_t attribute);
    std::string text(std::uint32_t device, std::uint32_t attribute);
    // The model names of all listed devices, in list order.
    std::vector<std::string> modelNames();

    ZUQOR_NAMESPACE::cPemoPlugin mPlugin;

private:
    std::string mPreviousDirectory;
    std::unique_ptr<cQorsimSandbox> mSandbox;
};

}  // namespace zuqorTest

#endif
