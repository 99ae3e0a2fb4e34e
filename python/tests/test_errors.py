"""Failures raise zuqor.Error, of the subclass of their kind, with the header's name and text."""

from __future__ import annotations

import ctypes.util
import json
import shutil
from pathlib import Path

import pytest

import zuqor
from zuqor import _header
from zuqor.errors import error_for

from conftest import Build, run_json, run_python


def test_a_library_that_cannot_be_loaded(tmp_path: Path) -> None:
    missing = tmp_path / "libzuqormgr.so.15"
    with pytest.raises(zuqor.LibraryError) as raised:
        zuqor.load(missing)
    assert raised.value.code is None and raised.value.name is None
    assert str(missing) in str(raised.value)


def test_a_library_without_the_managers_functions() -> None:
    libc = ctypes.util.find_library("c")
    assert libc is not None
    with pytest.raises(zuqor.LibraryError, match="does not export qorManager_initialize"):
        zuqor.load(libc)


def test_the_environment_names_the_library(build: Build, demo: Path, tmp_path: Path) -> None:
    missing = str(tmp_path / "nowhere" / "libzuqormgr.so")
    result = run_python(demo, """
        import zuqor
        try:
            zuqor.Session()
        except zuqor.LibraryError as error:
            print(error.code, error.name, sep="\\n")
            print(error)
    """, library=missing)
    assert result.returncode == 0, result.stderr
    code, name, text = result.stdout.splitlines()[:3]
    assert (code, name) == ("None", "None")
    assert missing in text


def test_a_manager_without_the_bridge_library_beside_it(build: Build, demo: Path,
                                                        tmp_path: Path) -> None:
    # The sandbox manager loads the bridge library from its own directory only; alone in a
    # directory it has none, whatever the loader's search would find.
    alone = tmp_path / "alone"
    alone.mkdir()
    manager = alone / _header.MANAGER_SONAME
    shutil.copy(build.sandbox_manager, manager)
    result = run_python(demo, """
        import json, zuqor
        try:
            zuqor.Session()
            print(json.dumps("opened"))
        except zuqor.Error as error:
            print(json.dumps([type(error).__name__, error.code, error.name, error.description]))
    """, str(manager))
    assert result.returncode == 0, result.stderr
    found = json.loads(result.stdout)
    code = _header.kZuPemoErrInvalidParameter
    assert found == ["LibraryError", code, "kZuPemoErrInvalidParameter", _header.STATUSES[code][2]]


def test_a_device_that_is_not_there_and_addresses_that_cannot_be(build: Build,
                                                                  demo: Path) -> None:
    found = run_json(demo, """
        import json, zuqor
        def failure(call):
            try:
                call()
            except zuqor.Error as error:
                return [type(error).__name__, isinstance(error, ValueError), error.code,
                        error.name, error.description]
            return None
        with zuqor.Session() as session:
            print(json.dumps({
                "absent": failure(lambda: session.device(0x7f, 0, 0)),
                "text": failure(lambda: session.device("0e:00.1")),
                "bus": failure(lambda: session.device(0x103, 0, 0)),
                "device": failure(lambda: session.device(3, 0x20, 0)),
                "function": failure(lambda: session.device(3, 0, 8)),
                "words": failure(lambda: session.device("QOR3")),
            }))
    """, build.sandbox_manager)
    code = _header.kQorManErrInvalidParam
    meaning = _header.STATUSES[code][2]
    absent = ["DeviceNotFoundError", True, code, "kQorManErrInvalidParam", meaning]
    refused = ["InvalidParameterError", True, code, "kQorManErrInvalidParam", meaning]
    # Bus 0x103 would be bus 3 once cut to a byte, where there is a device.
    assert found == {"absent": absent, "text": absent, "bus": refused, "device": refused,
                     "function": refused, "words": refused}


@pytest.mark.parametrize("code, kind", [
    (-388802, zuqor.InvalidParameterError),
    (-388801, zuqor.ManagerError),
    (-388803, zuqor.ManagerError),
    (-388808, zuqor.ManagerError),
    (-388807, zuqor.PluginError),
    (-313329, zuqor.PluginError),
    (-313319, zuqor.PluginError),
    (-52005, zuqor.LibraryError),
    (-52000, zuqor.PlatformError),
    (-313005, zuqor.BridgeError),
    (-313008, zuqor.BridgeError),
    (-1, zuqor.Error),
])
def test_each_status_raises_the_class_of_its_kind(code: int, kind: type[zuqor.Error]) -> None:
    error = error_for(code, "reading")
    assert type(error) is kind
    entry = _header.STATUSES.get(code, ("unknown status", "", "unknown status"))
    assert (error.code, error.name, error.description) == (code, entry[0], entry[2])
    assert str(error) == f"reading: {entry[0]} ({code}): {entry[2]}"


def test_every_error_code_of_the_header_has_a_kind() -> None:
    for code in _header.STATUSES:
        if code < 0:
            assert type(error_for(code)) is not zuqor.Error, _header.STATUSES[code][0]
