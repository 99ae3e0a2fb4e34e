/*
 * Turns the words of a command line into one sOptions value and holds the help text that describes
 * them. parseCommandLine copies the words into an argv of its own, lets getopt_long walk it, and
 * settles the default output last, because that depends on the operands as well as the options.
 * What it refuses leaves as a cUsageError, so a caller gets either complete options or an
 * exception. Parsing goes through getopt's global variables, so two threads must not do it at
 * once.
 */
#include "commandLine.h"

#include "outputFile.h"

#include <getopt.h>

#include <cstdlib>

namespace qorls {

// Nothing ties this text to kLongOptions or to the short-option string in parseCommandLine: an
// option added or changed there has to be changed here by hand.
std::string usageText(bool sandbox) {
    std::string text =
        "Usage: qorls [options] [NAME|ADDRESS]...\n"
        "Lists the PCI Express bus-extension devices attached to this machine and how they are\n"
        "chained.\n"
        "\n"
        "Output (one of them; the tree is the default):\n"
        "  -t, --tree         the chains as a tree: devices, their downstream ports by label and\n"
        "                     the devices behind each port\n"
        "  -l, --list         one line per device, in address order\n"
        "  -m, --machine      one record of \"Key:<TAB>value\" lines per device, a blank line\n"
        "                     between them, for scripts\n"
        "      --json[=short] one JSON document with every device and every attribute; \"short\"\n"
        "                     writes it on one line\n"
        "      --dot          a Graphviz graph of the chains\n"
        "      --openmetrics  the devices and their links as OpenMetrics text\n"
        "      --watch[=SECONDS]\n"
        "                     stay and print one line (or, with --json, one JSON object) for\n"
        "                     every device added or removed and every name or link changed; a\n"
        "                     new session every SECONDS (2 by default)\n"
        "  -v, --verbose      more detail in any output; twice for every attribute\n"
        "\n"
        "Selection (with no output option they give the list):\n"
        "  NAME, -s NAME      the device of that terminal or device name, such as QOR3 or\n"
        "                     QOR3Port2Dev1\n"
        "  ADDRESS, -s ADDRESS\n"
        "                     the devices at a PCI address [[domain:]bus:]device.function, in\n"
        "                     hexadecimal; a part left out or \"*\" matches any, as in \"03:\"\n"
        "                     or \"03:00\"\n"
        "      --model PATTERN  devices whose model name matches the shell pattern (any case)\n"
        "      --category NAME  devices of that category: PCI, Expresscard, SwitchboxQor or a\n"
        "                     number\n"
        "The tree and --dot show each selected device with everything below it.\n"
        "\n"
        "Display:\n"
        "      --ascii        draw the tree with ASCII characters (the default unless standard\n"
        "                     output is a terminal with a UTF-8 locale)\n"
        "      --no-headings  the list without its heading line\n"
        "  -o, --output FILE  write the output to FILE (- is standard output): a file is\n"
        "                     replaced whole or not at all, a device, FIFO or link of yours or\n"
        "                     root's is written through (see qorls(1))\n";
    // Added between the two fixed parts so that --root ends the display options. The parser does
    // not know the flavor: it accepts --root either way and stores it in `root`.
    if (sandbox)
        text += "      --root DIR     list the sandbox at DIR (by default the working directory), or\n"
                "                     the one that a capture archive of qorcapture holds\n";
    text +=
        "  -h, --help         this text\n"
        "      --version      the version of qorls\n"
        "\n"
        "Exit status: 0 the devices were listed (also when there are none), 1 the device manager\n"
        "or writing the output failed or a selection matched no device, 2 a bad command line.\n";
    return text;
}

namespace {

// What getopt_long returns for the options that have no letter. The values start at 256, above
// every character code, so that one switch can tell them from letters such as 't' and from ':'.
enum eLongOnly {
    kJson = 256,
    kDot,
    kOpenMetrics,
    kWatch,
    kModel,
    kCategory,
    kAscii,
    kNoHeadings,
    kRoot,
    kVersion,
};

// An option with a short form returns its letter and so shares the case of that letter. An
// optional_argument is only recognised behind "=", as in "--json=short". The row of nulls ends the
// table both for getopt_long and for the loop in whyRefused.
const option kLongOptions[] = {
    {"tree", no_argument, nullptr, 't'},
    {"list", no_argument, nullptr, 'l'},
    {"machine", no_argument, nullptr, 'm'},
    {"json", optional_argument, nullptr, kJson},
    {"dot", no_argument, nullptr, kDot},
    {"openmetrics", no_argument, nullptr, kOpenMetrics},
    {"watch", optional_argument, nullptr, kWatch},
    {"verbose", no_argument, nullptr, 'v'},
    {"model", required_argument, nullptr, kModel},
    {"category", required_argument, nullptr, kCategory},
    {"ascii", no_argument, nullptr, kAscii},
    {"no-headings", no_argument, nullptr, kNoHeadings},
    {"output", required_argument, nullptr, 'o'},
    {"root", required_argument, nullptr, kRoot},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// A positive number of seconds, such as "2" or "0.5".
std::optional<double> seconds(const std::string& text) {
    // Letting only digits and dots through keeps out what strtod would also accept: signs, leading
    // blanks, exponents, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end check refuses what passed the character test without being one number: "1.2.3" stops
    // at the second dot and "." converts nothing. Zero is refused and 86400, one day, is the
    // largest value taken.
    if (*end != '\0' || !(value > 0) || value > 86400) return std::nullopt;
    return value;
}

// `option` is only the name to put in the message. A value can be present and still empty, as in
// "--model=", and that is refused like a missing one.
std::string nonEmpty(const char* value, const std::string& option) {
    if (value == nullptr || *value == '\0') throw cUsageError(option + " needs a value");
    return value;
}

// The option that getopt_long refused, from the word it stopped at: a long option is that word
// up to any "="; a short one is in optopt (for a long one optopt holds its value instead).
std::string refusedOption(const char* word) {
    const std::string text = word;
    // Without an "=" find gives npos and substr keeps the whole word; "--tree=x" becomes "--tree".
    if (text.rfind("--", 0) == 0) return text.substr(0, text.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

// getopt_long refuses a long option that it does not know, one that names several (it takes
// abbreviations) and one given a value that it does not take.
std::string whyRefused(const char* word) {
    const std::string name = refusedOption(word);
    if (name.rfind("--", 0) != 0) return "unknown option \"" + name + "\"";
    std::vector<std::string> candidates;
    for (const option* known = kLongOptions; known->name != nullptr; ++known) {
        const std::string candidate = std::string("--") + known->name;
        // A name given in full is known, so its value was the trouble: "--tree=x" is reported as
        // "--tree takes no value".
        if (candidate == name) return name + " takes no value";
        if (candidate.rfind(name, 0) == 0) candidates.push_back(candidate);
    }
    // One match means that the abbreviation was understood and its value refused: "--tr=x" gives
    // "--tr (--tree) takes no value".
    if (candidates.size() == 1) return name + " (" + candidates[0] + ") takes no value";
    if (candidates.empty()) return "unknown option \"" + name + "\"";
    std::string names;
    // Several matches are all listed, in table order: "--m" gives "--machine, --model".
    for (const std::string& candidate : candidates)
        names += (names.empty() ? "" : ", ") + candidate;
    return name + " is short for more than one option: " + names;
}

}  // namespace

sOptions parseCommandLine(const std::vector<std::string>& arguments) {
    // getopt_long starts at argv[1], so slot 0 needs a program name. It wants writable char
    // pointers and may reorder them, which the copies allow without touching `arguments`. The
    // copies must be complete before the pointers are taken: a later insertion could move the
    // strings and leave argv dangling.
    std::vector<std::string> storage{"qorls"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Taken from `storage`, so the closing null of argv is not counted.
    const int argc = static_cast<int>(storage.size());

    sOptions options;
    std::optional<eOutput> output;
    // Repeating one output option is harmless; two different ones throw. `output` stays empty
    // until one is given, which lets the end of the function tell an explicit --tree from the
    // default.
    const auto choose = [&output](eOutput chosen, const std::string& option) {
        if (output && *output != chosen)
            throw cUsageError("only one output option may be given, " + option + " is another");
        output = chosen;
    };
    // getopt_long keeps its place in globals: 0 starts it afresh; its own messages are off.
    optind = 0;
    opterr = 0;
    for (;;) {
        // The leading ':' makes getopt_long return ':' for a missing value instead of '?', so that
        // the two errors get different messages.
        const int option = getopt_long(argc, argv.data(), ":tlmvs:o:h", kLongOptions, nullptr);
        if (option == -1) break;
        switch (option) {
        case 't': choose(eOutput::tree, "--tree"); break;
        case 'l': choose(eOutput::list, "--list"); break;
        case 'm': choose(eOutput::records, "--machine"); break;
        case kJson:
            choose(eOutput::json, "--json");
            if (optarg != nullptr) {
                if (std::string(optarg) != "short")
                    throw cUsageError("--json takes only \"short\", not \"" + std::string(optarg) +
                                      "\"");
                options.compactJson = true;
            }
            break;
        case kDot: choose(eOutput::dot, "--dot"); break;
        case kOpenMetrics: choose(eOutput::openMetrics, "--openmetrics"); break;
        case kWatch:
            // The default holds for a bare --watch; a value behind "=" or a number in the next
            // word replaces it.
            options.watchSeconds = 2.0;
            if (optarg != nullptr) {
                options.watchSeconds = seconds(optarg);
                if (!options.watchSeconds)
                    throw cUsageError("--watch takes a number of seconds, not \"" +
                                      std::string(optarg) + "\"");
            } else if (optind < argc && seconds(argv[optind])) {
                // "--watch 5": a number right behind it is its interval.
                options.watchSeconds = seconds(argv[optind++]);
            }
            break;
        case 'v': ++options.verbosity; break;
        // -s adds to the same list as the operands, so it may be repeated; of several --model or
        // --category options the last one counts.
        case 's': options.selection.devices.push_back(nonEmpty(optarg, "-s")); break;
        case kModel: options.selection.model = nonEmpty(optarg, "--model"); break;
        case kCategory: options.selection.category = nonEmpty(optarg, "--category"); break;
        case kAscii: options.ascii = true; break;
        case kNoHeadings: options.headings = false; break;
        case 'o': options.outputFile = outputFileOf(nonEmpty(optarg, "--output")); break;
        case kRoot: options.root = nonEmpty(optarg, "--root"); break;
        // --help and --version only set a flag and parsing goes on, so a mistake elsewhere on the
        // line still throws.
        case 'h': options.help = true; break;
        case kVersion: options.version = true; break;
        // A value can only be missing at the end of the line, since getopt_long otherwise takes
        // the next word, even one like "-t". By then optind is past the option, which is why the
        // word is at optind - 1.
        case ':': throw cUsageError(refusedOption(argv[optind - 1]) + " needs a value");
        default: throw cUsageError(whyRefused(argv[optind - 1]));
        }
    }
    // getopt_long by default moves the operands behind the options, so "QOR3 -v" and "-v QOR3" end
    // alike, with optind at the first operand.
    for (int operand = optind; operand < argc; ++operand) {
        if (*argv[operand] == '\0') throw cUsageError("an empty operand names no device");
        options.selection.devices.push_back(argv[operand]);
    }
    // Checked after the loop so that the order of --watch, -o and the output options does not
    // matter. An explicit --tree passes, as it equals the output that --watch ends up with by
    // default.
    if (options.watchSeconds) {
        if (output && *output != eOutput::json && *output != eOutput::tree)
            throw cUsageError(
                "--watch prints changes, as lines or with --json; it takes no other "
                "output option");
        if (options.outputFile) throw cUsageError("--watch writes to standard output, not -o");
    }
    // An explicit choice wins. Otherwise "qorls QOR3" gives the list, while plain "qorls" and
    // "qorls --watch QOR3" give the tree. This has to follow the operand loop, because any() looks
    // at the devices collected there.
    options.output = output.value_or(
        options.selection.any() && !options.watchSeconds ? eOutput::list : eOutput::tree);
    return options;
}

}  // namespace qorls
