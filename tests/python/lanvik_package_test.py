"""The lanvik Python package on the virtual timer's drop-in library: what a
Python caller meets. Real time (about 25 s): every exchange takes its waits.

Run with the package on PYTHONPATH, the drop-in's folder first in
LD_LIBRARY_PATH, and LANVIK_VIRTUALTIMER_STATE naming a scratch state file
(COM1 holds a timer, COM2 and COM3 nothing).
"""
import ctypes
import unittest

import lanvik


class ImageLayout(unittest.TestCase):
    def test_fields_sit_at_the_offsets_of_lanvik_h(self):
        self.assertEqual(ctypes.sizeof(lanvik.Image), 74)
        offsets = {name: getattr(lanvik.Image, name).offset
                   for name in ("marker", "loads", "seconds", "minutes", "hours", "weekday",
                                "events", "endmark")}
        self.assertEqual(offsets, {"marker": 0, "loads": 1, "seconds": 5, "minutes": 6,
                                   "hours": 7, "weekday": 8, "events": 9, "endmark": 73})
        image = lanvik.Image()
        image.events[15].seconds = 0x3B
        image.events[0].control = 0x48
        raw = bytes(image)
        self.assertEqual((raw[9], raw[69 + 3]), (0x48, 0x3B))


class OnTheDropIn(unittest.TestCase):
    def test_setall_then_getall_gives_back_what_was_written(self):
        image = lanvik.Image()
        image.marker = 0x12  # the library sends 0xF5 whatever is given
        image.loads[:] = [1, 0, 0, 1]
        image.weekday, image.hours, image.minutes, image.seconds = 3, 10, 20, 30
        for i, event in enumerate(image.events):
            event.control = (i % 4) << 6 | (i % 2) << 5 | 5  # Fridays
            event.hours, event.minutes, event.seconds = i, 2 * i, 3 * i
        with lanvik.Port(1) as port:
            port.setall(image)
            held = port.getall()
        self.assertEqual((held.marker, held.endmark), (lanvik.MARKER, lanvik.ENDMARK))
        self.assertEqual(list(held.loads), [1, 0, 0, 1])
        self.assertEqual(bytes(held.events), bytes(image.events))
        # The clock came in with the head and has run on for the rest of
        # the write and the read.
        self.assertEqual((held.weekday, held.hours, held.minutes), (3, 10, 20))
        self.assertIn(held.seconds, range(30, 42))

    def test_setstate_switches_the_loads_and_getstate_reads_them(self):
        with lanvik.Port(1) as port:
            port.setstate(0, 1, 0x101, 0)
            self.assertEqual(port.getstate(), (0, 1, 1, 0))
            clock = port.gettime()
        self.assertIn(clock.weekday, range(1, 8))

    def test_a_port_with_nothing_attached_raises_error_naming_the_call(self):
        with lanvik.Port(2) as port:
            with self.assertRaises(lanvik.Error) as raised:
                port.getstate()
        self.assertEqual((raised.exception.operation, raised.exception.port), ("getstate", 2))
        self.assertIn("getstate on COM2 failed", str(raised.exception))

    def test_a_port_that_does_not_open_raises_error(self):
        with self.assertRaises(lanvik.Error) as raised:
            lanvik.Port(0)
        self.assertEqual(raised.exception.operation, "cominit")
        self.assertIn("no such port", str(raised.exception))

    def test_a_closed_port_refuses_calls_at_once(self):
        port = lanvik.Port(1)
        port.close()
        port.close()  # a second close does nothing
        with self.assertRaises(lanvik.Error):
            port.gettime()
        first = lanvik.Port(1)
        lanvik.Port(3).close()  # the library holds one port: this closed COM1
        with self.assertRaises(lanvik.Error) as raised:
            first.getall()
        self.assertIn("closed", str(raised.exception))

    def test_setall_takes_only_an_image(self):
        with lanvik.Port(1) as port:
            with self.assertRaises(TypeError):
                port.setall(bytes(74))


if __name__ == "__main__":
    unittest.main()
