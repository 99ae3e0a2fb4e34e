"""Sessions on the demo machine, checked against what the sandbox qorls lists of it."""

from __future__ import annotations

from pathlib import Path
from typing import Any

from zuqor import Address, Category, Device, LinkState, Port, _header
from zuqor.devices import link_devices

from conftest import Build, qorls_json, run_json, run_python

DUMP_DEVICES = """
    import zuqor, deviceDump
    with zuqor.Session() as session:
        deviceDump.dump(session.devices())
"""

# The keys of qorls --json and the package's names for the same values.
DEVICE_KEYS = {
    "address": "address", "handle": "handle", "parent": "parent", "deviceName": "name",
    "modelName": "model", "deviceCategory": "category", "depth": "depth",
    "terminalDeviceName": "terminal_name", "terminalPortName": "terminal_port",
    "upstreamDeviceName": "upstream_device", "upstreamPortName": "upstream_port",
    "upstreamPortSlotPath": "upstream_slot_path", "linkWidthPerLabel": "link_width_per_label",
    "pciBusNumber": "bus", "pciDeviceNumber": "device", "pciFunctionNumber": "function",
}
PORT_KEYS = {
    "index": "index", "name": "label", "slotPath": "slot_path", "secondaryBus": "secondary_bus",
    "linkWidth": "width", "maxLinkWidth": "max_width", "linkParam": "link_param",
    "maxLinkGeneration": "max_generation",
    # What qorls makes of the link, where its JSON says it.
    "linkState": "link_state", "linkSpeed": "speed", "maxLinkSpeed": "max_speed",
    "link": "link_text",
}


def dump_demo(build: Build, root: Path) -> list[dict[str, Any]]:
    devices: list[dict[str, Any]] = run_json(root, DUMP_DEVICES, build.sandbox_manager)
    return devices


def test_every_device_and_port_is_what_qorls_lists(build: Build, demo: Path) -> None:
    reference = qorls_json(build, demo)["devices"]
    devices = dump_demo(build, demo)
    assert [device["address"] for device in devices] == [each["address"] for each in reference]
    for ours, theirs in zip(devices, reference):
        where = theirs["address"]
        for key, name in DEVICE_KEYS.items():
            assert ours[name] == theirs[key], f"{where} {key}"
        if "parentPort" in theirs:
            port = theirs["parentPort"]
            assert ours["parent_port"] == (port["index"] if port is not None else None), where
        assert len(ours["ports"]) == theirs["downstreamPortCount"], where
        for our_port, their_port in zip(ours["ports"], theirs["downstreamPorts"], strict=True):
            for key, name in PORT_KEYS.items():
                if key in their_port:
                    assert our_port[name] == their_port[key], f"{where} port {key}"


def test_the_demo_machine_reads_as_it_is_cabled(build: Build, demo: Path) -> None:
    # Independent of qorls: what examples/demo/demo.json describes.
    devices = {device["name"]: device for device in dump_demo(build, demo)}
    box = devices["QOR3"]
    assert (box["address"], box["bus"], box["device"], box["function"]) == ("03:00.0", 3, 0, 0)
    assert box["category"] == 12 and box["category_is_enum"]
    assert box["parent"] == "01:00.0" and box["parent_port"] == 0
    assert box["children"] == ["06:00.1", "0e:00.0"]
    ports = box["ports"]
    assert [port["label"] for port in ports] == ["1", "2", "3", "4"]
    assert [port["secondary_bus"] for port in ports] == [5, 6, 13, 14]
    assert [port["link_state"] for port in ports] == ["down", "up", "down", "degraded"]
    assert [port["link_down"] for port in ports] == [True, False, True, False]
    assert [port["degraded"] for port in ports] == [False, False, False, True]
    # Port 4 trained two of four lanes at generation 2 of 3.
    assert (ports[3]["width"], ports[3]["max_width"]) == (2, 4)
    assert (ports[3]["generation"], ports[3]["speed"]) == (2, 5.0)
    assert (ports[3]["max_generation"], ports[3]["max_speed"]) == (3, 8.0)
    # A port without link has no negotiated speed, whatever its link parameter says.
    assert ports[0]["link_param"] == 1 and ports[0]["generation"] is None
    assert ports[0]["speed"] is None

    chassis = devices["QOR3Port2Dev1"]
    # A category that no model of the PCI plug-in has stays a number.
    assert chassis["category"] == 2 and not chassis["category_is_enum"]
    assert (chassis["parent"], chassis["parent_port"], chassis["depth"]) == ("03:00.0", 1, 1)
    assert devices["QOR3Port2Dev2"]["parent"] == "06:00.1"
    assert [devices[name]["category"] for name in ("QOR1", "QOR2", "QXC1")] == [10, 10, 11]
    assert [name for name, device in devices.items() if device["parent"] is None] == [
        "QOR1", "QOR2", "QXC1"]


def test_a_device_is_found_by_name_and_by_address(build: Build, demo: Path) -> None:
    found = run_json(demo, """
        import json, zuqor
        with zuqor.Session() as session:
            box = session.find("QOR3")
            print(json.dumps({
                "find": str(box.address),
                "missing": session.find("QOR99"),
                "numbers": session.device(3, 0, 0) is box,
                "text": session.device("0e:00.0").name,
                "address": session.device(zuqor.Address(0x14, 0, 0)).name,
            }))
    """, build.sandbox_manager)
    assert found == {"find": "03:00.0", "missing": None, "numbers": True,
                     "text": "QOR3Port4Dev1", "address": "QXC1Port1Dev1"}


def test_devices_outlive_their_session_which_refuses_use_once_closed(build: Build,
                                                                     demo: Path) -> None:
    result = run_python(demo, """
        import zuqor
        session = zuqor.Session()
        devices = session.devices()
        session.close()
        session.close()
        assert session.closed and session.devices() == devices
        print(devices[1].name)
        try:
            session.device(3, 0, 0)
        except zuqor.SessionClosedError as error:
            print(type(error).__name__)
    """, build.sandbox_manager)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["QOR3", "SessionClosedError"]


def test_a_session_shows_what_changed_since_the_last(build: Build, demo: Path) -> None:
    # The kernel driver's capture modules go away; the next session has none of them.
    result = run_python(demo, """
        import pathlib, shutil, zuqor
        with zuqor.Session() as session:
            print(len(session.devices()))
        for driver in pathlib.Path("proc/driver/zu").glob("capture*"):
            shutil.rmtree(driver)
        with zuqor.Session() as session:
            print(len(session.devices()))
            print(session.find("QOR3Port4Dev1"))
    """, build.sandbox_manager)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["9", "6", "None"]


def test_categories_and_link_states_print_as_qorls_writes_them() -> None:
    assert [str(category) for category in Category] == ["PCI", "Expresscard", "SwitchboxQor"]
    assert f"{Category.SWITCHBOX_QOR}" == "SwitchboxQor" and Category.SWITCHBOX_QOR == 12
    assert [str(state) for state in LinkState] == ["up", "down", "degraded"]


def test_a_device_hangs_on_the_first_port_of_its_slot_path_and_never_in_a_loop() -> None:
    def device(address: str, upstream: str, *paths: str) -> Device:
        return Device(address=Address.parse(address), upstream_slot_path=upstream,
                      ports=tuple(Port(index=i, slot_path=path) for i, path in enumerate(paths)))
    # Two ports with one slot path: the first one, as the manager links them.
    first, second = device("01:00.0", "-", "P1"), device("02:00.0", "-", "P1")
    child = device("03:00.0", "P1")
    link_devices([first, second, child])
    assert child.parent is first and child.parent_port is first.ports[0]
    assert first.children == (child,) and second.children == ()
    # Each on the other's port: the later one stays a root rather than close the loop.
    a, b = device("05:00.0", "PB", "PA"), device("06:00.0", "PA", "PB")
    link_devices([a, b])
    assert a.parent is b and b.parent is None and b.children == (a,)


def test_the_library_is_found_by_its_soname_or_given_by_path(build: Build, demo: Path) -> None:
    count = """
        import sys, zuqor
        if len(sys.argv) > 1:
            zuqor.load(sys.argv[1])
        with zuqor.Session() as session:
            print(session.library.path, len(session.devices()))
    """
    # Without ZUQOR_LIBRARY, the soname, which the loader finds on its path.
    directory = str(Path(build.sandbox_manager).parent)
    by_soname = run_python(demo, count, environment={"LD_LIBRARY_PATH": directory})
    assert by_soname.returncode == 0, by_soname.stderr
    assert by_soname.stdout.split() == [_header.MANAGER_SONAME, "9"]
    by_path = run_python(demo, count, arguments=[build.sandbox_manager])
    assert by_path.returncode == 0, by_path.stderr
    assert by_path.stdout.split() == [build.sandbox_manager, "9"]
