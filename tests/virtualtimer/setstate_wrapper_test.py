"""Loads a wrapper library that calls lanvik_setstate through ctypes into
this process, which has the C library loaded first, and checks that the
call switched the loads of the drop-in's COM1, as its state file shows.

    setstate_wrapper_test.py WRAPPER STATE_FILE
"""
import ctypes
import errno
import os
import sys

wrapper_path, state_path = sys.argv[1:3]
os.environ["LANVIK_VIRTUALTIMER_STATE"] = state_path
if os.path.exists(state_path):
    os.remove(state_path)

wrapper = ctypes.CDLL(wrapper_path, use_errno=True)
wrapper.switch_loads.argtypes = [ctypes.c_int32] * 5
wrapper.switch_loads.restype = ctypes.c_int32
# Tried again, three tries in all, while the library says the machine held
# this process up past the device's limit, as another build beside it may.
for _ in range(3):
    result = wrapper.switch_loads(1, 0, 1, 1, 0)
    if result == 0 or ctypes.get_errno() != errno.ETIMEDOUT:
        break
if result != 0:
    sys.exit(f"switch_loads returned {result}, errno {ctypes.get_errno()}")

with open(state_path) as state:
    com1 = next(line.split() for line in state if line.startswith("com1 "))
image = bytes.fromhex(com1[1])
if list(image[1:5]) != [0, 1, 1, 0]:
    sys.exit(f"COM1's loads are {list(image[1:5])}, not [0, 1, 1, 0]")
print("the wrapper's lanvik_setstate switched the drop-in's loads")
