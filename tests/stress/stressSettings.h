// The sizes of the load tests: small by default, so that the suite stays quick; raised through
// the environment for longer runs by hand.
#ifndef ZUQOR_TESTS_STRESS_STRESSSETTINGS_H
#define ZUQOR_TESTS_STRESS_STRESSSETTINGS_H

#include <cstdlib>
#include <string>

namespace zuqorStress {

// The positive number in the environment variable `name`, else `fallback`.
inline long settingOf(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? value : fallback;
}

}  // namespace zuqorStress

#endif
