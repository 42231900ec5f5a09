#!/usr/bin/python3
"""The scheduler against the reference scheduler, the npm package ts-fsrs 5, which no one here
wrote: FSRS-6 with its default parameters, learning steps 1m and 10m, relearning step 10m,
short-term scheduling on. Hand-picked histories (a new card Good, Good, Again, Good; a lapse
after a long gap; reviews on the same day; a card answered a year late; a step across
midnight UTC; Hard and Easy in every state) and a thousand random ones (Again or Good, gaps from
a second to two years, answered early and late), then a thousand more with every rating, must
give, review by review, the same state, step, due time, interval,
counts and elapsed days, and stability and difficulty within 1e-6 relative, with fuzz off; with
fuzz on, seeded by card and review count on both sides, the same due times too. All of that at
the default desired retention of 0.90, and the hand-picked histories and random ones with every
rating, with fuzz and without, at 0.80 and 0.95 too.

Needs node (20 or newer) and the package installed in tests/oracles (tools/test
does it). KF_SCHEDULE_TOOL names our side, the small program kf-schedule.
"""

import os
import random
import unittest

from node_oracle import ask, run

SEED = 20261221
RANDOM_HISTORIES = 1000
FUZZED_HISTORIES = 300
TOLERANCE = 1e-6
MINUTE = 60 * 1000
DAY = 24 * 60 * MINUTE
AGAIN, HARD, GOOD, EASY = 1, 2, 3, 4
# The histories that use every rating: as many again, with fuzz and without.
EVERY_RATING_HISTORIES = 1000
# 2026-03-01 09:00 UTC.
T0 = 1772355600000
EXACT = ("state", "step", "due", "scheduled_days", "reps", "lapses", "elapsed_days")
# The desired retentions compared besides the default one, each with as many random histories
# of every rating with fuzz and as many without, drawn from a generator of their own.
OTHER_RETENTIONS = (0.80, 0.95)
RETENTION_HISTORIES = 400



def reference(histories):
    answer = ask("fsrs_oracle.js", "ts-fsrs", histories, "the scheduler tests compare")
    return answer["version"], answer["answers"]


def ours(histories):
    text = "".join("%d %d %r %s\n" % (h["card_id"], 1 if h["fuzz"] else 0, h.get("retention", 0.9),
                                     " ".join("%d %d" % (at, rating) for at, rating in h["reviews"]))
                   for h in histories)
    cards = run([os.environ["KF_SCHEDULE_TOOL"]], text).split("\n\n")
    names = ("state", "step", "due", "stability", "difficulty", "scheduled_days", "reps", "lapses", "elapsed_days")
    found = []
    for card in cards[:len(histories)]:
        reviews = []
        for line in card.strip("\n").split("\n"):
            values = line.split("\t")
            reviews.append({name: (float(v) if name in ("stability", "difficulty") else int(v))
                            for name, v in zip(names, values)})
        found.append(reviews)
    return found


def history(card_id, *steps, start=T0, fuzz=False):
    """A card's reviews from `start`: each step is (wait in ms after the last review, rating)."""
    at, reviews = start, []
    for wait, rating in steps:
        at += wait
        reviews.append([at, rating])
    return {"card_id": card_id, "fuzz": fuzz, "reviews": reviews}


HAND_PICKED = {
    "new card Good, Good, Again, Good, each when due":
        history(1, (0, GOOD), (10 * MINUTE, GOOD), (2 * DAY, AGAIN), (10 * MINUTE, GOOD)),
    "new card Again, Again, Good, Good, Good":
        history(2, (0, AGAIN), (MINUTE, AGAIN), (MINUTE, GOOD), (10 * MINUTE, GOOD), (3 * DAY, GOOD)),
    "a lapse after a long gap, then relearnt":
        history(3, (0, GOOD), (10 * MINUTE, GOOD), (3 * DAY, GOOD), (400 * DAY, AGAIN), (10 * MINUTE, GOOD),
                (4 * DAY, GOOD)),
    "reviewed twice the same day, then the next":
        history(4, (0, GOOD), (10 * MINUTE, GOOD), (2 * DAY, GOOD), (3 * 3600 * 1000, GOOD),
                (2 * 3600 * 1000, AGAIN), (20 * 3600 * 1000, GOOD)),
    "a card answered a year late":
        history(5, (0, GOOD), (10 * MINUTE, GOOD), (3 * DAY, GOOD), (365 * DAY, GOOD), (365 * DAY, GOOD)),
    "answered early, before its due time":
        history(6, (0, GOOD), (10 * MINUTE, GOOD), (DAY, GOOD), (DAY, GOOD), (MINUTE, GOOD)),
    "a learning step across midnight UTC":
        history(7, (0, GOOD), (10 * MINUTE, GOOD), start=T0 + 14 * 3600 * 1000 + 55 * MINUTE),
    "many lapses":
        history(8, *[(0, GOOD)] + [(10 * MINUTE, GOOD), (5 * DAY, AGAIN)] * 8 + [(10 * MINUTE, GOOD)]),
    "a relearning step answered two days late, fuzzed: back in more than the two days away":
        history(10, (0, GOOD), (10 * MINUTE, GOOD), (DAY, AGAIN), (2 * DAY, GOOD), fuzz=True),
    "a long run of Good reaches the longest interval":
        history(9, (0, GOOD), (10 * MINUTE, GOOD), *[(DAY * d, GOOD) for d in (3, 10, 40, 150, 600, 2000, 8000, 12000, 30000)]),
    "new card Easy: out of the steps at once":
        history(11, (0, EASY), (8 * DAY, EASY), (30 * DAY, HARD)),
    "new card Hard, Hard, then Good through the steps":
        history(12, (0, HARD), (6 * MINUTE, HARD), (6 * MINUTE, GOOD), (10 * MINUTE, GOOD)),
    "the second learning step Hard, then Easy":
        history(13, (0, GOOD), (10 * MINUTE, HARD), (10 * MINUTE, EASY)),
    "a review Hard, Good, Easy, each when due":
        history(14, (0, GOOD), (10 * MINUTE, GOOD), (2 * DAY, HARD), (3 * DAY, GOOD), (9 * DAY, EASY)),
    "relearning Hard, then Easy":
        history(15, (0, GOOD), (10 * MINUTE, GOOD), (3 * DAY, AGAIN), (10 * MINUTE, HARD), (15 * MINUTE, EASY)),
    "Hard and Easy on the same day as the last review":
        history(16, (0, GOOD), (10 * MINUTE, GOOD), (2 * DAY, EASY), (3600 * 1000, HARD), (3600 * 1000, EASY)),
    "a review Easy a year late, fuzzed":
        history(17, (0, GOOD), (10 * MINUTE, GOOD), (3 * DAY, GOOD), (365 * DAY, EASY), (30 * DAY, HARD), fuzz=True),
    "every rating in turn, fuzzed":
        history(18, *[(0, HARD)] + [(w, r) for w, r in ((10 * MINUTE, GOOD), (4 * DAY, EASY), (20 * DAY, HARD),
                                                          (30 * DAY, AGAIN), (10 * MINUTE, HARD),
                                                          (15 * MINUTE, GOOD), (6 * DAY, GOOD))], fuzz=True),
}


def random_histories(count, fuzz, rng, ratings=(AGAIN, GOOD, GOOD), first_id=1000):
    found = []
    for n in range(count):
        start = T0 + rng.randrange(-5 * 365 * DAY, 365 * DAY)
        steps = []
        for k in range(rng.randint(1, 25)):
            # From a second to two years, spread evenly on a log scale.
            wait = 0 if k == 0 else int(1000 * 10 ** rng.uniform(0, 7.8))
            steps.append((wait, rng.choice(ratings)))
        found.append(history(first_id + n, *steps, start=start, fuzz=fuzz))
    return found


def relative(a, b):
    return abs(a - b) / max(abs(a), abs(b), 1e-300)


class SchedulerAgainstTheReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rng = random.Random(SEED)
        cls.hand = list(HAND_PICKED.items())
        cls.random = random_histories(RANDOM_HISTORIES, False, rng)
        cls.fuzzed = random_histories(FUZZED_HISTORIES, True, rng)
        # Drawn after the others, so that those stay the histories they always were.
        every = (AGAIN, HARD, GOOD, EASY)
        cls.every_plain = random_histories(EVERY_RATING_HISTORIES, False, rng, every, first_id=5000)
        cls.every_fuzzed = random_histories(EVERY_RATING_HISTORIES, True, rng, every, first_id=7000)
        histories = [h for _, h in cls.hand] + cls.random + cls.fuzzed + cls.every_plain + cls.every_fuzzed
        at_retention = {}
        for retention in OTHER_RETENTIONS:
            own = random.Random("%d %r" % (SEED, retention))
            at_retention[retention] = {
                "hand": [dict(h, retention=retention) for _, h in cls.hand],
                "plain": [dict(h, retention=retention)
                          for h in random_histories(RETENTION_HISTORIES, False, own, every, first_id=9000)],
                "fuzzed": [dict(h, retention=retention)
                           for h in random_histories(RETENTION_HISTORIES, True, own, every, first_id=11000)],
            }
            for part in at_retention[retention].values():
                histories += part
        cls.version, theirs = reference(histories)
        mine = ours(histories)
        everything = list(zip(histories, theirs, mine))
        cls.pairs = everything[:len(everything) - sum(len(p) for r in at_retention.values() for p in r.values())]
        cls.retention_pairs = {}
        at = len(cls.pairs)
        for retention, parts in at_retention.items():
            cls.retention_pairs[retention] = {}
            for name, part in parts.items():
                cls.retention_pairs[retention][name] = everything[at:at + len(part)]
                at += len(part)
        reviews = sum(len(h["reviews"]) for h in histories)
        worst = max((relative(t[f], m[f]) for _, ts, ms in everything for t, m in zip(ts, ms)
                     for f in ("stability", "difficulty")), default=0)
        print("compared %d histories (%d reviews) with ts-fsrs %s; largest relative difference of stability or "
              "difficulty %.3g (seed %d)" % (len(histories), reviews, cls.version, worst, SEED))

    def differences(self, selected):
        found = []
        for h, theirs, mine in selected:
            if len(theirs) != len(mine):
                found.append("card %d: %d reviews from ts-fsrs, %d from ours" % (h["card_id"], len(theirs), len(mine)))
                continue
            for k, (t, m) in enumerate(zip(theirs, mine)):
                wrong = [f for f in EXACT if t[f] != m[f]]
                wrong += [f for f in ("stability", "difficulty") if relative(t[f], m[f]) > TOLERANCE]
                if wrong:
                    found.append("card %d review %d (%s): ours %s, ts-fsrs %s" % (
                        h["card_id"], k + 1, ", ".join(wrong), {f: m[f] for f in wrong}, {f: t[f] for f in wrong}))
                    break
        return found

    def test_the_reference_is_version_5_with_fsrs_6(self):
        self.assertTrue(self.version.startswith("v5."), self.version)
        self.assertIn("FSRS-6", self.version)

    def test_hand_picked_histories(self):
        for (name, _), pair in zip(self.hand, self.pairs):
            with self.subTest(name):
                self.assertEqual(self.differences([pair]), [])

    def test_hand_picked_histories_go_where_they_should(self):
        # The table must exercise what it names, or agreeing with the reference proves little.
        by_name = {name: pair[2] for (name, _), pair in zip(self.hand, self.pairs)}
        states = [r["state"] for r in by_name["new card Good, Good, Again, Good, each when due"]]
        self.assertEqual(states, [1, 2, 3, 2])
        self.assertEqual(by_name["a lapse after a long gap, then relearnt"][3]["elapsed_days"], 400)
        self.assertEqual(by_name["a learning step across midnight UTC"][1]["elapsed_days"], 1)
        # The interval of 3 days without fuzz, fuzzed where it would be 2 were the days away not
        # kept out of its range.
        late = by_name["a relearning step answered two days late, fuzzed: back in more than the two days away"][-1]
        self.assertEqual((late["state"], late["elapsed_days"], late["scheduled_days"]), (2, 2, 3))
        # At the cap the reference still keeps Good a day past Hard: 36,501 days.
        self.assertEqual(by_name["a long run of Good reaches the longest interval"][-1]["scheduled_days"], 36501)

    def test_random_histories_without_fuzz(self):
        found = self.differences(self.pairs[len(self.hand):len(self.hand) + RANDOM_HISTORIES])
        self.assertEqual(found[:20], [], "%d of %d histories differ" % (len(found), RANDOM_HISTORIES))

    def test_random_histories_with_fuzz(self):
        start = len(self.hand) + RANDOM_HISTORIES
        fuzzed = self.pairs[start:start + FUZZED_HISTORIES]
        found = self.differences(fuzzed)
        self.assertEqual(found[:20], [], "%d of %d histories differ" % (len(found), FUZZED_HISTORIES))
        # The fuzz moved some intervals, or this compared nothing the other test did not.
        unfuzzed = ours([dict(h, fuzz=False) for h, _, _ in fuzzed])
        moved = sum(a["scheduled_days"] != b["scheduled_days"]
                    for (_, _, mine), plain in zip(fuzzed, unfuzzed) for a, b in zip(mine, plain))
        self.assertGreater(moved, 50)


    def every_rating_pairs(self, fuzz):
        start = len(self.hand) + RANDOM_HISTORIES + FUZZED_HISTORIES + (EVERY_RATING_HISTORIES if fuzz else 0)
        return self.pairs[start:start + EVERY_RATING_HISTORIES]

    def test_every_rating_without_fuzz(self):
        found = self.differences(self.every_rating_pairs(False))
        self.assertEqual(found[:20], [], "%d of %d histories differ" % (len(found), EVERY_RATING_HISTORIES))

    def test_every_rating_with_fuzz(self):
        found = self.differences(self.every_rating_pairs(True))
        self.assertEqual(found[:20], [], "%d of %d histories differ" % (len(found), EVERY_RATING_HISTORIES))

    def test_every_rating_meets_every_state(self):
        # Each of the four answers given to a card in each of its four states, many times over,
        # with fuzz and without: or a branch of either side could go unseen.
        for fuzz in (False, True):
            met = {}
            for h, _, mine in self.every_rating_pairs(fuzz):
                before = [0] + [r["state"] for r in mine[:-1]]
                for state, (_, rating) in zip(before, h["reviews"]):
                    met[(state, rating)] = met.get((state, rating), 0) + 1
            for state in range(4):
                for rating in (AGAIN, HARD, GOOD, EASY):
                    with self.subTest(fuzz=fuzz, state=state, rating=rating):
                        self.assertGreater(met.get((state, rating), 0), 100)

    def test_hard_and_easy_go_where_they_should(self):
        by_name = {name: pair[2] for (name, _), pair in zip(self.hand, self.pairs)}
        easy = by_name["new card Easy: out of the steps at once"]
        self.assertEqual((easy[0]["state"], easy[0]["step"]), (2, 0))
        self.assertGreater(easy[0]["scheduled_days"], 0)
        # Hard on the first learning step waits between its two steps (1 and 10 minutes): 6.
        hard = by_name["new card Hard, Hard, then Good through the steps"]
        self.assertEqual([(r["state"], r["step"], r["due"] - at) for r, (at, _) in
                          zip(hard[:2], HAND_PICKED["new card Hard, Hard, then Good through the steps"]["reviews"])],
                         [(1, 0, 6 * MINUTE), (1, 0, 6 * MINUTE)])
        # Hard in relearning, whose one step is 10 minutes, waits one and a half of it.
        relearnt = by_name["relearning Hard, then Easy"]
        reviews = HAND_PICKED["relearning Hard, then Easy"]["reviews"]
        self.assertEqual((relearnt[3]["state"], relearnt[3]["due"] - reviews[3][0]), (3, 15 * MINUTE))
        self.assertEqual(relearnt[4]["state"], 2)
        # In review, Hard, Good and Easy each keep the card in review.
        review = by_name["a review Hard, Good, Easy, each when due"]
        self.assertEqual([r["state"] for r in review], [1, 2, 2, 2, 2])


    def test_other_desired_retentions(self):
        for retention, parts in self.retention_pairs.items():
            for name, pairs in parts.items():
                with self.subTest(retention=retention, histories=name):
                    found = self.differences(pairs)
                    self.assertEqual(found[:20], [], "%d of %d histories differ" % (len(found), len(pairs)))

    def test_a_higher_retention_gives_shorter_intervals(self):
        # Or the retention could go unused on both sides and the comparison above still agree:
        # the same hand-picked histories, without fuzz, at 0.80, 0.90 and 0.95.
        plain = [h for h in HAND_PICKED.values() if not h["fuzz"]]
        days = {}
        for retention in (0.80, 0.90, 0.95):
            cards = ours([dict(h, retention=retention) for h in plain])
            days[retention] = [r["scheduled_days"] for card in cards for r in card if r["state"] == 2]
        pairs = list(zip(days[0.80], days[0.90], days[0.95]))
        self.assertTrue(all(a >= b >= c for a, b, c in pairs), pairs)
        self.assertGreater(sum(a > b > c for a, b, c in pairs), len(pairs) // 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
