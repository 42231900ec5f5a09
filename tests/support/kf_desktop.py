"""A desktop of its own for an end-to-end script: an X server with a laptop's 1366 x 768 screen,
a session bus and runtime folder of its own, and Debian's mutter on it as the window manager
and compositor. `run_inside` starts the X server and runs the script again under its own bus;
the script then starts the window manager with `start_window_manager`. Everything here waits on
conditions (a property on the root window, a selection owner), never for a fixed time."""

import os
import select
import shutil
import subprocess
import sys
import tempfile

import kf_harness as h

SCREEN = (1366, 768)
MARK = "KF_DESKTOP"  # set inside the desktop


def missing_tools():
    return [t for t in ("Xvfb", "mutter", "dbus-run-session") if shutil.which(t) is None]


def inside():
    return os.environ.get(MARK) == "1"


def _start_x_server(width, height):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 30)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                server.kill()
                server.wait()
                raise RuntimeError("Xvfb did not report a display")
            number += chunk
    finally:
        os.close(read_end)
    return server, ":" + number.decode().strip()


def run_inside(script):
    """Runs the script again on a new X server under a session bus of its own, with a runtime
    folder and HOME of its own; returns its exit status."""
    with tempfile.TemporaryDirectory(prefix="kf-desktop-", ignore_cleanup_errors=True) as folder:
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        server, display = _start_x_server(*SCREEN)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        env.update({"DISPLAY": display, "XDG_RUNTIME_DIR": runtime, "HOME": folder, MARK: "1"})
        try:
            return subprocess.run(["dbus-run-session", "--", sys.executable, script, *sys.argv[1:]], env=env).returncode
        finally:
            server.terminate()
            server.wait()
            _wait_unmounted(folder)


def _mounts_under(folder):
    with open("/proc/self/mounts") as f:
        return [line.split()[1] for line in f if line.split()[1].startswith(folder + "/")]


def _wait_unmounted(folder):
    """The bus's document portal mounts a file system in the runtime folder and unmounts it as
    it ends with the bus: wait for that before the folder goes, and unmount what is left."""
    try:
        h.wait_for(lambda: not _mounts_under(folder), 10, what="the runtime folder unmounted")
    except AssertionError:
        for mount in _mounts_under(folder):
            subprocess.run(["fusermount3", "-u", "-z", mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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
