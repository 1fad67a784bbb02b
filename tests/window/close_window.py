#!/usr/bin/env python3
"""Helpers of close_test.sh for the X server in $DISPLAY.

  close_window.py close WINDOW              asks WINDOW to close, as a window manager's close
                                            button does (WM_DELETE_WINDOW)
  close_window.py button X Y W H RANK      the centre of the button of the message box at
                                            X,Y (W x H) whose label is the RANK-th widest (0 the
                                            widest): "X Y" on standard output

The message box draws its buttons as boxes of one ground on the box's own ground, each label in
one light colour; the buttons are found in that picture and told apart by the width of their
labels, so the order SDL lays them out in does not matter.
"""
import ctypes
import sys
from ctypes import c_char_p, c_int, c_long, c_ulong, c_void_p


def close(window):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = c_void_p
    x.XOpenDisplay.argtypes = [c_char_p]
    x.XInternAtom.restype = c_ulong
    x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                    ("display", c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                    ("format", c_int), ("l", c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]

    x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = [c_void_p]
    x.XCloseDisplay.argtypes = [c_void_p]
    d = x.XOpenDisplay(None)
    if not d:
        sys.exit("cannot open the display")
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    ok = x.XSendEvent(d, window, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)
    if not ok:
        sys.exit("XSendEvent failed")


def buttons(left, top, width, height):
    """The buttons' boxes (x0, y0, x1, y1) and their labels' widths, left to right."""
    from PIL import ImageGrab
    im = ImageGrab.grab(bbox=(left, top, left + width, top + height))
    px = im.load()
    ground = px[0, 0]
    # The buttons' ground: the commonest colour after the box's own.
    counts = {}
    for c in im.getdata():
        counts[c] = counts.get(c, 0) + 1
    button = sorted((n, c) for c, n in counts.items() if c != ground)[-1][1]
    # The row with the most of it crosses every button.
    row = max(range(height), key=lambda y: sum(px[x, y] == button for x in range(width)))
    spans, x = [], 0
    while x < width:
        if px[x, row] == ground:
            x += 1
            continue
        x0 = x
        while x < width and px[x, row] != ground:
            x += 1
        spans.append((x0, x - 1))
    found = []
    for x0, x1 in spans:
        mid = (x0 + x1) // 2
        y0 = row
        while y0 > 0 and px[mid, y0 - 1] != ground:
            y0 -= 1
        y1 = row
        while y1 < height - 1 and px[mid, y1 + 1] != ground:
            y1 += 1
        # The label: the brightest pixels inside the box's edge.
        inside = [(x, y) for x in range(x0 + 2, x1 - 1) for y in range(y0 + 2, y1 - 1)]
        light = max(sum(px[p]) for p in inside)
        xs = [x for x, y in inside if sum(px[x, y]) == light]
        found.append(((x0, y0, x1, y1), max(xs) - min(xs) + 1))
    return found


def main():
    if sys.argv[1] == "close":
        close(int(sys.argv[2]))
        return
    left, top, width, height = map(int, sys.argv[2:6])
    rank = int(sys.argv[6])
    found = buttons(left, top, width, height)
    if len(found) != 3:
        sys.exit(f"{len(found)} buttons in the message box, not 3")
    (x0, y0, x1, y1), _ = sorted(found, key=lambda b: -b[1])[rank]
    print(left + (x0 + x1) // 2, top + (y0 + y1) // 2)


main()
