/*
 * Parses the options of the generator strictly, builds the topology from them and prints it as
 * JSON on standard output. Each value is checked while its option is read, so a bad command line
 * throws cUsageError before anything is generated or printed. Options that are not given keep the
 * defaults of sGeneratorOptions, except the box count, which is required.
 */
#include "generateCommand.h"

#include "cUsageError.h"
#include "jsonValues.h"
#include "topologyGenerator.h"

#include <iostream>

namespace qorsim {
namespace {

// A PCI device number has five bits, hence 32 devices on one bus.
constexpr unsigned kMostDevicesOnABus = 32;

unsigned parseCount(const std::string& option, const std::string& text, unsigned low,
                    unsigned high) {
    unsigned long value = 0;
    // Nine digits reach at most 999999999, which fits even a 32-bit unsigned long, so the sum
    // below cannot overflow. Signs, spaces and empty text are refused.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (!digits || value < low || value > high)
        throw cUsageError(option + " needs a number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not \"" + text + "\"");
    return static_cast<unsigned>(value);
}

// "VVVV:DDDD" or "VVVV:DDDD:SSSS:ssss", hexadecimal.
sBridgeIds parseIds(const std::string& option, const std::string& text) {
    // Fields not given stay 0, so "1234:abcd" yields a subsystem vendor and id of 0.
    std::uint16_t fields[4] = {0, 0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    bool valid = true;
    while (valid && count < 4) {
        const std::size_t end = text.find(':', start);
        const std::string field = text.substr(start, end == std::string::npos ? end : end - start);
        // Four hexadecimal digits are the most that fit the 16-bit field; shorter ones such as
        // "1a" are accepted. An empty field, as in "1234::5", ends the loop as invalid.
        valid = !field.empty() && field.size() <= 4;
        unsigned value = 0;
        for (char c : field) {
            valid = valid && hexDigitValue(c) >= 0;
            if (valid) value = value * 16 + static_cast<unsigned>(hexDigitValue(c));
        }
        fields[count++] = static_cast<std::uint16_t>(value);
        if (end == std::string::npos) break;
        start = end + 1;
        // A colon was found, so another field must follow: after the fourth this makes "1:2:3:4:5"
        // invalid, and the trailing colon of "1:2:" fails on the empty third field.
        valid = valid && count < 4;
    }
    // Three fields are refused too, as a subsystem vendor needs its id.
    if (!valid || (count != 2 && count != 4))
        throw cUsageError(option +
                          " needs VVVV:DDDD or VVVV:DDDD:SSSS:ssss in hexadecimal, not \"" + text +
                          "\"");
    return {fields[0], fields[1], fields[2], fields[3]};
}

sGeneratorOptions parseOptions(const std::vector<std::string>& arguments) {
    sGeneratorOptions options;
    // Zero boxes is a valid request, so a flag and not the value tells whether the option was
    // given.
    bool haveBoxes = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        const std::size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            // Split at the first "=", so a value may itself contain one; "--boxes=4" gives
            // "--boxes" and "4".
            value = option.substr(equals + 1);
            option.erase(equals);
        } else if (option.rfind("--", 0) == 0 && i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like, and the loop then
            // moves past it.
            value = arguments[++i];
        } else if (option.rfind("--", 0) == 0) {
            throw cUsageError(option + " needs a value");
        } else {
            throw cUsageError("generate takes options only, not \"" + option + "\"");
        }

        // An option given twice keeps its last value.
        if (option == "--boxes") {
            options.boxes = parseCount(option, value, 0, 100000);
            haveBoxes = true;
        } else if (option == "--fanout") {
            options.fanout = parseCount(option, value, 1, kMostDevicesOnABus);
        } else if (option == "--root-bus") {
            options.rootBus = parseCount(option, value, 0, 255);
        } else if (option == "--root-port-ids") {
            options.rootPortIds = parseIds(option, value);
        } else if (option == "--upstream-ids") {
            options.upstreamIds = parseIds(option, value);
        } else if (option == "--downstream-ids") {
            options.downstreamIds = parseIds(option, value);
        } else if (option == "--link-width") {
            options.linkWidth = parseCount(option, value, 1, 32);
        } else if (option == "--link-speed") {
            if (value.empty() || value.find_first_of("\n\r") != std::string::npos)
                throw cUsageError("--link-speed needs one line of text such as \"8.0 GT/s PCIe\"");
            options.linkSpeed = value;
        } else {
            throw cUsageError("generate knows no option " + option);
        }
    }
    if (!haveBoxes) throw cUsageError("generate needs --boxes N");
    return options;
}

}  // namespace

int runGenerate(const std::vector<std::string>& arguments) {
    const tJson topology = generateTopology(parseOptions(arguments));
    std::cout << topology.dump(2) << "\n";
    std::cout.flush();
    // The flush before this brings out errors of buffered output, so a full disk gives status 1.
    return std::cout ? 0 : 1;
}

}  // namespace qorsim
