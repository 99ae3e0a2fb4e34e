/* The public header on its own, as an application includes it. */
#include <zuqor/qorManager.h>

int main(void) {
    int32_t session = 0;
    uint32_t attribute = kQorManAttrDsPortName + 1u;
    return (int)(qorManager_initialize(kQorManInitDefault, &session) == kQorManSuccess &&
                 attribute != kQorManAttrDepth);
}
