/* The status list as C code sees it, for comparison with the C++ view in qorStatusTest.cpp. */
#include <zuqor/qorStatus.h>

#include <stddef.h>

#define QOR_STATUS_TEST_CODE_(name, code, meaning) name,
const int32_t qorStatusTest_codesInC[] = {ZUQOR_STATUS_LIST(QOR_STATUS_TEST_CODE_)};
#undef QOR_STATUS_TEST_CODE_
const size_t qorStatusTest_codeCountInC = sizeof qorStatusTest_codesInC / sizeof(int32_t);

const char* qorStatusTest_nameInC(int32_t code) { return qorStatus_name(code); }
const char* qorStatusTest_describeInC(int32_t code) { return qorStatus_describe(code); }
