"""The PCI Express bus-extension devices attached to this computer, through the device manager
library ``libzuqormgr``.

    import zuqor

    with zuqor.Session() as session:
        for device in session.devices():
            print(device.address, device.name, device.model, device.category)
"""

from ._library import LIBRARY_VARIABLE, Library, load
from .devices import GIGATRANSFERS, Address, Category, Device, LinkState, Port
from .errors import (BridgeError, DeviceNotFoundError, Error, InvalidParameterError,
                     LibraryError, ManagerError, PlatformError, PluginError, SessionClosedError,
                     status_description, status_name)
from .session import Session
from .watching import Change, ChangeKind, changes, watch

__version__ = "15.0.0"

__all__ = [
    "Address", "BridgeError", "Category", "Change", "ChangeKind", "Device",
    "DeviceNotFoundError", "Error", "GIGATRANSFERS", "InvalidParameterError",
    "LIBRARY_VARIABLE", "Library", "LibraryError", "LinkState", "ManagerError", "PlatformError", "PluginError",
    "Port", "Session", "SessionClosedError", "changes", "load", "status_description",
    "status_name", "watch",
]
