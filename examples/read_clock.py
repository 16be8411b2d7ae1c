#!/usr/bin/env python3
"""Reads the timer's clock through the lanvik package and prints it.

    python3 read_clock.py [port]        (port 1, COM1, when none is given)

Exit status 0 when the timer answered, 1 when the port did not open or no
timer answered, 2 on a bad argument. From the source tree, run it with
PYTHONPATH=<build>/python; the package python3-lanvik installs it for every
Python 3.
"""
import sys

import lanvik


def main(argv):
    try:
        port = int(argv[1]) if len(argv) > 1 else 1
    except ValueError:
        port = 0
    if len(argv) > 2 or not 1 <= port <= 64:
        print(f"usage: {argv[0]} [port 1-64]", file=sys.stderr)
        return 2

    try:
        with lanvik.Port(port) as timer:
            clock = timer.gettime()
    except lanvik.Error as error:
        # error names the call and the port, and says why (error.errno).
        print(error, file=sys.stderr)
        return 1
    print(clock)  # e.g. "Wednesday 10:20:05"
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
