// A counting bridge wrapper on which reading chosen attributes fails with a code, raised as the
// binding raises a bridge library's failure: what discovery sees of a bridge library that lacks
// an attribute (kZuPciBrdErrUnknownAttribute) or cannot read it.
#ifndef ZUQOR_TESTS_PCIPLUGIN_FAILINGATTRIBUTEBRIDGES_H
#define ZUQOR_TESTS_PCIPLUGIN_FAILINGATTRIBUTEBRIDGES_H

#include "countingBridges.h"
#include "error/zuerrRaise.h"

#include <cstdint>
#include <map>
#include <utility>

namespace pciPluginTest {

// Attribute to the code that reading it raises.
using tAttributeFailures = std::map<std::uint32_t, std::int32_t>;

class cFailingAttributeBridges : public cCountingBridges {
public:
    cFailingAttributeBridges(iPciBrdWrapper_ex& inner, tAttributeFailures failures)
        : cCountingBridges(inner), mFailures(std::move(failures)) {}

    std::int32_t GetAttributeU32(std::uint32_t bridge, std::uint32_t attribute,
                                 std::uint32_t* value) override {
        const auto failure = mFailures.find(attribute);
        if (failure != mFailures.end()) ZUERR_RAISE_OUTSIDE(failure->second);
        return cCountingBridges::GetAttributeU32(bridge, attribute, value);
    }

private:
    tAttributeFailures mFailures;
};

}  // namespace pciPluginTest

#endif
