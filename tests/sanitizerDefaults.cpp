// Tests provoke memory shortages with requests that no machine can meet; under the sanitizers the
// allocators must answer those with null, as the C library's allocator does.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
