"""lanvik.Error: a call that failed, why, and on which port."""
from __future__ import annotations

import errno as _errno
from typing import Any, Optional, Sequence

# Why the library's call failed, by the errno it left.
_REASONS = {
    _errno.ETIMEDOUT: "the computer stalled past the timer's limit (100 ms without a clock "
                      "edge) and the exchange was given up; try again",
    _errno.ENXIO: "nothing answered: no timer attached, or it has no power",
    _errno.EPROTO: "the port does not carry CTS (as a USB CDC-ACM adapter does), so the "
                   "timer cannot answer through it",
    _errno.EILSEQ: "the answer was garbled (a wrong marker or end mark)",
    _errno.EIO: "the port vanished, or a line call on it failed",
    _errno.EBADF: "no port is open",
    _errno.EINVAL: "the library refused a null pointer",
    _errno.ENOENT: "there is no such port",
    _errno.EACCES: "no access to the port (see the group dialout)",
    _errno.EPERM: "no access to the port (see the group dialout)",
}
_OPEN_BUSY = "another program holds the port, or it is the system console"
_CALL_BUSY = "another call of the library is running in this process"
# A library that leaves no errno.
_UNKNOWN = {
    "cominit": "the port did not open",
    "comclose": "no port was open",
}
_NO_ANSWER = "no valid answer came back"


def reason_for(operation: str, code: Optional[int]) -> str:
    """What a -1 from `operation` with errno `code` means."""
    if code == _errno.EBUSY:
        return _OPEN_BUSY if operation == "cominit" else _CALL_BUSY
    if code in _REASONS:
        return _REASONS[code]
    return _UNKNOWN.get(operation, _NO_ANSWER)


class Error(OSError):
    """A call on the timer failed: `operation` (the library function, e.g.
    "getall") on COM `port`. `errno` is the library's errno (None when the
    device answered but does not hold what a checked write sent: then
    `differences` lists what differs). It pickles, so it crosses process
    pools as it is."""

    operation: str
    port: int
    reason: str
    differences: tuple[Any, ...]

    def __init__(self, operation: str, port: int, errno: Optional[int] = None,
                 reason: Optional[str] = None, differences: Sequence[Any] = ()) -> None:
        self.operation = operation
        self.port = port
        self.reason = reason if reason is not None else reason_for(operation, errno)
        self.differences = tuple(differences)
        super().__init__(errno, f"{operation} on COM{port} failed: {self.reason}")

    def __str__(self) -> str:
        return str(self.strerror)

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), (self.operation, self.port, self.errno, self.reason, self.differences))
