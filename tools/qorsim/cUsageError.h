// A command line that qorsim cannot follow.
#ifndef QORSIM_CUSAGEERROR_H
#define QORSIM_CUSAGEERROR_H

#include <stdexcept>

namespace qorsim {

class cUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qorsim

#endif
