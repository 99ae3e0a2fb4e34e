"""The exceptions of the package: one base class, a subclass for each kind of failure."""

from __future__ import annotations

from typing import Optional

from . import _header


class Error(Exception):
    """A failure of the device manager or of loading it.

    ``code`` is the status code that a function of the library returned (None when the library
    could not be loaded at all), ``name`` its constant's name in ``qorStatus.h`` and
    ``description`` what it means.
    """

    def __init__(self, code: Optional[int], description: str, *, name: Optional[str] = None,
                 context: Optional[str] = None) -> None:
        self.code = code
        self.name = name if name is not None else status_name(code)
        self.description = description
        self.context = context
        text = description if self.name is None else f"{self.name} ({code}): {description}"
        super().__init__(text if context is None else f"{context}: {text}")


class LibraryError(Error):
    """A library could not be loaded: the manager itself (``code`` None) or one that it loads,
    such as the PCI bridge library (kZuPemoErrInvalidParameter)."""


class InvalidParameterError(Error, ValueError):
    """An argument, session or device handle that the manager does not accept."""


class DeviceNotFoundError(InvalidParameterError, LookupError):
    """No device at the address asked for: it was never there, or it went away."""


class SessionClosedError(Error):
    """The session was used after it was closed."""


class ManagerError(Error):
    """Any other failure of the manager."""


class PluginError(Error):
    """A plug-in failed, or one of the files a plug-in reads (registration, model, state
    files)."""


class PlatformError(Error):
    """The platform layer failed: memory, standard directories, the kernel driver's devices."""


class BridgeError(Error):
    """The PCI bridge library failed."""


_CLASS_OF_GROUP: dict[str, type[Error]] = {
    "manager": ManagerError,
    "plugin": PluginError,
    "support": PluginError,
    "platform": PlatformError,
    "bridge": BridgeError,
}

_CLASS_OF_CODE: dict[int, type[Error]] = {
    _header.kQorManErrInvalidParam: InvalidParameterError,
    _header.kZuPemoErrInvalidParameter: LibraryError,
}


def status_name(code: Optional[int]) -> Optional[str]:
    """The constant's name of a status code, "unknown status" for one the header lacks."""
    if code is None:
        return None
    entry = _header.STATUSES.get(code)
    return entry[0] if entry is not None else "unknown status"


def status_description(code: int) -> str:
    """What a status code means, "unknown status" for one the header lacks."""
    entry = _header.STATUSES.get(code)
    return entry[2] if entry is not None else "unknown status"


def invalid_parameter(context: str) -> InvalidParameterError:
    """The exception for an argument that this package refuses before calling the library."""
    code = _header.kQorManErrInvalidParam
    return InvalidParameterError(code, status_description(code), context=context)


def error_for(code: int, context: Optional[str] = None) -> Error:
    """The exception for a status code that a function of the manager returned."""
    cls = _CLASS_OF_CODE.get(code)
    if cls is None:
        entry = _header.STATUSES.get(code)
        cls = _CLASS_OF_GROUP[entry[1]] if entry is not None else Error
    return cls(code, status_description(code), context=context)
