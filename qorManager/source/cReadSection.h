// The manager's read path: queries take no lock. What they read is an immutable object published
// through a tPublished (tPublished.h) and read inside a cReadSection; what was unpublished is
// destroyed only after every section that may still see it has ended, either waited for
// (waitForReaders(), tPublished::withdraw()) or deferred (tRetiredList, which notes the sections
// open when it was unpublished and frees it once those have ended). The manager instance
// publishes the manager this way, the manager its view of the open sessions and their caches.
//
// A reader opens a section (nesting costs nothing), reads through tPublished::read(section) and
// uses what it found only until the section ends; it writes nothing another thread writes and
// never waits for a writer. A writer changes a publication under its own lock, publishes only
// complete objects that nobody changes afterwards, and destroys what it replaced only through
// withdraw(), after waitForReaders() or through a tRetiredList. Never wait for readers (which a
// retire does when it cannot allocate) inside a section of the waiting thread, which would wait
// for itself, nor while holding a lock that a reader takes inside its section (a live terminal
// name is read under the plug-in manager's mutex). In the child of a fork, forgetOtherThreads()
// comes before any wait: the sections of the parent's other threads never end there.
//
// Why: reading numeric attributes of one session (bench_attributes, RelWithDebInfo, 15 CPUs,
// load 6), 16.2 ns per query on one thread and 17.1 ns per query on each of 8 threads (467 M/s
// together) lock-free, against 27.8 ns and 355 ns (22.5 M/s together) with a shared mutex read
// lock per query (CachedNumber against CachedNumberUnderSharedMutex): the lock's shared count
// keeps every reader's cache line moving.
//
// Sections: each thread announces its sections in a slot of its own (its own cache line,
// written only by that thread), so that readers do not contend.
//
// Ordering: a reader marks its slot (sequentially consistent store), then loads the published
// pointers (sequentially consistent). A writer stores the new pointer, then loads every slot
// (both sequentially consistent). Either the writer sees the reader's mark and waits for, or
// notes, the matching end (a release store the writer acquires before destroying), or the
// reader's load comes after the writer's store in the single order and sees the new pointer.
#ifndef ZUQOR_QORMANAGER_CREADSECTION_H
#define ZUQOR_QORMANAGER_CREADSECTION_H

#include "zuqorDeliverable.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace ZUQOR_NAMESPACE {
namespace nReadSection {

struct alignas(64) sSlot {
    // Odd while the owning thread is inside a section; only the owner writes it.
    std::atomic<std::uint64_t> sections{0};
    std::atomic<bool> taken{false};
    // Fixed before the slot is published. A slot goes to a later thread when its thread ends and
    // is freed only with the library.
    sSlot* next = nullptr;
};

// Every slot ever made, newest first.
inline std::atomic<sSlot*> gSlots{nullptr};

// Gives a thread's slot back when the thread ends; its count is even then.
inline void releaseSlot(void* slot) {
    static_cast<sSlot*>(slot)->taken.store(false, std::memory_order_release);
}

// Each thread finds its slot through a thread-specific key. Not a thread-local variable: a
// thread-local object with a destructor would keep the library loaded until the thread ends,
// and thread-local storage of an unloaded library trips the leak checker's scan of threads.
// The key lives as long as the library: deleted when it is unloaded, so that no thread that ends
// later calls into code that is gone. The slots go with it; no section can be open then.
struct sSlotKey {
    pthread_key_t key;
    bool valid;
    sSlotKey() : valid(pthread_key_create(&key, releaseSlot) == 0) {}
    ~sSlotKey() {
        if (valid) pthread_key_delete(key);
        valid = false;
        for (sSlot* slot = gSlots.exchange(nullptr); slot != nullptr;) {
            delete std::exchange(slot, slot->next);
        }
    }
};
inline sSlotKey gSlotKey;

inline sSlot* claimSlot() {
    for (sSlot* slot = gSlots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
        bool free = false;
        if (!slot->taken.load(std::memory_order_relaxed) &&
            slot->taken.compare_exchange_strong(free, true, std::memory_order_acquire)) {
            return slot;
        }
    }
    sSlot* slot = new sSlot;
    slot->taken.store(true, std::memory_order_relaxed);
    slot->next = gSlots.load(std::memory_order_relaxed);
    // Sequentially consistent, so that a writer that does not see the slot yet has published
    // before this thread's first section looks.
    while (!gSlots.compare_exchange_weak(slot->next, slot, std::memory_order_seq_cst,
                                         std::memory_order_relaxed)) {
    }
    return slot;
}

// The calling thread's slot, or null without a key: then each section takes a slot of its own.
inline sSlot* threadSlot() {
    if (!gSlotKey.valid) return nullptr;
    if (void* slot = pthread_getspecific(gSlotKey.key)) return static_cast<sSlot*>(slot);
    sSlot* slot = claimSlot();
    if (pthread_setspecific(gSlotKey.key, slot) != 0) {
        releaseSlot(slot);
        return nullptr;
    }
    return slot;
}

// One read section; a section opened inside another of the same thread changes nothing.
class cReadSection {
public:
    cReadSection() : mSlot(threadSlot()), mOwnSlot(mSlot == nullptr) {
        if (mOwnSlot) mSlot = claimSlot();
        const std::uint64_t count = mSlot->sections.load(std::memory_order_relaxed);
        mOutermost = (count & 1u) == 0;
        if (mOutermost) mSlot->sections.store(count + 1, std::memory_order_seq_cst);
    }
    cReadSection(const cReadSection&) = delete;
    cReadSection& operator=(const cReadSection&) = delete;
    ~cReadSection() {
        if (!mOutermost) return;
        const std::uint64_t count = mSlot->sections.load(std::memory_order_relaxed);
        mSlot->sections.store(count + 1, std::memory_order_release);
        if (mOwnSlot) releaseSlot(mSlot);
    }

private:
    sSlot* mSlot;
    bool mOwnSlot;
    bool mOutermost;
};

// Returns once every section that was open when it was called has ended. Call it after
// unpublishing, outside any section of the calling thread, and before destroying what was
// unpublished.
inline void waitForReaders() {
    for (sSlot* slot = gSlots.load(std::memory_order_seq_cst); slot != nullptr; slot = slot->next) {
        const std::uint64_t count = slot->sections.load(std::memory_order_seq_cst);
        if ((count & 1u) == 0) continue;
        while (slot->sections.load(std::memory_order_seq_cst) == count) std::this_thread::yield();
    }
}

// The sections open at one moment, to be asked later, without waiting, whether all of them have
// ended: what was unpublished before it was made may go once ended() is true. Make it where
// waitForReaders() would be called; raises std::bad_alloc.
class cOpenSections {
public:
    cOpenSections() {
        for (sSlot* slot = gSlots.load(std::memory_order_seq_cst); slot != nullptr;
             slot = slot->next) {
            const std::uint64_t count = slot->sections.load(std::memory_order_seq_cst);
            if ((count & 1u) != 0) mOpen.emplace_back(slot, count);
        }
    }

    // True once every section that was open at construction has ended. A slot's count only
    // grows, so any other count means that section is over; the acquire load orders its reads
    // before whatever the caller destroys next.
    bool ended() const {
        for (const auto& open : mOpen) {
            if (open.first->sections.load(std::memory_order_acquire) == open.second) return false;
        }
        return true;
    }

private:
    std::vector<std::pair<const sSlot*, std::uint64_t>> mOpen;
};

// In the child of a fork, where the calling thread is the only one: the sections of the parent's
// other threads never end there and their slots would stay taken, so each is closed and freed.
// The calling thread's own slot, and a section it may be in, stay as they are.
inline void forgetOtherThreads() {
    const void* own = gSlotKey.valid ? pthread_getspecific(gSlotKey.key) : nullptr;
    for (sSlot* slot = gSlots.load(std::memory_order_relaxed); slot != nullptr; slot = slot->next) {
        if (slot == own) continue;
        const std::uint64_t count = slot->sections.load(std::memory_order_relaxed);
        if ((count & 1u) != 0) slot->sections.store(count + 1, std::memory_order_relaxed);
        slot->taken.store(false, std::memory_order_relaxed);
    }
}

}  // namespace nReadSection
}  // namespace ZUQOR_NAMESPACE

#endif
