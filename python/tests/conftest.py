"""Fixtures of the package's tests: the programs of a build, qorsim sandboxes, and Python run
inside a sandbox.

ctest passes the build's programs in the environment (see tests/CMakeLists.txt). The sandbox
flavor of the manager takes its working directory as the machine's root when it is loaded, so
code that reads a sandbox runs in a child process started in it."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Optional, Sequence

import pytest

PACKAGE_SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(PACKAGE_SOURCE))


def _setting(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest, which sets it")
    return value


@dataclass(frozen=True)
class Build:
    qorsim: str
    sandbox_manager: str
    sandbox_qorls: str
    models: str
    demo: str
    header_module: str
    version: str


@pytest.fixture(scope="session")
def build() -> Build:
    return Build(
        qorsim=_setting("ZUQOR_TEST_QORSIM"),
        sandbox_manager=_setting("ZUQOR_TEST_SANDBOX_MANAGER"),
        sandbox_qorls=_setting("ZUQOR_TEST_SANDBOX_QORLS"),
        models=_setting("ZUQOR_TEST_MODELS"),
        demo=_setting("ZUQOR_TEST_DEMO"),
        header_module=_setting("ZUQOR_TEST_HEADER_MODULE"),
        version=_setting("ZUQOR_TEST_VERSION"),
    )


def make_sandbox(build: Build, topology: str, root: Path) -> Path:
    """Builds the machine of ``topology`` (a qorsim JSON file) into ``root``."""
    result = subprocess.run([build.qorsim, "build", topology, str(root), "--models", build.models],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stderr
    return root


@pytest.fixture
def demo(build: Build, tmp_path: Path) -> Path:
    """A fresh sandbox of the demo machine."""
    return make_sandbox(build, build.demo, tmp_path / "root")


def run_python(root: Path, code: str, library: Optional[str] = None,
               environment: Optional[dict[str, str]] = None,
               arguments: Sequence[str] = ()) -> subprocess.CompletedProcess[str]:
    """Runs ``code`` with ``arguments`` in a new Python process inside ``root``, with
    ZUQOR_LIBRARY naming ``library`` (unset when None) and the package from the source tree."""
    env = {key: value for key, value in os.environ.items() if key != "ZUQOR_LIBRARY"}
    env["PYTHONPATH"] = os.pathsep.join([str(PACKAGE_SOURCE), str(Path(__file__).parent)])
    if library is not None:
        env["ZUQOR_LIBRARY"] = library
    env.update(environment or {})
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code), *arguments], cwd=root,
                          env=env, capture_output=True, text=True, check=False, timeout=120)


def run_json(root: Path, code: str, library: str) -> Any:
    """The JSON document that ``code``, run as run_python() runs it, prints."""
    result = run_python(root, code, library)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def qorls_json(build: Build, root: Path) -> Any:
    """What the sandbox qorls says of the sandbox ``root``: the reference."""
    result = subprocess.run([build.sandbox_qorls, "--json"], cwd=root, capture_output=True,
                            text=True, check=False)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)
