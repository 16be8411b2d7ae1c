#!/usr/bin/env python3
"""Reads the timer's clock through liblanvik with ctypes and prints it.

    python3 read_clock.py [port]        (port 1, COM1, when none is given)

Exit status 0 when the timer answered, 1 when the port did not open or no
timer answered, 2 on a bad argument.
"""
import ctypes
import sys

WEEKDAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")


def load_library():
    # By soname, so the loader's ordinary search (LD_LIBRARY_PATH first)
    # chooses the file. The functions use the C calling convention on Linux:
    # CDLL, not WinDLL; stdcall is a 32-bit Windows matter only.
    lib = ctypes.CDLL("liblanvik.so.1")
    byte_out = ctypes.POINTER(ctypes.c_uint8)
    lib.cominit.argtypes = [ctypes.c_int32]
    lib.cominit.restype = ctypes.c_int32
    lib.comclose.argtypes = []
    lib.comclose.restype = ctypes.c_int32
    lib.gettime.argtypes = [byte_out, byte_out, byte_out, byte_out]
    lib.gettime.restype = ctypes.c_int32
    return lib


def main(argv):
    try:
        port = int(argv[1]) if len(argv) > 1 else 1
    except ValueError:
        port = 0
    if len(argv) > 2 or not 1 <= port <= 64:
        print(f"usage: {argv[0]} [port 1-64]", file=sys.stderr)
        return 2

    lib = load_library()
    if lib.cominit(port) != 0:
        print(f"COM{port} did not open (no such port, no access, or in use)", file=sys.stderr)
        return 1
    weekday, hours, minutes, seconds = (ctypes.c_uint8() for _ in range(4))
    result = lib.gettime(ctypes.byref(weekday), ctypes.byref(hours),
                         ctypes.byref(minutes), ctypes.byref(seconds))
    lib.comclose()

    if result != 0:
        print(f"no timer answered on COM{port}", file=sys.stderr)
        return 1
    name = WEEKDAYS[weekday.value - 1] if 1 <= weekday.value <= 7 else "(no weekday)"
    print(f"{name} {hours.value:02d}:{minutes.value:02d}:{seconds.value:02d}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
