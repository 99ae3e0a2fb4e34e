"""A session of the device manager: a snapshot of the attached devices."""

from __future__ import annotations

import ctypes
import errno
import threading
import weakref
from types import TracebackType
from typing import Optional, Union

from . import _header as h
from ._library import Library, default_library
from .devices import Address, Device, Port, category_of, link_devices
from .errors import DeviceNotFoundError, SessionClosedError, error_for, status_description

class Session:
    """Opens a session when created and closes it with close() or at the end of a ``with``
    block. A session is a snapshot: open a new one to see devices that came or went.

        with zuqor.Session() as session:
            for device in session.devices():
                print(device.address, device.name, device.model)
    """

    def __init__(self, library: Optional[Library] = None) -> None:
        self._library = library if library is not None else default_library()
        handle = ctypes.c_int32()
        status = self._library.qorManager_initialize(h.kQorManInitDefault, ctypes.byref(handle))
        if status < 0:
            raise error_for(status, "cannot open a session")
        self._handle: Optional[int] = handle.value
        self._lock = threading.Lock()
        self._devices: Optional[tuple[Device, ...]] = None
        # A session that is dropped without close() is closed when it is collected.
        self._finalizer = weakref.finalize(self, self._library.qorManager_finalize, handle.value)

    @property
    def library(self) -> Library:
        return self._library

    @property
    def closed(self) -> bool:
        return self._handle is None

    def close(self) -> None:
        """Closes the session; the devices read from it stay usable. Closing twice is harmless."""
        self._handle = None
        self._finalizer()

    def __enter__(self) -> Session:
        return self

    def __exit__(self, kind: Optional[type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def devices(self) -> tuple[Device, ...]:
        """Every device of the session in address order, each with its parent set."""
        with self._lock:
            if self._devices is None:
                devices = [self._read_device(handle) for handle in self._device_handles()]
                link_devices(devices)
                self._devices = tuple(devices)
            return self._devices

    def find(self, name: str) -> Optional[Device]:
        """The device named ``name`` ("QOR3"), or None."""
        return next((device for device in self.devices() if device.name == name), None)

    def device(self, bus: Union[int, str, Address], device: Optional[int] = None,
               function: Optional[int] = None) -> Device:
        """The device at an address: ``device(3, 0, 0)``, ``device("03:00.0")`` or
        ``device(Address(3, 0, 0))``. Raises DeviceNotFoundError when the session has none
        there."""
        if isinstance(bus, Address):
            address = bus
        elif isinstance(bus, str):
            address = Address.parse(bus)
        else:
            address = Address(bus, device if device is not None else 0,
                              function if function is not None else 0)
        handle = ctypes.c_int32()
        status = self._library.qorManager_getDeviceHandle(
            self._session(), address.bus, address.device, address.function, ctypes.byref(handle))
        if status < 0:
            error = error_for(status, f"no device at {address}")
            if status == h.kQorManErrInvalidParam:
                error = DeviceNotFoundError(status, error.description, context=error.context)
            raise error
        for found in self.devices():
            if found.handle == handle.value:
                return found
        raise DeviceNotFoundError(h.kQorManErrInvalidParam,
                                  status_description(h.kQorManErrInvalidParam),
                                  context=f"the session lists no device at {address}")

    def _session(self) -> int:
        if self._handle is None:
            raise SessionClosedError(None, "the session is closed")
        return self._handle

    def _device_handles(self) -> list[int]:
        count = ctypes.c_size_t(0)
        status = self._library.qorManager_getDeviceHandles(self._session(), None,
                                                          ctypes.byref(count))
        # Devices do not change within a session, so the number asked for is the number.
        while True:
            if status < 0 and status != h.kQorManErrInsufficientBufferSize:
                raise error_for(status, "cannot list the devices")
            if count.value == 0:
                return []
            handles = (ctypes.c_int32 * count.value)()
            status = self._library.qorManager_getDeviceHandles(self._session(), handles,
                                                              ctypes.byref(count))
            if status >= 0:
                return list(handles[:count.value])

    def _number(self, handle: int, attribute: int) -> Optional[int]:
        value = ctypes.c_int32()
        status = self._library.qorManager_getDeviceAttributeI32(self._session(), handle,
                                                               attribute, ctypes.byref(value))
        if status == h.kQorManErrAttributeNotSupported:
            return None
        if status < 0:
            raise error_for(status, f"{Address.of_handle(handle)}: reading 0x{attribute:08X}")
        return value.value

    def _text(self, handle: int, attribute: int) -> Optional[str]:
        buffer = ctypes.create_string_buffer(h.kQorManTextBufferSize)
        status = self._library.qorManager_getDeviceAttributeUTF8(self._session(), handle,
                                                                attribute, buffer)
        if status == h.kQorManErrAttributeNotSupported:
            return None
        if status < 0:
            raise error_for(status, f"{Address.of_handle(handle)}: reading 0x{attribute:08X}")
        # A text longer than the interface's buffer comes back empty with ERANGE: unknown.
        if ctypes.get_errno() == errno.ERANGE:
            return None
        # Texts come from plug-ins: bytes that are not UTF-8 are replaced, not refused.
        return buffer.value.decode("utf-8", errors="replace")

    def _read_port(self, handle: int, index: int) -> Port:
        return Port(
            index=index,
            label=self._text(handle, h.kQorManAttrDsPortName + index),
            slot_path=self._text(handle, h.kQorManAttrDsPortSlotPath + index),
            secondary_bus=self._number(handle, h.kQorManAttrDsPortSecondaryBus + index),
            width=self._number(handle, h.kQorManAttrDsPortLinkWidth + index),
            max_width=self._number(handle, h.kQorManAttrDsPortMaxLinkWidth + index),
            link_param=self._number(handle, h.kQorManAttrDsPortLinkParam + index),
            max_generation=self._number(handle, h.kQorManAttrDsPortMaxLinkGeneration + index),
        )

    def _read_device(self, handle: int) -> Device:
        category_number = self._number(handle, h.kQorManAttrDeviceCategory)
        category = category_of(category_number) if category_number is not None else None
        # Port indexes are one byte of the attribute identifier.
        port_count = min(self._number(handle, h.kQorManAttrDsPortCount) or 0, 0x100)
        return Device(
            address=Address.of_handle(handle),
            name=self._text(handle, h.kQorManAttrDeviceName),
            model=self._text(handle, h.kQorManAttrModelName),
            category=category,
            depth=self._number(handle, h.kQorManAttrDepth),
            terminal_name=self._text(handle, h.kQorManAttrTerminalDeviceName),
            terminal_port=self._text(handle, h.kQorManAttrTerminalPortName),
            upstream_device=self._text(handle, h.kQorManAttrUpstreamDeviceName),
            upstream_port=self._text(handle, h.kQorManAttrUpstreamPortName),
            upstream_slot_path=self._text(handle, h.kQorManAttrUpstreamPortSlotPath),
            link_width_per_label=self._number(handle, h.kQorManAttrLinkWidthPerLabel),
            ports=tuple(self._read_port(handle, index) for index in range(port_count)),
        )
