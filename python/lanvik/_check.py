"""Whether the device holds what a write sent, judged by reading it back at
once, as timerctl's write check judges it.

The protocol has no acknowledgement: a set function's 0 says only that the
image received before the send was valid, and a device that gave an
exchange up half-way (a host held up mid-send) keeps its old events. Loads
and events are compared exactly. The clock has run on since it was sent,
so it is judged by where the sent one has run to: from the moment the
device took it to the moment the read-back latched it, each estimated from
the measured times of the two calls. A USB adapter's line calls stretch
both, and where its status comes late every sample of a receive waits for
it: the read-back is a receive alone, so its stretch a line call is taken
as the set call's receive's, and the rest of the set call's stretch is
shared out over its send.
"""
from __future__ import annotations

from typing import NamedTuple, Optional

from ._image import Clock, Event, Events


class _Cost(NamedTuple):
    """An exchange's fixed waits (ms) and the line calls it makes."""
    waits: float
    calls: int

    def __add__(self, other: object) -> "_Cost":
        assert isinstance(other, _Cost)
        return _Cost(self.waits + other.waits, self.calls + other.calls)

    def __mul__(self, count: object) -> "_Cost":
        assert isinstance(count, int)
        return _Cost(self.waits * count, self.calls * count)


# The library's waits: the start sequence (five steps of 2 ms, six level
# changes), a bit in (clock high and low, 4 ms each: a sample and two
# changes), a bit out (2 ms of data set-up more: three changes).
_START = _Cost(10, 6)
_BIT_IN = _Cost(8, 3)
_BIT_OUT = _Cost(10, 3)
GET_ALL = _START + _BIT_IN * (8 * 74)
GET_HEAD = _START + _BIT_IN * (8 * 9)
SET_ALL = GET_ALL + _BIT_OUT * (8 * 74)
SET_HEAD = GET_ALL + _BIT_OUT * (8 * 9)
assert (GET_ALL.waits, GET_HEAD.waits, SET_ALL.waits, SET_HEAD.waits) == (4746, 586, 10666, 5466)

_CLOCK_TOLERANCE = 2  # seconds either way
_WEEK = 7 * 86400


class Times(NamedTuple):
    """When the write and the read-back began and ended, in seconds of one
    monotonic clock."""
    send_start: float
    send_end: float
    read_start: float
    read_end: float


class Difference(NamedTuple):
    """One thing the device holds otherwise than sent. `what`: "load" (row
    1-4, the state bytes), "clock" (row 0, Clock values; `held` None when
    the device's fields make no time of the week, `sent` where the clock
    sent should have run to by the read-back) or "event" (row 1-16, Event
    records)."""
    what: str
    row: int
    held: object
    sent: object

    def __str__(self) -> str:
        if self.what == "clock":
            shows = "no time" if self.held is None else str(self.held)
            return f"the clock shows {shows}, {self.sent} expected"
        return f"{self.what} {self.row} holds {self.held!r}, sent {self.sent!r}"


def _into(part: _Cost, whole: _Cost, took_ms: float) -> float:
    # How far into an exchange of `whole` that took `took_ms` its first
    # `part` had ended: its waits, and the time beyond the waits shared out
    # evenly over the line calls, as each call adds its own time to them.
    per_call = max(0.0, took_ms - whole.waits) / whole.calls
    return part.waits + part.calls * per_call


def _head_landed(send: _Cost, read: _Cost, send_ms: float, read_ms: float) -> float:
    # How far into a set call that took `send_ms` its head had landed: the
    # whole image received (stretched as the read-back of `read` that took
    # `read_ms` was, a line call), then the head sent.
    if read_ms <= 0:
        return _into(SET_HEAD, send, send_ms)
    send_beyond = max(0.0, send_ms - send.waits)
    receive_beyond = min(send_beyond, max(0.0, read_ms - read.waits) / read.calls * GET_ALL.calls)
    send_calls = send.calls - GET_ALL.calls
    head_calls = SET_HEAD.calls - GET_ALL.calls
    return SET_HEAD.waits + receive_beyond + (send_beyond - receive_beyond) / send_calls * head_calls


def _second_of_week(clock: Clock) -> int:
    return ((clock.weekday - 1) * 24 + clock.hours) * 3600 + clock.minutes * 60 + clock.seconds


def _clock_at(second: int) -> Clock:
    days, rest = divmod(second % _WEEK, 86400)
    return Clock(days + 1, rest // 3600, rest // 60 % 60, rest % 60)


def compare_loads(sent: tuple[int, ...], held: tuple[int, ...]) -> list[Difference]:
    return [Difference("load", k + 1, h, s) for k, (s, h) in enumerate(zip(sent, held)) if s != h]


def compare_events(sent: Events, held: Events) -> list[Difference]:
    return [Difference("event", i + 1, Event.from_buffer_copy(h), Event.from_buffer_copy(s))
            for i, (s, h) in enumerate(zip(sent, held)) if bytes(s) != bytes(h)]


def compare_clock(sent: Clock, held: Clock, times: Times, whole: bool) -> Optional[Difference]:
    """`whole`: setall read back with getall; else settime with gettime."""
    send, read = (SET_ALL, GET_ALL) if whole else (SET_HEAD, GET_HEAD)
    # The clock lands with the head, after the whole image was read.
    took = times.send_start * 1000 + _head_landed(
        send, read, (times.send_end - times.send_start) * 1000,
        (times.read_end - times.read_start) * 1000)
    # The read-back latches what it sends after its start sequence.
    latched = times.read_start * 1000 + _into(_START, read,
                                              (times.read_end - times.read_start) * 1000)
    ran = latched - took
    ran_seconds = int((abs(ran) + 500) // 1000) * (1 if ran >= 0 else -1)
    expected = (_second_of_week(sent) + ran_seconds) % _WEEK
    if not held.in_week():
        return Difference("clock", 0, None, _clock_at(expected))
    apart = (_second_of_week(held) - expected) % _WEEK
    if apart > _WEEK // 2:
        apart -= _WEEK
    if abs(apart) <= _CLOCK_TOLERANCE:
        return None
    return Difference("clock", 0, held, _clock_at(expected))
