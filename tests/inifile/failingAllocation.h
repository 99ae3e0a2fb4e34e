// Fault injection for the tests of this folder: the test program replaces the global operator new,
// and while a FailingAllocation is alive one chosen allocation throws std::bad_alloc.
#ifndef ZUQOR_TESTS_INIFILE_FAILINGALLOCATION_H
#define ZUQOR_TESTS_INIFILE_FAILINGALLOCATION_H

namespace inifileTest {

// The allocation numbered `skip` (counting from 0) after construction fails; the others succeed.
class FailingAllocation {
public:
    explicit FailingAllocation(int skip);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Whether the chosen allocation was reached, so that a test cannot pass without a shortage.
    bool struck() const;
    // False when a memory checker has put its own operator new in place of the replacement.
    static bool effective();
};

}  // namespace inifileTest

#endif
