"""The card quiz's two options as a person uses them: switched on in the memory-cards setup
window, a dictionary word without a picture asked by its meaning, then answered by its reading;
the switches as they were after a restart."""

import os
import subprocess
import tempfile
import unittest

import kf_harness as h
import kf_keyboard as k
import take_screenshots

MEANING = "Ask cards without a picture by their meaning"
READING = "Accept the reading as an answer"
NO_CARDS = "No card found. Please, add some."


def is_checked(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_CHECKED)


class CardQuizOptions(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        # A settings file of the sandbox's own, so that a second run finds what the first wrote.
        self.config = os.path.join(self.sandbox.root, "config")
        self.sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=self.config)

    def switch_on(self, setup, name):
        box = h.find(setup, "check box", name)
        self.assertFalse(is_checked(box), "%r is off by default" % name)
        box.queryAction().doAction(0)
        h.wait_for(lambda: is_checked(box), what="%r switched on" % name)

    def answer(self, entry, text):
        """Types the answer, sees it arrive whole in the entry, then presses Enter."""
        h.type_into(entry, "", press_return=False)  # a click gives it the keyboard
        k.type_into_entry(entry, text)
        k.press(k.RETURN)

    def start_game(self, p):
        h.click(p.window("Memory cards setup"), "start game")
        return p.window("Memory cards game")

    def test_a_word_without_a_picture_asked_by_its_meaning_and_answered_by_its_reading(self):
        # The dictionary's words come without pictures; one of them is being learnt.
        self.sandbox.write_dictionary("(猫)[ねこ]{cat;kitty}\n(犬)[いぬ]{dog}\n")
        self.sandbox.run([], display=False)
        self.sandbox.execute("UPDATE cards SET is_learning = 1 WHERE hieroglyph = '猫'")

        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        quiz = self.start_game(p)
        h.wait_for(lambda: NO_CARDS in h.visible_labels(quiz), what="the no-cards state with both options off")
        h.click(quiz, "go back")

        self.switch_on(p.window("Memory cards setup"), MEANING)
        quiz = self.start_game(p)
        # The meaning is the question, read out like any label; the word and reading are not.
        h.wait_for(lambda: "cat;kitty" in h.visible_labels(quiz), what="the meaning on show")
        shown = h.visible_labels(quiz)
        self.assertNotIn(NO_CARDS, shown)
        self.assertIn("Correct|Incorrect: 0|0", shown)
        self.assertFalse({"猫", "ねこ"} & set(shown), "the question gives the answer away")
        entry = h.find(quiz, "text", "Type kana that image means")

        self.answer(entry, "猫")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0", what="the word counted right")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry cleared")
        self.answer(entry, "ねこ")
        h.wait_label(quiz, lambda n: n == "Incorrect! It was 猫 reading as ねこ with meaning cat;kitty",
                     what="the reading wrong with its option off")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|1", what="the score after the reading")
        h.click(quiz, "go back")

        self.switch_on(p.window("Memory cards setup"), READING)
        quiz = self.start_game(p)
        h.wait_for(lambda: "cat;kitty" in h.visible_labels(quiz), what="the meaning again")
        entry = h.find(quiz, "text", "Type kana that image means")
        self.answer(entry, "ねこ")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 2|1", what="the reading counted right")
        h.wait_for(lambda: not any(n.startswith("Incorrect! It was") for n in h.visible_labels(quiz)),
                   what="the feedback hidden")
        self.assertEqual(p.stop(), 0)

        # Kept between runs: the next start shows both switches on.
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        for name in (MEANING, READING):
            box = h.find(setup, "check box", name)
            h.wait_for(lambda: is_checked(box), what="%r still on" % name)
        self.assertEqual(p.stop(), 0)

    def test_the_readme_pictures_of_the_options_can_be_taken_again(self):
        # The setup window is a row of buttons and two switches; the meaning stands in a place
        # as large as the 256-pixel picture.
        smallest = {"card-setup.png": (250, 60), "card-quiz-meaning.png": (256, 300)}
        with tempfile.TemporaryDirectory() as out:
            paths = take_screenshots.take_options(out)
            self.assertEqual(sorted(os.path.basename(p) for p in paths), sorted(smallest))
            for path in paths:
                width, height, colours = map(int, subprocess.run(
                    ["identify", "-format", "%w %h %k", path], capture_output=True, text=True, check=True).stdout.split())
                least_width, least_height = smallest[os.path.basename(path)]
                self.assertGreaterEqual(width, least_width, path)
                self.assertGreaterEqual(height, least_height, path)
                self.assertGreater(colours, 16, "%s looks blank" % path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
