"""The card quiz answered without a Japanese input method, as a person does it: the options
"Type kana as romaji" and "Accept the reading as an answer" switched on in the memory-cards
setup window, then the reading typed as romaji with real key events, each key seen turning into
kana on screen and told to screen readers, undone and redone with the keyboard, Hepburn's "nn"
and "tch", typed over a selection, and Enter; a reading in katakana typed in lower case; the option off again; and the
switch as it was after a restart."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import kf_harness as h
import kf_keyboard as k
import take_screenshots

ROMAJI = "Type kana as romaji (neko → ねこ)"
READING = "Accept the reading as an answer"
KANA_HINT = "Type kana that image means"
ROMAJI_HINT = "Type the word, or its reading in romaji"
CONTROL, SHIFT, Z = 37, 50, 52  # X keycodes of Control_L, Shift_L and z


def is_checked(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def chord(*keycodes):
    """The keys pressed in order and released in reverse, as fingers do."""
    import pyatspi
    *held, last = keycodes
    for code in held:
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESS)
    try:
        pyatspi.Registry.generateKeyboardEvent(last, None, pyatspi.KEY_PRESSRELEASE)
    finally:
        for code in reversed(held):
            pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_RELEASE)


class TextChanges:
    """The text changes the entry announces through the accessibility bus, as a screen reader
    hears them: ("insert" or "delete", the text)."""

    def __init__(self):
        import pyatspi
        self.heard = []
        self.listener = lambda event: self.heard.append(
            (event.type.minor, event.any_data)) if event.source.getRoleName() == "text" else None
        pyatspi.Registry.registerEventListener(self.listener, "object:text-changed")

    def pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def close(self):
        import pyatspi
        pyatspi.Registry.deregisterEventListener(self.listener, "object:text-changed")


class RomajiInput(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        # A settings file of the sandbox's own, so that a second run finds what the first wrote.
        self.config = os.path.join(self.sandbox.root, "config")
        self.sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=self.config)
        self.sandbox.prepare_store([("猫", "ねこ", "cat", 1, "cat.png"),
                                    ("拉麺", "ラーメン", "ramen", 0, "cat.png")])
        os.makedirs(self.sandbox.images)
        shutil.copy(h.some_png(), os.path.join(self.sandbox.images, "cat.png"))

    def flip(self, setup, name, on):
        box = h.find(setup, "check box", name)
        self.assertNotEqual(is_checked(box), on, "%r before it is flipped" % name)
        box.queryAction().doAction(0)
        h.wait_for(lambda: is_checked(box) == on, what="%r switched %s" % (name, "on" if on else "off"))

    def start_game(self, p, hint):
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        # The entry's name is its placeholder, which says what to type.
        entry = h.find(quiz, "text", hint)
        h.type_into(entry, "", press_return=False)  # a click gives it the keyboard
        return quiz, entry

    def keys(self, entry, steps, changes=None):
        """Types each step's keys, one real key event a character, and waits for the entry to
        show the step's text."""
        for keys, shown in steps:
            for key in keys:
                k.type_text(key)
            h.wait_for(lambda: (changes.pump() if changes else None, h.entry_text(entry) == shown)[1], 5,
                       what="%r after %r (the entry holds %r)" % (shown, keys, h.entry_text(entry)))

    def test_the_reading_typed_as_romaji_with_real_keys(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        self.flip(setup, READING, True)
        self.flip(setup, ROMAJI, True)
        quiz, entry = self.start_game(p, ROMAJI_HINT)

        changes = TextChanges()
        try:
            self.keys(entry, [("n", "n"), ("e", "ね"), ("k", "ねk"), ("o", "ねこ")], changes)
            # What a screen reader is told: the letters going and the kana coming, as they do on screen.
            deadline = time.monotonic() + 5
            while ("insert", "こ") not in changes.heard and time.monotonic() < deadline:
                changes.pump()
                time.sleep(0.05)
        finally:
            changes.close()
        self.assertEqual(changes.heard, [("insert", "n"), ("delete", "n"), ("insert", "ね"),
                                         ("insert", "k"), ("delete", "k"), ("insert", "こ")])

        # Ctrl+Z steps back through what was shown, Ctrl+Shift+Z forward again.
        chord(CONTROL, Z)
        h.wait_for(lambda: h.entry_text(entry) == "ねk", 5, what="ねk after Ctrl+Z (%r)" % h.entry_text(entry))
        chord(CONTROL, SHIFT, Z)
        h.wait_for(lambda: h.entry_text(entry) == "ねこ", 5, what="ねこ after Ctrl+Shift+Z (%r)" % h.entry_text(entry))

        # The next card is a word whose reading is in katakana; the one on show is judged as it was.
        self.sandbox.execute("UPDATE cards SET is_learning = hieroglyph = '拉麺'")
        k.press(k.RETURN)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0", what="ねこ counted right")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry emptied for the next card")

        # Hepburn's nn and tch, the second n waiting for the letter that decides; then typed over
        # as a selection, in lower case for ラーメン, the pending n settled by Enter.
        self.keys(entry, [("mi", "み"), ("n", "みn"), ("n", "みんn"), ("a", "みんな"), ("tc", "みんなtc"),
                          ("ha", "みんなっちゃ"), ("ramen", "みんなっちゃらめn")])
        h.select_all()
        h.wait_for(lambda: h.all_selected(entry), 5, what="the answer selected")
        self.keys(entry, [("r", "r"), ("a-men", "らーめn")])
        k.press(k.RETURN)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 2|0", what="らーめん counted right for ラーメン")
        h.click(quiz, "go back")

        # Off again: the letters stay letters, and the entry asks for kana as it did.
        self.flip(p.window("Memory cards setup"), ROMAJI, False)
        quiz, entry = self.start_game(p, KANA_HINT)
        self.keys(entry, [("neko", "neko")])
        k.press(k.RETURN)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 2|1", what="neko counted wrong")
        h.click(quiz, "go back")
        self.flip(p.window("Memory cards setup"), ROMAJI, True)
        self.assertEqual(p.stop(), 0)

        # Kept between runs.
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        box = h.find(p.window("Memory cards setup"), "check box", ROMAJI)
        h.wait_for(lambda: is_checked(box), what="%r still on" % ROMAJI)
        self.assertEqual(p.stop(), 0)

    def test_the_readme_picture_of_a_half_typed_answer_can_be_taken_again(self):
        # The card's 256-pixel picture above an entry wide enough for its placeholder.
        with tempfile.TemporaryDirectory() as out:
            paths = take_screenshots.take_romaji(out)
            self.assertEqual([os.path.basename(p) for p in paths], ["card-quiz-romaji.png"])
            width, height, colours = map(int, subprocess.run(
                ["identify", "-format", "%w %h %k", paths[0]], capture_output=True, text=True, check=True).stdout.split())
            self.assertGreaterEqual((width, height), (300, 300))
            self.assertGreater(colours, 16, "the picture looks blank")


if __name__ == "__main__":
    unittest.main(verbosity=2)
