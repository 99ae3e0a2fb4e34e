// The one failure of reading a description: where in it, and what is wrong.
#ifndef QORSIM_CDESCRIPTIONERROR_H
#define QORSIM_CDESCRIPTIONERROR_H

#include <stdexcept>
#include <string>

namespace qorsim {

class cDescriptionError : public std::runtime_error {
public:
    // `where` names the place (such as "pci[0].children[1]"), empty for the whole description.
    cDescriptionError(const std::string& where, const std::string& what)
        : std::runtime_error(where.empty() ? what : where + ": " + what) {}
};

}  // namespace qorsim

#endif
