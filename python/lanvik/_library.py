"""liblanvik loaded once a process, its ten functions typed as lanvik.h
declares them."""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Any, Callable, Dict, Optional

from ._image import Events, Image

_byte_out = ctypes.POINTER(ctypes.c_uint8)
_int = ctypes.c_int32
_SIGNATURES = {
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


def _setstate_address(library: ctypes.CDLL) -> int:
    # The library exports setstate only under its version LANVIK_1, so that
    # the C library's setstate (random()'s) stays apart from it; a lookup by
    # the bare name, as ctypes makes, would find the C library's.
    dlvsym = ctypes.CDLL(None).dlvsym
    dlvsym.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    dlvsym.restype = ctypes.c_void_p
    address = dlvsym(library._handle, b"setstate", b"LANVIK_1")
    if not address:
        raise OSError(f"{library._name} has no setstate@LANVIK_1")
    return int(address)


def _load(name: Optional[str] = None) -> Dict[str, Callable[..., int]]:
    # use_errno: after a -1 the library's errno says why, read through
    # ctypes.get_errno() before anything else can change it.
    if sys.platform == "win32":
        # stdcall on 32-bit Windows, the C convention on 64-bit.
        kind = ctypes.WinDLL if ctypes.sizeof(ctypes.c_void_p) == 4 else ctypes.CDLL
        library = kind(name or "lanvik.dll", use_errno=True)
    else:
        # By soname, so the loader's ordinary search (LD_LIBRARY_PATH first)
        # chooses the file: the real library or the virtual timer's.
        library = ctypes.CDLL(name or "liblanvik.so.1", use_errno=True)
    functions: Dict[str, Callable[..., int]] = {}
    for function, argtypes in _SIGNATURES.items():
        if function == "setstate" and sys.platform != "win32":
            call = ctypes.CFUNCTYPE(_int, *argtypes, use_errno=True)(_setstate_address(library))
        else:
            call = getattr(library, function)
            call.argtypes = argtypes
            call.restype = _int
        functions[function] = call
    return functions


# The library holds one port for the process and runs one call at a time:
# every call goes through this lock, and cominit and comclose too, so that
# no Port, on any thread, opens, closes or calls while another's call runs.
# Reentrant, so that a checked write holds it across its write and its
# read-back.
lock = threading.RLock()
_functions: Optional[Dict[str, Callable[..., int]]] = None


def _after_fork() -> None:
    # A child forked while another thread held the lock would wait for it
    # for ever: that thread is not in the child.
    global lock
    lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork)


def call(function: str, *arguments: Any) -> tuple[int, int]:
    """The library's result and the errno it left; the caller holds `lock`."""
    global _functions
    if _functions is None:
        _functions = _load()
    ctypes.set_errno(0)
    result = _functions[function](*arguments)
    return result, ctypes.get_errno()
