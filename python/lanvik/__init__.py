"""The four-channel load timer through liblanvik, from Python.

    import lanvik

    with lanvik.Port(1) as port:
        image = port.getall()
        print(image.weekday, image.hours, image.minutes, image.seconds)
        port.setstate(1, 0, 0, 0)

Every device operation blocks for its whole exchange (0.6 s to 11 s). A
failed call raises lanvik.Error, which names the operation and the port. The
library holds one port for the whole process: opening a Port closes the one
opened before, and the library has no locks, so call it from one thread at a
time.
"""
import collections
import ctypes
import errno
import sys

__all__ = ["Clock", "Error", "Event", "Events", "Image", "Port", "EVENT_COUNT", "IMAGE_SIZE",
           "MARKER", "ENDMARK"]

IMAGE_SIZE = 74
EVENT_COUNT = 16
MARKER = 0xF5
ENDMARK = 0x50  # "P"


class Error(Exception):
    """A library call returned -1: `operation` on COM `port` failed."""

    def __init__(self, operation, port, reason):
        super().__init__(f"{operation} on COM{port} failed: {reason}")
        self.operation = operation
        self.port = port


class Event(ctypes.Structure):
    """One event record. control: load index << 6 | action << 5 | day code
    (0 never, 1-7 Monday-Sunday, 8 every day); then the time of day."""
    _pack_ = 1
    _fields_ = [("control", ctypes.c_uint8), ("hours", ctypes.c_uint8),
                ("minutes", ctypes.c_uint8), ("seconds", ctypes.c_uint8)]


Events = Event * EVENT_COUNT


class Image(ctypes.Structure):
    """The device's 74-byte image, laid out as lanvik.h's TDeviceImage."""
    _pack_ = 1
    _fields_ = [("marker", ctypes.c_uint8), ("loads", ctypes.c_uint8 * 4),
                ("seconds", ctypes.c_uint8), ("minutes", ctypes.c_uint8),
                ("hours", ctypes.c_uint8), ("weekday", ctypes.c_uint8),  # 1 Monday ... 7 Sunday
                ("events", Events), ("endmark", ctypes.c_uint8)]


assert ctypes.sizeof(Image) == IMAGE_SIZE and Image.events.offset == 9

Clock = collections.namedtuple("Clock", "weekday hours minutes seconds")

_byte_out = ctypes.POINTER(ctypes.c_uint8)
_int = ctypes.c_int32
_signatures = {
    "cominit": [_int],
    "comclose": [],
    "getall": [ctypes.POINTER(Image)],
    # By value, as the C function takes it: a buffer's address here would
    # write whatever lies on the stack.
    "setall": [Image],
    "getalarm": [ctypes.POINTER(Events)],
    "setalarm": [ctypes.POINTER(Events)],
    "getstate": [_byte_out] * 4,
    "setstate": [_int] * 4,
    "gettime": [_byte_out] * 4,
    "settime": [_int] * 4,
}


def _setstate_address(library):
    # The library exports setstate only under its version LANVIK_1, so that
    # the C library's setstate (random()'s) stays apart from it; a lookup by
    # the bare name, as ctypes makes, would find the C library's.
    dlvsym = ctypes.CDLL(None).dlvsym
    dlvsym.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    dlvsym.restype = ctypes.c_void_p
    address = dlvsym(library._handle, b"setstate", b"LANVIK_1")
    if not address:
        raise OSError(f"{library._name} has no setstate@LANVIK_1")
    return address


def _load(name=None):
    if sys.platform == "win32":
        # stdcall on 32-bit Windows, the C convention on 64-bit.
        kind = ctypes.WinDLL if ctypes.sizeof(ctypes.c_void_p) == 4 else ctypes.CDLL
        library = kind(name or "lanvik.dll")
    else:
        # By soname, so the loader's ordinary search (LD_LIBRARY_PATH first)
        # chooses the file: the real library or the virtual timer's.
        # errno says why cominit failed.
        library = ctypes.CDLL(name or "liblanvik.so.1", use_errno=True)
    functions = {}
    for function, argtypes in _signatures.items():
        if function == "setstate" and sys.platform != "win32":
            call = ctypes.CFUNCTYPE(_int, *argtypes)(_setstate_address(library))
        else:
            call = getattr(library, function)
            call.argtypes = argtypes
            call.restype = _int
        functions[function] = call
    return functions


_library = None


def _functions():
    global _library
    if _library is None:
        _library = _load()
    return _library


class Port:
    """COM `number` (1 is COM1), opened at once; a context manager that
    closes it at the end of the block."""

    _current = None  # the Port the library holds now

    def __init__(self, number):
        self.number = number
        self._call = _functions()
        # The library closes the port it holds before it opens another.
        if Port._current is not None:
            Port._current._closed = True
            Port._current = None
        self._closed = True
        ctypes.set_errno(0)
        if self._call["cominit"](number) != 0:
            raise Error("cominit", number, _OPEN_FAILURES.get(ctypes.get_errno(), _NOT_OPENED))
        self._closed = False
        Port._current = self

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        """Closes the port; closing it again does nothing."""
        if self._closed:
            return
        self._closed = True
        Port._current = None
        self._check("comclose", self._call["comclose"](), "the port was not open")

    def getall(self):
        """The whole image; Error when it lacks the marker or the end mark."""
        image = Image()
        self._run("getall", ctypes.byref(image), reason=_NO_IMAGE)
        return image

    def setall(self, image):
        """Writes `image`, marker forced to 0xF5, its end mark as given. Error
        when the image read first was not valid; it was sent all the same."""
        if not isinstance(image, Image):
            raise TypeError(f"setall takes a lanvik.Image, not {type(image).__name__}")
        self._run("setall", image, reason=_NOT_VALID_BEFORE)

    def getalarm(self):
        """The sixteen events."""
        events = Events()
        self._run("getalarm", ctypes.byref(events), reason=_NO_IMAGE)
        return events

    def setalarm(self, events):
        """Writes the sixteen events of `events` (an Events array or an
        Image); loads and end mark go back as read, the clock as it has run
        on."""
        if isinstance(events, Image):
            events = events.events
        if not isinstance(events, Events):
            raise TypeError(f"setalarm takes lanvik.Events or a lanvik.Image, "
                            f"not {type(events).__name__}")
        self._run("setalarm", ctypes.byref(events), reason=_NOT_VALID_BEFORE)

    def getstate(self):
        """The four load states, load 1 first (0 off, other on)."""
        loads = [ctypes.c_uint8() for _ in range(4)]
        self._run("getstate", *(ctypes.byref(b) for b in loads), reason=_NO_HEAD)
        return tuple(b.value for b in loads)

    def setstate(self, load1, load2, load3, load4):
        """Sets the four loads (low bytes used); the clock goes on as it ran."""
        self._run("setstate", load1, load2, load3, load4, reason=_NOT_VALID_BEFORE)

    def gettime(self):
        """The device's clock as a Clock (weekday 1 Monday ... 7 Sunday)."""
        fields = [ctypes.c_uint8() for _ in range(4)]
        self._run("gettime", *(ctypes.byref(b) for b in fields), reason=_NO_HEAD)
        return Clock(*(b.value for b in fields))

    def settime(self, weekday, hours, minutes, seconds):
        """Sets the clock (low bytes used); the loads go back as read."""
        self._run("settime", weekday, hours, minutes, seconds, reason=_NOT_VALID_BEFORE)

    def _run(self, operation, *arguments, reason):
        if self._closed:
            raise Error(operation, self.number, "the port is closed")
        self._check(operation, self._call[operation](*arguments), reason)

    def _check(self, operation, result, reason):
        if result != 0:
            raise Error(operation, self.number, reason)


_NOT_OPENED = "the port did not open (no such port, no access, or held by another program)"
_OPEN_FAILURES = {
    errno.ENOENT: "the port did not open: there is no such port",
    errno.EBUSY: "the port did not open: another program holds it",
    errno.EACCES: "the port did not open: no access (see the group dialout)",
    errno.EPERM: "the port did not open: no access (see the group dialout)",
}
_NO_IMAGE = "no valid image came back (no timer answered, or the exchange was disturbed)"
_NO_HEAD = "no valid head came back (no timer answered, or the exchange was disturbed)"
_NOT_VALID_BEFORE = ("the image read first was not valid (no timer answered?); "
                     "the new data was sent all the same")
