"""lanvik.Port: one serial port with the timer on it."""
from __future__ import annotations

import ctypes
import errno
import time
import weakref
from typing import Any, Callable, Iterable, Optional, Union

from . import _check, _library
from ._check import Difference
from ._error import Error
from ._image import Clock, Events, Image, checked, checked_clock

_INT32 = (-2**31, 2**31 - 1)


class _Held:
    """Whether a Port's port is open; what its finaliser closes. Kept apart
    from the Port, so that a Port nobody refers to can be collected."""

    def __init__(self, number: int) -> None:
        self.number = number
        self.open = False


# The Port whose port the library holds now, of the whole process.
_current: Optional[_Held] = None


def _release(held: _Held) -> None:
    global _current
    with _library.lock:
        if not held.open:
            return
        held.open = False
        if _current is held:
            _current = None
            _library.call("comclose")


class Port:
    """COM `number` (1 is COM1), opened at once; a context manager that
    closes it at the end of the block.

    The library holds one port for the whole process: opening a Port closes
    the one opened before (its calls then raise Error). Its calls run one at
    a time, from whichever thread: a call waits for one running on any
    Port, and so does close(). A Port dropped without close() closes its
    port when it is collected."""

    number: int

    def __init__(self, number: int) -> None:
        global _current
        self.number = checked("the port number", number, *_INT32)
        self._held = _Held(self.number)
        with _library.lock:
            # The library closes the port it holds before it opens another,
            # whether or not that one opens.
            if _current is not None:
                _current.open = False
                _current = None
            result, code = _library.call("cominit", self.number)
            if result != 0:
                raise Error("cominit", self.number, code or None)
            self._held.open = True
            _current = self._held
        self._finalizer = weakref.finalize(self, _release, self._held)

    def __enter__(self) -> "Port":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<lanvik.Port COM{self.number} {'open' if self.is_open else 'closed'}>"

    @property
    def is_open(self) -> bool:
        """False once closed, or once another Port has opened."""
        return self._held.open

    def close(self) -> None:
        """Closes the port, once a call running on it has returned; closing
        it again does nothing."""
        self._finalizer()

    # --- reads

    def getall(self) -> Image:
        """The whole image; Error when it lacks the marker or the end mark."""
        image = Image()
        self._run("getall", ctypes.byref(image))
        return image

    def getalarm(self) -> Events:
        """The sixteen events."""
        events = Events()
        self._run("getalarm", ctypes.byref(events))
        return events

    def getstate(self) -> tuple[int, int, int, int]:
        """The four load states, load 1 first (0 off, other on)."""
        loads = [ctypes.c_uint8() for _ in range(4)]
        self._run("getstate", *(ctypes.byref(b) for b in loads))
        return (loads[0].value, loads[1].value, loads[2].value, loads[3].value)

    def gettime(self) -> Clock:
        """The device's clock (weekday 1 Monday ... 7 Sunday)."""
        fields = [ctypes.c_uint8() for _ in range(4)]
        self._run("gettime", *(ctypes.byref(b) for b in fields))
        return Clock(*(b.value for b in fields))

    # --- writes. verify=True reads the device back at once and raises
    # Error when it does not hold what was sent: a write's own success says
    # only that the image read before it was valid.

    def setall(self, image: Image, *, verify: bool = False) -> None:
        """Writes `image`, marker forced to 0xF5, its end mark as given; the
        clock is the one the device shows when the write's head reaches it,
        LANVIK_SETSTATE_MS into the write. verify: read back with getall,
        loads and events exact, the clock within 2 s of where the one sent
        has run to."""
        if not isinstance(image, Image):
            raise TypeError(f"setall takes a lanvik.Image, not {type(image).__name__}")
        sent = Image.from_buffer_copy(image)
        if verify:
            checked_clock(*sent.clock)  # a clock that is no time cannot be judged

        def compare(held: Image, times: _check.Times) -> list[Difference]:
            clock = _check.compare_clock(sent.clock, held.clock, times, whole=True)
            return (_check.compare_loads(tuple(sent.loads), tuple(held.loads))
                    + ([clock] if clock else [])
                    + _check.compare_events(sent.events, held.events))

        self._write("setall", (sent,), verify, self.getall, compare)

    def write(self, image: Image, *, verify: bool = True) -> None:
        """setall, read back and checked unless verify=False."""
        self.setall(image, verify=verify)

    def setalarm(self, events: Union[Events, Image], *, verify: bool = False) -> None:
        """Writes the sixteen events of `events` (an Events array or an
        Image); loads and end mark go back as read, the clock as it has run
        on. verify: read back with getalarm, every record exact."""
        if isinstance(events, Image):
            events = events.events
        if not isinstance(events, Events):
            raise TypeError(f"setalarm takes lanvik.Events or a lanvik.Image, "
                            f"not {type(events).__name__}")
        sent = Events.from_buffer_copy(events)
        self._write("setalarm", (ctypes.byref(sent),), verify, self.getalarm,
                    lambda held, _: _check.compare_events(sent, held))

    def setstate(self, load1: int, load2: int, load3: int, load4: int, *,
                 verify: bool = False) -> None:
        """Sets the four loads (0 off, 1-255 on); the clock goes on as it
        ran. verify: read back with getstate, each state byte exact."""
        sent = tuple(checked(f"load{k + 1}", state, 0, 0xFF)
                     for k, state in enumerate((load1, load2, load3, load4)))
        self._write("setstate", sent, verify, self.getstate,
                    lambda held, _: _check.compare_loads(sent, held))

    def settime(self, weekday: int, hours: int, minutes: int, seconds: int, *,
                verify: bool = False) -> None:
        """Sets the clock (weekday 1 Monday ... 7 Sunday), which the device
        takes LANVIK_SETSTATE_MS into the call; the loads go back as read.
        verify: read back with gettime, within 2 s of where the clock sent
        has run to."""
        sent = checked_clock(weekday, hours, minutes, seconds)
        self._write("settime", tuple(sent), verify, self.gettime,
                    lambda held, times: [d for d in [_check.compare_clock(
                        sent, held, times, whole=False)] if d])

    # --- the calls

    def _run(self, operation: str, *arguments: Any) -> None:
        with _library.lock:
            if not self._held.open:
                raise Error(operation, self.number, errno.EBADF, "the port is closed")
            result, code = _library.call(operation, *arguments)
        if result != 0:
            raise Error(operation, self.number, code or None)

    def _write(self, operation: str, arguments: Iterable[Any], verify: bool,
               read_back: Callable[[], Any],
               compare: Callable[[Any, _check.Times], list[Difference]]) -> None:
        # The lock is held from the write to the end of its read-back, so
        # that no other call comes between them.
        with _library.lock:
            send_start = time.monotonic()
            self._run(operation, *arguments)
            send_end = time.monotonic()
            if not verify:
                return
            try:
                held = read_back()
            except Error as error:
                raise Error(operation, self.number, error.errno,
                            f"sent, but the read-back failed: {error.reason}") from error
            times = _check.Times(send_start, send_end, send_end, time.monotonic())
        differences = compare(held, times)
        if differences:
            raise Error(operation, self.number, None,
                        "the device does not hold what was sent: "
                        + "; ".join(str(d) for d in differences), differences)
