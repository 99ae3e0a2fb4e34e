/*
 * Builds the simulated machines the benchmarks run on and connects the process to the manager
 * library that reads them. A cTree has qorsim generate a description, edits that text and gives it
 * to a sandbox. A cStage makes its own directory the working directory, and show() links a tree
 * into it. The stage therefore has to exist before the first manager() call, which loads the
 * library and keeps the function table for later calls. Failures along the way surface as
 * std::runtime_error.
 */
#include "benchTrees.h"

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef ZUQOR_SANDBOX_MANAGER
#error "the benchmarks of the manager need ZUQOR_SANDBOX_MANAGER, the sandbox manager library"
#endif
#ifndef ZUQOR_BENCH_MODELS
#error "the benchmarks of the manager need ZUQOR_BENCH_MODELS, the shipped model files"
#endif

namespace zuqorBench {
namespace {

// The identifiers of data/hardwareregistration: qorExpressCardE1.ini's anchor, and
// qorSwitchBoxS4.ini's anchor (the upstream port) and downstream ports.
const char kCardIds[] = "1e5a:0300:1e5a:0030";
const char kBoxUpstreamIds[] = "1e5a:0100:1e5a:0020";
const char kBoxDownstreamIds[] = "1e5a:0101:1e5a:0020";
// Every label of the switch box model stands for four lanes.
const char kLinkWidth[] = "4";
const char kLinkSpeed[] = "8.0 GT/s PCIe";

std::vector<std::string> generateArguments(eFamily family, unsigned boxes) {
    std::vector<std::string> arguments = {
        "generate",     "--boxes",  std::to_string(boxes), "--fanout", std::to_string(kFanout),
        "--link-width", kLinkWidth, "--link-speed",        kLinkSpeed};
    const bool cards = family == eFamily::cards;
    // Only the cards family gives the root port identifiers; this is the extra 1 in
    // expectedDevices.
    if (cards) arguments.insert(arguments.end(), {"--root-port-ids", kCardIds});
    arguments.insert(arguments.end(), {"--upstream-ids", cards ? kCardIds : kBoxUpstreamIds,
                                       "--downstream-ids", cards ? kCardIds : kBoxDownstreamIds});
    return arguments;
}

// An endpoint behind a port, with identifiers that no model matches.
const char kEndpoint[] =
    R"({"slot": "00.0", "vendor": "0x1e5a", "device": "0x0f00", "subsystemVendor": "0x1e5a",)"
    R"( "subsystem": "0x0f01", "class": "0x020000"})";

// The generated description with one endpoint behind every port that leads to no box (the
// generator writes their empty lists of functions as `"children": []`) and the PCI plug-in's
// registration added.
std::string completed(const std::string& description) {
    const std::size_t open = description.find('{');
    if (open == std::string::npos) throw std::runtime_error("qorsim generated no JSON object");
    std::string machine = description;
    const std::string empty = "\"children\": []";
    const std::string filled = "\"children\": [" + std::string(kEndpoint) + "]";
    // The search resumes behind the inserted text, so an endpoint already filled in is not scanned
    // again.
    for (std::size_t at = machine.find(empty); at != std::string::npos;
         at = machine.find(empty, at + filled.size()))
        machine.replace(at, empty.size(), filled);
    // The replacements all lie behind the first brace, so `open` is still valid here. The trailing
    // comma relies on the object already having a member.
    machine.insert(open + 1, "\"pciPlugin\": true, ");
    return machine;
}

// symlink() fails when its path exists, so the link is made under a fresh name and renamed over
// the old one. rename() replaces the link itself, not what it points to.
void pointLink(const std::string& target, const std::string& link) {
    const std::string fresh = link + ".new";
    if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link + ": " + std::strerror(errno));
}

sManagerApi loadManager() {
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load instead
    // of a later measured call.
    void* library = dlopen(ZUQOR_SANDBOX_MANAGER, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    sManagerApi api;
    if (const char* missing = bindManagerApi(library, api)) throw std::runtime_error(missing);
    // Never closed: the benchmarks use it until the process ends.
    return api;
}

}  // namespace

unsigned expectedDevices(eFamily family, unsigned boxes) {
    // With 50 boxes, cards gives 1 + 50 * 5 = 251 (the root port, then one upstream and four
    // downstream ports per box) and boxes gives 50.
    return family == eFamily::cards ? 1 + boxes * (kFanout + 1) : boxes;
}

const char* familyName(eFamily family) { return family == eFamily::cards ? "cards" : "boxes"; }

cTree::cTree(eFamily family, unsigned boxes) : mFamily(family), mBoxes(boxes) {
    zuqorTest::cTemporaryDirectory scratch;
    const auto generated = zuqorTest::runQorsim(generateArguments(family, boxes), scratch.path());
    if (generated.exitStatus != 0) throw std::runtime_error(generated.err);
    mSandbox = std::make_unique<zuqorTest::cQorsimSandbox>(
        completed(generated.out), std::vector<std::string>{"--models", ZUQOR_BENCH_MODELS});
}

cStage::cStage() {
    if (chdir(mDirectory.path().c_str()) != 0)
        throw std::runtime_error("cannot enter " + mDirectory.path());
}

void cStage::show(const cTree& tree) {
    // The three links change one after another, so nothing may read through the stage meanwhile.
    for (const char* name : {"sys", "usr", "var"})
        pointLink(tree.root() + "/" + name, mDirectory.path() + "/" + name);
}

const sManagerApi& manager() {
    // Initialized once even with several threads calling; if loading throws, the next call tries
    // again.
    static const sManagerApi api = loadManager();
    return api;
}

std::vector<std::int32_t> deviceHandles(std::int32_t session) {
    std::size_t count = 0;
    // Without a buffer the call must report insufficient size and leave the needed number in
    // `count`; any other status, success included, throws.
    if (manager().getDeviceHandles(session, nullptr, &count) != kQorManErrInsufficientBufferSize)
        throw std::runtime_error("no device count");
    std::vector<std::int32_t> handles(count);
    if (count > 0 && manager().getDeviceHandles(session, handles.data(), &count) != 0)
        throw std::runtime_error("no device handles");
    return handles;
}

}  // namespace zuqorBench
