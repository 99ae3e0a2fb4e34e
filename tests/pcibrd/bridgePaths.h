// The bridges of a PCI tree as paths of addresses from a root bus, "00:1c.0/01:00.0", once as
// our bridge library reports them and once as lspci draws them, so that the two can be compared.
#ifndef ZUQOR_TESTS_PCIBRD_BRIDGEPATHS_H
#define ZUQOR_TESTS_PCIBRD_BRIDGEPATHS_H

#include <set>
#include <string>

// Every bridge of a fresh session of the linked bridge library; its parent chain written as
// lspci's -PP option writes it.
std::set<std::string> bridgePathsFromLibrary();

// The bridges (classes 0604 and 0609) that `lspci -PP -n` lists for the sysfs tree below
// `sysfsBusPci` (a directory like /sys/bus/pci). Any line it prints that is no device line, a
// warning for instance, is put into `unexpected`.
std::set<std::string> bridgePathsFromLspci(const std::string& sysfsBusPci, std::string& unexpected);

// The paths of `paths` (as lspci writes them) in PCI domain `domain` ("0000"), written without
// it: once a tree has another domain, lspci puts the domain before the first address of each path.
// A path without a domain is of domain 0000.
std::set<std::string> pathsInDomain(const std::set<std::string>& paths, const std::string& domain);

#endif
