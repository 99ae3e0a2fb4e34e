// Where the output of one run goes: standard output, or a file replaced whole, so that a reader
// of the file (a metrics collector, a script) never sees half of it.
#ifndef QORLS_OUTPUTFILE_H
#define QORLS_OUTPUTFILE_H

#include <optional>
#include <stdexcept>
#include <string>

namespace qorls {

// Writing failed; what() says what and why, such as "writing the output failed: No space left
// on device".
class cOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all of `text` to the descriptor, going on after short writes and interruptions.
// Throws cOutputError.
void writeAll(int descriptor, const std::string& text);

// To standard output without `path`; otherwise into a new file beside `path` (mode 0644), made
// durable and renamed over it. On failure an existing file at `path` is left as it was. Throws
// cOutputError.
void writeOutput(const std::string& text, const std::optional<std::string>& path);

}  // namespace qorls

#endif
