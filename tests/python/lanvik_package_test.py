"""The lanvik Python package on the virtual timer's drop-in library: what a
Python caller meets. Real time (about a minute and a half): every exchange
takes its waits; run alone, as the stalled write times a signal.

Run with the staged package (<build>/python) on PYTHONPATH, the drop-in's
folder first in LD_LIBRARY_PATH, and LANVIK_VIRTUALTIMER_STATE naming a
scratch state file (COM1 holds a timer, COM2 and COM3 nothing).
"""
import concurrent.futures
import ctypes
import errno
import gc
import importlib.metadata
import json
import multiprocessing
import os
import pickle
import signal
import subprocess
import sys
import threading
import time
import unittest
from unittest import mock

import lanvik
from lanvik import _check, _library


def new_events(first_hour=0):
    events = lanvik.Events()
    for i, event in enumerate(events):
        event.load, event.on, event.day = i % 4, i % 2 == 0, 5  # Fridays
        event.hours, event.minutes, event.seconds = first_hour + i, 2 * i, 3 * i
    return events


def unless_stalled(action):
    # Beside other builds the machine may hold this process up past the
    # device's limit, which the library reports (ETIMEDOUT): tried again.
    for _ in range(2):
        try:
            return action()
        except lanvik.Error as error:
            if error.errno != errno.ETIMEDOUT:
                raise
    return action()


def read_state_of_com2(_):
    # In a worker process of a pool: COM2 has nothing attached.
    with lanvik.Port(2) as port:
        return port.getstate()


def write_table_of_com1():
    # In another process, which the test stops mid-write.
    with lanvik.Port(1) as port:
        print("writing", flush=True)
        try:
            port.setalarm(new_events(first_hour=1), verify=True)
        except lanvik.Error as error:
            print(json.dumps({"errno": error.errno, "reason": error.reason}))
            sys.exit(3)


def open_elsewhere(number):
    """The exit status of another process's Port(number): 0 opened, 1 not."""
    return subprocess.run([sys.executable, "-c", f"import lanvik; lanvik.Port({number})"],
                          stderr=subprocess.DEVNULL).returncode


class WhatTheInstallHolds(unittest.TestCase):
    def test_version_and_metadata_agree_and_the_package_is_typed(self):
        self.assertEqual(importlib.metadata.version("lanvik"), lanvik.__version__)
        self.assertRegex(lanvik.__version__, r"^\d+\.\d+\.\d+$")
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(lanvik.__file__), "py.typed")))

    def test_fields_sit_at_the_offsets_of_lanvik_h(self):
        self.assertEqual(ctypes.sizeof(lanvik.Image), 74)
        offsets = {name: getattr(lanvik.Image, name).offset
                   for name in ("marker", "loads", "seconds", "minutes", "hours", "weekday",
                                "events", "endmark")}
        self.assertEqual(offsets, {"marker": 0, "loads": 1, "seconds": 5, "minutes": 6,
                                   "hours": 7, "weekday": 8, "events": 9, "endmark": 73})
        image = lanvik.Image()
        image.events[15].seconds = 0x3B
        event = image.events[0]
        event.load, event.on, event.day = 1, True, 8
        raw = bytes(image)
        self.assertEqual((raw[9], raw[69 + 3]), (1 << 6 | 1 << 5 | 8, 0x3B))
        self.assertEqual(repr(event), "Event(load=1, on=True, day=8, hours=0, minutes=0, seconds=0)")
        event.erase()
        self.assertEqual((repr(event), event.load, event.on, event.day), ("Event(erased)", 3, True, 15))

    def test_error_is_an_oserror_that_pickles(self):
        error = lanvik.Error("getall", 2, errno.ENXIO)
        self.assertIsInstance(error, OSError)
        copy = pickle.loads(pickle.dumps(error))
        self.assertEqual((type(copy), copy.operation, copy.port, copy.errno, str(copy)),
                         (lanvik.Error, "getall", 2, errno.ENXIO, str(error)))
        self.assertIn("nothing answered", str(error))


class RefusedBeforeAnyExchange(unittest.TestCase):
    def test_types_and_ranges(self):
        port = lanvik.Port(3)  # nothing attached; nothing below reaches it
        image = lanvik.Image()
        image.hours = 7
        cases = [
            ("COM 2**32+1", ValueError, lambda: lanvik.Port(2**32 + 1)),
            ("port as text", TypeError, lambda: lanvik.Port("1")),
            ("port as float", TypeError, lambda: lanvik.Port(1.0)),
            ("weekday 8", ValueError, lambda: port.settime(8, 0, 0, 0)),
            ("weekday 0", ValueError, lambda: port.settime(0, 0, 0, 0)),
            ("hours 24", ValueError, lambda: port.settime(1, 24, 0, 0)),
            ("seconds as text", TypeError, lambda: port.settime(1, 0, 0, "5")),
            ("load 256", ValueError, lambda: port.setstate(256, 0, 0, 0)),
            ("load -1", ValueError, lambda: port.setstate(0, 0, 0, -1, verify=True)),
            ("load as float", TypeError, lambda: port.setstate(0.5, 0, 0, 0)),
            ("setall of bytes", TypeError, lambda: port.setall(bytes(74))),
            ("setalarm of a list", TypeError, lambda: port.setalarm([1, 2])),
            ("checked write of no time", ValueError, lambda: port.write(lanvik.Image())),
            ("image hours 300", ValueError, lambda: setattr(image, "hours", 300)),
            ("image weekday 0", ValueError, lambda: setattr(image, "weekday", 0)),
            ("image hours as text", TypeError, lambda: setattr(image, "hours", "7")),
            ("load state 256", ValueError, lambda: image.loads.__setitem__(0, 256)),
            ("event day 9", ValueError, lambda: setattr(image.events[0], "day", 9)),
            ("event load 4", ValueError, lambda: setattr(image.events[0], "load", 4)),
            ("event minutes 60", ValueError, lambda: setattr(image.events[0], "minutes", 60)),
        ]
        with mock.patch.object(_library, "call", wraps=_library.call) as call:
            for name, exception, action in cases:
                with self.subTest(name), self.assertRaises(exception):
                    action()
            call.assert_not_called()
        self.assertEqual((image.hours, bytes(image.events[0])), (7, bytes(4)))
        port.close()


class TheWriteCheck(unittest.TestCase):
    def test_the_clock_is_judged_where_it_has_run_to_behind_late_status(self):
        # setall then getall behind an adapter whose line calls take 1 ms
        # and whose status is 16 ms old besides: each of the 592 bits
        # received waits that long, in setall's receive and in the
        # read-back, none in the send. The clock landed 11.5 s late and was
        # latched 6.8 s after: Sunday 23:59:58 has run to Monday 0:00:05.
        send = 10.666 + 3.558 + 592 * 0.016
        read = 4.746 + 1.782 + 592 * 0.016
        times = _check.Times(0.0, send, send, send + read)
        sent = lanvik.Clock(7, 23, 59, 58)
        for held, same in (((1, 0, 0, 5), True), ((1, 0, 0, 7), True), ((1, 0, 0, 2), False),
                           ((1, 0, 0, 9), False)):
            with self.subTest(held=held):
                difference = _check.compare_clock(sent, lanvik.Clock(*held), times, whole=True)
                self.assertEqual(difference is None, same, difference)


class OnTheDropIn(unittest.TestCase):
    def test_a_checked_write_then_a_read_gives_back_what_was_written(self):
        image = lanvik.Image()
        image.marker = 0x12  # the library sends 0xF5 whatever is given
        image.loads = (1, 0, 0, 1)
        image.clock = (3, 10, 20, 30)
        image.events = new_events()
        with lanvik.Port(1) as port:
            self.assertEqual(repr(port), "<lanvik.Port COM1 open>")
            unless_stalled(lambda: port.write(image))
            held = port.getall()
        self.assertEqual(repr(port), "<lanvik.Port COM1 closed>")
        self.assertEqual((held.marker, held.endmark), (lanvik.MARKER, lanvik.ENDMARK))
        self.assertEqual(list(held.loads), [1, 0, 0, 1])
        self.assertEqual(bytes(held.events), bytes(image.events))
        # The clock came in with the head and has run on since.
        self.assertEqual((held.weekday, held.hours, held.minutes), (3, 10, 20))
        self.assertIn(held.seconds, range(30, 48))
        self.assertIn("loads=(1, 0, 0, 1), clock=(3, 10, 20,", repr(held))

    def test_a_port_with_nothing_attached_raises_error_naming_the_call(self):
        with lanvik.Port(2) as port:
            with self.assertRaises(lanvik.Error) as raised:
                port.getstate()
        self.assertEqual((raised.exception.operation, raised.exception.port), ("getstate", 2))
        self.assertEqual(raised.exception.errno, errno.ENXIO)
        self.assertIn("getstate on COM2 failed: nothing answered", str(raised.exception))

    def test_an_error_in_a_process_pool_worker_comes_back_as_it_was_raised(self):
        context = multiprocessing.get_context("spawn")
        with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
            with self.assertRaises(lanvik.Error) as raised:
                pool.submit(read_state_of_com2, None).result()
        self.assertEqual((raised.exception.operation, raised.exception.port,
                          raised.exception.errno), ("getstate", 2, errno.ENXIO))

    def test_a_port_that_does_not_open_raises_error(self):
        with self.assertRaises(lanvik.Error) as raised:
            lanvik.Port(0)
        self.assertEqual((raised.exception.operation, raised.exception.errno),
                         ("cominit", errno.ENOENT))
        self.assertIn("no such port", str(raised.exception))

    def test_a_closed_or_superseded_port_refuses_calls_at_once(self):
        port = lanvik.Port(1)
        port.close()
        port.close()  # a second close does nothing
        self.assertFalse(port.is_open)
        with self.assertRaises(lanvik.Error) as raised:
            port.gettime()
        self.assertEqual(raised.exception.errno, errno.EBADF)
        first = lanvik.Port(1)
        lanvik.Port(3).close()  # the library holds one port: this closed COM1
        self.assertFalse(first.is_open)
        with self.assertRaises(lanvik.Error) as raised:
            first.getall()
        self.assertIn("closed", str(raised.exception))

    def test_a_dropped_port_lets_its_port_go(self):
        port = lanvik.Port(1)
        self.assertEqual(open_elsewhere(1), 1)  # held by this process
        del port
        gc.collect()
        self.assertEqual(open_elsewhere(1), 0)

    def test_two_threads_on_one_port_take_turns(self):
        port = lanvik.Port(1)
        failures, states = [], []

        def reads():
            try:
                for _ in range(3):
                    states.append(port.getstate())
                    self.assertIn(port.gettime().weekday, range(1, 8))
            except Exception as failure:  # noqa: BLE001, reported below
                failures.append(failure)

        reader = threading.Thread(target=reads)
        reader.start()
        unless_stalled(lambda: port.setstate(1, 0, 1, 0, verify=True))
        reader.join()
        self.assertEqual(failures, [])
        self.assertEqual(port.getstate(), (1, 0, 1, 0))
        self.assertTrue(all(state in {(1, 0, 1, 0), states[0]} for state in states), states)
        port.close()

    def test_close_waits_for_the_call_running_on_another_thread(self):
        port = lanvik.Port(1)
        order, images = [], []

        def read():
            images.append(port.getall())
            order.append("read")

        reader = threading.Thread(target=read)
        reader.start()
        while _library.lock.acquire(blocking=False):  # until the read holds the library
            _library.lock.release()
            time.sleep(0.001)
        port.close()
        order.append("closed")
        reader.join()
        self.assertEqual(order, ["read", "closed"])
        self.assertTrue(images[0].valid)
        self.assertEqual(open_elsewhere(1), 0)

    def test_a_checked_write_raises_when_the_device_ignored_it(self):
        with lanvik.Port(1) as port:
            before = port.getalarm()
            sent = next(table for table in (new_events(first_hour=3), new_events())
                        if bytes(table) != bytes(before))
            # The library says the write went out, but nothing reached the
            # device: only the read-back can tell.
            with mock.patch.dict(_library._functions, {"setalarm": lambda table: 0}), \
                    self.assertRaises(lanvik.Error) as raised:
                port.setalarm(sent, verify=True)
        differences = raised.exception.differences
        self.assertIsNone(raised.exception.errno)
        self.assertEqual([(d.what, d.row) for d in differences],
                         [("event", i + 1) for i in range(16) if bytes(before[i]) != bytes(sent[i])])
        self.assertIn("does not hold what was sent: event", str(raised.exception))

    def test_a_checked_write_raises_when_the_computer_stalled_mid_write(self):
        with lanvik.Port(1) as port:
            before = bytes(port.getalarm())
            if before == bytes(new_events(first_hour=1)):  # a write that once landed
                unless_stalled(lambda: port.setalarm(new_events(), verify=True))
                before = bytes(port.getalarm())
        writer = subprocess.Popen(
            [sys.executable, "-c", "import lanvik_package_test as t; t.write_table_of_com1()"],
            cwd=os.path.dirname(os.path.abspath(__file__)), stdout=subprocess.PIPE, text=True)
        self.assertEqual(writer.stdout.readline(), "writing\n")
        # Into the table's part of the send: the device has taken the head,
        # and gives the exchange up at the stall.
        time.sleep(7.0)
        writer.send_signal(signal.SIGSTOP)
        time.sleep(0.4)
        writer.send_signal(signal.SIGCONT)
        raised = json.loads(writer.communicate()[0])
        self.assertEqual(writer.returncode, 3)
        self.assertIn(raised["errno"], (None, errno.ETIMEDOUT), raised)
        with lanvik.Port(1) as port:
            self.assertEqual(bytes(port.getalarm()), before)


if __name__ == "__main__":
    unittest.main()
