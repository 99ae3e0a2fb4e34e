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

// Calls `attempt(skip, underShortage)` for skip = 0, 1, ... until it returns false. The attempt
// prepares its run, calls underShortage(operation), which runs `operation` with its allocation
// numbered `skip` failing and returns whether that allocation was reached, checks the outcome and
// returns that answer. Returns whether any shortage struck, so that a test cannot pass without one.
template <class tAttempt>
bool failEachAllocationInTurn(tAttempt attempt) {
    for (int skip = 0;; ++skip) {
        const auto underShortage = [skip](const auto& operation) {
            FailingAllocation failing(skip);
            operation();
            return failing.struck();
        };
        if (!attempt(skip, underShortage)) return skip > 0;
    }
}

}  // namespace inifileTest

#endif
