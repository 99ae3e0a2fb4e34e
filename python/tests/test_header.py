"""The package's copy of the public headers (zuqor/_header.py) against the headers."""

from __future__ import annotations

import ctypes
import subprocess
import tomllib

import pytest

import zuqor
from zuqor import _header
from zuqor._library import parameter_types

from conftest import PACKAGE_SOURCE, Build


def test_the_committed_module_is_what_the_headers_give(build: Build) -> None:
    generated = subprocess.run([build.header_module], capture_output=True, text=True, check=True)
    committed = (PACKAGE_SOURCE / "zuqor" / "_header.py").read_text()
    assert committed == generated.stdout, (
        "python/zuqor/_header.py differs from the headers: "
        "cmake --build BUILD --target python_header_module writes it anew")


def test_every_status_of_the_list_is_in_one_group_once() -> None:
    assert len(_header.STATUSES) == _header.STATUS_COUNT
    assert {group for _, group, _ in _header.STATUSES.values()} <= {
        "manager", "plugin", "platform", "support", "bridge"}


def test_the_seven_functions_are_bound_with_the_headers_types() -> None:
    assert len(_header.FUNCTIONS) == 7
    assert parameter_types("(int32_t session, int32_t* handles, size_t* count)") == [
        ctypes.c_int32, ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_size_t)]
    assert parameter_types("(uint8_t bus, void* notification, char* value)") == [
        ctypes.c_uint8, ctypes.c_void_p, ctypes.c_char_p]
    for _, parameters in _header.FUNCTIONS.values():
        parameter_types(parameters)


@pytest.mark.parametrize("parameters", ["(double value)", "(const char* name)", "int32_t x"])
def test_a_type_without_a_binding_is_refused(parameters: str) -> None:
    with pytest.raises(ValueError):
        parameter_types(parameters)


def test_the_package_has_the_projects_version(build: Build) -> None:
    with open(PACKAGE_SOURCE / "pyproject.toml", "rb") as file:
        project = tomllib.load(file)["project"]
    assert project["version"] == build.version
    assert zuqor.__version__ == build.version
    assert _header.MANAGER_SONAME == f"libzuqormgr.so.{build.version.split('.')[0]}"
