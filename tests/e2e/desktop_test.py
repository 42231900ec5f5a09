"""The program on a desktop as people have it: a laptop's 1366 x 768 screen with Debian's mutter
as the window manager and compositor, and another program next to it. Screen changes leave the
new window active and ready to type into, also when an assistive technology makes them while
the other program has the focus; every window fits on the screen, title bar included.

Importing kf_desktop starts its own X server and session bus and runs the script again inside
them; all waits are on conditions."""

import os
import shutil
import subprocess
import tempfile
import unittest

import kf_desktop as desk
import kf_harness as h
import kf_keyboard as k

OTHER = "Another program"
SHIFT = 50  # X keycode
CONTROLS = ("push button", "toggle button", "check box")

# A tour of every navigation button: (window, button, window shown, the entry it starts in).
# Half the changes are an assistive technology's action, half a real click on the button.
TOUR = [
    ("Menu", "Practice hiragana and katakana", "Guessing settings", "action", None),
    ("Guessing settings", "Start!", "Guessing", "action", "text"),
    ("Guessing", "go back", "Guessing settings", "click", None),
    ("Guessing settings", "go back", "Menu", "action", None),
    ("Menu", "Practice vocabulary with memory cards", "Memory cards setup", "click", None),
    ("Memory cards setup", "Edit cards", "Memory cards edit", "action", "entry"),
    ("Memory cards edit", "go back", "Memory cards setup", "action", None),
    ("Memory cards setup", "start game", "Memory cards game", "action", "text"),
    ("Memory cards game", "go back", "Memory cards setup", "click", None),
    ("Memory cards setup", "Progress", "Progress", "action", None),
    ("Progress", "go back", "Memory cards setup", "click", None),
    ("Memory cards setup", "go back", "Menu", "action", None),
]

window_manager = None


def setUpModule():
    global window_manager
    if desk.inside() and h.BINARY:
        window_manager = desk.WindowManager()


def tearDownModule():
    if window_manager is not None:
        window_manager.stop()


class OnADesktop(h.ProgramTest):
    def setUp(self):
        super().setUp()
        if window_manager is None:
            self.skipTest("runs inside a desktop of its own: run the script itself")
        self.screen = desk.Screen()
        self.addCleanup(self.screen.close)
        # The card quiz draws among the learning cards; only one with a picture has an entry.
        self.sandbox.prepare_store([("猫", "ねこ", "cat", 1, "cat.png"), ("水", "みず", "water", 0, None)])
        os.makedirs(self.sandbox.images)
        shutil.copy(h.some_png(), os.path.join(self.sandbox.images, "cat.png"))

    def start_program(self):
        p = self.start()
        self.screen.wait_active("Menu", p.popen.pid, timeout=30)
        return p

    def client(self, p, title):
        return h.wait_for(lambda: self.screen.client(title, p.popen.pid), what="the window %r on the screen" % title)

    def real_click(self, x, y):
        """The pointer moves onto the point and rests there a moment before the button is
        pressed, as a person's does. A press sent at the very instant the pointer arrives,
        right after a click into another program, can be lost between the window manager and
        the toolkit; no person clicks that fast, so the test does not either."""
        import pyatspi
        import time
        pyatspi.Registry.generateMouseEvent(x, y, "abs")
        time.sleep(0.1 * float(os.environ.get("KF_WAIT_SCALE", "1")))
        pyatspi.Registry.generateMouseEvent(x, y, "b1c")

    def click_button(self, p, title, name):
        """A real mouse click on the middle of the button."""
        import pyatspi
        button = h.find(p.window(title), "push button", name)
        wx, wy, _, _ = self.screen.client_rect(self.client(p, title))
        x, y, width, height = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        point = (wx + x + width // 2, wy + y + height // 2)
        other = self.screen.client(OTHER)
        if other is not None and desk.within(point + (1, 1), self.screen.frame_rect(other)):
            self.fail("%r of %r lies under the other program's window" % (name, title))
        self.real_click(*point)

    def start_other_program(self):
        other = subprocess.Popen(["zenity", "--entry", "--title", OTHER, "--text", "Type here"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        h.wait_for(lambda: self.screen.client(OTHER) is not None and self.screen.frame_rect(self.screen.client(OTHER)),
                   30, what="the other program's window")
        # Out of the way of the program's windows, which the window manager puts top left.
        self.screen.move_to_corner(self.screen.client(OTHER))
        return other

    def activate_other_program(self):
        """The user brings the other program to the front and clicks into it: it is active and
        has the latest user time."""
        window = self.screen.client(OTHER)
        self.screen.request_activation(window)
        self.screen.wait_active(OTHER)
        x, y, _, _ = self.screen.client_rect(window)
        self.real_click(x + 8, y + 8)
        h.wait_for(lambda: self.user_time(window) != self.other_time, what="the click in the other program")
        self.other_time = self.user_time(window)
        self.screen.wait_active(OTHER)

    def user_time(self, window):
        """The time of the last key press or click the window's program handled in it, as it
        tells the window manager (which weighs it against the other program's); 0 for none."""
        from Xlib import X
        x = self.screen.x
        holder = window.get_full_property(x.intern_atom("_NET_WM_USER_TIME_WINDOW"), X.AnyPropertyType)
        if holder is not None:
            window = x.create_resource_object("window", holder.value[0])
        value = window.get_full_property(x.intern_atom("_NET_WM_USER_TIME"), X.AnyPropertyType)
        return value.value[0] if value is not None else 0

    def test_every_screen_change_ends_in_the_target_active_with_the_typed_text(self):
        import pyatspi
        p = self.start_program()
        pyatspi.Registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_PRESSRELEASE)
        h.wait_for(lambda: self.user_time(self.screen.client("Menu", p.popen.pid)), what="the program to note the key press")
        self.start_other_program()
        self.other_time = self.user_time(self.screen.client(OTHER))
        for source, button, target, how, entry_role in TOUR:
            step = "%s: %s (%s)" % (source, button, how)
            with self.subTest(step):
                self.activate_other_program()
                if how == "action":
                    h.click(p.window(source), button)
                else:
                    self.click_button(p, source, button)
                self.screen.wait_active(target, p.popen.pid)
                h.wait_for(lambda: p.showing_windows() == [target], what="only %r shown (%r)" % (target, p.showing_windows()))
                if entry_role is not None:
                    entry = h.find(p.window(target), entry_role)
                    k.wait_focus(p.window(target), entry_role, entry.name)
                    k.type_text("kotoba")
                    h.wait_for(lambda: h.entry_text(entry) == "kotoba",
                               what="the typed text in the entry of %r (it has %r)" % (target, h.entry_text(entry)))

    def test_every_control_of_every_window_lies_within_the_screen(self):
        p = self.start_program()
        visits = [("Menu", None, None)] + [(target, source, button) for source, button, target, _, _ in TOUR[:-1]]
        visits.insert(7, ("New memory card", "Memory cards edit", "+"))
        seen = set()
        for title, source, button in visits:
            if source is not None:
                h.click(p.window(source), button)
            if title in seen:
                continue
            seen.add(title)
            with self.subTest(title):
                problems = []

                def fits():
                    problems[:] = self.off_screen(p, title)
                    return not problems
                try:
                    h.wait_for(fits, 10, what="every control of %r on the screen" % title)
                except AssertionError:
                    self.fail("%r does not fit a %dx%d screen: %s" % (title, *desk.SCREEN, problems))
        self.assertEqual(len(seen), 8)

    def off_screen(self, p, title):
        """What of the window lies outside the screen or its window: [] when all is in."""
        import pyatspi
        client = self.screen.client(title, p.popen.pid)
        frame = self.screen.frame_rect(client) if client is not None else None
        if frame is None:
            return ["the window is not managed yet"]
        problems = [] if desk.within(frame) else ["the window with its title bar at %r" % (frame,)]
        area = self.screen.client_rect(client)
        controls = [c for role in CONTROLS for c in h.find_all(p.window(title), role)]
        if not controls:
            return ["no controls yet"]
        for control in controls:
            x, y, width, height = control.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            rect = (area[0] + x, area[1] + y, width, height)
            if not (desk.within(rect) and desk.within(rect, area)):
                problems.append("%s %r at %r" % (control.getRoleName(), control.name, rect))
        return problems

    def test_screenshots_of_the_menu_card_list_and_kana_quiz(self):
        out = os.path.join(os.environ.get("KF_BUILD_ROOT", tempfile.gettempdir()), "desktop-screenshots")
        os.makedirs(out, exist_ok=True)
        p = self.start_program()
        shots = [("menu", "Menu", []),
                 ("kana-quiz", "Guessing", [("Menu", "Practice hiragana and katakana"), ("Guessing settings", "Start!")]),
                 ("card-list", "Memory cards edit", [("Guessing", "go back"), ("Guessing settings", "go back"),
                                                     ("Menu", "Practice vocabulary with memory cards"),
                                                     ("Memory cards setup", "Edit cards")])]
        for name, title, path in shots:
            for source, button in path:
                h.click(p.window(source), button)
            self.screen.wait_active(title, p.popen.pid)
            picture = os.path.join(out, name + ".png")
            frame = self.settled_screenshot(p, title, picture)
            width, height, colours = map(int, subprocess.run(
                ["identify", "-format", "%w %h %k", picture], capture_output=True, text=True, check=True).stdout.split())
            self.assertEqual((width, height), desk.SCREEN)
            crop = subprocess.run(["convert", picture, "-crop", "%dx%d+%d+%d" % (frame[2], frame[3], frame[0], frame[1]),
                                   "-format", "%k", "info:"], capture_output=True, text=True, check=True).stdout
            self.assertGreater(int(crop), 16, "%s: the window %r looks blank" % (picture, title))

    def settled_screenshot(self, p, title, path):
        """Screenshots until two in a row are the same: the window drawn and its map animation
        over. Gives the window's frame."""
        last = [None]

        def same_twice():
            subprocess.run(["import", "-window", "root", path], check=True)
            pixels = subprocess.run(["convert", path, "rgb:-"], capture_output=True, check=True).stdout
            if pixels == last[0]:
                return True
            last[0] = pixels
            return False
        h.wait_for(same_twice, 20, interval=0.2, what="the screen to settle")
        return self.screen.frame_rect(self.screen.client(title, p.popen.pid))


if __name__ == "__main__":
    unittest.main(verbosity=2)
