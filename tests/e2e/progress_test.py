"""The Progress window as a person reaches it: from the card setup, its counts and retention
line read from a review log written into the store directly, the charts described for a screen
reader, and "go back"; an answer given in the card quiz with scheduling switched on, counted on
the way back, with the year's calendar and the days in a row; and the window of a store that
never had scheduling on."""

import datetime
import unittest

import kf_harness as h
import kf_schedule as s

CARDS = [("猫", "ねこ", "cat", 1, None), ("犬", "いぬ", "dog", 1, None), ("鳥", "とり", "bird", 1, None),
         ("木", "き", "tree", 0, None)]
SCHEDULING = "Schedule reviews (spaced repetition)"
MEANING_PROMPT = "Ask cards without a picture by their meaning"
NO_REVIEWS = 'No reviews yet. Switch on "Schedule reviews (spaced repetition)" and answer a few cards.'


def label(day):
    return "%d %s" % (day.day, day.strftime("%b"))


def calendar_day(day):
    return "%s %d %s" % (day.strftime("%a"), day.day, day.strftime("%b %Y"))


def switch_on(setup, name):
    import pyatspi
    box = h.find(setup, "check box", name)
    box.queryAction().doAction(0)
    h.wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED), what="%r on" % name)


class Progress(h.ProgramTest):
    def setUp(self):
        super().setUp()
        self.need_display()
        self.sandbox.prepare_store(CARDS)

    def open_progress(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        # The cards have no picture: the window counts them as the quiz asks them, by their meaning.
        switch_on(setup, MEANING_PROMPT)
        h.click(setup, "Progress")
        h.wait_for(lambda: p.showing_windows() == ["Progress"], what="the progress window alone")
        return p, p.window("Progress")

    def test_counts_retention_and_charts_then_back(self):
        ids = dict(self.sandbox.query("SELECT hieroglyph, id FROM cards"))
        now = datetime.datetime.now().astimezone()
        # Mid-morning of two days and of ten days before today: the same day whatever the hour now.
        two_days, ten_days = (s.day_start(now, offset) + datetime.timedelta(hours=5) for offset in (-2, -10))
        s.create_tables(self.sandbox)
        s.add_schedules(self.sandbox, [(ids["猫"], s.REVIEW, 30, s.ms(now + datetime.timedelta(days=1))),
                                       (ids["犬"], s.LEARNING, 0, s.ms(now - datetime.timedelta(days=3)))])
        s.add_reviews(self.sandbox, [(ids["猫"], s.ms(two_days), s.GOOD, s.REVIEW),
                                     (ids["犬"], s.ms(two_days) + 60000, s.AGAIN, s.REVIEW),
                                     (ids["犬"], s.ms(two_days) + 120000, s.GOOD, s.RELEARNING),
                                     (ids["猫"], s.ms(ten_days), s.GOOD, s.REVIEW)])

        p, window = self.open_progress()
        labels = h.label_names(window)
        self.assertIn("Learning: 3 · New: 1 · Young: 1 · Mature: 1", labels)
        self.assertIn("Right on the first try, last 7 days: 50 % (1 of 2) · last 30 days: 67 % (2 of 3)", labels)
        self.assertNotIn(NO_REVIEWS, h.visible_labels(window))
        charts = {chart.name: chart.description for chart in h.find_all(window, "image")}
        self.assertEqual(charts, {
            "Answers in the last 30 days": "Answers in the last 30 days: %s 2 right, 1 wrong; %s 1 right, 0 wrong; "
                                           "no answers on the other 28 days." % (label(two_days), label(ten_days)),
            "Cards due in the next 30 days": "Cards due in the next 30 days: today 1 (overdue included); "
                                             "tomorrow 1; none on the other 28 days.",
        })

        h.click(window, "go back")
        h.wait_for(lambda: p.showing_windows() == ["Memory cards setup"], what="the setup window again")
        h.close_window(p, "Memory cards setup")
        self.assertEqual(p.wait_exit(), 0)

    def test_an_answer_in_the_card_quiz_is_there_on_the_next_visit(self):
        p = self.start()
        h.click(p.window("Menu"), "Practice vocabulary with memory cards")
        setup = p.window("Memory cards setup")
        # The cards have no picture: the quiz asks them by their meaning.
        for name in (SCHEDULING, MEANING_PROMPT):
            switch_on(setup, name)
        h.click(setup, "start game")
        quiz = p.window("Memory cards game")
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 3", what="three new cards")
        h.type_into(h.find(quiz, "text"), "x")
        h.wait_label(quiz, lambda n: n == "Due: 0 · New: 2", what="the wrong answer taken")

        h.click(quiz, "go back")
        today = s.day_start(datetime.datetime.now().astimezone(), 0)
        h.click(p.window("Memory cards setup"), "Progress")
        h.wait_for(lambda: p.showing_windows() == ["Progress"], what="the progress window alone")
        window = p.window("Progress")
        labels = h.visible_labels(window)
        self.assertIn("Learning: 3 · New: 2 · Young: 1 · Mature: 0", labels)
        self.assertIn("Right on the first try, last 7 days: no reviews yet · last 30 days: no reviews yet", labels,
                      "a new card's first answer is no review of a due card")
        self.assertNotIn(NO_REVIEWS, labels)
        charts = {chart.name: chart.description for chart in h.find_all(window, "image")}
        self.assertEqual(charts, {
            "Answers in the last 30 days": "Answers in the last 30 days: today 0 right, 1 wrong; "
                                           "no answers on the other 29 days.",
            "Cards due in the next 30 days": "Cards due in the next 30 days: today 1 (overdue included); "
                                             "none on the other 29 days.",
            # With scheduling on, the year's calendar too, and the days in a row under it. The
            # calendar has the window's first focus, on today, which its description tells first.
            "Reviews in the last 365 days": "{0}: 1 review. Reviews in the last 365 days: 1 day studied; the busiest "
                                            "{0} with 1 review.".format(calendar_day(today)),
        })
        self.assertIn("Days in a row: 1 (longest: 1)", labels)
        h.close_window(p, "Progress")
        self.assertEqual(p.wait_exit(), 0)

    def test_a_store_without_scheduling_says_how_to_get_reviews(self):
        p, window = self.open_progress()
        h.wait_for(lambda: NO_REVIEWS in h.visible_labels(window), what="the no-reviews line")
        self.assertIn("Learning: 3 · New: 3 · Young: 0 · Mature: 0", h.visible_labels(window))
        import pyatspi
        self.assertEqual([c.name for c in h.find_all(window, "image") if c.getState().contains(pyatspi.STATE_VISIBLE)],
                         [], "no empty charts")
        h.close_window(p, "Progress")
        self.assertEqual(p.wait_exit(), 0)
        self.assertEqual(self.sandbox.query("SELECT name FROM sqlite_master WHERE name IN ('schedule', 'review_log')"),
                         [], "no table made")


if __name__ == "__main__":
    unittest.main(verbosity=2)
