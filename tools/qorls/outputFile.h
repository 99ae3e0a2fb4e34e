// Where the output of one run goes: standard output, a device, FIFO or link that the caller or
// root set up, or a file replaced whole, so that a reader of the file (a metrics collector, a
// script) never sees half of it and nothing another user planted redirects the write.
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

// The output file that a command line's FILE names: none (standard output) for "-".
std::optional<std::string> outputFileOf(const std::string& argument);

// To standard output without `path`. Otherwise as outputPlaceOf() judges `path`: written through
// a device, FIFO or link of the caller's or root's, or into a new file beside the file to replace
// (mode 0644), made durable and renamed over it; a directory is refused. On failure a replaced
// file is left as it was. Throws cOutputError.
void writeOutput(const std::string& text, const std::optional<std::string>& path);

}  // namespace qorls

#endif
