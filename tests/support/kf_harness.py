"""Runs the real program in a sandbox (temporary HOME and working folder) and drives it through
the accessibility tree, as a person would. A script importing it runs again at once under a
display and a session bus of its own (kf_display), which the program and the accessibility
registry share with it, so that no test depends on what ran before it."""

import os
import shutil
import signal
import sys
import sqlite3
import subprocess
import tempfile
import time
import unittest

import kf_display

kf_display.own_display_and_bus()

BINARY = os.environ.get("KF_BINARY", "")
# The test store writer, built beside the program: build/src/kotoba-flashdeck and
# build/tests/support/kf-add-cards.
ADD_CARDS = os.environ.get("KF_ADD_CARDS") or os.path.join(
    os.path.dirname(os.path.dirname(BINARY)), "tests", "support", "kf-add-cards")


def _card_values(card):
    """A card as kf-add-cards reads it: each value "N" for NULL or "T<bytes>:" and the bytes; a
    flag given as a number or a truth value is written as the integer it stands for."""
    out = b""
    for value in card:
        if value is None:
            out += b"N"
            continue
        if isinstance(value, (bool, int)):
            value = str(int(value))
        data = value.encode("utf-8") if isinstance(value, str) else bytes(value)
        out += b"T%d:" % len(data) + data
    return out
SOURCE_ROOT = os.environ.get("KF_SOURCE_ROOT", "")
APP_NAME = "kotoba-flashdeck"


def _pin_accessibility_bus():
    """Makes this script's AT-SPI client use the accessibility bus of its own session bus, the one
    the program it starts registers on. Otherwise the client takes the address another session's
    bus launcher left on the shared display's root window (in-process tests running under the
    outer bus of tools/test leave one), and never sees the program."""
    if os.environ.get("AT_SPI_BUS_ADDRESS") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return
    try:
        from gi.repository import Gio, GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 30000, None)
        os.environ["AT_SPI_BUS_ADDRESS"] = reply.unpack()[0]
    except Exception:  # noqa: BLE001 - no accessibility bus: the client finds its own way, as before
        pass


_pin_accessibility_bus()


def _vanished(error):
    """An accessible that went away while it was being read: the window was rebuilding that
    part of its tree (a list view replaced after a search or a delete, say)."""
    return getattr(error, "domain", None) == "atspi_error"


def wait_for(fn, timeout=10.0, interval=0.05, what="condition"):
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = fn()
        except Exception as e:  # noqa: BLE001 - only vanished accessibles are retried
            if not _vanished(e):
                raise
            result, last_error = None, e
        if result:
            return result
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what
                                 + ("" if last_error is None else " (last: %s)" % last_error))
        time.sleep(interval)


class Sandbox:
    """A temporary HOME and working folder, and the environment the program runs with."""

    def __init__(self, dictionary=None):
        self._tmp = tempfile.TemporaryDirectory(prefix="kf-test-")
        self.root = self._tmp.name
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.home)
        os.makedirs(self.work)
        self.env = {k: v for k, v in os.environ.items() if k not in ("HOME", "GTK_A11Y")}
        self.env["HOME"] = self.home
        self.env.setdefault("GSETTINGS_BACKEND", "memory")
        self.env.setdefault("GSK_RENDERER", "cairo")
        if dictionary is not None:
            self.write_dictionary(dictionary)

    @property
    def data_home(self):
        return os.path.join(self.home, ".config", "kotoba-flashdeck")

    @property
    def database(self):
        return os.path.join(self.data_home, "db.sqlite")

    @property
    def images(self):
        return os.path.join(self.data_home, "images")

    def write_dictionary(self, text, mode="w"):
        path = os.path.join(self.work, "dictionary.txt")
        with open(path, mode) as f:
            f.write(text)
        return path

    def query(self, sql, params=()):
        with sqlite3.connect(self.database) as db:
            return db.execute(sql, params).fetchall()

    def execute(self, sql, params=()):
        os.makedirs(self.data_home, exist_ok=True)
        with sqlite3.connect(self.database) as db:
            db.executescript(sql) if not params else db.execute(sql, params)

    def prepare_store(self, cards):
        """Creates the store as the program would and adds the cards to it (see add_cards)."""
        self.run([], timeout=30, expect_started=False, display=False)
        self.add_cards(cards)

    def add_cards(self, cards):
        """Adds (word, reading, translation, is_learning, imagename) rows, in order and in one
        transaction, to the store the program created; None is NULL. The C++ tests' writer does
        it (kf-add-cards), so both kinds of test store cards alike."""
        subprocess.run([ADD_CARDS, self.database], input=b"".join(_card_values(card) for card in cards),
                       check=True)

    def run(self, args=(), timeout=30, env=None, expect_started=False, display=True, **kw):
        """Runs the program to its end. Without a display it stops after start-up's storage
        steps, when the toolkit finds no display."""
        e = dict(self.env, **(env or {}))
        if not display:
            e.pop("DISPLAY", None)
            e.pop("WAYLAND_DISPLAY", None)
        return subprocess.run([BINARY, *args], cwd=self.work, env=e, capture_output=True,
                              timeout=timeout, **kw)

    def start(self, args=(), env=None, preexec=None):
        e = dict(self.env, **(env or {}))
        return Program(subprocess.Popen([BINARY, *args], cwd=self.work, env=e, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=preexec))

    def cleanup(self):
        self._tmp.cleanup()


class Program:
    """A started program: its output, its accessible application, a way to stop it."""

    def __init__(self, popen):
        self.popen = popen
        self._out = b""
        self._err = b""
        os.set_blocking(popen.stdout.fileno(), False)
        os.set_blocking(popen.stderr.fileno(), False)
        self._app = None

    def _drain(self):
        for stream, attr in ((self.popen.stdout, "_out"), (self.popen.stderr, "_err")):
            try:
                chunk = stream.read()
            except (BlockingIOError, ValueError):
                chunk = None
            if chunk:
                setattr(self, attr, getattr(self, attr) + chunk)

    @property
    def stdout(self):
        self._drain()
        return self._out.decode("utf-8", "replace")

    @property
    def stderr(self):
        self._drain()
        return self._err.decode("utf-8", "replace")

    def wait_stdout(self, text, timeout=10):
        return wait_for(lambda: text in self.stdout, timeout, what="%r on standard output" % text)

    def app(self, timeout=15):
        import pyatspi
        if self._app is None:
            def find():
                if self.popen.poll() is not None:
                    raise AssertionError("program ended with %s: %s" % (self.popen.returncode, self.stderr))
                for a in pyatspi.Registry.getDesktop(0):
                    try:
                        if a is not None and a.name == APP_NAME and a.get_process_id() == self.popen.pid:
                            return a
                    except Exception:
                        pass
                return None
            try:
                self._app = wait_for(find, timeout, what="the program in the accessibility registry")
            except AssertionError:
                # Say whether the program hangs or only the registry is slow, with where it stands.
                stack = subprocess.run(["gdb", "-p", str(self.popen.pid), "-batch", "-ex", "thread apply all bt 8"],
                                       capture_output=True, text=True, timeout=60).stdout if shutil.which("gdb") else ""
                raise AssertionError("the program (running: %s) did not appear in the accessibility registry; "
                                     "standard error:\n%s\n%s" % (self.popen.poll() is None, self.stderr, stack))
        return self._app

    def windows(self):
        return [w for w in self.app() if w is not None]

    def window(self, name, timeout=10, showing=True):
        import pyatspi

        def find():
            for w in self.windows():
                if w.name == name and (not showing or w.getState().contains(pyatspi.STATE_SHOWING)):
                    return w
            return None
        return wait_for(find, timeout, what="window %r" % name)

    def showing_windows(self):
        import pyatspi
        return [w.name for w in self.windows() if w.getState().contains(pyatspi.STATE_SHOWING)]

    def wait_exit(self, timeout=10):
        try:
            code = self.popen.wait(timeout)
        finally:
            self._drain()
        return code

    def stop(self):
        if self.popen.poll() is None:
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        self._drain()
        return self.popen.returncode


# Widgets, found by role and name.

def find(root, role, name=None, timeout=10):
    import pyatspi

    def look():
        return pyatspi.findDescendant(root, lambda a: a is not None and a.getRoleName() == role
                                      and (name is None or a.name == name))
    return wait_for(look, timeout, what="%s %r" % (role, name))


def find_all(root, role):
    import pyatspi
    return pyatspi.findAllDescendants(root, lambda a: a is not None and a.getRoleName() == role)


def click(root, name, role="push button"):
    find(root, role, name).queryAction().doAction(0)


def label_names(root):
    return [a.name for a in find_all(root, "label")]


def wait_label(root, predicate, timeout=10, what="label"):
    return wait_for(lambda: next((n for n in label_names(root) if predicate(n)), None), timeout, what=what)


def is_showing(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def visible_labels(root):
    """The texts of the labels on show: GTK leaves hidden widgets out of the tree."""
    import pyatspi
    return [a.name for a in find_all(root, "label") if a.getState().contains(pyatspi.STATE_VISIBLE)]


def is_focused(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def select_all():
    """Ctrl+A, so that what is typed next replaces the text."""
    import pyatspi
    control, a = 37, 38  # X keycodes of Control_L and A
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(a, None, pyatspi.KEY_PRESSRELEASE)
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_RELEASE)


def type_into(entry, text, press_return=True, replace=False):
    """Real key events: focus the entry with a click, then type."""
    import pyatspi
    comp = entry.queryComponent()
    x, y, w, h = comp.getExtents(pyatspi.WINDOW_COORDS)
    # Without a window manager every window sits at (0, 0), so window positions are screen positions.
    if not is_active(toplevel(entry)):
        give_input_focus(entry)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
    # Typing into what does not have the focus would test nothing: the keys would go elsewhere.
    wait_for(lambda: is_focused(entry), 5, what="the focus in the entry %r (nothing typed)" % entry.name)
    if replace:
        select_all()
        wait_for(lambda: all_selected(entry), 5, what="the text of %r selected" % entry.name)
    before = "" if replace else entry_text(entry)
    if text:
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
        wait_for(lambda: (lambda now: text in now and len(now) == len(before) + len(text))(entry_text(entry)), 5,
                 what="%r typed into %r (it holds %r)" % (text, entry.name, entry_text(entry)))
    if press_return:
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)


def all_selected(entry):
    """Whether the whole text of the entry is selected (an empty one counts as selected)."""
    t = entry.queryText()
    if t.characterCount == 0:
        return True
    return t.getNSelections() == 1 and tuple(t.getSelection(0)) == (0, t.characterCount)


def entry_text(entry):
    t = entry.queryText()
    return t.getText(0, t.characterCount)


def has_display():
    return bool(os.environ.get("DISPLAY"))


class ProgramTest(unittest.TestCase):
    """Gives each test a sandbox and stops what it started."""

    def setUp(self):
        if not BINARY:
            self.skipTest("KF_BINARY is not set")
        self.sandbox = Sandbox()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            ended = p.popen.poll()
            p.stop()
            if ended is not None and ended != 0:
                print("the program ended early with %s; its standard error:\n%s" % (ended, p.stderr), file=sys.stderr)
        self.sandbox.cleanup()

    def start(self, *args, **kw):
        p = self.sandbox.start(*args, **kw)
        self.programs.append(p)
        return p

    def need_display(self):
        if not has_display():
            self.skipTest("needs a display (run through tools/test)")


def _x_window(d, pid, title):
    """The X window of the process with that title, on the display d."""
    from Xlib import X
    pid_atom = d.intern_atom("_NET_WM_PID")

    def candidates(window):
        for child in window.query_tree().children:
            yield child
            yield from candidates(child)

    for w in candidates(d.screen().root):
        try:
            if w.get_wm_name() != title:
                continue
            owner = w.get_full_property(pid_atom, X.AnyPropertyType)
            if owner is not None and owner.value[0] != pid:
                continue
        except Exception:
            continue
        return w
    raise AssertionError("no window titled %r" % title)


def close_window(program, title):
    """Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW)."""
    from Xlib import X, display, protocol
    d = display.Display()
    try:
        w = _x_window(d, program.popen.pid, title)
        event = protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                                             data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        w.send_event(event)
        d.sync()  # the server has taken the event before this connection goes
    finally:
        d.close()


def toplevel(acc):
    """The window that holds the accessible."""
    while acc.parent is not None and acc.parent.getRoleName() != "application":
        acc = acc.parent
    return acc


def is_active(window):
    import pyatspi
    return window.getState().contains(pyatspi.STATE_ACTIVE)


def give_input_focus(acc):
    """Gives the X input focus to the window that holds the accessible, as a window manager
    does with a window just shown. Without one, a window that the program shows without
    presenting it never becomes active, so nothing in it reports the keyboard focus."""
    from Xlib import X, display
    d = display.Display()
    try:
        w = _x_window(d, acc.get_process_id(), toplevel(acc).name)
        d.set_input_focus(w, X.RevertToPointerRoot, X.CurrentTime)
        d.sync()
    finally:
        d.close()


def some_png():
    """A picture from the icon themes the toolkit installs."""
    for root in ("/usr/share/icons/Adwaita", "/usr/share/icons/hicolor", "/usr/share/pixmaps"):
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                if name.endswith(".png"):
                    return os.path.join(folder, name)
    raise unittest.SkipTest("no PNG file on this machine")


def choose_file(program, path):
    """Answers the open file chooser: typing "/" opens its location entry, then the whole path
    and Return choose the file."""
    import pyatspi
    chooser = type_location(program, path)
    pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)
    program.wait_stdout(path + "\n")


def type_location(program, text, title="Open File", cancel="Cancel"):
    """Types the text into the open file chooser's location entry, which the first "/" opens,
    once the chooser has the keyboard focus; gives the chooser when the entry holds the text
    (the chooser may complete a folder's name after it). `cancel` is the name of its Cancel
    button, in the language the program speaks."""
    import pyatspi
    chooser = program.window(title, showing=False)
    wait_for(lambda: any(cancel in b.name for b in find_all(chooser, "push button")), what="the chooser's buttons")
    # The chooser's file list takes the focus once it is built; the keys go to the chooser
    # only once it has the X input focus.
    wait_for(lambda: pyatspi.findDescendant(
        chooser, lambda a: a is not None and a.getState().contains(pyatspi.STATE_FOCUSED)), 10,
        what="the keyboard focus in the file chooser")
    give_input_focus(chooser)
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    wait_for(lambda: any(entry_text(t).startswith(text) for t in find_all(chooser, "text")), 10,
             what="%r in the chooser's location entry" % text)
    return chooser


def list_rows(window):
    """Each row the window's list view has realized, in list order: (word label, row panel).
    GTK 4.8 realizes some 200 rows around those on screen and exposes only those."""
    lst = find(window, "list")
    result = []
    for item in lst:
        panel = item.getChildAtIndex(0) if item is not None and item.childCount else None
        if panel is None:
            continue
        words = [c.name for c in panel if c is not None and c.getRoleName() == "label"]
        if words:
            result.append((words[0], panel))
    return result


def list_words(window):
    return [word for word, _ in list_rows(window)]


# The romaji the kana quiz expects for every sign: the tests' own table, to know right answers.
ROMAJI = ("a i u e o ka ki ku ke ko sa si su se so ta ti tu te to na ni nu ne no ha hi hu he ho "
          "ma mi mu me mo ya yu yo ra ri ru re ro wa wo n").split()
HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KATAKANA = "".join(chr(ord(c) + 0x60) for c in HIRAGANA)
ROMAJI_OF = dict(zip(HIRAGANA, ROMAJI)) | dict(zip(KATAKANA, ROMAJI))


def kana_to_romaji_only(sandbox):
    """Quiz options in a settings file of the sandbox's own: kana to romaji only, both scripts,
    so every answer can be typed as ASCII."""
    config = os.path.join(sandbox.root, "config")
    os.makedirs(os.path.join(config, "glib-2.0", "settings"))
    with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
        f.write("[org/brimvex/kotoba-flashdeck]\nis-rtk-enabled=false\nis-ktr-enabled=true\n"
                "is-hiragana-enabled=true\nis-katakana-enabled=true\n")
    sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config)
