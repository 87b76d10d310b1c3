#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Input latency of vorsel's window, as the X server sees it: the time from
an input event (sent through XTEST) to the first drawing of the window's
pixels that it causes (reported by the DAMAGE extension), for pointer moves
(the program draws its own pointer) and for quick clicks on channel 1's
mute button (which the program sees at one of its polls and redraws).

  measure-input-latency.py WINDOW_ID SCALE [COUNT]

Prints one line per kind: name,median_ms,p90_ms,max_ms,missed. Needs the
window of `vorsel --scale SCALE DEMO.VSL` (it stops the song first, so that
nothing else draws in the rows watched) and python3-xlib.
"""
import random
import select
import sys
import time

from Xlib import X, display
from Xlib.ext import damage, xtest  # noqa: F401 (registers the extensions)

TIMEOUT_S = 0.3


def main():
    wid, scale = int(sys.argv[1], 0), int(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    d = display.Display()
    if not d.has_extension("DAMAGE") or not d.has_extension("XTEST"):
        sys.exit("measure-input-latency: the X server lacks DAMAGE or XTEST")
    d.damage_query_version()
    root = d.screen().root
    win = d.create_resource_object("window", wid)
    origin = root.translate_coords(win, 0, 0)
    win.damage_create(damage.DamageReportRawRectangles)
    d.sync()
    damage_event = d.extension_event.DamageNotify

    def screen_point(x, y):
        return origin.x + x * scale + scale // 2, origin.y + y * scale + scale // 2

    def move(x, y):
        rx, ry = screen_point(x, y)
        d.xtest_fake_input(X.MotionNotify, 0, x=rx, y=ry)

    def click():
        d.xtest_fake_input(X.ButtonPress, 1)
        d.xtest_fake_input(X.ButtonRelease, 1)

    def drain(quiet_s=0.1):
        """Reads events until none came for quiet_s."""
        while True:
            d.flush()
            if not select.select([d.fileno()], [], [], quiet_s)[0]:
                return
            while d.pending_events():
                d.next_event()

    def wait_for_rows(top, bottom, start):
        """Seconds from start to damage touching rows [top, bottom), or None."""
        while True:
            left = start + TIMEOUT_S - time.monotonic()
            if left <= 0:
                return None
            if not d.pending_events() and not select.select([d.fileno()], [], [], left)[0]:
                continue
            event = d.next_event()
            if event.type == damage_event:
                a = event.area
                if a.y < bottom and a.y + a.height > top:
                    return time.monotonic() - start

    def measure(name, act, rows):
        times, missed = [], 0
        for n in range(count):
            drain()
            # A random phase against the program's frames and passes.
            time.sleep(random.uniform(0, 0.02))
            start = time.monotonic()
            act(n)
            d.flush()
            t = wait_for_rows(*rows, start)
            if t is None:
                missed += 1
            else:
                times.append(t * 1000)
        times.sort()
        if not times:
            print(f"{name},,,,{missed}")
            return
        pick = lambda q: times[min(len(times) - 1, int(q * len(times)))]
        print(f"{name},{pick(0.5):.2f},{pick(0.9):.2f},{times[-1]:.2f},{missed}")

    # The song stopped (Stop pressed and held for a few polls): nothing
    # moves on the screen but what the events cause.
    move(258, 458)
    d.xtest_fake_input(X.ButtonPress, 1)
    d.flush()
    time.sleep(0.05)
    d.xtest_fake_input(X.ButtonRelease, 1)
    drain(0.5)
    # Pointer moves between two points of the view, 8 pixels apart.
    px, py = 320, 300
    measure("pointer move", lambda n: move(px + 8 * (n % 2), py), (py * scale - 2 * scale, (py + 24) * scale))
    # Quick clicks on channel 1's mute button: each toggles it.
    move(79, 87)
    measure("click on mute", lambda n: click(), (80 * scale, 95 * scale))


if __name__ == "__main__":
    main()
