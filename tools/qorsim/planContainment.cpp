/*
 * Checks a plan by its path texts alone, without looking at the disk. A first pass refuses entries
 * placed below a planned file or link, and a second walks each link's target component by
 * component through a map of the planned links. The walk keeps the current directory as a list of
 * names, where an empty list is the sandbox's root.
 */
#include "planContainment.h"

#include "cDescriptionError.h"
#include "visibleText.h"

#include <map>
#include <vector>

namespace qorsim {
namespace {

// As the kernel allows.
constexpr int kMostLinksFollowed = 40;

// Gives the form that the map's keys have: "sys" and "bus" become "sys/bus", without a leading
// slash.
std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) path += (path.empty() ? "" : "/") + component;
    return path;
}

class cLinkResolver {
public:
    explicit cLinkResolver(const sSandboxPlan& plan) {
        for (const sPlannedLink& link : plan.links) mTargets[link.path] = link.target;
    }

    // Follows the link at `path`; throws when it leads out of the sandbox.
    void check(const std::string& path) {
        std::vector<std::string> at = components(path);
        // A relative target counts from the link's directory, so the link's own name goes.
        at.pop_back();
        // One count for the whole walk, nested links included, which is what ends a loop.
        int followed = 0;
        follow(path, mTargets.at(path), at, followed);
    }

private:
    static std::vector<std::string> components(const std::string& path) {
        std::vector<std::string> parts;
        for (std::size_t begin = 0; begin <= path.size();) {
            std::size_t end = path.find('/', begin);
            if (end == std::string::npos) end = path.size();
            parts.push_back(path.substr(begin, end - begin));
            begin = end + 1;
        }
        return parts;
    }

    void follow(const std::string& link, const std::string& target, std::vector<std::string>& at,
                int& followed) {
        const std::string shown = visibleText(link);
        if (target.empty()) throw cDescriptionError(shown, "a link without a target");
        if (target.front() == '/')
            throw cDescriptionError(shown, "a link to the absolute path " + visibleText(target));
        for (const std::string& component : components(target)) {
            if (component.empty() || component == ".") continue;
            if (component == "..") {
                // For a link "a/l" to "../../x" the first ".." empties the list and the second is
                // refused here.
                if (at.empty())
                    throw cDescriptionError(shown, "a link that leads out of the sandbox (" +
                                                       visibleText(target) + ")");
                at.pop_back();
                continue;
            }
            at.push_back(component);
            const auto next = mTargets.find(joined(at));
            // A name that is no planned link is taken as a plain directory or file, whether the
            // plan has it or not.
            if (next == mTargets.end()) continue;
            if (++followed > kMostLinksFollowed)
                throw cDescriptionError(shown, "links that loop or lead too far");
            // The link's name gives way to its target, followed from the same directory; `at` then
            // stands where the link led, ready for the remaining components.
            at.pop_back();
            follow(link, next->second, at, followed);
        }
    }

    std::map<std::string, std::string> mTargets;
};

}  // namespace

void checkContainment(const sSandboxPlan& plan) {
    std::map<std::string, const char*> notDirectories;
    for (const sPlannedFile& file : plan.files) notDirectories[file.path] = "the file";
    for (const sPlannedLink& link : plan.links) notDirectories[link.path] = "the link";
    std::vector<std::string> paths(plan.directories);
    for (const sPlannedFile& file : plan.files) paths.push_back(file.path);
    for (const sPlannedLink& link : plan.links) paths.push_back(link.path);
    // Looks up every path above an entry, but not the entry itself: for "a/b/c" these are "a" and
    // "a/b".
    for (const std::string& path : paths)
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const auto above = notDirectories.find(path.substr(0, slash));
            if (above != notDirectories.end())
                throw cDescriptionError(
                    visibleText(path),
                    std::string("lies below ") + above->second + " " + visibleText(above->first));
        }
    // Relies on the pass above: as no link lies below another link, the directory in a link's path
    // is its real one.
    cLinkResolver resolver(plan);
    for (const sPlannedLink& link : plan.links) resolver.check(link.path);
}

}  // namespace qorsim
