#!/usr/bin/env python3
"""Clicks the left mouse button at X Y of an X display through the XTest
extension (libXtst), as a person would: the pointer moves there, the button
goes down and up.

Usage: scripts/xclick.py X Y          (the display is $DISPLAY)
"""
import ctypes
import ctypes.util
import os
import sys
import time


def library(name, fallback):
    path = ctypes.util.find_library(name) or fallback
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        sys.exit(f"xclick: cannot load {path}: {error}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    try:
        x, y = int(sys.argv[1]), int(sys.argv[2])
    except ValueError:
        sys.exit("xclick: X and Y must be whole numbers")
    xlib = library("X11", "libX11.so.6")
    xtst = library("Xtst", "libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit(f"xclick: cannot open the display {os.environ.get('DISPLAY', '(none)')}")
    # Screen -1: the screen the pointer is on. The pause lets the window see
    # the pointer enter before the press, as with a real mouse.
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    xlib.XSync(display, 0)
    time.sleep(0.2)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xlib.XSync(display, 0)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)
    print(f"xclick: clicked at {x},{y}")


if __name__ == "__main__":
    main()
