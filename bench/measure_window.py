#!/usr/bin/env python3
"""Measures the window program as a new user meets it, on an X display
without a window manager (Xvfb): a fresh data folder made by tolvane-cli,
the program started on it, the import of a CSV of N contacts through the
Import button, a restart and an unlock with the N contacts, clicks on the Name
header, and 20 switches between the categories General and Work. It prints
the times (from the key or click that starts an action to the screen showing
its result, found by polling the screen's pixels) and the program's resident
memory (VmRSS) after the unlock and after the switches.

Usage: measure_window.py CONTACTS WORK_FOLDER [--build BUILD] [--display :N] [--sorts K]
                         [--imported DATA_FOLDER]

--imported skips the import and measures the rest on a data folder an
earlier run imported into (WORK_FOLDER/data; the password is this script's).

WORK_FOLDER must not exist; it receives the data folder, the CSV and a few
screenshots for checking what was measured. An Xvfb is started on the display
when none answers there. Needs xdotool and libX11.

The clicks go to places in the main window as it opens at its first size
(768x716 on a 1280x1024 screen without a window manager): the Import button,
the Name header, the categories.
"""

import argparse
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

PASSWORD = "Measure-pass-1234"
MAIN_TITLE = "^Tolvane - The secure contact organizer$"
# Offsets in the main window at its first size.
IMPORT_BUTTON = (248, 637)
NAME_HEADER = (256, 83)
GENERAL_CATEGORY = (63, 31)
WORK_CATEGORY = (55, 49)
# The rows of the contacts list, below its header.
ROWS = (230, 95, 160, 300)
# A pixel of the lock panel (blue, green, red).
LOCK_BLUE = b"\xff\x00\x00"
# The list is taken as drawn when its pixels have not changed for this long.
SETTLED_S = 0.4


class Screen:
    """Polls the pixels of a part of the screen through libX11, and clicks
    and presses keys through the XTEST extension, so that the moment an
    action starts is known to the millisecond (a command such as xdotool
    takes a varying tenth of a second or more to start and to send it)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def click(self):
        """Presses and releases the first button; returns the moment it was sent."""
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XSync(self.display, 0)
        return time.monotonic()

    def key(self, name):
        """Presses and releases a key (an X keysym name); returns the moment it was sent."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return time.monotonic()

    def pixels(self, x, y, width, height):
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, all_planes, z_pixmap)
        # struct XImage begins: int width, height, xoffset, format; char* data; ...
        data = ctypes.c_void_p.from_address(image + 16).value
        bytes_per_line = ctypes.c_int.from_address(image + 44).value
        taken = ctypes.string_at(data, bytes_per_line * height)
        self.x11.XFree(data)
        self.x11.XFree(image)
        return taken


class Window:
    def __init__(self, args, data_folder):
        self.args = args
        self.env = dict(os.environ, DISPLAY=args.display)
        self.process = subprocess.Popen([os.path.join(args.build, "bin", "tolvane"), "--data-dir", data_folder],
                                        env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.id = self.wait_for_window(MAIN_TITLE, 30)
        geometry = self.xdotool("getwindowgeometry", "--shell", self.id)
        values = dict(line.split("=") for line in geometry.split())
        self.left, self.top = int(values["X"]), int(values["Y"])
        self.screen = Screen(args.display)

    def xdotool(self, *words):
        return subprocess.run(["xdotool", *words], env=self.env, capture_output=True, text=True).stdout.strip()

    def windows(self, title):
        return set(self.xdotool("search", "--onlyvisible", "--name", title).split())

    def wait_for_window(self, title, timeout_s, known=frozenset()):
        """The id of a window named `title` that is not among `known`."""
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            found = self.windows(title) - known
            if found:
                return sorted(found)[-1]
            time.sleep(0.005)
        raise SystemExit("no window named " + title + " within " + str(timeout_s) + " s")

    def rows(self):
        x, y, width, height = ROWS
        return self.screen.pixels(self.left + x, self.top + y, width, height)

    def wait_for_rows_change(self, before, start, timeout_s=300, final=lambda rows: True):
        """Seconds from `start` until the rows differ from `before`, are
        `final` and then stay as they are for SETTLED_S, counted to their last
        change."""
        last, last_change = before, None
        while time.monotonic() - start < timeout_s:
            now = self.rows()
            moment = time.monotonic()
            if now != last:
                last, last_change = now, moment
            elif last_change is not None and moment - last_change >= SETTLED_S and final(now):
                return last_change - start
            time.sleep(0.002)
        raise SystemExit("the contacts list did not change within " + str(timeout_s) + " s")

    def point(self, offset):
        """Moves the pointer there, before the timed click."""
        self.screen.move(self.left + offset[0], self.top + offset[1])
        time.sleep(0.05)

    def click(self, offset):
        self.point(offset)
        return self.screen.click()

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.id)

    def resident_mb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return float("nan")

    def screenshot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(self.args.work, name)], env=self.env)

    def unlock(self):
        self.focus()
        self.xdotool("type", "--delay", "2", PASSWORD)
        before = self.rows()
        # The lock panel stays, its progress bar still, until the list is
        # filled: the list is shown once the panel's blue has gone.
        return self.wait_for_rows_change(before, self.screen.key("Return"), final=lambda rows: rows[-4:-1] != LOCK_BLUE)

    def close(self):
        self.process.terminate()
        self.process.wait(30)


def ensure_display(display):
    probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
                           capture_output=True)
    if probe.returncode == 0:
        return None
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    return server


def load_average():
    with open("/proc/loadavg") as load:
        return " ".join(load.read().split()[:3])


def import_file(args, data, csv):
    """The import, on the empty store just made."""
    window = Window(args, data)
    window.unlock()
    window.focus()
    window.click(IMPORT_BUTTON)
    dialog = window.wait_for_window("^Import contacts$", 30)
    window.xdotool("windowfocus", "--sync", dialog)
    window.xdotool("type", "--delay", "2", csv)
    time.sleep(0.2)
    started = window.screen.key("Return")
    preview = window.wait_for_window("^Import preview$", 600)
    reading = time.monotonic() - started
    window.xdotool("windowfocus", "--sync", preview)
    messages = "^(Tolvane|Information)$"
    known = window.windows(messages)
    time.sleep(0.2)
    started = window.screen.key("Return")
    message = window.wait_for_window(messages, 600, known)
    storing = time.monotonic() - started
    window.screenshot("imported.png")
    window.xdotool("windowfocus", "--sync", message)
    time.sleep(0.2)
    before = window.rows()
    started = window.screen.key("Return")
    listing = window.wait_for_rows_change(before, started)
    window.screenshot("listed.png")
    print("  import through the Import button: %.2f s (file read and checked until the preview: %.2f s, "
          "stored until the message: %.2f s, list shown after the message: %.2f s)"
          % (reading + storing + listing, reading, storing, listing))
    window.close()


def unlocked(args, data):
    """A new start on the full store, as a user's next day begins."""
    window = Window(args, data)
    unlock = window.unlock()
    time.sleep(1)
    shown_mb = window.resident_mb()
    window.screenshot("unlocked.png")
    print("  unlock to list shown: %.2f s (key derivation included)" % unlock)
    print("  resident memory after unlock: %.1f MB" % shown_mb)

    sorts = []
    for _ in range(args.sorts):
        window.point(NAME_HEADER)
        before = window.rows()
        started = window.screen.click()
        sorts.append(window.wait_for_rows_change(before, started))
        time.sleep(0.3)
    window.screenshot("sorted.png")
    sorts.sort()
    print("  click on the Name header to list sorted: median %.0f ms (%s)"
          % (sorts[len(sorts) // 2] * 1000, ", ".join("%.0f" % (s * 1000) for s in sorts)))

    switches = []
    for i in range(20):
        window.point(WORK_CATEGORY if i % 2 == 0 else GENERAL_CATEGORY)
        before = window.rows()
        started = window.screen.click()
        switches.append(window.wait_for_rows_change(before, started))
    time.sleep(1)
    after_mb = window.resident_mb()
    window.screenshot("switched.png")
    switches.sort()
    print("  category switch: median %.0f ms" % (switches[len(switches) // 2] * 1000))
    print("  resident memory after 20 category switches: %.1f MB = %.2fx of after unlock"
          % (after_mb, after_mb / shown_mb))
    window.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("contacts", type=int)
    parser.add_argument("work")
    parser.add_argument("--build", default="build")
    parser.add_argument("--display", default=":26")
    parser.add_argument("--sorts", type=int, default=5)
    parser.add_argument("--imported")
    args = parser.parse_args()
    os.makedirs(args.work)
    data = args.imported or os.path.join(args.work, "data")
    csv = os.path.join(args.work, "contacts.csv")
    if not args.imported:
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, os.path.join(here, "make_contacts_csv.py"), str(args.contacts), csv],
                       check=True)
        subprocess.run([os.path.join(args.build, "bin", "tolvane-cli"), "--data-dir", data, "--password-stdin",
                        "init"], input=(PASSWORD + "\n" + PASSWORD + "\n").encode(), check=True,
                       stdout=subprocess.DEVNULL)
    server = ensure_display(args.display)
    print("%d contacts (load average before: %s)" % (args.contacts, load_average()))
    try:
        if not args.imported:
            import_file(args, data, csv)
        unlocked(args, data)
        print("  load average after: %s" % load_average())
    finally:
        if server is not None:
            server.terminate()


if __name__ == "__main__":
    main()
