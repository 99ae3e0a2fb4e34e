"""Changes between sessions: the comparison itself, and watch() on a sandbox that changes."""

from __future__ import annotations

from pathlib import Path
from typing import Optional

import pytest

from zuqor import Address, Change, ChangeKind, Device, Port, changes, watch

from conftest import Build, run_json


def device(address: str, name: str, model: str = "Box", ports: tuple[Port, ...] = ()) -> Device:
    return Device(address=Address.parse(address), name=name, model=model, ports=ports)


def port(index: int, width: Optional[int], max_width: Optional[int] = 4) -> Port:
    return Port(index=index, label=str(index + 1), width=width, max_width=max_width)


def summary(found: list[Change]) -> list[tuple[str, str, object, object]]:
    def text(value: object) -> object:
        return value.link_text if isinstance(value, Port) else value
    return [(change.kind.value, str(change.address), text(change.old), text(change.new))
            for change in found]


BOX = device("03:00.0", "QOR3", ports=(port(0, 4), port(1, None)))

CASES = [
    ("nothing", [BOX], [BOX], []),
    ("added", [], [BOX], [("added", "03:00.0", None, None)]),
    ("removed", [BOX], [], [("removed", "03:00.0", None, None)]),
    # Another model at the same address is another device.
    ("replaced", [BOX], [device("03:00.0", "QOR3", model="Card")],
     [("removed", "03:00.0", None, None), ("added", "03:00.0", None, None)]),
    ("renamed", [BOX], [device("03:00.0", "QOR4", ports=BOX.ports)],
     [("renamed", "03:00.0", "QOR3", "QOR4")]),
    ("degraded and plugged in", [BOX],
     [device("03:00.0", "QOR3", ports=(port(0, 1), port(1, 4)))],
     [("link", "03:00.0", "x4", "x1 of x4, degraded"), ("link", "03:00.0", "no link", "x4")]),
    # A port that the device did not have before: its link came from nothing.
    ("new port", [device("03:00.0", "QOR3")], [BOX],
     [("link", "03:00.0", None, "x4"), ("link", "03:00.0", None, "no link")]),
    ("in address order, rename before links",
     [device("14:00.0", "B"), BOX],
     [device("03:00.0", "QOR9", ports=(port(0, 2), port(1, None))), device("01:00.0", "A")],
     [("added", "01:00.0", None, None), ("renamed", "03:00.0", "QOR3", "QOR9"),
      ("link", "03:00.0", "x4", "x2 of x4, degraded"), ("removed", "14:00.0", None, None)]),
]


@pytest.mark.parametrize("before, after, expected", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_changes_between_two_sessions(before: list[Device], after: list[Device],
                                      expected: list[tuple[str, str, object, object]]) -> None:
    assert summary(changes(before, after)) == expected


def test_a_removed_device_is_reported_as_it_was() -> None:
    (change,) = changes([BOX], [])
    assert change.kind is ChangeKind.REMOVED and change.device is BOX


WATCH_A_CHANGING_MACHINE = """
    import json, pathlib, shutil, sys, zuqor

    devices = pathlib.Path("sys/bus/pci/devices")
    watching = sys.modules["zuqor.watching"]
    waits = []

    # Each wait of watch() changes the machine: the first trains port 2 of the switch box at one
    # lane and takes the kernel driver's capture modules away, the second changes nothing.
    def wait(seconds):
        waits.append(seconds)
        if len(waits) == 1:
            (devices / "0000:04:01.0" / "current_link_width").write_text("1\\n")
            for driver in pathlib.Path("proc/driver/zu").glob("capture*"):
                shutil.rmtree(driver)
        elif len(waits) > 2:
            raise SystemExit("no end of changes")

    watching._sleep = wait
    seen = []
    generator = zuqor.watch(interval=0.25)
    for change in generator:
        seen.append([change.kind.value, str(change.address), change.device.model,
                     change.old.link_text if isinstance(change.old, zuqor.Port) else None,
                     change.new.link_text if isinstance(change.new, zuqor.Port) else None])
        if len(seen) == 4:
            break
    generator.close()
    print(json.dumps({"waits": waits, "seen": seen}))
"""


def test_watch_reports_what_changed_between_sessions(build: Build, demo: Path) -> None:
    found = run_json(demo, WATCH_A_CHANGING_MACHINE, build.sandbox_manager)
    assert found["waits"] == [0.25]
    link = [kind for kind in found["seen"] if kind[0] == "link"]
    removed = [kind for kind in found["seen"] if kind[0] == "removed"]
    assert len(link) == 1 and len(removed) == 3, found["seen"]
    assert link[0][:3] == ["link", "03:00.0", "QOR Switch Box S4"]
    assert link[0][3].startswith("x4") and link[0][4].startswith("x1 of x4")
    assert sorted(change[1] for change in removed) == ["0e:00.0", "12:00.0", "14:00.0"]
    assert {change[2] for change in removed} == {"QOR Capture Module M1"}


def test_watch_refuses_a_negative_interval() -> None:
    with pytest.raises(ValueError):
        next(watch(interval=-1))
