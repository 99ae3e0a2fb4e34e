/*
 * Turns the command line's selectors and filters into indexes of a forest's devices. The
 * constructor resolves the category once; select() then looks up the devices of each selector
 * through matchesOf(), by name first and by address second, and lays the filters over the result.
 * A selector that finds nothing, or whose devices the filters all drop, becomes a sentence among
 * the misses rather than an error. topsOf() stands apart from the class: it takes a finished list
 * of indexes and needs only the forest's parent links.
 */
#include "cSelection.h"

#include "addressPattern.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace qorls {
namespace {

// Every name a user may know a device by: its own, and its name in the chain of the terminal
// device upstream of it.
bool hasName(const sDevice& device, const std::string& name) {
    return (device.deviceName && *device.deviceName == name) ||
           (device.upstreamDeviceName && *device.upstreamDeviceName == name);
}

bool sameIgnoringCase(const std::string& left, const std::string& right) {
    // The sizes are compared first because std::equal reads as many characters from `right` as
    // `left` has, which would run past the end of a shorter `right`.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               // The cast is needed because std::tolower is undefined for negative values, which a
               // plain char above 127 may have.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// "A, B and C" of at most a few texts, for a message.
std::string listed(const std::set<std::string>& texts) {
    constexpr std::size_t kMost = 8;
    std::string result;
    std::size_t count = 0;
    for (const std::string& text : texts) {
        // Tested before a text is added, so eight texts are listed in full, while a ninth becomes
        // ", ...". The set has already sorted them and dropped duplicates.
        if (count == kMost) return result + ", ...";
        result += (count == 0 ? "" : ", ") + text;
        ++count;
    }
    return result;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

cSelection::cSelection(const sSelectionOptions& options) : mOptions(options) {
    // Without the option mCategory stays empty, which passesFilters() takes as no filter at all.
    if (!mOptions.category) return;
    mCategory = categoryNumber(*mOptions.category);
    if (!mCategory)
        throw cUsageError("--category takes PCI, Expresscard, SwitchboxQor or a number, not " +
                          quoted(*mOptions.category));
}

bool cSelection::passesFilters(const sDevice& device) const {
    // Both sides are optional, so a device without a category differs from the one asked for and
    // is dropped.
    if (mCategory && device.category != mCategory) return false;
    // fnmatch() returns 0 for a match and compares the whole name: "abc" does not find "abcd", but
    // "ABC*" does, since case is folded. A device without a model name fails even "*".
    if (mOptions.model &&
        (!device.modelName ||
         fnmatch(mOptions.model->c_str(), device.modelName->c_str(), FNM_CASEFOLD) != 0))
        return false;
    return true;
}

// Fills `why` only when it returns no match. The filters play no part here; select() applies them.
std::vector<std::size_t> cSelection::matchesOf(const cDeviceForest& forest,
                                               const std::string& selector,
                                               std::string& why) const {
    const std::vector<sDevice>& devices = forest.devices();
    std::vector<std::size_t> matches;
    // A name first: a name may look like an address, never the other way round.
    for (std::size_t index = 0; index < devices.size(); ++index)
        if (hasName(devices[index], selector)) matches.push_back(index);
    if (!matches.empty()) return matches;
    const std::optional<sAddressPattern> address = parseAddressPattern(selector);
    if (address) {
        for (std::size_t index = 0; index < devices.size(); ++index)
            if (address->matches(devices[index].handle)) matches.push_back(index);
        if (!matches.empty()) return matches;
        why = selector + ": no device at this address";
        if (address->domain && *address->domain != 0)
            why += "; the devices that qorls lists are all in PCI domain 0000";
        return matches;
    }
    std::set<std::string> names;
    std::optional<std::string> nearly;
    for (const sDevice& device : devices) {
        if (!device.deviceName) continue;
        // deviceName is set at this point, so the two are equal only when the terminal name is set
        // too and is the device's own.
        if (device.terminalDeviceName == device.deviceName) names.insert(*device.deviceName);
        // An exact match has returned above, so this one differs in case alone. With several such
        // devices the last one is suggested.
        if (sameIgnoringCase(*device.deviceName, selector)) nearly = device.deviceName;
    }
    why = selector + ": no device has this name, nor is it a PCI address";
    if (nearly)
        why += "; did you mean " + *nearly + "?";
    else if (!names.empty())
        why += "; the terminal names here are " + listed(names);
    return matches;
}

cSelection::sResult cSelection::select(const cDeviceForest& forest) const {
    const std::vector<sDevice>& devices = forest.devices();
    sResult result;
    // Without selectors every device starts as chosen and the filters alone decide; with selectors
    // none does until one matches it.
    std::vector<bool> chosen(devices.size(), mOptions.devices.empty());
    for (const std::string& selector : mOptions.devices) {
        std::string why;
        const std::vector<std::size_t> matches = matchesOf(forest, selector, why);
        bool kept = false;
        for (const std::size_t index : matches) {
            // Marked even when the filters drop the device, since they are applied again below.
            // Flags instead of a list keep the forest's order and give a device that two selectors
            // match only once.
            chosen[index] = true;
            kept = kept || passesFilters(devices[index]);
        }
        // A selector whose matches were all dropped can only have lost them to a filter, so at
        // least one of the two options is there to be named after "left out by".
        if (matches.empty())
            result.misses.push_back(why);
        else if (!kept)
            result.misses.push_back(selector + ": left out by " +
                                    (mOptions.model ? "--model " + quoted(*mOptions.model) : "") +
                                    (mOptions.model && mOptions.category ? " and " : "") +
                                    (mOptions.category ? "--category " + *mOptions.category : ""));
    }
    for (std::size_t index = 0; index < devices.size(); ++index)
        if (chosen[index] && passesFilters(devices[index])) result.devices.push_back(index);
    // Filters alone that keep nothing: say what there is instead.
    if (mOptions.devices.empty() && result.devices.empty() && !devices.empty()) {
        std::set<std::string> models, categories;
        for (const sDevice& device : devices) {
            if (device.modelName) models.insert(*device.modelName);
            if (device.category) categories.insert(categoryText(*device.category));
        }
        if (mOptions.model)
            result.misses.push_back("--model " + quoted(*mOptions.model) +
                                    ": no device's model name matches the whole pattern; the "
                                    "models here are " +
                                    listed(models));
        if (mOptions.category)
            result.misses.push_back("--category " + *mOptions.category +
                                    ": no device of this category here; the categories here "
                                    "are " +
                                    listed(categories));
    } else if (devices.empty() && mOptions.any() && mOptions.devices.empty()) {
        // Only for filters alone: with selectors, the loop above has already added a miss for each
        // of them.
        result.misses.push_back("no device to select from");
    }
    return result;
}

std::vector<std::size_t> topsOf(const cDeviceForest& forest,
                                const std::vector<std::size_t>& selected) {
    const std::set<std::size_t> chosen(selected.begin(), selected.end());
    std::vector<std::size_t> tops;
    for (const std::size_t device : selected) {
        bool below = false;
        // Climbs through unselected devices as well: with A above B above C, and A and C selected,
        // C passes B, meets A and is no top. The climb ends at a chosen device or a root, so it
        // relies on parent links that form no loop.
        for (std::optional<std::size_t> up = forest.parentOf(device); up && !below;
             up = forest.parentOf(*up))
            below = chosen.count(*up) != 0;
        if (!below) tops.push_back(device);
    }
    return tops;
}

}  // namespace qorls
