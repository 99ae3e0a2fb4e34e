#include "../support/testAllocator.h"
#include "cReadSection.h"
#include "tPublished.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace ZUQOR_NAMESPACE;

namespace {

using namespace std::chrono_literals;

// Opens sections on a thread of its own when told to, and closes them again when told to.
class cReader {
public:
    cReader() : mThread([this] { run(); }) {}
    ~cReader() {
        mStep.store(kStop);
        mThread.join();
    }
    // Opens an outer and an inner section and closes the inner one again.
    void openNested() { advanceTo(kOpen); }
    void close() { advanceTo(kClosed); }

private:
    enum eStep { kStart, kOpen, kClosed, kStop };

    void advanceTo(int step) {
        mStep.store(step);
        while (mDone.load() != step) std::this_thread::yield();
    }
    void run() {
        awaitStep(kOpen);
        {
            const nReadSection::cReadSection outer;
            { const nReadSection::cReadSection inner; }
            mDone.store(kOpen);
            awaitStep(kClosed);
        }
        mDone.store(kClosed);
        awaitStep(kStop);
    }
    void awaitStep(int step) {
        while (mStep.load() < step) std::this_thread::yield();
    }

    std::atomic<int> mStep{kStart};
    std::atomic<int> mDone{kStart};
    std::thread mThread;
};

TEST(ReadSection, AWriterWaitsForTheSectionsOpenBeforeItAndNoLonger) {
    cReader reader;
    reader.openNested();
    // Only the outer section ends the wait; the inner one closed already.
    auto writer = std::async(std::launch::async, [] { nReadSection::waitForReaders(); });
    EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
    reader.close();
    writer.get();
    // A writer with no section open anywhere does not wait at all.
    nReadSection::waitForReaders();
}

struct sPublished {
    static constexpr std::uint32_t kAlive = 0x600DF00Du;
    std::uint32_t mark = kAlive;
};

// Overwrites the mark of what it frees before freeing it, so that a reader that still sees it
// notices even where the memory is not given back at once.
struct sMarkDead {
    void operator()(const sPublished* object) const {
        const_cast<sPublished*>(object)->mark = 0;
        delete object;
    }
};

using tPublishedObject = nReadSection::tPublished<sPublished>;

// Four threads that read whatever is published, each read in a section, and count the objects
// they found no longer alive.
class cPublishedReaders {
public:
    explicit cPublishedReaders(const tPublishedObject& published) {
        for (int i = 0; i < 4; ++i) {
            mThreads.emplace_back([this, &published] {
                while (!mStop.load()) {
                    const nReadSection::cReadSection section;
                    const sPublished* object = published.read(section);
                    std::this_thread::yield();
                    if (object->mark != sPublished::kAlive) ++mDeadReads;
                }
            });
        }
    }
    ~cPublishedReaders() { stop(); }
    // Ends the threads; the number of dead reads.
    int stop() {
        mStop.store(true);
        for (std::thread& thread : mThreads) {
            if (thread.joinable()) thread.join();
        }
        return mDeadReads.load();
    }

private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mDeadReads{0};
    std::vector<std::thread> mThreads;
};

// Readers keep reading whatever is published while a writer replaces it and destroys the old
// one after waiting: no reader may see an object that went. The sanitizers see a freed one; the
// mark shows one that was only overwritten.
TEST(ReadSection, NoReaderSeesWhatTheWriterDestroyed) {
    tPublishedObject published;
    published.publish(new sPublished);
    cPublishedReaders readers(published);
    for (int round = 0; round < 2000; ++round) {
        const sPublished* old = published.publish(new sPublished);
        nReadSection::waitForReaders();
        sMarkDead()(old);
    }
    const int deadReads = readers.stop();
    delete published.withdraw();
    EXPECT_EQ(deadReads, 0);
}

std::size_t slotCount() {
    std::size_t count = 0;
    for (const nReadSection::sSlot* slot = nReadSection::gSlots.load(); slot != nullptr;
         slot = slot->next) {
        ++count;
    }
    return count;
}

TEST(ReadSection, AnEndedThreadsSlotGoesToTheNextThread) {
    const auto readOnce = [] { const nReadSection::cReadSection section; };
    std::thread(readOnce).join();
    const std::size_t before = slotCount();
    for (int i = 0; i < 50; ++i) std::thread(readOnce).join();
    EXPECT_EQ(slotCount(), before);
}

TEST(ReadSection, NotedSectionsEndWithThoseOpenWhenNotedAndNoLater) {
    EXPECT_TRUE(nReadSection::cOpenSections().ended()) << "no section is open";
    cReader before;
    before.openNested();
    const nReadSection::cOpenSections noted;
    EXPECT_FALSE(noted.ended());
    cReader after;
    after.openNested();
    before.close();
    // The section opened later does not count.
    EXPECT_TRUE(noted.ended());
    after.close();
}

using tOwned = std::unique_ptr<const sPublished, sMarkDead>;

// As above, with every replaced object retired (kept beside the sections open when it was
// unpublished and destroyed only once they ended), without the writer ever waiting.
TEST(ReadSection, NoReaderSeesWhatWentOnceTheNotedSectionsEnded) {
    tPublishedObject published;
    published.publish(new sPublished);
    cPublishedReaders readers(published);
    nReadSection::tRetiredList<tOwned> retired;
    for (int round = 0; round < 2000; ++round) {
        retired.retire(tOwned(published.publish(new sPublished)));
    }
    const int deadReads = readers.stop();
    retired.collect();
    EXPECT_TRUE(retired.empty());
    delete published.withdraw();
    EXPECT_EQ(deadReads, 0);
}

// Notes its own destruction.
struct sNoteFreed {
    bool* freed;
    void operator()(int* object) const {
        *freed = true;
        delete object;
    }
};
using tNoted = std::unique_ptr<int, sNoteFreed>;

TEST(ReadSection, ARetiredObjectLastsAsLongAsTheSectionsOpenWhenItWasRetired) {
    nReadSection::tRetiredList<tNoted> retired;
    bool freed = false;
    retired.retire(tNoted(new int, sNoteFreed{&freed}));
    EXPECT_TRUE(freed) << "with no section open it goes at once";
    EXPECT_TRUE(retired.empty());

    bool freedEarly = false;
    bool freedLater = false;
    bool freedInOwnSection = false;
    {
        cReader reader;
        reader.openNested();
        retired.retire(tNoted(new int, sNoteFreed{&freedEarly}));
        EXPECT_FALSE(freedEarly) << "another thread's section may still read it";
        cReader later;
        later.openNested();
        retired.retire(tNoted(new int, sNoteFreed{&freedLater}));
        reader.close();
        retired.collect();
        EXPECT_TRUE(freedEarly) << "the section it waited for ended";
        EXPECT_FALSE(freedLater);
        // A section of the retiring thread holds it as well; it does not wait for itself.
        const nReadSection::cReadSection own;
        later.close();
        retired.retire(tNoted(new int, sNoteFreed{&freedInOwnSection}));
        EXPECT_TRUE(freedLater) << "retiring frees what ended before it";
        EXPECT_FALSE(freedInOwnSection);
    }
    retired.collect();
    EXPECT_TRUE(freedInOwnSection);
    EXPECT_TRUE(retired.empty());
}

// Without the memory to note the open sections, retiring waits for them instead: it returns
// only after the other thread's section ended, and what it retired is gone by then.
TEST(ReadSection, RetiringWaitsForTheOpenSectionsWhenItCannotNoteThem) {
    if (!testAllocator::effective()) GTEST_SKIP() << "a memory checker allocates";
    nReadSection::tRetiredList<tNoted> retired;
    cReader reader;
    reader.openNested();
    std::atomic<bool> retiring{false};
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        while (!retiring.load()) std::this_thread::yield();
        // Late enough that a retire that does not wait has returned already.
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        closed.store(true);
        reader.close();
    });
    bool freed = false;
    tNoted object(new int, sNoteFreed{&freed});
    retiring.store(true);
    testAllocator::setPolicy([] { return false; });
    retired.retire(std::move(object));
    testAllocator::setPolicy(nullptr);
    const bool closedFirst = closed.load();
    closer.join();
    EXPECT_TRUE(closedFirst);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(retired.empty());
}

// The library's fork handler closes, in the child, the sections of the threads that the child
// does not have: otherwise the child's first writer would wait for them for good.
TEST(ReadSection, AForkedChildDoesNotWaitForTheSectionsOfThreadsItLacks) {
    cReader reader;
    reader.openNested();
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        nReadSection::waitForReaders();
        const bool ended = nReadSection::cOpenSections().ended();
        // The absent thread's slot is free for the child's own threads.
        const void* own = pthread_getspecific(nReadSection::gSlotKey.key);
        bool othersFree = true;
        for (const nReadSection::sSlot* slot = nReadSection::gSlots.load(); slot != nullptr;
             slot = slot->next) {
            if (slot != own && slot->taken.load()) othersFree = false;
        }
        _exit(ended && othersFree ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reader.close();
    EXPECT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
