// What readers see without a lock: an immutable object published through an atomic pointer, and
// what was unpublished kept until no read section that may still see it is open. The rules and
// the ordering argument are at the head of cReadSection.h.
#ifndef ZUQOR_QORMANAGER_TPUBLISHED_H
#define ZUQOR_QORMANAGER_TPUBLISHED_H

#include "cReadSection.h"

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZUQOR_NAMESPACE {
namespace nReadSection {

// One published object, or none. It does not own the object, and has no destructor: one that
// lives in static storage goes at exit without touching what it points to.
template <class tObject>
class tPublished {
public:
    // For a reader: the object, alive until `section` ends, or null.
    const tObject* read(const cReadSection&) const {
        return mObject.load(std::memory_order_seq_cst);
    }
    // For the writer, under its own lock: makes `object` (or none) what readers find, and
    // returns what they found before, which sections open now may still read: it is destroyed
    // only after waitForReaders() or through a tRetiredList.
    const tObject* publish(const tObject* object) {
        return mObject.exchange(object, std::memory_order_seq_cst);
    }
    // For the writer, outside any section of its thread: unpublishes the object and returns it
    // once no section can read it any more, for the caller to destroy.
    const tObject* withdraw() {
        const tObject* object = publish(nullptr);
        waitForReaders();
        return object;
    }

private:
    std::atomic<const tObject*> mObject{nullptr};
};
static_assert(std::is_trivially_destructible_v<tPublished<int>>);

// What the writer unpublished (a movable owner of the objects, `tObjects`) kept beside the
// sections open at that time, and destroyed once they have all ended, without waiting for them.
// Used under the writer's lock.
template <class tObjects>
class tRetiredList {
public:
    // Frees what earlier calls kept and no section reads any more, then keeps `objects` until
    // the sections open now have ended. With no section open they go on return; without the
    // memory to note the sections, the call waits for them (outside any section of its thread)
    // and they go on return as well.
    void retire(tObjects objects) noexcept {
        collect();
        try {
            mRetired.reserve(mRetired.size() + 1);
            cOpenSections readers;
            if (readers.ended()) return;
            mRetired.push_back({std::move(objects), std::move(readers)});
        } catch (...) {
            waitForReaders();
        }
    }
    // Frees what no section reads any more.
    void collect() noexcept {
        mRetired.erase(
            std::remove_if(mRetired.begin(), mRetired.end(),
                           [](const sRetired& retired) { return retired.readers.ended(); }),
            mRetired.end());
    }
    // Frees everything at once: only once every section open at the last retire() has ended,
    // such as after waitForReaders() or withdraw().
    void clear() noexcept { mRetired.clear(); }
    bool empty() const { return mRetired.empty(); }

private:
    struct sRetired {
        tObjects objects;
        cOpenSections readers;
    };
    std::vector<sRetired> mRetired;
};

}  // namespace nReadSection
}  // namespace ZUQOR_NAMESPACE

#endif
