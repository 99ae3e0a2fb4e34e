// The directory that the code of this deliverable was loaded from. The sandbox flavor loads the
// libraries that come with it (the bridge library, the relocation library) from there by path,
// so that the loader's search never hands it the machine's copy.
#ifndef ZUQOR_COMMON_PLATFORM_OWNDIRECTORY_H
#define ZUQOR_COMMON_PLATFORM_OWNDIRECTORY_H

#include <string>

namespace ZUQOR_NAMESPACE {
namespace nZUPEMO000 {

struct sOwnDirectory {
    std::string path;     // absolute, no trailing slash; empty when it cannot be told
    std::string failure;  // why not, when path is empty
};

// The directory of the shared library that holds this code; for a program that links the code
// itself, the lib/ beside the program's own directory, where the build puts the libraries of its
// flavor. Told once, at the latest while the sandbox flavor is loaded, so that neither a relative
// load path nor a later change of the working directory moves it.
const sOwnDirectory& ownDirectory();

}  // namespace nZUPEMO000
}  // namespace ZUQOR_NAMESPACE

#endif
