"""The kana quiz as a person uses it: from the menu to the quiz, answers typed and judged, back
to the menu, and the window closed."""

import re
import unittest

import kf_harness as h

QUESTION = re.compile(r"^Name corresponding romaji for (hiragana|katakana) (.)$")


class KanaQuiz(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        h.kana_to_romaji_only(self.sandbox)

    def question(self, quiz):
        line = h.wait_label(quiz, QUESTION.match, what="a question line")
        return QUESTION.match(line).group(2)

    def test_answers_are_judged_and_scored_then_back_to_the_menu(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice hiragana and katakana")
        h.click(p.window("Guessing settings"), "Start!")
        quiz = p.window("Guessing")
        self.assertEqual(p.showing_windows(), ["Guessing"])
        self.assertIn("Correct|Incorrect: 0|0", h.label_names(quiz))

        sign = self.question(quiz)
        entry = h.find(quiz, "text")
        h.type_into(entry, h.ROMAJI_OF[sign])
        p.wait_stdout("%s <-> %s(%s)? = true\n" % (h.ROMAJI_OF[sign], h.ROMAJI_OF[sign], sign))
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0 (100.00%)", what="the score after a right answer")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry cleared")

        sign = self.question(quiz)
        h.type_into(entry, "xx")
        p.wait_stdout("xx <-> %s(%s)? = false\n" % (h.ROMAJI_OF[sign], sign))
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|1 (50.00%)", what="the score after a wrong answer")

        h.click(quiz, "go back")
        h.click(p.window("Guessing settings"), "go back")
        p.window("Menu")
        h.wait_for(lambda: p.showing_windows() == ["Menu"], what="only the menu")

        h.close_window(p, "Menu")
        self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
