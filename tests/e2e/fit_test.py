"""Fitting the scheduler to one's reviews as a person does it through the accessibility tree: a
store with a seeded review log, "Fit to my reviews" in the Progress window, the figures shown,
"Use these parameters", then the next answer in the card quiz spaced as FSRS-6 with the fitted
parameters spaces it (its stability, difficulty and interval worked out here from them)."""

import datetime
import math
import os
import re
import unittest

import kf_harness as h
import kf_schedule as s

CARDS = [("猫", "ねこ", "cat", 1, None)]
EASY = s.EASY


def round8(x):
    return round(x, 8)


def easy_on_a_new_card(w):
    """What FSRS-6 with parameters `w` leaves after a new card's first answer, Easy: stability,
    difficulty and the interval's bounds with the fuzz (at a desired retention of 0.90)."""
    stability = max(w[3], 0.1)
    difficulty = min(max(round8(w[4] - math.exp(3 * w[5]) + 1), 1), 10)
    decay = -w[20]
    factor = round8(math.exp(math.log(0.9) / decay) - 1)
    modifier = round8((0.9 ** (1 / decay) - 1) / factor)
    interval = max(1.0, math.floor(stability * modifier + 0.5))
    if interval < 2.5:
        return stability, difficulty, (interval, interval)
    delta = 1 + sum(f * max(min(interval, end) - start, 0) for start, end, f in
                    ((2.5, 7, 0.15), (7, 20, 0.1), (20, math.inf, 0.05)))
    return stability, difficulty, (max(2, math.floor(interval - delta + 0.5)), math.floor(interval + delta + 0.5))


class Fit(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.config = os.path.join(self.sandbox.root, "config")
        os.makedirs(os.path.join(self.config, "glib-2.0", "settings"))
        self.keyfile = os.path.join(self.config, "glib-2.0", "settings", "keyfile")
        with open(self.keyfile, "w") as f:
            f.write("[org/brimvex/kotoba-flashdeck]\nis-scheduling-enabled=true\nis-meaning-prompt-enabled=true\n"
                    "answer-mode='show'\n")
        self.sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=self.config)
        self.sandbox.prepare_store(CARDS)

    def stored_parameters(self):
        with open(self.keyfile, encoding="utf-8") as f:
            found = re.search(r"^fsrs-parameters=\[(.*)\]$", f.read(), re.M)
        return [float(v) for v in found.group(1).split(",")] if found and found.group(1).strip() else None

    def test_fit_use_and_the_next_answer(self):
        s.seed_learner(self.sandbox, datetime.datetime.now().astimezone())
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        h.click(setup, "Progress")
        h.wait_for(lambda: p.showing_windows() == ["Progress"], what="the progress window alone")
        window = p.window("Progress")
        h.wait_label(window, lambda n: re.fullmatch(r"Fitting can learn from \d+ reviews in your log\.", n or ""),
                     what="the line of what the fit learns from")
        h.click(window, "Fit to my reviews")
        h.wait_label(window, lambda n: (n or "").startswith("Log loss: "), timeout=60, what="the figures")
        figures = [n for n in h.visible_labels(window) if n.startswith("Log loss: ")][0]
        self.assertRegex(figures, r"^Log loss: \d\.\d{4} with the current parameters, \d\.\d{4} with the fitted ones\."
                                  r"\nRMSE \(bins\): \d\.\d{4} with the current parameters, \d\.\d{4} with the fitted "
                                  r"ones\.$")
        self.assertIsNone(self.stored_parameters())
        h.click(window, "Use these parameters")
        h.wait_for(lambda: self.stored_parameters() is not None, what="the parameters kept")
        w = self.stored_parameters()
        self.assertEqual(len(w), 21)
        stability, difficulty, (low, high) = easy_on_a_new_card(w)
        self.assertNotAlmostEqual(stability, 8.2956, places=3, msg="the fit moved the initial stabilities")

        h.click(window, "go back")
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        h.click(quiz, "Show answer")
        h.wait_for(lambda: any(b.name.startswith("Easy,") for b in h.find_all(quiz, "push button")), what="the grades")
        easy = [b for b in h.find_all(quiz, "push button") if b.name.startswith("Easy,")][0]
        shown_days = easy.name
        easy.queryAction().doAction(0)
        card = self.sandbox.query("SELECT id FROM cards")[0][0]
        h.wait_for(lambda: self.sandbox.query("SELECT count(*) FROM review_log WHERE card_id = ?", (card,))[0][0] == 1,
                   what="the answer stored")
        got_s, got_d, days = self.sandbox.query("SELECT stability, difficulty, scheduled_days FROM schedule "
                                                "WHERE card_id = ?", (card,))[0]
        self.assertAlmostEqual(got_s, stability, places=7)
        self.assertAlmostEqual(got_d, difficulty, places=7)
        self.assertTrue(low <= days <= high, "%d days, not within %d to %d" % (days, low, high))
        self.assertEqual(shown_days, "Easy, %d days" % days if days != 1 else "Easy, 1 day")
        h.close_window(p, "Memory cards game")
        self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
