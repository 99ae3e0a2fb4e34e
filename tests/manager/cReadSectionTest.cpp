#include "cReadSection.h"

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

// Four threads that read whatever is published, each read in a section, and count the objects
// they found no longer alive.
class cPublishedReaders {
public:
    explicit cPublishedReaders(const std::atomic<sPublished*>& published) {
        for (int i = 0; i < 4; ++i) {
            mThreads.emplace_back([this, &published] {
                while (!mStop.load()) {
                    const nReadSection::cReadSection section;
                    const sPublished* object = published.load(std::memory_order_seq_cst);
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
    std::atomic<sPublished*> published{new sPublished};
    cPublishedReaders readers(published);
    for (int round = 0; round < 2000; ++round) {
        sPublished* old = published.exchange(new sPublished, std::memory_order_seq_cst);
        nReadSection::waitForReaders();
        old->mark = 0;
        delete old;
    }
    const int deadReads = readers.stop();
    delete published.load();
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

// As above, with every replaced object kept beside the sections open when it was unpublished and
// destroyed only once they ended, without the writer ever waiting.
TEST(ReadSection, NoReaderSeesWhatWentOnceTheNotedSectionsEnded) {
    std::atomic<sPublished*> published{new sPublished};
    cPublishedReaders readers(published);
    std::vector<std::pair<std::unique_ptr<sPublished>, nReadSection::cOpenSections>> retired;
    const auto destroyEnded = [&retired] {
        for (auto entry = retired.begin(); entry != retired.end();) {
            if (!entry->second.ended()) {
                ++entry;
                continue;
            }
            entry->first->mark = 0;
            entry = retired.erase(entry);
        }
    };
    for (int round = 0; round < 2000; ++round) {
        std::unique_ptr<sPublished> old(published.exchange(new sPublished));
        retired.emplace_back(std::move(old), nReadSection::cOpenSections());
        destroyEnded();
    }
    const int deadReads = readers.stop();
    destroyEnded();
    EXPECT_TRUE(retired.empty());
    delete published.load();
    EXPECT_EQ(deadReads, 0);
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
