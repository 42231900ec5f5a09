#!/usr/bin/python3
"""The fit of the scheduler's parameters against the reference optimiser, FSRS's own (the npm
package @open-spaced-repetition/binding 0.5, fsrs-rs), which no one here wrote.

- Items: review logs (simulated learners across a change of summer time, plus a card learnt
  again from new, one whose log starts in review, both directions of a card, reviews at 03:59 and
  04:01) give the same items as the reference's own reading of the same log.
- Evaluation: each item on its own, and whole logs (on the items the reference's evaluation keeps,
  weighed as it weighs them), under the defaults and under other parameters, have the same log
  loss and RMSE over bins by our evaluator as by the reference's (to its 32-bit floats).
- The fit: on logs of 100, 1,000 and 20,000 reviews of simulated learners whose parameters are
  not the defaults (fixed seeds), our parameters' log loss on the items is within 1% of the
  reference's parameters' (both by our evaluator), and below the defaults' wherever the
  reference's is; on the largest, also by the reference's own evaluation. Fewer than 8 items:
  both keep the defaults.
- A log that came from Anki: a simulated learner's answers written into an Anki package as its
  review history, imported by the real program with scheduling on (the history replayed into
  the store's review log), and that log fitted on both sides as above.

Needs node (20 or newer) and the package installed in tests/oracles (tools/test
does it). KF_FIT_TOOL names our side, the small program kf-fit; the Anki case also runs the
program (KF_BINARY) and the tests' package writer (KF_ANKI_PACKAGE).
"""

import json
import os
import random
import subprocess
import unittest

from node_oracle import ask, run
# The Anki case runs the real program, whose sandbox this brings (the script goes on under a
# display and a session bus of its own, as every test that starts the program does).
from kf_harness import Sandbox

PACKAGE = "@open-spaced-repetition/binding"
PURPOSE = "the tests of fitting the scheduler's parameters compare"
DEFAULTS = [0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796, 1.4835, 0.0614,
            0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542]
NOW = 2 ** 62
MINUTE = 60 * 1000
HOUR = 60 * MINUTE
DAY = 24 * HOUR
# 2026-03-01 09:00 UTC, as the simulation starts.
T0 = 1772355600000
# Floats of 32 bits on the reference's side.
FLOAT_TOLERANCE = 2e-5


def tool(*args, text=""):
    return run([os.environ["KF_FIT_TOOL"], *map(str, args)], text)


def simulate(seed, cards, per_card):
    """The log of a simulated learner: the "truth" line first, then its rows."""
    return tool("simulate", seed, cards, per_card)


def ours(log, *options, zone="UTC", parameters=()):
    text = log + "".join("w %s\n" % " ".join(repr(x) for x in w) for w in parameters)
    return json.loads(tool(*options, NOW, zone, text=text))


def reference(request):
    return ask("fit_oracle.js", PACKAGE, request, PURPOSE)


def log_rows(rows):
    """Our tool's log lines of (card, direction, time, rating, state before)."""
    return "".join("%d %d %d %d %d 3 5\n" % row for row in rows)


def prefixes(cards):
    """The items of cards as the reference lists them: one for each review a day or more after
    the one before, with every review before it."""
    return [card[:j + 1] for card in cards for j in range(1, len(card)) if card[j][1] > 0]


def long_term_count(card):
    return sum(1 for _, days in card if days > 0)


class ItemsTest(unittest.TestCase):
    def test_the_same_items_as_the_references_reading_of_the_log(self):
        zone = "Europe/Berlin"
        text = simulate(7, 300, 12)
        rows = [tuple(int(v) for v in line.split()[:5]) for line in text.splitlines()[1:]]
        hand = [
            # Learnt again from new after reviews: its history starts over.
            (9001, 0, T0, 3, 0), (9001, 0, T0 + 2 * DAY, 3, 2), (9001, 0, T0 + 5 * DAY, 3, 1),
            (9001, 0, T0 + 9 * DAY, 3, 2), (9001, 0, T0 + 9 * DAY + HOUR, 1, 2), (9001, 0, T0 + 20 * DAY, 3, 3),
            # Its log starts in review (a history cut short): not used.
            (9002, 0, T0, 3, 2), (9002, 0, T0 + 3 * DAY, 3, 2),
            # Both directions of one card, each a card of its own.
            (9003, 0, T0, 1, 0), (9003, 0, T0 + 10 * MINUTE, 3, 1), (9003, 0, T0 + 4 * DAY, 3, 2),
            (9003, 1, T0 + HOUR, 4, 0), (9003, 1, T0 + 8 * DAY, 2, 2),
            # 03:59 and 04:01 local time (CET, then CEST after 2026-03-29), and 02:30 UTC either
            # side of the change of clocks.
            (9004, 0, T0 + 6 * DAY - 6 * HOUR - MINUTE, 3, 0), (9004, 0, T0 + 6 * DAY - 6 * HOUR + MINUTE, 3, 1),
            (9004, 0, T0 + 27 * DAY - 6.5 * HOUR, 3, 2), (9004, 0, T0 + 28 * DAY - 6.5 * HOUR, 3, 2),
            (9004, 0, T0 + 40 * DAY - 7 * HOUR - MINUTE, 3, 2), (9004, 0, T0 + 40 * DAY - 7 * HOUR + MINUTE, 3, 2),
        ]
        rows += [tuple(int(v) for v in row) for row in hand]
        mine = ours(log_rows(rows), zone=zone)
        # The reference reads one card a row: a card's direction goes into its number.
        theirs = reference({"op": "convert", "timezone": zone,
                            "rows": [[card * 2 + direction, at, rating, state]
                                     for card, direction, at, rating, state in rows]})
        self.assertGreater(len(theirs), 2000)
        self.assertEqual(sorted(prefixes(mine["cards"])), sorted(theirs))
        self.assertEqual(mine["item_count"], len(theirs))


class EvaluationTest(unittest.TestCase):
    def test_a_log_is_evaluated_as_the_reference_evaluates_it(self):
        # The reference's evaluation leaves out a card's first interval when its length is rare,
        # and weighs each item by its place in the list: ours, asked to, does the same, on the
        # items after the first interval of each card.
        rng = random.Random(9)
        other = [w * (0.7 + 0.6 * rng.random()) for w in DEFAULTS]
        other[7] = 0.05
        for seed in (9, 10):
            log = simulate(seed, 300, 14)
            found = ours(log, "--least-long-term", 2, "--weigh-by-place", parameters=[DEFAULTS, other])
            theirs = reference({"op": "evaluate", "cards": found["cards"], "parameters": [DEFAULTS, other],
                                "least_long_term_reviews": 2})
            # The truth line of the log is the first set evaluated.
            for mine, expected in zip(found["evaluations"][1:], theirs):
                self.assertGreater(mine["items"], 3000)
                for name in ("log_loss", "rmse_bins"):
                    self.assertAlmostEqual(mine[name], expected[name], delta=FLOAT_TOLERANCE * expected[name],
                                           msg="%s, seed %d" % (name, seed))

    def test_each_item_is_evaluated_as_the_reference_evaluates_it(self):
        log = simulate(9, 120, 14)
        cards = ours(log)["cards"]
        rng = random.Random(9)
        # A prefix of each card ending at an item, so that each is one item by itself; not its
        # first interval, which the reference's evaluation leaves out when it is rare (as one
        # item alone is).
        singles = []
        for card in cards:
            ends = [j for j in range(1, len(card)) if card[j][1] > 0][1:]
            if ends:
                singles.append(card[:rng.choice(ends) + 1])
        self.assertGreater(len(singles), 100)
        other = [w * (0.7 + 0.6 * rng.random()) for w in DEFAULTS]
        other[7] = 0.05
        for parameters in (DEFAULTS, other):
            theirs = reference({"op": "evaluate_each", "cards": singles, "parameters": parameters})
            for single, expected in zip(singles, theirs):
                rows = []
                at = T0
                for i, (rating, days) in enumerate(single):
                    at += days * DAY + MINUTE
                    rows.append((1, 0, at, rating, 0 if i == 0 else 2))
                found = ours(log_rows(rows), "--least-long-term", long_term_count(single),
                             parameters=[parameters])["evaluations"][0]
                self.assertEqual(found["items"], 1)
                for name in ("log_loss", "rmse_bins"):
                    self.assertAlmostEqual(found[name], expected[name],
                                           delta=FLOAT_TOLERANCE * max(abs(expected[name]), 1e-3),
                                           msg="%s of %s under %s" % (name, single, parameters))


class FitTest(unittest.TestCase):
    def test_our_fit_is_as_good_as_the_references(self):
        # (reviews, seed, cards, reviews per card)
        for reviews, seed, cards, per_card in ((100, 101, 10, 10), (1000, 102, 50, 20), (20000, 103, 1000, 20)):
            with self.subTest(reviews=reviews):
                log = simulate(seed, cards, per_card)
                mine = ours(log, "--fit")
                self.assertEqual(sum(len(card) for card in mine["cards"]), reviews)
                theirs = reference({"op": "fit", "cards": mine["cards"]})
                fitted = mine["fit"]["parameters"]
                evaluations = ours(log, parameters=[theirs["parameters"], fitted, DEFAULTS])["evaluations"]
                truth, by_reference, by_us, by_defaults = (e["log_loss"] for e in evaluations)
                print("%d reviews, %d items: log loss of the truth %.5f, the reference's %.5f, ours %.5f, "
                      "the defaults' %.5f; fit %.3f s (reference %.3f s)"
                      % (reviews, mine["item_count"], truth, by_reference, by_us, by_defaults,
                         mine["fit"]["seconds"], theirs["seconds"]))
                self.assertEqual(mine["fit"]["kind"], "all_parameters")
                self.assertLessEqual(by_us, by_reference * 1.01)
                if by_reference < by_defaults:
                    self.assertLess(by_us, by_defaults)
                if reviews == 20000:
                    own = reference({"op": "evaluate", "cards": mine["cards"],
                                     "parameters": [theirs["parameters"], fitted, DEFAULTS]})
                    print("  by the reference's own evaluation: the reference's %.5f, ours %.5f, the defaults' %.5f"
                          % tuple(e["log_loss"] for e in own))
                    self.assertLessEqual(own[1]["log_loss"], own[0]["log_loss"] * 1.01)
                    self.assertLess(own[1]["log_loss"], own[2]["log_loss"])

    def test_too_few_items_keep_the_defaults_on_both_sides(self):
        log = simulate(104, 3, 3)
        mine = ours(log, "--fit")
        self.assertLess(mine["item_count"], 8)
        self.assertEqual(mine["fit"]["kind"], "too_few_items")
        self.assertEqual(mine["fit"]["parameters"], DEFAULTS)
        theirs = reference({"op": "fit", "cards": mine["cards"]})
        self.assertEqual([round(x, 4) for x in theirs["parameters"]], DEFAULTS)

    def test_a_log_replayed_from_an_anki_package(self):
        rows = [line.split() for line in simulate(105, 100, 15).splitlines()[1:]]
        cards = sorted({int(r[0]) for r in rows})
        note = {card: n for n, card in enumerate(cards)}
        # Anki's review log is keyed by its time in milliseconds, one answer a millisecond: the
        # simulated learner answers many cards at the same moment, so each note's answers move on
        # by its place, a few milliseconds that change no day.
        deck = "type\t1342697561420\tBasic\tFront\tBack\n"
        deck += "".join("note\t1342697561420\t\tword%d\tmeaning %d\n" % (card, card) for card in cards)
        deck += "".join("review\t%d\t%d\t%s\n" % (note[int(r[0])], int(r[2]) + note[int(r[0])], r[3]) for r in rows)
        sandbox = Sandbox()
        self.addCleanup(sandbox.cleanup)
        config = os.path.join(sandbox.root, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/brimvex/kotoba-flashdeck]\nis-scheduling-enabled=true\n")
        sandbox.env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config)
        sandbox.prepare_store([])
        path = os.path.join(sandbox.work, "deck.apkg")
        subprocess.run([os.environ["KF_ANKI_PACKAGE"], path, "anki21"], input=deck.encode(), check=True, timeout=120)
        r = sandbox.run(["--import", path], display=False, timeout=300)
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        replayed = sandbox.query("SELECT card_id, direction, reviewed_at, rating, state_before, stability, difficulty "
                                 "FROM review_log ORDER BY card_id, reviewed_at")
        self.assertEqual(len(replayed), len(rows), "every answer of the history replayed")
        log = "".join("%d %d %d %d %d %.17g %.17g\n" % row for row in replayed)
        mine = ours(log, "--fit")
        theirs = reference({"op": "fit", "cards": mine["cards"]})
        evaluations = ours(log, parameters=[theirs["parameters"], mine["fit"]["parameters"], DEFAULTS])["evaluations"]
        by_reference, by_us, by_defaults = (e["log_loss"] for e in evaluations)
        print("a log replayed from Anki, %d reviews, %d items: log loss of the reference's %.5f, ours %.5f, "
              "the defaults' %.5f" % (len(replayed), mine["item_count"], by_reference, by_us, by_defaults))
        self.assertEqual(mine["fit"]["kind"], "all_parameters")
        self.assertLessEqual(by_us, by_reference * 1.01)
        if by_reference < by_defaults:
            self.assertLess(by_us, by_defaults)


if __name__ == "__main__":
    unittest.main(verbosity=2)
