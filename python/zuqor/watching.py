"""Changes between successive sessions, as ``qorls --watch`` reports them."""

from __future__ import annotations

import enum
import time
from dataclasses import dataclass
from typing import Iterable, Iterator, Optional, Union

from ._library import Library
from .devices import Address, Device, Port
from .session import Session

# Looked up at each wait, so that a test can stand in for the clock.
_sleep = time.sleep


class ChangeKind(str, enum.Enum):
    ADDED = "added"
    REMOVED = "removed"
    RENAMED = "renamed"
    LINK = "link"


@dataclass(frozen=True)
class Change:
    """One change. ``device`` is the device as it is now (as it was, for REMOVED). For RENAMED,
    ``old`` and ``new`` are the names; for LINK, the port before (None when the device had no
    such port) and after, whose ``link_text`` tells the link."""

    kind: ChangeKind
    device: Device
    old: Union[str, Port, None] = None
    new: Union[str, Port, None] = None

    @property
    def address(self) -> Address:
        return self.device.address


def changes(before: Iterable[Device], after: Iterable[Device]) -> list[Change]:
    """The changes from the devices ``before`` to the devices ``after``, in address order.

    A device is known by its address: one that keeps its address but changes its model is
    another device, removed and added. At one address a removal comes before an addition, a
    rename before the links in port order.
    """
    old_devices = {device.address: device for device in before}
    new_devices = {device.address: device for device in after}
    found: list[Change] = []
    for address in sorted(old_devices.keys() | new_devices.keys()):
        old = old_devices.get(address)
        new = new_devices.get(address)
        same = old is not None and new is not None and old.model == new.model
        if old is not None and not same:
            found.append(Change(ChangeKind.REMOVED, old))
        if new is not None and not same:
            found.append(Change(ChangeKind.ADDED, new))
        if not same or old is None or new is None:
            continue
        if old.name != new.name:
            found.append(Change(ChangeKind.RENAMED, new, old.name, new.name))
        old_ports = {port.index: port for port in old.ports}
        for port in new.ports:
            was: Optional[Port] = old_ports.get(port.index)
            if (was.link_text if was is not None else None) != port.link_text:
                found.append(Change(ChangeKind.LINK, new, was, port))
    return found


def watch(interval: float = 2.0, library: Optional[Library] = None) -> Iterator[Change]:
    """Yields the changes between successive sessions, one session every ``interval`` seconds,
    without end. The first session is the starting point: its devices yield nothing."""
    if interval < 0:
        raise ValueError(f"the interval is a number of seconds, not {interval!r}")
    with Session(library) as session:
        before = session.devices()
    while True:
        _sleep(interval)
        with Session(library) as session:
            after = session.devices()
        yield from changes(before, after)
        before = after
