"""Devices as JSON, for tests that read a sandbox in a child process."""

from __future__ import annotations

import dataclasses
import enum
import json
from typing import Any

import zuqor


def port_record(port: zuqor.Port) -> dict[str, Any]:
    record = dataclasses.asdict(port)
    for name in ("generation", "speed", "max_speed", "link_text", "link_down", "degraded"):
        record[name] = getattr(port, name)
    record["link_state"] = port.link_state.value if port.link_state is not None else None
    return record


def device_record(device: zuqor.Device) -> dict[str, Any]:
    return {
        "address": str(device.address),
        "bus": device.address.bus,
        "device": device.address.device,
        "function": device.address.function,
        "handle": device.handle,
        "name": device.name,
        "model": device.model,
        "category": int(device.category) if device.category is not None else None,
        "category_is_enum": isinstance(device.category, enum.IntEnum),
        "depth": device.depth,
        "terminal_name": device.terminal_name,
        "terminal_port": device.terminal_port,
        "upstream_device": device.upstream_device,
        "upstream_port": device.upstream_port,
        "upstream_slot_path": device.upstream_slot_path,
        "link_width_per_label": device.link_width_per_label,
        "parent": str(device.parent.address) if device.parent is not None else None,
        "parent_port": device.parent_port.index if device.parent_port is not None else None,
        "children": [str(child.address) for child in device.children],
        "ports": [port_record(port) for port in device.ports],
    }


def dump(devices: Any) -> None:
    print(json.dumps([device_record(device) for device in devices]))
