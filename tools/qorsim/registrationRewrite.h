// A plug-in registration file that names the machine's installed PCI plug-in, pointed at another
// copy of the plug-in.
#ifndef QORSIM_REGISTRATIONREWRITE_H
#define QORSIM_REGISTRATIONREWRITE_H

#include <optional>
#include <string>

namespace qorsim {

// True for the file names that the manager's "*.ini" pattern matches; it skips hidden files.
bool isRegistrationName(const std::string& name);

// True for a library path whose file name is "libzuqorpci.so" or a versioned "libzuqorpci.so.N...".
bool namesInstalledPciPlugin(const std::string& path);

// The registration `text` with its QorPluginPath value replaced by `pluginPath`, when the value
// that the manager reads (the last one of the [Plugin] section) names the installed PCI plug-in;
// nullopt otherwise. Everything else of the text stays as it is.
std::optional<std::string> redirectPciPlugin(const std::string& text,
                                             const std::string& pluginPath);

}  // namespace qorsim

#endif
