"""Loading the manager library and binding its seven functions through ctypes."""

from __future__ import annotations

import ctypes
import os
import re
import threading
from typing import Any, Optional, Union

from . import _header
from .errors import LibraryError

#: The environment variable that names the library to load when zuqor.load() was not called.
LIBRARY_VARIABLE = "ZUQOR_LIBRARY"

# The C types of the header's parameter lists.
_C_TYPES: dict[str, Any] = {
    "int32_t": ctypes.c_int32,
    "uint32_t": ctypes.c_uint32,
    "uint8_t": ctypes.c_uint8,
    "int32_t*": ctypes.POINTER(ctypes.c_int32),
    "size_t*": ctypes.POINTER(ctypes.c_size_t),
    "void*": ctypes.c_void_p,
    "char*": ctypes.c_char_p,
}


def parameter_types(parameters: str) -> list[Any]:
    """The ctypes types of a C parameter list such as "(int32_t session, size_t* count)"."""
    inner = parameters.strip()
    if not (inner.startswith("(") and inner.endswith(")")):
        raise ValueError(f"not a parameter list: {parameters!r}")
    types = []
    for parameter in inner[1:-1].split(","):
        # The last word is the parameter's name, what precedes it the type ("int32_t*").
        match = re.fullmatch(r"\s*(.*?)\s*\b(\w+)\s*", parameter)
        type_name = " ".join(match.group(1).split()).replace(" *", "*") if match else parameter
        if type_name not in _C_TYPES:
            raise ValueError(f"no ctypes type for {type_name!r} in {parameters!r}")
        types.append(_C_TYPES[type_name])
    return types


class Library:
    """The manager library, loaded from ``path`` (a file name or a soname that the dynamic
    loader looks up), with its seven functions bound as ``qorManager_*`` attributes."""

    def __init__(self, path: Union[str, os.PathLike[str]]) -> None:
        self.path = os.fspath(path)
        try:
            self._cdll = ctypes.CDLL(self.path, use_errno=True)
        except OSError as failure:
            raise LibraryError(None, str(failure), context=f"cannot load {self.path}") from None
        for name, (return_type, parameters) in _header.FUNCTIONS.items():
            try:
                function = getattr(self._cdll, name)
            except AttributeError:
                raise LibraryError(None, f"{self.path} does not export {name}") from None
            function.restype = _C_TYPES[return_type]
            function.argtypes = parameter_types(parameters)
            setattr(self, name, function)

    def __repr__(self) -> str:
        return f"zuqor.Library({self.path!r})"


_lock = threading.Lock()
_default: Optional[Library] = None


def load(path: Union[str, os.PathLike[str], None] = None) -> Library:
    """Loads the manager library and makes it the one that sessions use from now on.

    Without ``path``, the library is the file named by the environment variable
    ``ZUQOR_LIBRARY`` or, when it is unset or empty, the soname ``libzuqormgr.so.15`` found the way
    the dynamic loader finds it. Raises LibraryError when it cannot be loaded.
    """
    global _default
    if path is None:
        path = os.environ.get(LIBRARY_VARIABLE) or _header.MANAGER_SONAME
    library = Library(path)
    with _lock:
        _default = library
    return library


def default_library() -> Library:
    """The library of the last zuqor.load(), loading it as load() does on first use."""
    with _lock:
        library = _default
    return library if library is not None else load()
