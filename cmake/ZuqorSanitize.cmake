# Instruments every target of the build with the sanitizer that ZUQOR_SANITIZE names.
if(ZUQOR_SANITIZE STREQUAL "")
  return()
elseif(ZUQOR_SANITIZE STREQUAL "address")
  set(_zuqorSanitizeFlags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(ZUQOR_SANITIZE STREQUAL "thread")
  set(_zuqorSanitizeFlags -fsanitize=thread)
else()
  message(FATAL_ERROR "ZUQOR_SANITIZE must be empty, 'address' or 'thread', not '${ZUQOR_SANITIZE}'")
endif()
add_compile_options(${_zuqorSanitizeFlags} -fno-omit-frame-pointer)
# Tests provoke memory shortages with requests no machine can meet; the sanitizers' allocators
# must answer those with null as the real one does.
set(ZUQOR_SANITIZE_ENVIRONMENT
  ASAN_OPTIONS=allocator_may_return_null=1 TSAN_OPTIONS=allocator_may_return_null=1)
add_link_options(${_zuqorSanitizeFlags})
