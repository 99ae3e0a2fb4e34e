#include "deviceAttributes.h"

#include <zuqor/qorManager.h>

namespace qorls {

const sNumberAttribute kNumberAttributes[9] = {
    {"pciBusNumber", "PCI bus", kQorManAttrPciBusNumber, &sDevice::pciBusNumber},
    {"pciDeviceNumber", "PCI device", kQorManAttrPciDeviceNumber, &sDevice::pciDeviceNumber},
    {"pciFunctionNumber", "PCI function", kQorManAttrPciFunctionNumber,
     &sDevice::pciFunctionNumber},
    {"deviceCategory", "Category", kQorManAttrDeviceCategory, &sDevice::category},
    {"depth", "Depth", kQorManAttrDepth, &sDevice::depth},
    {"linkWidthPerLabel", "Link width per label", kQorManAttrLinkWidthPerLabel,
     &sDevice::linkWidthPerLabel},
    {"deviceValue09", "Device value 09", kQorManAttrDeviceValue09, &sDevice::value09},
    {"deviceValue0A", "Device value 0A", kQorManAttrDeviceValue0A, &sDevice::value0A},
    {"downstreamPortCount", "Downstream ports", kQorManAttrDsPortCount, &sDevice::portCount},
};

const sTextAttribute kTextAttributes[7] = {
    {"deviceName", "Device name", kQorManAttrDeviceName, &sDevice::deviceName},
    {"modelName", "Model", kQorManAttrModelName, &sDevice::modelName},
    {"terminalDeviceName", "Terminal device", kQorManAttrTerminalDeviceName,
     &sDevice::terminalDeviceName},
    {"terminalPortName", "Terminal port", kQorManAttrTerminalPortName, &sDevice::terminalPortName},
    {"upstreamDeviceName", "Upstream device name", kQorManAttrUpstreamDeviceName,
     &sDevice::upstreamDeviceName},
    {"upstreamPortName", "Upstream port", kQorManAttrUpstreamPortName, &sDevice::upstreamPortName},
    {"upstreamPortSlotPath", "Upstream port slot path", kQorManAttrUpstreamPortSlotPath,
     &sDevice::upstreamPortSlotPath},
};

const sPortNumberAttribute kPortNumberAttributes[5] = {
    {"linkWidth", "link width", kQorManAttrDsPortLinkWidth, &sPort::linkWidth},
    {"linkParam", "link parameter", kQorManAttrDsPortLinkParam, &sPort::linkParam},
    {"maxLinkWidth", "maximum link width", kQorManAttrDsPortMaxLinkWidth, &sPort::maxLinkWidth},
    {"maxLinkGeneration", "maximum link generation", kQorManAttrDsPortMaxLinkGeneration,
     &sPort::maxLinkGeneration},
    {"secondaryBus", "secondary bus", kQorManAttrDsPortSecondaryBus, &sPort::secondaryBus},
};

const sPortTextAttribute kPortTextAttributes[2] = {
    {"name", "name", kQorManAttrDsPortName, &sPort::name},
    {"slotPath", "slot path", kQorManAttrDsPortSlotPath, &sPort::slotPath},
};

}  // namespace qorls
