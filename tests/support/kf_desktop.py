"""A desktop of its own for an end-to-end script: an X server with a laptop's 1366 x 768 screen,
a session bus, HOME and runtime folder of its own, and Debian's mutter on it as the window manager
and compositor. A script that imports this module runs again at once on that X server under that
bus (kf_display), or ends as skipped (77) where a tool it needs is missing; inside, it starts the
window manager with `WindowManager()`. Everything here waits on conditions (a property on the
root window, a selection owner), never for a fixed time."""

import os
import shutil
import subprocess
import sys
import tempfile

import kf_display

SCREEN = (1366, 768)
MARK = "KF_DESKTOP"  # set inside the desktop


def missing_tools():
    return [t for t in ("Xvfb", "mutter", "dbus-run-session") if shutil.which(t) is None]


def inside():
    return os.environ.get(MARK) == "1"


def _move_onto_the_desktop():
    """Runs the importing script again on the desktop and ends with its status; returns inside."""
    if inside():
        return
    missing = missing_tools()
    if missing or not os.environ.get("KF_BINARY"):
        print("skipped: needs %s" % (", ".join(missing) or "KF_BINARY"))
        sys.exit(77)
    kf_display.own_display_and_bus(screen="%dx%dx24" % SCREEN, env={MARK: "1"}, home=True)


_move_onto_the_desktop()
# Only now: imported first, kf_harness would run the script on a display of its default size.
import kf_harness as h  # noqa: E402


class WindowManager:
    """mutter as the X11 window manager and compositor of this script's display."""

    def __init__(self):
        from Xlib import display
        self._log = tempfile.TemporaryFile()
        self.popen = subprocess.Popen(["mutter", "--x11", "--replace", "--sm-disable"],
                                      stdout=self._log, stderr=subprocess.STDOUT)
        self.x = display.Display()
        try:
            h.wait_for(self._managing, 60, what="mutter to manage the screen")
        except AssertionError:
            self.stop()
            raise AssertionError("mutter did not start:\n" + self.log())

    def _managing(self):
        if self.popen.poll() is not None:
            raise AssertionError("mutter ended with %s:\n%s" % (self.popen.returncode, self.log()))
        root = self.x.screen().root
        check = root.get_full_property(self.x.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0)
        compositor = self.x.get_selection_owner(self.x.intern_atom("_NET_WM_CM_S0"))
        return check is not None and check.value[0] != 0 and compositor != 0

    def log(self):
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")

    def stop(self):
        if self.popen.poll() is None:
            self.popen.terminate()
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        self.x.close()


class Screen:
    """What the X server tells about top-level windows: which is active, where they are."""

    def __init__(self):
        from Xlib import display
        self.x = display.Display()
        self.root = self.x.screen().root

    def close(self):
        self.x.close()

    def _atom(self, name):
        return self.x.intern_atom(name)

    def _property(self, window, name, kind=0):
        value = window.get_full_property(self._atom(name), kind)
        return None if value is None else value.value

    def title(self, window):
        name = self._property(window, "_NET_WM_NAME", self._atom("UTF8_STRING"))
        return name.decode("utf-8", "replace") if name is not None else window.get_wm_name()

    def client(self, title, pid=None):
        """The client window with the title (and of the process), or None. Under a reparenting
        window manager clients sit one level below the root's children."""
        from Xlib.error import XError
        for top in self.root.query_tree().children:
            try:
                candidates = [top, *top.query_tree().children]
            except XError:
                continue
            for w in candidates:
                try:
                    if self.title(w) != title:
                        continue
                    owner = self._property(w, "_NET_WM_PID")
                    if pid is None or (owner is not None and owner[0] == pid):
                        return w
                except XError:
                    continue
        return None

    def active(self):
        """The active window's id (_NET_ACTIVE_WINDOW), 0 for none."""
        value = self._property(self.root, "_NET_ACTIVE_WINDOW")
        return value[0] if value is not None else 0

    def active_title(self):
        active = self.active()
        if not active:
            return None
        from Xlib.error import XError
        try:
            return self.title(self.x.create_resource_object("window", active))
        except XError:
            return None

    def wait_active(self, title, pid=None, timeout=10):
        def is_active():
            w = self.client(title, pid)
            return w is not None and self.active() == w.id
        try:
            h.wait_for(is_active, timeout, what="%r to be the active window" % title)
        except AssertionError as e:
            raise AssertionError("%s; the active window is %r" % (e, self.active_title())) from None

    def _send_to_root(self, window, name, data):
        from Xlib import X, protocol
        event = protocol.event.ClientMessage(window=window, client_type=self._atom(name), data=(32, data))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.flush()

    def request_activation(self, window):
        """What a task bar asks for when its entry of the window is clicked: the window raised
        and focused."""
        self._send_to_root(window, "_NET_ACTIVE_WINDOW", [2, 0, 0, 0, 0])

    def move_to_corner(self, window):
        """Asks for the window's frame in the screen's bottom right corner."""
        frame = self.frame_rect(window)
        x, y, _, _ = self.client_rect(window)
        left, top = x - frame[0], y - frame[1]
        window.configure(x=SCREEN[0] - frame[2] + left, y=SCREEN[1] - frame[3] + top)
        self.x.flush()
        h.wait_for(lambda: (self.frame_rect(window) or (0, 0))[:2] == (SCREEN[0] - frame[2], SCREEN[1] - frame[3]),
                   what="the window in the corner (it is at %r)" % (self.frame_rect(window),))

    def client_rect(self, window):
        """The client area on the screen: (x, y, width, height)."""
        origin = window.translate_coords(self.root, 0, 0)
        geometry = window.get_geometry()
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def frame_rect(self, window):
        """The window with the frame its window manager drew around it, or None before the
        window manager has told the frame's size."""
        extents = self._property(window, "_NET_FRAME_EXTENTS")
        if extents is None:
            return None
        left, right, top, bottom = extents
        x, y, width, height = self.client_rect(window)
        return (x - left, y - top, width + left + right, height + top + bottom)


def within(rect, bounds=(0, 0) + SCREEN):
    x, y, width, height = rect
    bx, by, bwidth, bheight = bounds
    return bx <= x and by <= y and x + width <= bx + bwidth and y + height <= by + bheight
