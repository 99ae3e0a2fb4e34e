// A session closes while another thread's opening waits inside the PCI plug-in for the state
// directory's lock, which a helper process holds: the close must not wait for that opening, also
// when a query on a third thread waits for the plug-ins behind it. Two copies of the test
// plug-in, registered before and after the PCI plug-in, tell how far the opening got: the first
// one's initialization shows it has reached the PCI plug-in, the second one's that it has left
// it. The PCI plug-in may give up its wait after a while and start without its devices; the
// checks hold either way.
#include "e2eSandbox.h"

#include <zuqor/qorManager.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Far beyond anything the steps below need: reached only when something hangs.
constexpr auto kHangBound = std::chrono::seconds(60);
constexpr unsigned kHelperAlarmSeconds = 180;

// Polls `condition` until it holds; false when the bound passes first.
bool waitUntil(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A write lock on the whole of a file, held by a child process from construction until
// release(); the file is made when missing.
class cLockHolder {
public:
    explicit cLockHolder(const std::string& path) {
        int ready[2], hold[2];
        if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        if (pipe2(hold, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        mPid = fork();
        if (mPid < 0) throw std::runtime_error("fork");
        if (mPid == 0) {
            close(ready[0]);
            close(hold[1]);
            // Lets go by itself should the test never come back.
            alarm(kHelperAlarmSeconds);
            const int file = open(path.c_str(), O_RDWR | O_CREAT, 0666);
            struct flock whole = {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char answer = file >= 0 && fcntl(file, F_SETLK, &whole) == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(2);
            char ignored;
            // Ends when the test closes its end.
            while (read(hold[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        mRelease = hold[1];
        char answer = 'n';
        const bool heard = read(ready[0], &answer, 1) == 1;
        close(ready[0]);
        if (!heard || answer != 'y') {
            release();
            throw std::runtime_error("the helper could not lock " + path);
        }
    }
    ~cLockHolder() { release(); }
    cLockHolder(const cLockHolder&) = delete;
    cLockHolder& operator=(const cLockHolder&) = delete;

    void release() {
        if (mRelease >= 0) close(mRelease);
        mRelease = -1;
        if (mPid > 0) {
            int status = 0;
            while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    int mRelease = -1;
};

// A thread that runs `work` once; done() turns true after it returned.
class cWorker {
public:
    explicit cWorker(std::function<void()> work)
        : mThread([this, work = std::move(work)] {
              work();
              mDone.store(true);
          }) {}
    ~cWorker() { join(); }
    cWorker(const cWorker&) = delete;
    cWorker& operator=(const cWorker&) = delete;

    bool done() const { return mDone.load(); }
    void join() {
        if (mThread.joinable()) mThread.join();
    }

private:
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

std::size_t deviceCount(const sManagerApi& api, std::int32_t session) {
    std::size_t count = 0;
    const std::int32_t status = api.getDeviceHandles(session, nullptr, &count);
    return status == kQorManErrInsufficientBufferSize ? count : 0;
}

std::string deviceName(const sManagerApi& api, std::int32_t session, std::int32_t handle) {
    char name[kQorManTextBufferSize] = {};
    const std::int32_t status =
        api.getDeviceAttributeUTF8(session, handle, kQorManAttrDeviceName, name);
    return status == kQorManSuccess ? name : "status " + std::to_string(status);
}

// True while the thread `tid` of this process sleeps in a futex call, as it does in a contended
// mutex.
bool inFutexWait(long tid) {
    std::istringstream syscall(
        zuqorTest::readFile("/proc/self/task/" + std::to_string(tid) + "/syscall"));
    long number = -1;
    return (syscall >> number) && number == SYS_futex;
}

// The first host card of the demo machine: a terminal device, whose name is asked of its plug-in
// at every query.
constexpr std::int32_t kHostCard = 0x010000;

std::string demoWithTwoTestPlugins(const std::string& libraries) {
    std::string topology = zuqorTest::readFile(ZUQOR_EXAMPLE_DEMO "/demo.json");
    const std::size_t end = topology.rfind('}');
    if (topology.empty() || end == std::string::npos)
        throw std::runtime_error("cannot read the demo topology");
    const auto registration = [&](const char* file, const char* library) {
        return std::string("\"") + file + R"(": {"Plugin": {"QorPluginInterfaceVersion": 1,)" +
               R"( "QorPluginPath": ")" + libraries + "/" + library + "\"}}";
    };
    // Sorted by file name around the PCI plug-in's zuqorpci.ini.
    return topology.substr(0, end) + R"(, "registrations": {)" +
           registration("a.ini", "libqorTestPluginA.so") + ", " +
           registration("zz.ini", "libqorTestPluginZ.so") + "}}";
}

// Copies of the test plug-in, named so that each keeps a log of its own.
std::string copyTestPlugins(const std::string& directory) {
    const std::string library = zuqorTest::readFile(ZUQOR_TEST_PLUGIN);
    if (library.empty()) throw std::runtime_error("cannot read " ZUQOR_TEST_PLUGIN);
    for (const char* name : {"libqorTestPluginA.so", "libqorTestPluginZ.so"}) {
        zuqorTest::writeFile(directory + "/" + name, library);
    }
    return directory;
}

class OpeningWait : public ::testing::Test {
protected:
    OpeningWait()
        : mSandbox(demoWithTwoTestPlugins(copyTestPlugins(mLibraries.path())),
                   std::vector<std::string>{"--models", ZUQOR_EXAMPLE_MODELS}) {}

    // How often the copy `name` ("A" or "Z") was initialised so far.
    int initializations(const char* name) const {
        std::istringstream log(
            zuqorTest::readFile(mSandbox.root() + "/qorTestPlugin" + name + ".log"));
        int count = 0;
        for (std::string line; std::getline(log, line);) count += line == "initialize";
        return count;
    }
    std::string lockFile() const { return mSandbox.root() + "/var/lib/zuqormanager/zuqorpci.loc"; }

    // Opens two sessions, holds the lock, starts a third opening that waits for it and closes
    // the first session meanwhile; with `queryBehind`, a query on the second session waits for
    // the plug-ins behind the opening before the close begins.
    void closeWhileAnOpeningWaits(bool queryBehind);

    zuqorTest::cTemporaryDirectory mLibraries;
    cE2eSandbox mSandbox;
};

void OpeningWait::closeWhileAnOpeningWaits(bool queryBehind) {
    const sManagerApi& api = mSandbox.manager();
    std::int32_t closing = 0, kept = 0;
    ASSERT_EQ(api.initialize(kQorManInitDefault, &closing), kQorManSuccess);
    ASSERT_EQ(api.initialize(kQorManInitDefault, &kept), kQorManSuccess);
    const std::size_t devices = deviceCount(api, kept);
    const std::string cardName = deviceName(api, kept, kHostCard);
    ASSERT_EQ(cardName, "QOR1");
    const int reachedBefore = initializations("A"), leftBefore = initializations("Z");
    ASSERT_GT(leftBefore, 0) << "the copy after the PCI plug-in is not loaded";

    auto holder = std::make_unique<cLockHolder>(lockFile());
    std::atomic<std::int32_t> openingStatus{1}, opened{0};
    cWorker opening([&] {
        std::int32_t session = 0;
        openingStatus.store(api.initialize(kQorManInitDefault, &session));
        opened.store(session);
    });
    // Past the first copy, the opening is in the PCI plug-in, which waits for the lock.
    const bool reached = waitUntil([&] { return initializations("A") > reachedBefore; });

    std::atomic<long> queryThread{0};
    std::string queriedName;
    std::unique_ptr<cWorker> query;
    bool queryWaits = false;
    if (reached && queryBehind) {
        query = std::make_unique<cWorker>([&] {
            queryThread.store(static_cast<long>(syscall(SYS_gettid)));
            queriedName = deviceName(api, kept, kHostCard);
        });
        const bool settled = waitUntil([&] {
            const long tid = queryThread.load();
            return query->done() || (tid != 0 && inFutexWait(tid));
        });
        queryWaits = settled && !query->done();
    }

    bool closeReturned = false;
    int leftAtClose = -1;
    bool openedAtClose = true;
    if (reached) {
        cWorker closer([&] { api.finalize(closing); });
        closeReturned = waitUntil([&] { return closer.done(); });
        leftAtClose = initializations("Z");
        openedAtClose = opening.done();
        // Lets the opening go on, so that everything ends also when the close was held up.
        holder.reset();
        closer.join();
    }
    holder.reset();
    opening.join();
    if (query) query->join();

    ASSERT_TRUE(reached) << "the opening never reached the PCI plug-in";
    if (queryBehind) {
        EXPECT_TRUE(queryWaits) << "the query did not wait behind the opening";
        EXPECT_EQ(queriedName, cardName);
    }
    EXPECT_TRUE(closeReturned) << "the close did not return while the opening waited";
    EXPECT_EQ(leftAtClose, leftBefore) << "the close returned only after the opening went on";
    EXPECT_FALSE(openedAtClose);

    // With or without the PCI plug-in's devices, the opening got a session of its own, under a
    // key above those handed out before.
    EXPECT_EQ(openingStatus.load(), kQorManSuccess);
    EXPECT_GT(opened.load(), kept);
    EXPECT_LE(deviceCount(api, opened.load()), devices);
    std::size_t count = 0;
    EXPECT_EQ(api.getDeviceHandles(closing, nullptr, &count), kQorManErrInvalidParam);
    EXPECT_EQ(deviceCount(api, kept), devices);
    EXPECT_EQ(deviceName(api, kept, kHostCard), cardName);
    api.finalize(opened.load());
    api.finalize(kept);
}

TEST_F(OpeningWait, ASessionClosesWhileAnotherOpeningWaitsInsideAPlugin) {
    closeWhileAnOpeningWaits(false);
}

TEST_F(OpeningWait, ASessionClosesWhileAQueryWaitsBehindAnOpening) {
    closeWhileAnOpeningWaits(true);
}

}  // namespace
