"""The kana quiz as a person uses it: from the menu to the quiz, answers typed and judged, back
to the menu, and the window closed."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("KF_SOURCE_ROOT", "."), "tests", "support"))
import kf_harness as h  # noqa: E402

# The romaji of every sign, as the quiz expects it.
ROMAJI = ("a i u e o ka ki ku ke ko sa si su se so ta ti tu te to na ni nu ne no ha hi hu he ho "
          "ma mi mu me mo ya yu yo ra ri ru re ro wa wo n").split()
HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KATAKANA = "".join(chr(ord(c) + 0x60) for c in HIRAGANA)
ROMAJI_OF = dict(zip(HIRAGANA, ROMAJI)) | dict(zip(KATAKANA, ROMAJI))
QUESTION = re.compile(r"^Name corresponding romaji for (hiragana|katakana) (.)$")


class KanaQuiz(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        # Kana to romaji only, so every answer can be typed as ASCII.
        config = os.path.join(self.sandbox.root, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/brimvex/kotoba-flashdeck]\nis-rtk-enabled=false\nis-ktr-enabled=true\n"
                    "is-hiragana-enabled=true\nis-katakana-enabled=true\n")
        self.sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config)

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
        h.type_into(entry, ROMAJI_OF[sign])
        p.wait_stdout("%s <-> %s(%s)? = true\n" % (ROMAJI_OF[sign], ROMAJI_OF[sign], sign))
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|0 (100.00%)", what="the score after a right answer")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry cleared")

        sign = self.question(quiz)
        h.type_into(entry, "xx")
        p.wait_stdout("xx <-> %s(%s)? = false\n" % (ROMAJI_OF[sign], sign))
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|1 (50.00%)", what="the score after a wrong answer")

        h.click(quiz, "go back")
        h.click(p.window("Guessing settings"), "go back")
        p.window("Menu")
        h.wait_for(lambda: p.showing_windows() == ["Menu"], what="only the menu")

        h.close_window(p, "Menu")
        self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
