// Machines for the load tests and the reading of their names files.
#ifndef ZUQOR_TESTS_STRESS_STRESSMACHINE_H
#define ZUQOR_TESTS_STRESS_STRESSMACHINE_H

#include "../support/reachableCopy.h"

#include <map>
#include <string>
#include <vector>

namespace zuqorStress {

// The directory of the sandbox flavor's libraries, which the runners load.
std::string sandboxLibraries();

// qorsim's options for a machine with the shipped models whose registration names the PCI
// plug-in of `reachable`, a copy of sandboxLibraries(), so that unprivileged runners load it.
std::vector<std::string> reachableMachineOptions(const zuqorTest::cReachableCopy& reachable);

// Host cards on root ports of bus 0, behind each a chain of switch boxes (the first port of a
// box leads to the next box), and on the second port of every box a capture module that the
// kernel driver publishes. Every bridge has its secondary bus given, so the driver's devices
// name the buses they sit on. With the shipped models each card and each box gets a name.
struct sMachineShape {
    int cards = 1;
    int boxesPerCard = 1;

    int namedDevices() const { return cards * (1 + boxesPerCard); }
    int captureModules() const { return cards * boxesPerCard; }
};

// The qorsim description of the machine, with the PCI plug-in registered; throws
// std::invalid_argument when it needs more buses than a domain has.
std::string machineTopology(const sMachineShape& shape);

// Entries that a names file keeps for devices that are gone: `count` sections at positions that
// no machine above has, holding the even numbers 2, 4, ... so that new names fill the gaps.
std::string namesOfGoneDevices(int count);

// A names file as the plug-in writes it: sections of a slot path with "Model" and then
// "TerminalName", both in double quotes, an empty line between sections, every line ended by LF.
struct sNamesFile {
    std::map<std::string, std::string> names;   // slot path to terminal name
    std::map<std::string, std::string> models;  // slot path to model name
    std::vector<std::string> problems;          // what departs from that form, one text each
};

sNamesFile readNamesFile(const std::string& text);
// The file in that form, sections in the order of their slot paths.
std::string writtenForm(const sNamesFile& file);

// The terminal names that more than one section holds.
std::vector<std::string> namesGivenTwice(const std::map<std::string, std::string>& names);

// The entries of `before` that `after` lacks or holds with another name, as "section=name".
std::vector<std::string> namesLost(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after);

// The lines of a runner's output that were written to their end.
std::vector<std::string> completeLines(const std::string& output);

// One line of the runner: address "BB:DD.F" to device name; an entry that does not split so is
// kept whole under the address "?".
std::map<std::string, std::string> devicesOfLine(const std::string& line);

// The names file and the lock file of the sandbox at `root`.
std::string stateDirectoryOf(const std::string& root);
std::string namesFileOf(const std::string& root);
std::string lockFileOf(const std::string& root);

// The entries of a directory whose names begin with the save's temporary prefix "ini$$.".
std::vector<std::string> temporaryFilesIn(const std::string& directory);

}  // namespace zuqorStress

#endif
