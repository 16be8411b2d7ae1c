"""Loads a wrapper library that calls lanvik_setstate through ctypes into
this process, which has the C library loaded first, and checks that the
call switched the loads of the drop-in's COM1, as its state file shows.

    setstate_wrapper_test.py WRAPPER STATE_FILE
"""
import ctypes
import os
import sys

wrapper_path, state_path = sys.argv[1:3]
os.environ["LANVIK_VIRTUALTIMER_STATE"] = state_path
if os.path.exists(state_path):
    os.remove(state_path)

wrapper = ctypes.CDLL(wrapper_path)
wrapper.switch_loads.argtypes = [ctypes.c_int32] * 5
wrapper.switch_loads.restype = ctypes.c_int32
result = wrapper.switch_loads(1, 0, 1, 1, 0)
if result != 0:
    sys.exit(f"switch_loads returned {result}")

with open(state_path) as state:
    com1 = next(line.split() for line in state if line.startswith("com1 "))
image = bytes.fromhex(com1[1])
if list(image[1:5]) != [0, 1, 1, 0]:
    sys.exit(f"COM1's loads are {list(image[1:5])}, not [0, 1, 1, 0]")
print("the wrapper's lanvik_setstate switched the drop-in's loads")
