/* The plug-in header on its own, as a plug-in author includes it. */
#include <zuqor/qorPlugin.h>

int main(void) {
    uint32_t count = 0;
    uint32_t attribute = kQorPluginAttrDsPortVisibleName + 1u;
    return (int)(qorPlugin_getDeviceCount(&count) == 0 && attribute != kQorPluginAttrModelName);
}
