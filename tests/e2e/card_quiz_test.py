"""The card quiz as a person uses it: from the menu to the quiz on the one card being learnt,
a wrong answer with its feedback, then the right word."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("KF_SOURCE_ROOT", "."), "tests", "support"))
import kf_harness as h  # noqa: E402



def some_png():
    for root in ("/usr/share/icons/Adwaita", "/usr/share/icons/hicolor", "/usr/share/pixmaps"):
        for folder, _, files in os.walk(root):
            for name in files:
                if name.endswith(".png"):
                    return os.path.join(folder, name)
    raise unittest.SkipTest("no PNG file on this machine")


class CardQuiz(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()

    def test_wrong_then_right_answer_on_the_only_learning_card(self):
        self.sandbox.prepare_store([("sakana", "さかな", "fish", 1, "fish.png"),
                                    ("inu", "いぬ", "dog", 0, None)])
        os.makedirs(self.sandbox.images)
        shutil.copy(some_png(), os.path.join(self.sandbox.images, "fish.png"))

        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        self.assertEqual(p.showing_windows(), ["Memory cards game"])
        self.assertIn("Correct|Incorrect: 0|0", h.label_names(quiz))
        self.assertNotIn("No card found. Please, add some.", h.visible_labels(quiz))

        entry = h.find(quiz, "text")
        h.type_into(entry, "fish")
        h.wait_label(quiz, lambda n: n == "Incorrect! It was sakana reading as さかな with meaning fish",
                     what="the feedback")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 0|1", what="the score after a wrong answer")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry cleared")

        h.type_into(entry, "sakana")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|1", what="the score after the right word")
        h.wait_for(lambda: not any(n.startswith("Incorrect! It was") for n in h.visible_labels(quiz)),
                   what="the feedback hidden")
        self.assertEqual(p.stop(), 0)

    def test_no_learning_card_shows_the_no_cards_label(self):
        self.sandbox.prepare_store([("inu", "いぬ", "dog", 0, None)])
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        h.wait_for(lambda: "No card found. Please, add some." in h.visible_labels(quiz), what="the no-cards label")
        self.assertNotIn("Correct|Incorrect: 0|0", h.visible_labels(quiz))
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
