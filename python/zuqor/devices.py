"""What a session reports of a device and of its downstream ports, read once and kept."""

from __future__ import annotations

import enum
import re
from dataclasses import dataclass, field
from typing import Optional, Union

from . import _header
from .errors import invalid_parameter


class Category(enum.IntEnum):
    """The device categories of the PCI plug-in's models. Other plug-ins report other numbers,
    which stay plain ints."""

    PCI = _header.kQorManCategoryPci
    EXPRESSCARD = _header.kQorManCategoryExpresscard
    SWITCHBOX_QOR = _header.kQorManCategorySwitchboxQor

    def __str__(self) -> str:
        """The name as model files and qorls write it: "PCI", "Expresscard", "SwitchboxQor"."""
        return _CATEGORY_NAMES[self]


_CATEGORY_NAMES = {
    Category.PCI: "PCI",
    Category.EXPRESSCARD: "Expresscard",
    Category.SWITCHBOX_QOR: "SwitchboxQor",
}


def category_of(value: int) -> Union[Category, int]:
    """``value`` as a Category where it is one, else the number itself."""
    try:
        return Category(value)
    except ValueError:
        return value


_ADDRESS = re.compile(r"([0-9a-fA-F]{1,2}):([0-9a-fA-F]{1,2})\.([0-7])")


@dataclass(frozen=True, order=True)
class Address:
    """A device's PCI address; ``str()`` gives "03:00.0"."""

    bus: int
    device: int
    function: int

    def __post_init__(self) -> None:
        for part, value, limit in (("bus", self.bus, 0xFF), ("device", self.device, 0x1F),
                                   ("function", self.function, 7)):
            if not isinstance(value, int) or not 0 <= value <= limit:
                raise invalid_parameter(f"a PCI {part} number is 0 to {limit}, not {value!r}")

    @classmethod
    def parse(cls, text: str) -> Address:
        """The address of a text such as "03:00.0" (hexadecimal bus and device)."""
        match = _ADDRESS.fullmatch(text.strip())
        if match is None:
            raise invalid_parameter(f"not a PCI address (BB:DD.F): {text!r}")
        return cls(int(match.group(1), 16), int(match.group(2), 16), int(match.group(3)))

    @classmethod
    def of_handle(cls, handle: int) -> Address:
        """The address of a device handle (bus << 16 | device << 8 | function)."""
        return cls((handle >> 16) & 0xFF, (handle >> 8) & 0xFF, handle & 0xFF)

    @property
    def handle(self) -> int:
        return self.bus << 16 | self.device << 8 | self.function

    def __str__(self) -> str:
        return f"{self.bus:02x}:{self.device:02x}.{self.function:x}"


#: The transfer rate in GT/s of each PCI Express generation.
GIGATRANSFERS: dict[int, float] = {1: 2.5, 2: 5.0, 3: 8.0, 4: 16.0, 5: 32.0, 6: 64.0}


def speed_of(generation: Optional[int]) -> Optional[float]:
    """The rate in GT/s of a PCI Express generation, None for an unknown one."""
    return GIGATRANSFERS.get(generation) if generation is not None else None


class LinkState(str, enum.Enum):
    """A port's link: UP at its maximum (or no maximum known), DOWN with nothing plugged in or
    not trained, DEGRADED narrower or slower than the port can."""

    UP = "up"
    DOWN = "down"
    DEGRADED = "degraded"

    def __str__(self) -> str:
        return self.value


def _speed_text(speed: float) -> str:
    return f"{speed:g}"


@dataclass(frozen=True)
class Port:
    """A downstream port. A value that the plug-in does not report is None."""

    index: int
    label: Optional[str] = None
    slot_path: Optional[str] = None
    #: The bus behind the port, on which the device that hangs on it sits.
    secondary_bus: Optional[int] = None
    #: The negotiated lanes; 0 or None on a port whose link is down.
    width: Optional[int] = None
    max_width: Optional[int] = None
    #: The plug-in's link parameter as it reports it; see ``generation``.
    link_param: Optional[int] = None
    #: The most the port can run at, as a PCI Express generation (1 is 2.5 GT/s ... 6 is 64).
    max_generation: Optional[int] = None

    @property
    def generation(self) -> Optional[int]:
        """The negotiated generation. The link parameter is one only where the plug-in also
        reports the maximum generation (the PCI plug-in does; others may mean something else by
        it), and only while the link is up."""
        return self.link_param if self._trained and self.max_speed is not None else None

    @property
    def speed(self) -> Optional[float]:
        """The negotiated rate in GT/s."""
        return speed_of(self.generation)

    @property
    def max_speed(self) -> Optional[float]:
        """The most the port can run at, in GT/s."""
        return speed_of(self.max_generation)

    @property
    def _trained(self) -> bool:
        # A width of 0 is a link that is down, as the kernel reports it.
        return self.width is not None and self.width > 0

    @property
    def _narrower(self) -> bool:
        return (self._trained and self.max_width is not None and self.width is not None
                and self.width < self.max_width)

    @property
    def _slower(self) -> bool:
        return (self.speed is not None and self.max_speed is not None
                and self.speed < self.max_speed)

    @property
    def link_state(self) -> Optional[LinkState]:
        """The link's state; None when the port reports neither width."""
        if not self._trained:
            down = self.max_width is not None or self.width == 0
            return LinkState.DOWN if down else None
        return LinkState.DEGRADED if self._narrower or self._slower else LinkState.UP

    @property
    def link_down(self) -> bool:
        return self.link_state is LinkState.DOWN

    @property
    def degraded(self) -> bool:
        """The link trained fewer lanes or a lower speed than the port can."""
        return self.link_state is LinkState.DEGRADED

    @property
    def link_text(self) -> Optional[str]:
        """The link as qorls words it: "x4, 8 GT/s", "x2 of x4, 8 GT/s, degraded", "no link";
        None when its state is not known."""
        state = self.link_state
        if state is None:
            return None
        if state is LinkState.DOWN:
            return "no link"
        text = f"x{self.width}"
        if self._narrower:
            text += f" of x{self.max_width}"
        if self.speed is not None:
            text += ", " + _speed_text(self.speed)
            if self._slower and self.max_speed is not None:
                text += " of " + _speed_text(self.max_speed)
            text += " GT/s"
        if state is LinkState.DEGRADED:
            text += ", degraded"
        return text


@dataclass(frozen=True)
class Device:
    """A device of a session. A value that the device does not have is None."""

    address: Address
    name: Optional[str] = None
    model: Optional[str] = None
    category: Union[Category, int, None] = None
    depth: Optional[int] = None
    terminal_name: Optional[str] = None
    terminal_port: Optional[str] = None
    #: The upstream device and port as the manager names them.
    upstream_device: Optional[str] = None
    upstream_port: Optional[str] = None
    upstream_slot_path: Optional[str] = None
    link_width_per_label: Optional[int] = None
    ports: tuple[Port, ...] = ()
    #: The device whose downstream port this one hangs on, and that port.
    parent: Optional[Device] = field(default=None, compare=False, repr=False)
    parent_port: Optional[Port] = field(default=None, compare=False, repr=False)
    #: The devices that hang on this one's ports, in address order.
    children: tuple[Device, ...] = field(default=(), compare=False, repr=False)

    @property
    def handle(self) -> int:
        return self.address.handle


def link_devices(devices: list[Device]) -> None:
    """Sets each device's parent: the device whose downstream port has the device's upstream
    slot path (the first such port, as the manager links them), unless that closes a loop."""
    ports_by_path: dict[str, tuple[Device, Port]] = {}
    for device in devices:
        for port in device.ports:
            if port.slot_path is not None:
                ports_by_path.setdefault(port.slot_path, (device, port))
    children: dict[int, list[Device]] = {id(device): [] for device in devices}
    for device in devices:
        found = (ports_by_path.get(device.upstream_slot_path)
                 if device.upstream_slot_path is not None else None)
        if found is None or _would_close_loop(device, found[0]):
            continue
        object.__setattr__(device, "parent", found[0])
        object.__setattr__(device, "parent_port", found[1])
        children[id(found[0])].append(device)
    for device in devices:
        object.__setattr__(device, "children", tuple(children[id(device)]))


def _would_close_loop(device: Device, parent: Device) -> bool:
    up: Optional[Device] = parent
    while up is not None:
        if up is device:
            return True
        up = up.parent
    return False
