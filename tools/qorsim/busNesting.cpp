/*
 * Builds a tree out of a flat list of functions in three steps: map each secondary bus to its
 * bridge, sort the indexes of all functions into children and roots, then move the functions into
 * place. Working on indexes until the end lets a bridge stand after the functions behind it in the
 * input.
 */
#include "busNesting.h"

#include "cDescriptionError.h"

#include <cstdio>
#include <map>
#include <utility>

namespace qorsim {
namespace {

using tBusKey = std::pair<unsigned, unsigned>;  // domain, bus

std::string busText(const tBusKey& bus) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%02x", bus.first, bus.second);
    return text;
}

// Moves function `index` out of `functions` with the functions behind it.
sPciFunction takeSubtree(std::vector<sPciFunction>& functions,
                         const std::vector<std::vector<std::size_t>>& children, std::size_t index) {
    // Leaves a moved-from entry behind. Each index stands in exactly one list, either the roots or
    // one bridge's children, so no entry is taken twice.
    sPciFunction function = std::move(functions[index]);
    for (const std::size_t child : children[index])
        function.children.push_back(takeSubtree(functions, children, child));
    return function;
}

}  // namespace

std::vector<sPciFunction> nestByBuses(std::vector<sPciFunction> functions) {
    std::map<tBusKey, std::size_t> bridgeTo;  // a secondary bus and the bridge that leads to it
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const sPciFunction& bridge = functions[i];
        // Such a bridge still gets its own place in the tree; it just attracts no children.
        if (!bridge.bridge || bridge.secondaryBus <= bridge.bus) continue;
        const tBusKey bus{bridge.domain, bridge.secondaryBus};
        // emplace() keeps the earlier entry, so `other` leads to the first bridge and the error
        // can name both.
        const auto [other, fresh] = bridgeTo.emplace(bus, i);
        if (!fresh)
            throw cDescriptionError(bridge.where, "bus " + busText(bus) +
                                                      " is the secondary bus of this bridge and "
                                                      "of the bridge at " +
                                                      functions[other->second].where);
    }
    std::vector<std::vector<std::size_t>> children(functions.size());
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < functions.size(); ++i) {
        // The domain is part of the key: bus 1 of domain 0 and bus 1 of domain 1 have different
        // parents.
        const auto parent = bridgeTo.find({functions[i].domain, functions[i].bus});
        if (parent == bridgeTo.end())
            roots.push_back(i);
        else
            children[parent->second].push_back(i);
    }
    std::vector<sPciFunction> tree;
    // Every function is reached from some root, because each step up to a parent lowers the bus
    // number and so must end.
    for (const std::size_t root : roots) tree.push_back(takeSubtree(functions, children, root));
    return tree;
}

}  // namespace qorsim
