/*
 * Defines the tables that tie a JSON key and a manager attribute to the sDevice or sPort member
 * that holds its value. The reader loops over them and stores through the member pointers, so a
 * row is all it needs to read one more attribute.
 */
#include "deviceAttributes.h"

#include <zuqor/qorManager.h>

namespace qorls {

// The size is repeated in the header and has to change with the rows: too many rows do not
// compile, too few leave rows with a null key and a null member pointer.
const sNumberAttribute kNumberAttributes[9] = {
    {"pciBusNumber", kQorManAttrPciBusNumber, &sDevice::pciBusNumber},
    {"pciDeviceNumber", kQorManAttrPciDeviceNumber, &sDevice::pciDeviceNumber},
    {"pciFunctionNumber", kQorManAttrPciFunctionNumber, &sDevice::pciFunctionNumber},
    {"deviceCategory", kQorManAttrDeviceCategory, &sDevice::category},
    {"depth", kQorManAttrDepth, &sDevice::depth},
    {"linkWidthPerLabel", kQorManAttrLinkWidthPerLabel, &sDevice::linkWidthPerLabel},
    {"deviceValue09", kQorManAttrDeviceValue09, &sDevice::value09},
    {"deviceValue0A", kQorManAttrDeviceValue0A, &sDevice::value0A},
    {"downstreamPortCount", kQorManAttrDsPortCount, &sDevice::portCount},
};

const sTextAttribute kTextAttributes[7] = {
    {"deviceName", kQorManAttrDeviceName, &sDevice::deviceName},
    {"modelName", kQorManAttrModelName, &sDevice::modelName},
    {"terminalDeviceName", kQorManAttrTerminalDeviceName, &sDevice::terminalDeviceName},
    {"terminalPortName", kQorManAttrTerminalPortName, &sDevice::terminalPortName},
    {"upstreamDeviceName", kQorManAttrUpstreamDeviceName, &sDevice::upstreamDeviceName},
    {"upstreamPortName", kQorManAttrUpstreamPortName, &sDevice::upstreamPortName},
    {"upstreamPortSlotPath", kQorManAttrUpstreamPortSlotPath, &sDevice::upstreamPortSlotPath},
};

// These identifiers, and those of the port texts below, are for port 0; the reader adds the port
// index, so port 3 is read at the identifier plus 3.
const sPortNumberAttribute kPortNumberAttributes[5] = {
    {"linkWidth", kQorManAttrDsPortLinkWidth, &sPort::linkWidth},
    {"linkParam", kQorManAttrDsPortLinkParam, &sPort::linkParam},
    {"maxLinkWidth", kQorManAttrDsPortMaxLinkWidth, &sPort::maxLinkWidth},
    {"maxLinkGeneration", kQorManAttrDsPortMaxLinkGeneration, &sPort::maxLinkGeneration},
    {"secondaryBus", kQorManAttrDsPortSecondaryBus, &sPort::secondaryBus},
};

const sPortTextAttribute kPortTextAttributes[2] = {
    {"name", kQorManAttrDsPortName, &sPort::name},
    {"slotPath", kQorManAttrDsPortSlotPath, &sPort::slotPath},
};

}  // namespace qorls
