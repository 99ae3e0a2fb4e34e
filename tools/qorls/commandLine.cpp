/*
 * Turns the program's arguments into an sOptions and holds the help text. parseCommandLine() walks
 * the arguments once, from left to right, and throws cUsageError at the first one it cannot
 * accept. It leaves the address after -s to parseAddress(), which reports a malformed one by an
 * empty result, and settles the output only after the last argument, since the default depends on
 * whether a device was selected.
 */
#include "commandLine.h"

#include <cctype>

namespace qorls {

// Nothing ties this text to parseCommandLine(): a changed option has to be changed in both.
const char kUsage[] =
    "Usage: qorls [options]\n"
    "Lists the PCI Express bus-extension devices attached to this machine and how they are\n"
    "chained.\n"
    "\n"
    "Output (one of them; the tree is the default):\n"
    "  -t, --tree       the chains as a tree: devices, their downstream ports by label and the\n"
    "                   devices behind each port\n"
    "  -l, --list       one line per device, in address order\n"
    "  -v, --verbose    every attribute of each device; \"-\" where it has no value\n"
    "      --json       one JSON document with every device and every attribute\n"
    "      --dot        a Graphviz graph of the chains\n"
    "Selection and display:\n"
    "  -s BB:DD.F       only the device at that PCI address (hexadecimal); with the tree or\n"
    "                   --dot, also everything below it. Without an output option: --list\n"
    "      --ascii      draw the tree with ASCII characters (the default when standard output\n"
    "                   is not a terminal)\n"
    "  -h, --help       this text\n"
    "      --version    the version of qorls\n"
    "\n"
    "Exit status: 0 the devices were listed (also when there are none), 1 the device manager\n"
    "failed, 2 a bad command line.\n";

namespace {

// Takes only characters that std::isxdigit accepts; 'b' and 'B' both give 1 + 10 = 11.
unsigned hexDigit(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned>(digit - '0');
    return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10);
}

}  // namespace

// Packs the bus from bit 16 up, the device from bit 8 and the function from bit 0: "3a:1f.7" gives
// 0x3A1F07.
std::optional<std::int32_t> parseAddress(const std::string& text) {
    // Exactly BB:DD.F, each part one or two hexadecimal digits.
    unsigned parts[3] = {0, 0, 0};
    const char separators[2] = {':', '.'};
    std::size_t position = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t digits = 0;
        // Stops after two digits, so in "100:00.0" the third digit stands where the colon must be
        // and the text is refused.
        while (position < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[position])) && digits < 2) {
            parts[part] = parts[part] * 16 + hexDigit(text[position]);
            ++position;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        if (part < 2) {
            if (position >= text.size() || text[position] != separators[part]) return std::nullopt;
            ++position;
        }
    }
    // Text left over after the function is refused too. The bus needs no check, as two digits
    // cannot exceed 0xFF.
    if (position != text.size() || parts[1] > 0x1F || parts[2] > 7) return std::nullopt;
    return static_cast<std::int32_t>(parts[0] << 16 | parts[1] << 8 | parts[2]);
}

sOptions parseCommandLine(const std::vector<std::string>& arguments) {
    sOptions options;
    std::optional<eOutput> output;
    // Naming the same output twice, as in "-t --tree", is accepted; "-t -l" throws.
    const auto choose = [&output](eOutput chosen, const std::string& option) {
        if (output && *output != chosen)
            throw cUsageError("only one output option may be given, " + option + " is another");
        output = chosen;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            // Parsing goes on after help and version, so a bad argument further on still throws.
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-t" || argument == "--tree") {
            choose(eOutput::tree, argument);
        } else if (argument == "-l" || argument == "--list") {
            choose(eOutput::list, argument);
        } else if (argument == "-v" || argument == "--verbose") {
            choose(eOutput::verbose, argument);
        } else if (argument == "--json") {
            choose(eOutput::json, argument);
        } else if (argument == "--dot") {
            choose(eOutput::dot, argument);
        } else if (argument == "--ascii") {
            // Not an output option, so it goes with any of them.
            options.ascii = true;
        } else if (argument.rfind("-s", 0) == 0) {
            // "-s BB:DD.F" or "-sBB:DD.F".
            std::string address = argument.substr(2);
            if (address.empty()) {
                // Moves on to the next argument and uses it up, so the loop does not read the
                // address as an option.
                if (++i == arguments.size()) throw cUsageError("-s needs an address BB:DD.F");
                address = arguments[i];
            }
            // With several -s options the last one counts, but each must be well formed.
            options.selected = parseAddress(address);
            if (!options.selected)
                throw cUsageError("\"" + address + "\" is not a PCI address BB:DD.F");
        } else {
            throw cUsageError("unknown option \"" + argument + "\"");
        }
    }
    options.output = output.value_or(options.selected ? eOutput::list : eOutput::tree);
    return options;
}

}  // namespace qorls
