"""The added kana quiz options as a person uses them: combined kana and Hepburn romaji switched
on in the settings window, questions answered until a combined sign has been answered right and
し has been answered with shi, then the right answer shown after a mistake."""

import os
import time
import unittest

import kf_harness as h
import kf_keyboard as k

QUESTION = "Name corresponding romaji for hiragana "
COMBINED_SWITCH = "Combined kana (きゃ, しゅ)"
HEPBURN_SWITCH = "Hepburn romaji (shi, chi, tsu, fu)"
CORRECTION_SWITCH = "Show the right answer after a mistake"

# This test's own table of the Hepburn romaji of every hiragana the two options bring to the quiz.
HEPBURN = {"si": "shi", "ti": "chi", "tu": "tsu", "hu": "fu"}
BASIC = {kana: HEPBURN.get(romaji, romaji) for kana, romaji in zip(h.HIRAGANA, h.ROMAJI)}
COMBINED = {base + small: {"s": "sh", "t": "ch"}.get(consonant, consonant + "y") + vowel
            for consonant, base in zip("k s t n h m r".split(), "きしちにひみり")
            for small, vowel in zip("ゃゅょ", "auo")}
ROMAJI_OF = BASIC | COMBINED


def hiragana_to_romaji_only(sandbox):
    """Kana to romaji in hiragana only, in a settings file of the sandbox's own."""
    config = os.path.join(sandbox.root, "config")
    os.makedirs(os.path.join(config, "glib-2.0", "settings"))
    with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
        f.write("[org/brimvex/kotoba-flashdeck]\nis-rtk-enabled=false\nis-ktr-enabled=true\n"
                "is-hiragana-enabled=true\nis-katakana-enabled=false\n")
    sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config)


def is_checked(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_CHECKED)


class KanaOptions(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        hiragana_to_romaji_only(self.sandbox)

    def switch_on(self, settings, name):
        switch = h.find(settings, "check box", name)
        self.assertFalse(is_checked(switch), name)
        switch.queryAction().doAction(0)
        h.wait_for(lambda: is_checked(switch), what="%r on" % name)

    def start_quiz(self, p):
        h.click(p.window("Guessing settings"), "Start!")
        quiz = p.window("Guessing")
        k.park_pointer()
        k.wait_focus(quiz, "text", "Answer")
        return quiz

    def question(self, quiz):
        line = h.wait_label(quiz, lambda n: n.startswith(QUESTION) and n[len(QUESTION):] in ROMAJI_OF,
                            what="a question of the table")
        return line[len(QUESTION):]

    def answer(self, p, quiz, typed):
        """Types and presses Enter; waits until the quiz has judged it (one more trace line and
        the entry cleared), and gives the trace line."""
        import pyatspi
        lines = p.stdout.count("\n")
        pyatspi.Registry.generateKeyboardEvent(0, typed, pyatspi.KEY_STRING)
        entry = h.find(quiz, "text", "Answer")
        h.wait_for(lambda: h.entry_text(entry) == typed, what="%r typed" % typed)
        pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)
        h.wait_for(lambda: p.stdout.count("\n") > lines, what="the answer judged")
        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry cleared")
        return p.stdout.splitlines()[lines]

    def test_combined_and_hepburn_then_the_right_answer(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice hiragana and katakana")
        settings = p.window("Guessing settings")
        self.switch_on(settings, COMBINED_SWITCH)
        self.switch_on(settings, HEPBURN_SWITCH)
        quiz = self.start_quiz(p)

        combined_right = si_as_shi = False
        end = time.monotonic() + 150
        while not (combined_right and si_as_shi):
            self.assertLess(time.monotonic(), end, "no combined sign or no し in time (combined %s, し %s)"
                            % (combined_right, si_as_shi))
            sign = self.question(quiz)
            romaji = ROMAJI_OF[sign]
            self.assertEqual(self.answer(p, quiz, romaji), "%s <-> %s(%s)? = true" % (romaji, romaji, sign))
            combined_right |= sign in COMBINED
            si_as_shi |= sign == "し"
        self.assertIn("shi <-> shi(し)? = true\n", p.stdout)
        # With the option off, no line tells the answer after a mistake.
        self.assertTrue(self.answer(p, quiz, "xx").endswith(")? = false"))
        self.assertFalse([n for n in h.visible_labels(quiz) if n.startswith("Incorrect!")])

        h.click(quiz, "go back")
        settings = p.window("Guessing settings")
        self.switch_on(settings, CORRECTION_SWITCH)
        quiz = self.start_quiz(p)
        sign = self.question(quiz)
        self.answer(p, quiz, "xx")
        h.wait_label(quiz, lambda n: n == "Incorrect! It was " + ROMAJI_OF[sign], what="the right answer of " + sign)
        sign = self.question(quiz)
        self.answer(p, quiz, ROMAJI_OF[sign].upper())
        h.wait_label(quiz, lambda n: n == "Incorrect! It was %s (capital letters)" % ROMAJI_OF[sign],
                     what="the right answer and the reason")
        sign = self.question(quiz)
        self.answer(p, quiz, ROMAJI_OF[sign])
        h.wait_for(lambda: not [n for n in h.visible_labels(quiz) if n.startswith("Incorrect!")],
                   what="the line hidden after a right answer")

        h.close_window(p, "Guessing")
        self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
