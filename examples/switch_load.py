#!/usr/bin/env python3
"""Switches one of the timer's loads on or off and reads it back.

    python3 switch_load.py PORT LOAD on|off        (LOAD 1-4)

The other three loads are sent as the timer has them. The write is checked:
the timer is read back at once, and what it holds must be what was sent
(a write's own success says only that the timer answered before it).
Exit status 0 when the timer holds the new state, 1 when the port did not
open, the timer did not answer or does not hold it, 2 on a bad argument.
From the source tree, run it with PYTHONPATH=<build>/python.
"""
import sys

import lanvik


def main(argv):
    if len(argv) != 4 or argv[3] not in ("on", "off"):
        print(f"usage: {argv[0]} PORT LOAD on|off", file=sys.stderr)
        return 2
    try:
        port, load = int(argv[1]), int(argv[2])
        if not 1 <= load <= 4:
            raise ValueError(f"no load {load}")
        with lanvik.Port(port) as timer:
            states = list(timer.getstate())
            states[load - 1] = int(argv[3] == "on")
            timer.setstate(*states, verify=True)
    except ValueError as error:
        print(f"{argv[0]}: {error}", file=sys.stderr)
        return 2
    except lanvik.Error as error:
        print(error, file=sys.stderr)
        return 1
    print(f"load {load} {argv[3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
