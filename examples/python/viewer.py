#!/usr/bin/env python3
"""Plays a file in a window of the viewer's own through ctypes: python3 viewer.py FILE"""
import ctypes, ctypes.util, os, sys

lib = ctypes.CDLL(os.environ.get("ZORBEL_VIEWER_LIBRARY") or ctypes.util.find_library("ZorbelPlayerViewer")
                  or "libZorbelPlayerViewer.so.1")

class Event(ctypes.Structure):  # zorbel_event, field by field
    _fields_ = [("id", ctypes.c_int), ("error", ctypes.c_int), ("media_error", ctypes.c_ulong),
                ("media_type", ctypes.c_int), ("position", ctypes.c_int64), ("length", ctypes.c_int64),
                ("action", ctypes.c_int), ("button", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("key", ctypes.c_int), ("key_down", ctypes.c_int), ("inside", ctypes.c_int)]

lib.zorbel_error_string.restype = ctypes.c_char_p
TOPLEVEL, OPENED, END, POSITION, CLOSE = ctypes.c_ulong(-1 % 2**64), 1, 5, 6, 14
viewer = ctypes.c_void_p()

def check(rc):
    if rc != 0:
        sys.exit("zorbel: " + lib.zorbel_error_string(rc).decode())

check(lib.zorbel_viewer_create(TOPLEVEL, ctypes.byref(viewer)))
check(lib.zorbel_viewer_open(viewer, os.fsencode(sys.argv[1]), 0))
check(lib.zorbel_viewer_play(viewer))
event = Event()
while lib.zorbel_viewer_wait_event(viewer, -1, ctypes.byref(event)) == 0 and event.id not in (END, CLOSE):
    if event.id == POSITION:
        print("position %.1f of %.1f s" % (event.position / 1e7, event.length / 1e7), flush=True)
print("end" if event.id == END else "closed", flush=True)
lib.zorbel_viewer_destroy(viewer)
