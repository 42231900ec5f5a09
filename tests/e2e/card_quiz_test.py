"""The card quiz as a person uses it: from the menu to the quiz on the one card being learnt,
a wrong answer with its feedback, then the right word."""

import os
import shutil
import unittest

import kf_harness as h



class CardQuiz(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()

    def test_wrong_then_right_answer_on_the_only_learning_card(self):
        self.sandbox.prepare_store([("sakana", "さかな", "fish", 1, "fish.png"),
                                    ("inu", "いぬ", "dog", 0, None)])
        os.makedirs(self.sandbox.images)
        shutil.copy(h.some_png(), os.path.join(self.sandbox.images, "fish.png"))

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


    def test_a_new_users_journey_from_the_dictionary_to_the_quiz(self):
        self.sandbox.write_dictionary("(猫)[ねこ]{cat}\n(犬)[いぬ]{dog}\n")
        picture = os.path.join(self.sandbox.root, "cat.png")
        shutil.copy(h.some_png(), picture)

        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        h.wait_for(lambda: "No card found. Please, add some." in h.visible_labels(quiz), what="no card yet")
        h.click(quiz, "go back")

        h.click(p.window("Memory cards setup"), "Edit cards")
        edit = p.window("Memory cards edit")
        h.click(edit, "+")
        editor = p.window("New memory card")
        h.click(editor, "Choose file")
        h.choose_file(p, picture)
        word = h.find_all(editor, "text")[0]
        h.type_into(word, "猫", press_return=False)
        h.wait_for(lambda: h.entry_text(word) == "猫", what="the word typed")
        h.click(editor, "Done")
        h.wait_for(lambda: self.sandbox.query("SELECT is_learning FROM cards WHERE hieroglyph = '猫'") == [(1,)],
                   what="the card being learnt")

        h.click(edit, "go back")
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        h.wait_for(lambda: "Correct|Incorrect: 0|0" in h.visible_labels(quiz), what="the card and its score")
        entry = h.find(quiz, "text")
        h.type_into(entry, "猫")
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0", what="a right answer")
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
