// The slot path algorithms written literally with sscanf, as a reference for the
// bounded implementation. The text is copied into a buffer with NUL padding, so that the places
// where the literal algorithm looks behind the end of the text ("five characters after the
// start", "two places after the start of this step") read NUL there instead of foreign memory;
// that is the behaviour cSlotPath defines for those texts. Texts must not contain NUL bytes.
// Used by the unit test and by the fuzz target.
#ifndef ZUQOR_TESTS_SLOTPATH_SLOTPATHREFERENCE_H
#define ZUQOR_TESTS_SLOTPATH_SLOTPATHREFERENCE_H

#include <zuqor/qorStatus.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace slotPathReference {

struct sPath {
    unsigned rootBus = 0;
    std::deque<std::uint8_t> steps;  // front: the first (deepest) step
    long code = 0;                   // the first error recorded, 0 when none

    void fail(long newCode) {
        if (code == 0) code = newCode;
    }

    std::string text() const {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "MR%02X:", rootBus & 0xFFu);
        std::string result = buffer;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : ",%02X", steps[i]);
            result += buffer;
        }
        return result;
    }
};

inline sPath parse(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(text.size() + 8, '\0');
    const char* start = buffer.data();
    sPath path;
    unsigned value = 0;
    const char* rest = start;
    unsigned char bus = 0;
    char behind = 0;
    if (std::sscanf(start, "MR%02X:", &value) == 1) {
        path.rootBus = value & 0xFFu;
        rest = start + 5;
    } else if (std::sscanf(start, "%hhu%c", &bus, &behind) == 2 && behind == ':') {
        path.rootBus = bus;
        rest = std::strchr(start, ':') + 1;
    }
    if (*rest == '\0') return path;
    for (;;) {
        if (std::sscanf(rest, "%02X", &value) != 1) {
            path.fail(kSlotPathErrSyntax);
            return path;
        }
        path.steps.push_back(static_cast<std::uint8_t>(value));
        if (rest[2] == ',' && rest[3] != '\0') {
            rest += 3;
        } else {
            return path;
        }
    }
}

inline void pushFront(sPath& path, int device, int function) {
    path.steps.push_front(static_cast<std::uint8_t>((static_cast<unsigned>(device) << 3) |
                                                    static_cast<unsigned>(function)));
}

// appendSteps on `path`, which holds no error.
inline void appendSteps(sPath& path, const std::string& text) {
    std::string rest = text;
    while (!rest.empty() && path.code == 0) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        int device = 0;
        int function = 0;
        char after = 0;
        if (std::sscanf(item.c_str(), "d%df%d%c", &device, &function, &after) == 2) {
            pushFront(path, device, function);
        } else if (item == "-") {
            if (path.steps.empty()) {
                path.fail(kSlotPathErrSyntax);
                return;
            }
            path.steps.pop_front();
        } else if (std::sscanf(item.c_str(), "f%d%c", &function, &after) == 1) {
            if (path.steps.empty()) {
                path.fail(kSlotPathErrNoStep);
                return;
            }
            const int first = path.steps.front();
            path.steps.pop_front();
            pushFront(path, first >> 3, function);
        } else {
            path.fail(kSlotPathErrSyntax);
            return;
        }
        if (comma == std::string::npos) return;
        rest = rest.substr(comma + 1);
    }
}

}  // namespace slotPathReference

#endif
