"""Real key events through the accessibility registry, and where the keyboard focus is.

Without a window manager the X input focus goes only where a program asks for it: this one
presents its menu at start and the window every screen change leads to, and these take the
keyboard. A window that is only made visible gets key events from under the pointer alone, and
its accessible never reports STATE_ACTIVE. `park_pointer` moves the pointer (a motion, no
click) into the corner that every window covers, since all of them sit at (0, 0), so that key
events find the program's window either way."""

import kf_harness as h

TAB, RETURN, SPACE, SHIFT = 23, 36, 65, 50  # X keycodes

# The X server hands key events to the program in the order they were sent, and the program
# handles them in that order: keys for one window need no pause between them. A key that shows
# another window must be followed by a wait for that window (its focus, say) before the next
# key, which would otherwise reach the window under the pointer before the new one is there.


def park_pointer():
    import pyatspi
    pyatspi.Registry.generateMouseEvent(1, 1, "abs")
    h.wait_for(lambda: pointer_position() == (1, 1), 5, what="the pointer in the corner")


def pointer_position():
    from Xlib import display
    d = display.Display()
    try:
        pointer = d.screen().root.query_pointer()
        return pointer.root_x, pointer.root_y
    finally:
        d.close()


def press(keycode, times=1):
    import pyatspi
    for _ in range(times):
        pyatspi.Registry.generateKeyboardEvent(keycode, None, pyatspi.KEY_PRESSRELEASE)


def shift_tab(times=1):
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_PRESS)
    try:
        press(TAB, times)
    finally:
        pyatspi.Registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_RELEASE)


def type_text(text):
    """Types into whatever has the focus: no click first."""
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def type_into_entry(entry, text):
    """Types into the entry that has the focus one character at a time, each seen arriving before
    the next: signs outside the keyboard map borrow a spare key code, and two typed in one go can
    come out as the second twice."""
    done = h.entry_text(entry)
    for character in text:
        done += character
        type_text(character)
        h.wait_for(lambda: h.entry_text(entry) == done, 3, what="%r typed (the entry holds %r)"
                   % (done, h.entry_text(entry)))


def focused(window):
    """(role, name) of the accessible in the window that has the keyboard focus, or None."""
    import pyatspi
    acc = pyatspi.findDescendant(window, lambda a: a is not None and a.getState().contains(pyatspi.STATE_FOCUSED))
    return (acc.getRoleName(), acc.name) if acc is not None else None


def wait_focus(window, role, name, timeout=5):
    return h.wait_for(lambda: focused(window) == (role, name), timeout,
                      what="the focus on %s %r (it is on %r)" % (role, name, focused(window)))


def tab_cycle(window, limit=40):
    """Presses Tab until the focus comes back where it started; gives the focus stops in order,
    starting with the one that had the focus."""
    start = focused(window)
    assert start is not None, "nothing in %r has the focus" % window.name
    stops = [start]
    for _ in range(limit):
        before = focused(window)
        press(TAB)
        # Every Tab of a cycle with more than one stop moves the focus.
        now = h.wait_for(lambda: (lambda f: f is not None and f != before and f)(focused(window)), 5,
                         what="the focus to move on from %r" % (before,))
        if now == start:
            return stops
        stops.append(now)
    raise AssertionError("Tab did not come back to %r within %d presses: %r" % (start, limit, stops))
