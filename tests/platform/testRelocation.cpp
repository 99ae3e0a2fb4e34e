// Relocation libraries for the tests of the standard directory table, one behaviour per build.
#include <cstring>

// A result of 1 means the buffer was filled in, 0 that this name is not relocated, and -1 that the
// call failed.
extern "C" __attribute__((visibility("default"))) int get_relocated_dir(const char* name,
                                                                        char* buffer, int size) {
#if defined(RELOCATE_NOTHING)
    (void)name, (void)buffer, (void)size;
    return 0;
#elif defined(RELOCATE_LIBDIR)
    if (std::strcmp(name, "libdir") != 0) return 0;
    std::strncpy(buffer, "/opt/zuqor/lib", static_cast<std::size_t>(size));
    return 1;
#elif defined(FAIL_AT_BINDIR)
    // Names other than bindir succeed, so the failure arrives in the middle of a table.
    if (std::strcmp(name, "bindir") == 0) return -1;
    std::strncpy(buffer, "/relocated", static_cast<std::size_t>(size));
    return 1;
#elif defined(NO_TERMINATOR)
    (void)name;
    // Every one of the size bytes is written, which leaves no room for a terminator.
    std::memset(buffer, 'x', static_cast<std::size_t>(size));
    return 1;
#else
#error "choose a behaviour"
#endif
}
