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
#include "cPciQorFilesystem.h"
#include "cTerminalNameDb.h"
#include "inifile/cIniFile.h"
#include "slotpath/cSlotPath.h"

#include "../tests/support/qorsimSandbox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

}  // namespace

BENCHMARK_MAIN();
