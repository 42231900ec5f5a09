"""The scheduled card quiz as a person uses it: scheduling switched on in the setup window and
the daily number of new cards changed (both kept for the next run), a new card answered wrong and another right, the "Due · New" line following,
then the wait for the next card; and a store whose cards were all answered a moment ago, where
the quiz says when the next one is due."""

import os
import shutil
import subprocess
import time
import unittest

import kf_harness as h

SCHEDULING = "Schedule reviews (spaced repetition)"
NEW_PER_DAY = "New cards a day"
CARDS = [("sakana", "さかな", "fish", 1, "fish.png"), ("inu", "いぬ", "dog", 1, "dog.png"),
         ("tori", "とり", "bird", 0, "bird.png")]
REVIEW_CARD = os.environ.get("KF_REVIEW_CARD", "")


def state(acc, name):
    import pyatspi
    return acc.getState().contains(getattr(pyatspi, "STATE_" + name))


class ScheduledQuiz(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.config = os.path.join(self.sandbox.root, "config")
        self.sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=self.config)
        self.sandbox.prepare_store(CARDS)
        os.makedirs(self.sandbox.images)
        for _, _, _, _, picture in CARDS:
            shutil.copy(h.some_png(), os.path.join(self.sandbox.images, picture))

    def settings_file(self, text):
        os.makedirs(os.path.join(self.config, "glib-2.0", "settings"), exist_ok=True)
        with open(os.path.join(self.config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/brimvex/kotoba-flashdeck]\n" + text)

    def tables(self):
        return [name for (name,) in self.sandbox.query("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                       "ORDER BY name")]

    def test_switched_on_a_wrong_and_a_right_answer_move_the_due_and_new_line(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        box = h.find(setup, "check box", SCHEDULING)
        spin = h.find(setup, "spin button", NEW_PER_DAY)
        self.assertFalse(state(box, "CHECKED"), "scheduling is off by default")
        self.assertFalse(state(spin, "SENSITIVE"), "the allowance is greyed out while scheduling is off")
        box.queryAction().doAction(0)
        h.wait_for(lambda: state(box, "CHECKED"), what="scheduling switched on")
        h.wait_for(lambda: state(spin, "SENSITIVE"), what="the allowance usable")
        self.assertEqual(spin.queryValue().currentValue, 20)
        spin.queryValue().currentValue = 7
        h.wait_for(lambda: spin.queryValue().currentValue == 7, what="seven new cards a day")

        h.click(setup, "start game")
        quiz = p.window("Memory cards game")
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 2", what="two new cards allowed")
        self.assertEqual(self.tables(), ["cards", "sqlite_sequence"], "nothing is made before an answer")

        entry = h.find(quiz, "text")
        h.type_into(entry, "x")
        feedback = h.wait_label(quiz, lambda n: n.startswith("Incorrect! It was "), what="the feedback")
        wrong = feedback.split()[3]
        right = "inu" if wrong == "sakana" else "sakana"
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 1", what="one new card left")

        h.wait_for(lambda: h.entry_text(entry) == "", what="the entry cleared")
        h.type_into(entry, right)
        h.wait_label(quiz, lambda n: n == "Correct|Incorrect: 1|1", what="the right answer counted")
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 0", what="no new card left")
        h.wait_for(lambda: "Nothing is due now. The next card is due in 1 minute." in h.visible_labels(quiz),
                   what="the wait for the card answered wrong")
        self.assertIn("Correct|Incorrect: 1|1", h.visible_labels(quiz))
        self.assertEqual(p.stop(), 0)

        self.assertEqual(self.tables(), ["cards", "review_log", "schedule", "sqlite_sequence"])
        self.assertEqual(self.sandbox.query(
            "SELECT c.hieroglyph, l.rating, l.state_before, s.state, s.step FROM review_log l "
            "JOIN cards c ON c.id = l.card_id JOIN schedule s ON s.card_id = l.card_id ORDER BY l.id"),
            [(wrong, 1, 0, 1, 0), (right, 3, 0, 1, 1)])

        # The next run finds scheduling on.
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        self.assertTrue(state(h.find(setup, "check box", SCHEDULING), "CHECKED"))
        self.assertEqual(h.find(setup, "spin button", NEW_PER_DAY).queryValue().currentValue, 7)
        self.assertEqual(p.stop(), 0)

    def test_cards_all_answered_a_moment_ago_say_when_the_next_is_due(self):
        if not REVIEW_CARD:
            self.skipTest("KF_REVIEW_CARD is not set")
        self.settings_file("is-scheduling-enabled=true\n")
        # Both learning cards answered right, half a minute ago: due again 10 minutes after that.
        answered = int(time.time() * 1000) - 30 * 1000
        for (card_id,) in self.sandbox.query("SELECT id FROM cards WHERE is_learning = 1"):
            subprocess.run([REVIEW_CARD, self.sandbox.database, str(card_id), str(answered), "3"], check=True)

        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        h.click(p.window("Memory cards setup"), "start game")
        quiz = p.window("Memory cards game")
        h.wait_for(lambda: "Nothing is due now. The next card is due in 9 minutes." in h.visible_labels(quiz),
                   what="the wait for the next card")
        labels = h.visible_labels(quiz)
        self.assertIn("Correct|Incorrect: 0|0", labels)
        self.assertIn("Due: 0 · New: 0", labels)
        self.assertNotIn("No card found. Please, add some.", labels)
        self.assertEqual(h.find_all(quiz, "text"), [], "no card to answer")
        self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
