/* The status header on its own: its constants are constant expressions and its look-ups need no
 * library. */
#include <zuqor/qorStatus.h>

#include <string.h>

int main(void) {
    switch (kIniFileErrUnreadable) {
    case kQorManErrSoftwareFault:
    case kZuPciBrdErrNotBound: return 1;
    case kIniFileErrUnreadable: break;
    default: return 2;
    }
    return strcmp(qorStatus_name(kQorManErrInvalidParam), "kQorManErrInvalidParam") != 0 ||
           strcmp(qorStatus_describe(12345), "unknown status") != 0;
}
