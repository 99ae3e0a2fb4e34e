/* The version macros as a C99 application uses them: in #if and as constants. */
#include <zuqor/qorManager.h>

#if !defined(ZUQOR_VERSION_NUMBER) || ZUQOR_VERSION_NUMBER < 150000
#error "ZUQOR_VERSION_NUMBER is not usable in #if"
#endif

const char* zuqorVersionSeenFromC(void);
int zuqorVersionNumberSeenFromC(void);

const char* zuqorVersionSeenFromC(void) { return ZUQOR_VERSION_TEXT; }
int zuqorVersionNumberSeenFromC(void) { return ZUQOR_VERSION_NUMBER; }
