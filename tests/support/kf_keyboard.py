"""Real key events through the accessibility registry, and where the keyboard focus is.

Without a window manager nothing gives the X input focus to a window that is shown but not
presented: the program presents only its menu, and every other window appears by being made
visible. The X server then sends key events to the window under the pointer, and the GTK
window does not count itself active (its accessible never reports STATE_ACTIVE), although the
key events reach it and its focus widget handles them. `park_pointer` moves the pointer (a
motion, no click) into the corner that every window covers, since all of them sit at (0, 0),
and so stands in for the window manager of a desktop, which focuses the window just shown."""

import time

import kf_harness as h

TAB, RETURN, SPACE, SHIFT = 23, 36, 65, 50  # X keycodes
SETTLE = 0.15  # seconds for the program to handle a key before the next one


def park_pointer():
    import pyatspi
    pyatspi.Registry.generateMouseEvent(1, 1, "abs")
    time.sleep(SETTLE)


def press(keycode, times=1):
    import pyatspi
    for _ in range(times):
        pyatspi.Registry.generateKeyboardEvent(keycode, None, pyatspi.KEY_PRESSRELEASE)
        time.sleep(SETTLE)


def shift_tab(times=1):
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_PRESS)
    try:
        press(TAB, times)
    finally:
        pyatspi.Registry.generateKeyboardEvent(SHIFT, None, pyatspi.KEY_RELEASE)
    time.sleep(SETTLE)


def type_text(text):
    """Types into whatever has the focus: no click first."""
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(SETTLE)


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
        press(TAB)
        h.wait_for(lambda: focused(window) is not None, 2, what="a focus stop")
        now = focused(window)
        if now == start:
            return stops
        stops.append(now)
    raise AssertionError("Tab did not come back to %r within %d presses: %r" % (start, limit, stops))
