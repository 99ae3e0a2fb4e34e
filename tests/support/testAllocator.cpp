/*
 * Replaces the program's global operator new and delete with versions built on malloc and free,
 * and lets a policy function refuse allocations. Each form of new ends in allocate(), which asks
 * the policy first; the throwing forms turn its null into std::bad_alloc, the nothrow forms return
 * it. The policy is one global, so it stays in force until setPolicy() changes it.
 */
#include "testAllocator.h"

#include <cstdlib>
#include <new>

namespace {

testAllocator::tPolicy gPolicy = nullptr;

void* allocate(std::size_t size) {
    if (gPolicy != nullptr && !gPolicy()) return nullptr;
    // malloc(0) may return null, which would pass for a refusal, so a request for 0 bytes takes 1.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

namespace testAllocator {

void setPolicy(tPolicy policy) { gPolicy = policy; }

bool effective() {
    const tPolicy previous = gPolicy;
    gPolicy = [] { return false; };
    // Null comes back only if this file's operator new ran and asked the refusing policy.
    char* probe = new (std::nothrow) char;
    gPolicy = previous;
    delete probe;
    return probe == nullptr;
}

}  // namespace testAllocator

// Never inlined, and the other forms go through the plain ones: memory checkers replace these
// functions and must see every call to pair allocations with releases.
__attribute__((noinline)) void* operator new(std::size_t size) { return allocateOrThrow(size); }
__attribute__((noinline)) void* operator new[](std::size_t size) { return allocateOrThrow(size); }
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
__attribute__((noinline)) void operator delete(void* memory) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete[](void* memory) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete(void* memory, std::size_t) noexcept {
    ::operator delete(memory);
}
__attribute__((noinline)) void operator delete[](void* memory, std::size_t) noexcept {
    ::operator delete[](memory);
}
__attribute__((noinline)) void operator delete(void* memory, const std::nothrow_t&) noexcept {
    ::operator delete(memory);
}
__attribute__((noinline)) void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    ::operator delete[](memory);
}
