"""Grading oneself as a person does, with real key presses: "Show the answer, then grade yourself"
chosen in the setup window with scheduling on, Space shows the answer, the four buttons say
when the card comes back, 3 grades it Good, the next card comes, and Ctrl+Z brings the first
back with its answer taken out of the store; asked for its meaning, a card shows its word. And
Ctrl+Z while an answer is typed: the entry's own undo first, then the last answer. Undo is a
switch, off at first: off, the quiz has no Undo button and Ctrl+Z takes no answer back."""

import os
import shutil
import unittest

import kf_harness as h
import kf_keyboard as k

SCHEDULING = "Schedule reviews (spaced repetition)"
ROMAJI = "Type kana as romaji (neko → ねこ)"
UNDO = "Take back answers (Undo, Ctrl+Z)"
HOW = "How you answer"
WHAT = "What is asked"
SHOW = "Show the answer, then grade yourself"
MEANING = "The meaning (from the word)"
CARDS = [("猫", "ねこ", "cat", 1, "cat.png"), ("犬", "いぬ", "dog", 1, "dog.png")]
KEY_1, KEY_3, DOWN, CONTROL, Z = 10, 12, 116, 37, 52  # X keycodes


def state(acc, name):
    import pyatspi
    return acc.getState().contains(getattr(pyatspi, "STATE_" + name))


def ctrl_z():
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(CONTROL, None, pyatspi.KEY_PRESS)
    try:
        pyatspi.Registry.generateKeyboardEvent(Z, None, pyatspi.KEY_PRESSRELEASE)
    finally:
        pyatspi.Registry.generateKeyboardEvent(CONTROL, None, pyatspi.KEY_RELEASE)


def buttons(window):
    """The names of the buttons on show: GTK leaves hidden widgets out of the tree."""
    return [b.name for b in h.find_all(window, "push button")]


class Grading(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=os.path.join(self.sandbox.root, "config"))
        self.sandbox.prepare_store(CARDS)
        os.makedirs(self.sandbox.images)
        for card in CARDS:
            shutil.copy(h.some_png(), os.path.join(self.sandbox.images, card[4]))

    def choose(self, setup, row, item):
        """The drop-down of `row` opened with its button, the item picked with the keyboard."""
        button = h.find(setup, "push button", row)
        button.queryAction().doAction(0)
        h.wait_for(lambda: any(state(a, "FOCUSED") for a in h.find_all(setup, "list item")), 5,
                   what="the list of %r open with the keyboard in it" % row)
        items = h.find_all(setup, "list item")
        names = [[c.name for c in h.find_all(i, "label")] for i in items]
        target = next(n for n, labels in enumerate(names) if item in labels)
        at = next(n for n, i in enumerate(items) if state(i, "FOCUSED"))
        k.press(DOWN, target - at)
        # Return only once the keyboard is on the item: under load, a Return sent sooner left the
        # choice as it was.
        h.wait_for(lambda: state(items[target], "FOCUSED"), 5, what="the keyboard on %r" % item)
        k.press(k.RETURN)
        h.wait_for(lambda: item in button.description, 5, what="%r chosen (%r)" % (item, button.description))

    def open_setup(self, p):
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        return p.window("Memory cards setup")

    def switch(self, setup, name, on=True):
        box = h.find(setup, "check box", name)
        if state(box, "CHECKED") != on:
            box.queryAction().doAction(0)
            h.wait_for(lambda: state(box, "CHECKED") == on, what="%r %s" % (name, "on" if on else "off"))

    def start_quiz(self, p, setup):
        h.click(setup, "start game")
        return p.window("Memory cards game")

    def shown_word(self, quiz):
        labels = h.visible_labels(quiz)
        return next((w for w, *_ in CARDS if w in labels), None)

    def test_show_the_answer_grade_it_and_take_it_back(self):
        p = self.start()
        setup = self.open_setup(p)
        self.switch(setup, SCHEDULING)
        self.switch(setup, UNDO)
        direction = h.find(setup, "push button", WHAT)
        self.assertFalse(state(direction, "SENSITIVE"), "the direction waits for the answer shown")
        self.choose(setup, HOW, SHOW)
        h.wait_for(lambda: state(direction, "SENSITIVE"), what="the direction usable")

        quiz = self.start_quiz(p, setup)
        k.park_pointer()
        reveal = h.find(quiz, "push button", "Show answer")
        h.wait_for(lambda: state(reveal, "FOCUSED"), what="the keyboard on Show answer")
        self.assertIsNone(self.shown_word(quiz), "the answer is not given away")
        self.assertFalse(state(h.find(quiz, "push button", "Undo"), "SENSITIVE"), "nothing to take back yet")
        k.press(k.SPACE)
        good = h.find(quiz, "push button", "Good, 10 min")
        first = h.wait_for(lambda: self.shown_word(quiz), what="the answer shown")
        self.assertIn({"猫": "ねこ", "犬": "いぬ"}[first], h.visible_labels(quiz))
        grades = [b for b in buttons(quiz) if b.split(",")[0] in ("Again", "Hard", "Good", "Easy")]
        self.assertEqual(grades[:3], ["Again, 1 min", "Hard, 6 min", "Good, 10 min"])
        self.assertRegex(grades[3], r"^Easy, \d+ days$")
        for text in ("1 min", "6 min", "10 min", grades[3].split(", ")[1]):
            self.assertIn(text, h.visible_labels(quiz), "the wait under its button")
        h.wait_for(lambda: state(good, "FOCUSED"), what="the keyboard on Good")

        k.press(KEY_3)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0", what="Good counted right")
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 1", what="one new card left")
        h.wait_for(lambda: state(reveal, "FOCUSED"), what="the next card asked")
        self.assertEqual(self.sandbox.query("SELECT rating FROM review_log"), [(3,)])
        k.press(k.SPACE)
        second = h.wait_for(lambda: self.shown_word(quiz), what="the next answer shown")
        self.assertNotEqual(second, first)

        ctrl_z()
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 0|0", what="the score taken back")
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 2", what="the first card new again")
        h.wait_for(lambda: state(reveal, "FOCUSED"), what="the first card asked again")
        self.assertEqual(self.sandbox.query("SELECT count(*) FROM review_log"), [(0,)])
        self.assertEqual(self.sandbox.query("SELECT count(*) FROM schedule"), [(0,)])
        k.press(k.RETURN)
        h.wait_for(lambda: self.shown_word(quiz) == first, what="the first card back (%r)" % self.shown_word(quiz))
        k.press(KEY_1)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 0|1", what="Again counted wrong")
        h.click(quiz, "go back")

        # Asked for its meaning, the card shows its word first, the rest with the answer.
        setup = p.window("Memory cards setup")
        self.choose(setup, WHAT, MEANING)
        quiz = self.start_quiz(p, setup)
        k.park_pointer()
        reveal = h.find(quiz, "push button", "Show answer")
        h.wait_for(lambda: state(reveal, "FOCUSED"), what="the keyboard on Show answer")
        word = h.wait_for(lambda: self.shown_word(quiz), what="the word as the prompt")
        reading = {"猫": "ねこ", "犬": "いぬ"}[word]
        self.assertNotIn(reading, h.visible_labels(quiz))
        k.press(k.SPACE)
        h.wait_for(lambda: reading in h.visible_labels(quiz), what="the reading with the answer")
        self.assertEqual(p.stop(), 0)

    def test_ctrl_z_while_typing_steps_back_through_the_entry_then_the_answer(self):
        self.sandbox.execute("UPDATE cards SET hieroglyph = reading")
        p = self.start()
        setup = self.open_setup(p)
        self.switch(setup, UNDO)
        for romaji in (True, False):
            setup = p.window("Memory cards setup")
            self.switch(setup, ROMAJI, romaji)
            quiz = self.start_quiz(p, setup)
            entry = h.find(quiz, "text")
            score = [a for a in h.label_names(quiz) if a.startswith("Correct|Incorrect: ")][0]
            right, wrong = (int(n) for n in score.split(": ")[1].split("|"))
            h.type_into(entry, "x")
            after = "Correct|Incorrect: %d|%d" % (right, wrong + 1)
            h.wait_label(quiz, lambda n: n == after, what="a wrong answer")
            h.wait_for(lambda: h.entry_text(entry) == "", what="the next card")
            typed = "ne" if romaji else "n"
            k.type_text(typed)
            shown = "ね" if romaji else "n"
            h.wait_for(lambda: h.entry_text(entry) == shown, what="%r typed" % shown)
            # The entry's own undo while it has typing to step back through; the answer stays.
            for _ in range(2 if romaji else 1):
                ctrl_z()
            h.wait_for(lambda: h.entry_text(entry) == "", what="the typing undone (%r)" % h.entry_text(entry))
            self.assertIn(after, h.label_names(quiz))
            # Then the last answer.
            ctrl_z()
            before = "Correct|Incorrect: %d|%d" % (right, wrong)
            h.wait_label(quiz, lambda n: n == before, what="the wrong answer taken back")
            self.assertEqual(h.entry_text(entry), "", "the typing of the answer taken back does not come back")
            ctrl_z()
            h.type_into(entry, "x")
            h.wait_label(quiz, lambda n: n == after, what="answered again")
            h.click(quiz, "go back")
        self.assertEqual(p.stop(), 0)

    def test_with_undo_off_the_quiz_has_no_undo_and_ctrl_z_takes_no_answer_back(self):
        more = [("魚", "さかな", "fish", 1, "fish.png"), ("花", "はな", "flower", 1, "flower.png")]
        self.sandbox.add_cards(more)
        for card in more:
            shutil.copy(h.some_png(), os.path.join(self.sandbox.images, card[4]))
        p = self.start()
        setup = self.open_setup(p)
        self.assertFalse(state(h.find(setup, "check box", UNDO), "CHECKED"), "off at first")
        self.switch(setup, SCHEDULING)
        answers = "SELECT count(*) FROM review_log"

        def score(quiz):
            line = next(a for a in h.label_names(quiz) if a.startswith("Correct|Incorrect: "))
            return tuple(int(n) for n in line.split(": ")[1].split("|"))

        def after(quiz, right, wrong, what):
            h.wait_label(quiz, lambda n: n == "Correct|Incorrect: %d|%d" % (right, wrong), what=what)

        # Typed: Ctrl+Z is the entry's own undo, as it always was, and nothing more.
        quiz = self.start_quiz(p, setup)
        entry = h.find(quiz, "text")
        self.assertNotIn("Undo", buttons(quiz))
        right, wrong = score(quiz)
        h.type_into(entry, "x")
        after(quiz, right, wrong + 1, "a wrong answer")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the next card")
        k.type_text("n")
        h.wait_for(lambda: h.entry_text(entry) == "n", what="'n' typed")
        ctrl_z()
        h.wait_for(lambda: h.entry_text(entry) == "", what="the typing undone (%r)" % h.entry_text(entry))
        ctrl_z()
        k.type_text("x")
        k.press(k.RETURN)
        after(quiz, right, wrong + 2, "the next answer counted, the one before kept")
        self.assertEqual(self.sandbox.query(answers), [(2,)])
        self.assertNotIn("Undo", buttons(quiz))
        h.click(quiz, "go back")

        # Shown and graded: Ctrl+Z does nothing.
        setup = p.window("Memory cards setup")
        self.choose(setup, HOW, SHOW)
        quiz = self.start_quiz(p, setup)
        k.park_pointer()
        reveal = h.find(quiz, "push button", "Show answer")
        h.wait_for(lambda: state(reveal, "FOCUSED"), what="the keyboard on Show answer")
        self.assertNotIn("Undo", buttons(quiz))
        right, wrong = score(quiz)
        k.press(k.SPACE)
        h.wait_for(lambda: state(h.find(quiz, "push button", "Good, 10 min"), "FOCUSED"), what="the keyboard on Good")
        k.press(KEY_3)
        after(quiz, right + 1, wrong, "Good counted right")
        h.wait_for(lambda: state(reveal, "FOCUSED"), what="the next card asked")
        ctrl_z()
        k.press(k.SPACE)
        h.wait_for(lambda: state(h.find(quiz, "push button", "Good, 10 min"), "FOCUSED"), what="the next answer shown")
        k.press(KEY_1)
        after(quiz, right + 1, wrong + 1, "Again counted wrong, the answer before kept")
        self.assertEqual(self.sandbox.query(answers), [(4,)])
        self.assertNotIn("Undo", buttons(quiz))
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
