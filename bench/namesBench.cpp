// The PCI plug-in's names file with 125 to 1,000 sections, one per slot path as discovery writes
// them, in a fresh state directory:
//
// - NamesFileOpen: opening the file read-write and closing it (what loading the names costs);
// - NamesFileSave: saving the open file durably, unchanged (every session with a device saves);
// - KnownNames: one discovery's whole use of the names when every device is known: load, one
//   name per section found stored, save, release;
// - NewNames: the same from an empty file, where every device gets a new name.
//
// The sizes show how each grows with the number of sections.
//
// Large INI files, loaded by the INI engine alone (in a fresh temporary directory):
//
// - HugeSectionLoad: one section of 80,000 or 200,000 short keys "k123 = v", by each name rule;
// - LargeNamesFileLoad: a names file of 100,000 or 200,000 sections, opened as the plug-in does;
// - LoadFootprint: for each shape (names files, one huge section, long values) the heap that the
//   loaded document holds, and the peak growth of a process loading it (and of one loading and
//   saving it durably), per byte of the file.
#include "cPciQorFilesystem.h"
#include "cTerminalNameDb.h"
#include "inifile/cIniFile.h"
#include "inifile/iniEngine.h"
#include "slotpath/cSlotPath.h"

#include "../tests/support/qorsimSandbox.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace zq = ZUQOR_NAMESPACE;
using zq::nZUPEMO000::tStatus;

const char kModel[] = "QOR ExpressCard E1";
const char kBase[] = "QXC";

// The plug-in's own filesystem object, with the state directory of the benchmark.
class cBenchFilesystem : public zq::cPciQorFilesystem {
public:
    explicit cBenchFilesystem(std::string directory) : mDirectory(std::move(directory) + "/") {}
    std::string getStateDirectory() override { return mDirectory; }

private:
    std::string mDirectory;
};

// Distinct slot paths of bridges two to five levels below a root port 00:01.0, as a tree of
// boxes with up to 32 ports each gives them: the digits of the index in base 32 are the ports.
std::vector<std::string> slotPathTexts(std::size_t count) {
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < count; ++index) {
        std::string steps;
        std::size_t rest = index;
        do {
            char step[8];
            std::snprintf(step, sizeof step, "%02X,00,", static_cast<unsigned>(rest % 32) << 3);
            steps += step;
            rest /= 32;
        } while (rest != 0);
        texts.push_back("MR00:" + steps + "08");
    }
    return texts;
}

std::string namesFileText(const std::vector<std::string>& sections) {
    std::string text;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        text += "[" + sections[index] + "]\nModel = \"" + kModel + "\"\nTerminalName = \"" + kBase +
                std::to_string(index + 1) + "\"\n\n";
    }
    return text;
}

// A state directory whose names file holds one section per slot path, or none.
class cStateDirectory {
public:
    explicit cStateDirectory(std::size_t sections) : mTexts(slotPathTexts(sections)) {
        for (const std::string& text : mTexts) {
            tStatus status;
            mPaths.emplace_back(text.c_str(), &status);
            if (status.isError()) throw std::runtime_error("bad slot path " + text);
        }
        fill();
    }

    std::string namesFile() const {
        return mDirectory.path() + "/" + zq::cTerminalNameDb::kNamesFileName;
    }
    const std::string& path() const { return mDirectory.path(); }
    const std::vector<zq::cSlotPath>& slotPaths() const { return mPaths; }
    void fill() const { zuqorTest::writeFile(namesFile(), namesFileText(mTexts)); }
    void empty() const { zuqorTest::writeFile(namesFile(), ""); }

private:
    zuqorTest::cTemporaryDirectory mDirectory;
    std::vector<std::string> mTexts;
    std::vector<zq::cSlotPath> mPaths;
};

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("sections")->Arg(125)->Arg(250)->Arg(500)->Arg(1000);
    benchmark->Unit(benchmark::kMicrosecond);
}

void NamesFileOpen(benchmark::State& state) {
    const cStateDirectory directory(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        zq::cIniFile file;
        tStatus status;
        file.open(directory.namesFile().c_str(), 0, &status);
        if (status.isError()) {
            state.SkipWithError("cannot open the names file");
            break;
        }
        file.close();
    }
}
BENCHMARK(NamesFileOpen)->Apply(sizes);

void NamesFileSave(benchmark::State& state) {
    const cStateDirectory directory(static_cast<std::size_t>(state.range(0)));
    zq::cIniFile file;
    tStatus status;
    file.open(directory.namesFile().c_str(), 0, &status);
    for (auto _ : state) {
        file.saveDurably(&status);
        if (status.isError()) {
            state.SkipWithError("cannot save the names file");
            break;
        }
    }
}
BENCHMARK(NamesFileSave)->Apply(sizes);

// One discovery's load, naming of every slot path, save and release; false when a step fails
// or a slot path gets another name than the base and its position (the names the file holds, or
// the new ones in order).
bool nameAll(const cStateDirectory& directory) {
    try {
        cBenchFilesystem filesystem(directory.path());
        zq::cIniFile file;
        zq::cTerminalNameDb names(filesystem, file);
        names.load();
        bool named = true;
        std::string name;
        for (std::size_t index = 0; index < directory.slotPaths().size(); ++index) {
            names.assignTerminalName(directory.slotPaths()[index], kModel, kBase, name);
            named = named && name == kBase + std::to_string(index + 1);
        }
        names.save();
        names.release();
        return named;
    } catch (const std::exception&) {
        return false;
    }
}

void KnownNames(benchmark::State& state) {
    const cStateDirectory directory(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!nameAll(directory)) {
            state.SkipWithError("a known slot path got another name");
            break;
        }
    }
}
BENCHMARK(KnownNames)->Apply(sizes);

void NewNames(benchmark::State& state) {
    const cStateDirectory directory(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        directory.empty();
        state.ResumeTiming();
        if (!nameAll(directory)) {
            state.SkipWithError("new names are not handed out in order");
            break;
        }
    }
}
BENCHMARK(NewNames)->Apply(sizes);

// A file in a temporary directory of its own, removed with it.
class cLargeFile {
public:
    explicit cLargeFile(const std::string& content) : mSize(content.size()) {
        zuqorTest::writeFile(path(), content);
    }
    std::string path() const { return mDirectory.path() + "/large.ini"; }
    std::size_t size() const { return mSize; }

private:
    zuqorTest::cTemporaryDirectory mDirectory;
    std::size_t mSize;
};

std::string hugeSectionText(std::size_t keys) {
    std::string text = "[Big]\n";
    for (std::size_t index = 0; index < keys; ++index) {
        text += "k" + std::to_string(index) + " = v\n";
    }
    return text;
}

std::string longValuesText(std::size_t keys, std::size_t valueLength) {
    std::string text = "[Long]\n";
    for (std::size_t index = 0; index < keys; ++index) {
        text += "k" + std::to_string(index) + " = \"" + std::string(valueLength, 'v') + "\"\n";
    }
    return text;
}

struct sDocDeleter {
    void operator()(zq::tIniDoc* doc) const { zq::ini_destroy(doc); }
};
using tDoc = std::unique_ptr<zq::tIniDoc, sDocDeleter>;

// The engine's document of the file, by the given name rule; null when it cannot be loaded.
tDoc loadDocument(const std::string& path, bool caseSensitive) {
    tDoc doc(zq::ini_create());
    if (doc == nullptr) return doc;
    zq::ini_setLayout(doc.get(), -1, false);
    zq::ini_setCaseSensitive(doc.get(), caseSensitive);
    if (zq::ini_load(doc.get(), path.c_str()) != 0) doc.reset();
    return doc;
}

void HugeSectionLoad(benchmark::State& state) {
    const cLargeFile file(hugeSectionText(static_cast<std::size_t>(state.range(0))));
    const bool caseSensitive = state.range(1) != 0;
    for (auto _ : state) {
        tDoc doc = loadDocument(file.path(), caseSensitive);
        if (doc == nullptr || doc->sectionCount != 1 ||
            doc->sections[0]->keyCount != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the huge section did not load whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(HugeSectionLoad)
    ->ArgNames({"keys", "caseSensitive"})
    ->Args({80000, 1})
    ->Args({200000, 1})
    ->Args({80000, 0})
    ->Args({200000, 0})
    ->Unit(benchmark::kMillisecond);

void LargeNamesFileLoad(benchmark::State& state) {
    const cLargeFile file(namesFileText(slotPathTexts(static_cast<std::size_t>(state.range(0)))));
    for (auto _ : state) {
        zq::cIniFile ini;
        tStatus status;
        ini.open(file.path().c_str(), zq::cIniFile::kNoSymbolicLink, &status);
        if (status.isError()) {
            state.SkipWithError("cannot open the names file");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(LargeNamesFileLoad)
    ->ArgName("sections")
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// Heap in use, as the C library counts it: blocks of its arenas and blocks mapped on their own.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The peak resident size of this process in bytes (VmHWM), 0 when it cannot be read.
std::size_t residentPeak() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 0;
    char line[256];
    unsigned long kiB = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lu kB", &kiB) == 1) break;
    }
    std::fclose(status);
    return static_cast<std::size_t>(kiB) * 1024;
}

// How much the peak resident size grows while a child process runs the work, in bytes; 0 when
// the child fails. The child first gives the free memory that it inherited back to the system
// and restarts its peak from its present size, so that only what the work takes is counted.
std::size_t peakGrowthInChild(const std::function<bool()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::malloc_trim(0);
        std::FILE* clear = std::fopen("/proc/self/clear_refs", "we");
        const bool restarted = clear != nullptr && std::fputs("5", clear) >= 0;
        if (clear != nullptr && std::fclose(clear) != 0) ::_exit(1);
        const std::size_t before = residentPeak();
        const bool done = restarted && before != 0 && work();
        const long long growth = done ? static_cast<long long>(residentPeak() - before) : -1;
        const ssize_t written = ::write(pipeEnds[1], &growth, sizeof growth);
        ::_exit(written == static_cast<ssize_t>(sizeof growth) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    long long growth = -1;
    const ssize_t read = child > 0 ? ::read(pipeEnds[0], &growth, sizeof growth) : -1;
    ::close(pipeEnds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (read != static_cast<ssize_t>(sizeof growth) || growth < 0) return 0;
    return static_cast<std::size_t>(growth);
}

// The content of each shape of LoadFootprint: a few megabytes, and a names file of 88 MB.
std::string footprintText(std::int64_t shape) {
    switch (shape) {
    case 0: return namesFileText(slotPathTexts(100000));
    case 1: return hugeSectionText(200000);
    case 2: return longValuesText(2000, 2000);
    default: return namesFileText(slotPathTexts(1000000));
    }
}

void LoadFootprint(benchmark::State& state) {
    static const char* const kShapes[] = {"names file", "huge section", "long values",
                                          "large names file"};
    state.SetLabel(kShapes[state.range(0)]);
    const cLargeFile file(footprintText(state.range(0)));
    // First, before loads in this process leave freed memory behind.
    const std::size_t peak =
        peakGrowthInChild([&] { return loadDocument(file.path(), true) != nullptr; });
    // A run of the names file's writer: load, then save durably.
    const std::size_t peakWithSave = peakGrowthInChild([&] {
        tDoc doc = loadDocument(file.path(), true);
        return doc != nullptr && zq::ini_saveDurably(doc.get(), file.path().c_str()) == 0;
    });
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        tDoc doc = loadDocument(file.path(), true);
        if (doc == nullptr) {
            state.SkipWithError("cannot load the file");
            break;
        }
        held = heapInUse() - before;
    }
    const double size = static_cast<double>(file.size());
    state.counters["fileMiB"] = size / (1024.0 * 1024.0);
    state.counters["heldPerByte"] = static_cast<double>(held) / size;
    state.counters["peakPerByte"] = static_cast<double>(peak) / size;
    state.counters["peakWithSavePerByte"] = static_cast<double>(peakWithSave) / size;
}
BENCHMARK(LoadFootprint)
    ->ArgName("shape")
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
