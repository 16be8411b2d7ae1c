"""The device's image and its parts, laid out as lanvik.h's TDeviceImage.

The structures are ctypes structures over the image's bytes; their fields
refuse a value out of their range (ValueError) or of another type
(TypeError) when it is set, where a plain ctypes field would keep its low
byte. What a read brings in is kept as it came, whatever it holds.
"""
from __future__ import annotations

import ctypes
import operator
from typing import NamedTuple

IMAGE_SIZE = 74
HEAD_SIZE = 9
EVENT_COUNT = 16
EVENT_SIZE = 4
MARKER = 0xF5
ENDMARK = 0x50  # "P"
WEEKDAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")


def checked(name: str, value: object, low: int, high: int) -> int:
    """`value` as an int in low..high: TypeError for what is no integer,
    ValueError for one out of the range."""
    try:
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{name} takes an integer, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise ValueError(f"{name} must be {low}-{high}, not {number}")
    return number


class Clock(NamedTuple):
    """The device's clock: weekday 1 Monday ... 7 Sunday."""
    weekday: int
    hours: int
    minutes: int
    seconds: int

    def in_week(self) -> bool:
        """Whether it shows a moment of the week (weekday 1-7, 00:00:00 to
        23:59:59); an image from no timer or a garbled one need not."""
        return (1 <= self.weekday <= 7 and 0 <= self.hours <= 23 and 0 <= self.minutes <= 59
                and 0 <= self.seconds <= 59)

    def __str__(self) -> str:
        day = WEEKDAYS[self.weekday - 1] if 1 <= self.weekday <= 7 else f"weekday {self.weekday}"
        return f"{day} {self.hours:02d}:{self.minutes:02d}:{self.seconds:02d}"


CLOCK_RANGES = {"weekday": (1, 7), "hours": (0, 23), "minutes": (0, 59), "seconds": (0, 59)}


def checked_clock(weekday: int, hours: int, minutes: int, seconds: int) -> Clock:
    values = {"weekday": weekday, "hours": hours, "minutes": minutes, "seconds": seconds}
    return Clock(**{name: checked(name, values[name], *CLOCK_RANGES[name])
                    for name in CLOCK_RANGES})


class _Checked(ctypes.Structure):
    """A structure whose attributes named in _ranges refuse a value out of
    their range."""
    _ranges: dict[str, tuple[int, int]] = {}

    def __setattr__(self, name: str, value: object) -> None:
        limits = self._ranges.get(name)
        if limits is not None:
            value = checked(f"{type(self).__name__}.{name}", value, *limits)
        super().__setattr__(name, value)


class Event(_Checked):
    """One event record. Byte 0, `control`: bits 7-6 the load index 0-3
    (load 1-4), bit 5 the action (1 switches the load on, 0 off), bit 4
    spare (0 in what this package builds, kept as read), bits 3-0 the day
    code (0 never, 1-7 Monday-Sunday, 8 every day; 9-15 name no day). Then
    hours, minutes, seconds: the other way round from the image's clock.
    A record erased to 0xFF, as a new timer's are, reads as load 4, on,
    day 15 at 255:255:255 and never fires."""
    _pack_ = 1
    _fields_ = [("control", ctypes.c_uint8), ("hours", ctypes.c_uint8),
                ("minutes", ctypes.c_uint8), ("seconds", ctypes.c_uint8)]
    _ranges = {"control": (0, 0xFF), "hours": (0, 23), "minutes": (0, 59), "seconds": (0, 59),
               "load": (0, 3), "on": (0, 1), "day": (0, 8)}

    control: int
    hours: int
    minutes: int
    seconds: int

    @property
    def load(self) -> int:
        """The load index, 0-3, naming load 1-4."""
        return self.control >> 6

    @load.setter
    def load(self, index: int) -> None:
        self.control = (self.control & 0x3F) | index << 6

    @property
    def on(self) -> bool:
        """True: the event switches its load on; False: off."""
        return bool(self.control >> 5 & 1)

    @on.setter
    def on(self, action: bool) -> None:
        self.control = (self.control & ~0x20 & 0xFF) | int(action) << 5

    @property
    def day(self) -> int:
        """The day code: 0 never, 1-7 Monday-Sunday, 8 every day."""
        return self.control & 0x0F

    @day.setter
    def day(self, code: int) -> None:
        self.control = (self.control & 0xF0) | code

    @property
    def spare(self) -> int:
        """Bit 4 of the first byte, which the device ignores."""
        return self.control >> 4 & 1

    @property
    def erased(self) -> bool:
        return bytes(self) == b"\xff" * EVENT_SIZE

    def erase(self) -> None:
        """All four bytes 0xFF, as a new timer's records are."""
        ctypes.memmove(ctypes.addressof(self), b"\xff" * EVENT_SIZE, EVENT_SIZE)

    def __repr__(self) -> str:
        if self.erased:
            return "Event(erased)"
        return (f"Event(load={self.load}, on={self.on}, day={self.day}, hours={self.hours}, "
                f"minutes={self.minutes}, seconds={self.seconds}"
                + (", spare=1)" if self.spare else ")"))


class Events(Event * EVENT_COUNT):  # type: ignore[misc]
    """The sixteen event records, event 1 at index 0."""

    def __repr__(self) -> str:
        return "Events([" + ", ".join(repr(event) for event in self) + "])"


class Loads(ctypes.c_uint8 * 4):  # type: ignore[misc]
    """The four load states, load 1 at index 0: 0 off, anything else on."""

    def __setitem__(self, index, value):  # type: ignore[no-untyped-def]
        if isinstance(index, slice):
            values = list(value)
            if len(values) != len(range(*index.indices(4))):
                raise ValueError("the slice and the values assigned differ in length")
            value = [checked("a load state", v, 0, 0xFF) for v in values]
        else:
            value = checked("a load state", value, 0, 0xFF)
        super().__setitem__(index, value)

    def __repr__(self) -> str:
        return f"Loads({', '.join(str(state) for state in self)})"


class Image(_Checked):
    """The device's 74-byte image, laid out as lanvik.h's TDeviceImage:
    marker, loads (load 1 first), clock seconds, minutes, hours, weekday (1
    Monday ... 7 Sunday), sixteen events, end mark."""
    _pack_ = 1
    _fields_ = [("marker", ctypes.c_uint8), ("loads", Loads),
                ("seconds", ctypes.c_uint8), ("minutes", ctypes.c_uint8),
                ("hours", ctypes.c_uint8), ("weekday", ctypes.c_uint8),
                ("events", Events), ("endmark", ctypes.c_uint8)]
    _ranges = {"marker": (0, 0xFF), "endmark": (0, 0xFF), **CLOCK_RANGES}

    marker: int
    loads: Loads
    seconds: int
    minutes: int
    hours: int
    weekday: int
    events: Events
    endmark: int

    def __setattr__(self, name: str, value: object) -> None:
        if name == "loads" and not isinstance(value, Loads):
            value = Loads(*value)  # type: ignore[misc]
        super().__setattr__(name, value)

    @property
    def clock(self) -> Clock:
        return Clock(self.weekday, self.hours, self.minutes, self.seconds)

    @clock.setter
    def clock(self, clock: tuple[int, int, int, int]) -> None:
        (self.weekday, self.hours, self.minutes, self.seconds) = checked_clock(*clock)

    @property
    def valid(self) -> bool:
        """Whether it carries the marker and the end mark, as a timer's does."""
        return self.marker == MARKER and self.endmark == ENDMARK

    def __repr__(self) -> str:
        return (f"Image(marker=0x{self.marker:02x}, loads={tuple(self.loads)}, "
                f"clock={tuple(self.clock)}, events={self.events!r}, "
                f"endmark=0x{self.endmark:02x})")


assert ctypes.sizeof(Image) == IMAGE_SIZE and Image.events.offset == 9
assert ctypes.sizeof(Events) == EVENT_COUNT * EVENT_SIZE
