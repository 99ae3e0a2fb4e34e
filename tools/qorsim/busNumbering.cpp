/*
 * Assigns buses in place, in two passes over the tree. The first collects the buses that roots and
 * explicit secondary buses claim; the second walks depth first, gives the other bridges free
 * numbers and sets the range below each bridge. The order matters, as an automatic number could
 * otherwise take a bus that a later bridge names. A clash or a lack of numbers throws
 * cDescriptionError and can leave the tree partly numbered.
 */
#include "busNumbering.h"

#include "cDescriptionError.h"

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace qorsim {
namespace {

std::string addressText(unsigned bus, unsigned device, unsigned function) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", bus, device, function);
    return text;
}

class cBusNumberer {
public:
    // Buses that the description names itself: automatic numbers step over them.
    void reserve(std::vector<sPciFunction>& roots) {
        // All roots are entered before any secondary bus, so a clash with a later root is found as
        // well. Several roots may share a bus: emplace() keeps the first one's text.
        for (const sPciFunction& root : roots)
            owners_.emplace(root.bus, "root bus of " + root.where);
        for (const sPciFunction& root : roots) reserveSecondaries(root);
    }

    void number(std::vector<sPciFunction>& roots) {
        for (sPciFunction& root : roots) {
            markUsed(root.bus);
            visit(root, root.bus);
        }
    }

private:
    void reserveSecondaries(const sPciFunction& function) {
        if (function.explicitSecondaryBus) {
            const unsigned bus = *function.explicitSecondaryBus;
            // An explicit secondary bus must differ from every root bus and every other explicit
            // one.
            const auto known = owners_.find(bus);
            if (known != owners_.end())
                throw cDescriptionError(function.where, "secondary bus " + std::to_string(bus) +
                                                            " is already the " + known->second);
            owners_.emplace(bus, "secondary bus of " + function.where);
        }
        for (const sPciFunction& child : function.children) reserveSecondaries(child);
    }

    void markUsed(unsigned bus) {
        // The test for a negative value comes first, since -1 cast to unsigned would be larger
        // than any bus.
        if (highestUsed_ < 0 || bus > static_cast<unsigned>(highestUsed_))
            highestUsed_ = static_cast<int>(bus);
    }

    unsigned nextFreeBus(const sPciFunction& bridge) const {
        // The search starts above the highest bus used so far, so gaps below it stay unused. With
        // 2 as the highest and 3 and 4 claimed, the result is 5.
        unsigned bus = static_cast<unsigned>(highestUsed_ + 1);
        while (bus <= kHighestBus && owners_.count(bus) != 0) ++bus;
        if (bus > kHighestBus)
            throw cDescriptionError(bridge.where,
                                    "no bus number is left for this bridge's "
                                    "secondary bus (a domain has buses 0-255 only)");
        return bus;
    }

    // Returns the highest bus at or below `function`.
    unsigned visit(sPciFunction& function, unsigned bus) {
        function.bus = bus;
        const auto address = std::make_tuple(bus, function.device, function.function);
        // The addresses of all roots share one map, so a duplicate is found across separate trees
        // too.
        const auto [known, added] = addresses_.emplace(address, function.where);
        if (!added)
            throw cDescriptionError(
                function.where, "address " + addressText(bus, function.device, function.function) +
                                    " is also used by " + known->second);
        if (!function.bridge) return bus;

        function.secondaryBus =
            function.explicitSecondaryBus ? *function.explicitSecondaryBus : nextFreeBus(function);
        // Has to happen before the children are visited, so that bridges below get higher numbers.
        // From root bus 0, a bridge gets 1 and a bridge behind it 2; the first then has
        // subordinate bus 2, and its next sibling bridge gets 3.
        markUsed(function.secondaryBus);
        unsigned highest = function.secondaryBus;
        for (sPciFunction& child : function.children) {
            const unsigned below = visit(child, function.secondaryBus);
            if (below > highest) highest = below;
        }
        // Known only after all children are numbered; a bridge with nothing behind it ends at its
        // own secondary bus.
        function.subordinateBus = highest;
        return highest;
    }

    // The claimed buses, each with a text that completes the error "secondary bus 5 is already the
    // ...".
    std::map<unsigned, std::string> owners_;
    std::map<std::tuple<unsigned, unsigned, unsigned>, std::string> addresses_;
    // -1 means that no bus is used yet.
    int highestUsed_ = -1;
};

}  // namespace

void numberBuses(std::vector<sPciFunction>& roots) {
    cBusNumberer numberer;
    numberer.reserve(roots);
    numberer.number(roots);
}

}  // namespace qorsim
