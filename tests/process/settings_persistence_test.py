#!/usr/bin/python3
"""The quiz options survive a restart: a first run of the program flips "Enable katakana?"
through the accessibility tree and quits; a second run, with the same keyfile settings store,
shows the switch off and the other three as they were.

The outer part runs each phase under its own display and session bus; the phases themselves
(`flip`, `read`) run inside them, because AT-SPI talks over that bus."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import kf_display

LABELS = ["Enable hiragana?", "Enable katakana?", "Enable kana to romaji?", "Enable romaji to kana?"]


def wait_for(fn, timeout=15, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = fn()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def run_phase(phase, binary):
    import pyatspi  # only inside the phase's own bus

    def find(root, role, name=None):
        return pyatspi.findDescendant(
            root, lambda a: a is not None and a.getRoleName() == role and (name is None or a.name == name))

    def checked(box):
        return box.getState().contains(pyatspi.STATE_CHECKED)

    program = subprocess.Popen([binary], stdout=subprocess.DEVNULL)
    try:
        app = wait_for(lambda: next((a for a in pyatspi.Registry.getDesktop(0)
                                     if a is not None and a.name == "kotoba-flashdeck"), None),
                       what="the program on the accessibility bus")
        menu = wait_for(lambda: next((w for w in app if w is not None and w.name == "Menu"), None), what="the menu")
        find(menu, "push button", "Practice hiragana and katakana").queryAction().doAction(0)

        def showing_settings():
            for window in app:
                if window is not None and window.name == "Guessing settings" \
                        and window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
            return None
        settings = wait_for(showing_settings, what="the settings window")

        # Each switch stands beside its text inside one LabledSwitch.
        boxes = []
        for label in LABELS:
            text = wait_for(lambda: find(settings, "label", label), what=label)
            boxes.append(find(text.parent, "check box"))
        assert all(boxes), "a switch is missing beside its text"
        shown = [checked(box) for box in boxes]

        if phase == "flip":
            before = checked(boxes[1])
            boxes[1].queryAction().doAction(0)
            wait_for(lambda: checked(boxes[1]) != before, what="the katakana switch to flip")
            shown = [checked(box) for box in boxes]
    finally:
        program.send_signal(signal.SIGTERM)
        status = program.wait(timeout=10)
    print(json.dumps({"shown": shown, "status": status}))


def main():
    if len(sys.argv) == 3:
        run_phase(sys.argv[1], sys.argv[2])
        return 0

    binary = os.environ["KF_BINARY"]
    with tempfile.TemporaryDirectory(prefix="kf-persist-") as tmp:
        home = os.path.join(tmp, "home")
        config = os.path.join(tmp, "config")
        os.makedirs(home)
        os.makedirs(config)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile",
                   GSK_RENDERER="cairo")
        env.pop("GTK_A11Y", None)

        def phase(name):
            with kf_display.display() as name_of_display:
                status, out, err = kf_display.run(["/usr/bin/python3", os.path.abspath(__file__), name, binary],
                                                  dict(env, DISPLAY=name_of_display), tmp, timeout=90)
            if status != 0:
                sys.stderr.write(out + err)
                raise AssertionError(name + " phase failed with status %d" % status)
            return json.loads(out.strip().splitlines()[-1])

        first = phase("flip")
        assert first["status"] == 0, "first run ended with %r" % first["status"]
        flipped_to = first["shown"][1]

        keyfile = os.path.join(config, "glib-2.0", "settings", "keyfile")
        with open(keyfile, encoding="utf-8") as f:
            stored = f.read()
        expected_line = "is-katakana-enabled=" + ("true" if flipped_to else "false")
        assert "[org/brimvex/kotoba-flashdeck]" in stored and expected_line in stored.splitlines(), stored

        second = phase("read")
        assert second["status"] == 0, "second run ended with %r" % second["status"]
        assert second["shown"] == first["shown"], "after the restart %r, before %r" % (second["shown"], first["shown"])
    print("settings persisted:", first["shown"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
