"""The scheduler's tables in a sandbox's card store, made with the statements the program itself
uses (read from src/schedule/schedule_sql.hpp), and reviews and schedules written into them as
the card quiz would leave them. Times are UTC milliseconds; days start at 04:00 local time."""

import datetime
import os
import random
import re

ROOT = os.environ.get("KF_SOURCE_ROOT") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADER = os.path.join(ROOT, "src", "schedule", "schedule_sql.hpp")
DAY_START_HOUR = 4

AGAIN, GOOD, EASY = 1, 3, 4
NEW, LEARNING, REVIEW, RELEARNING = 0, 1, 2, 3


def statements():
    """Every `inline constexpr const char *NAME = "..." "...";` of the header, by name."""
    with open(HEADER, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for name, body in re.findall(r"constexpr const char \*(\w+)\s*=\s*((?:\s*\"(?:[^\"\\]|\\.)*\")+)\s*;", text):
        parts = re.findall(r"\"((?:[^\"\\]|\\.)*)\"", body)
        found[name] = "".join(p.encode().decode("unicode_escape") for p in parts)
    return found


def create_tables(sandbox):
    sql = statements()
    sandbox.execute(";\n".join(sql[name] for name in ("create_schedule_table", "create_schedule_due_index",
                                                      "create_review_log_table", "create_review_log_time_index",
                                                      "create_review_log_card_index")) + ";")


def ms(moment):
    return int(moment.timestamp() * 1000)


def day_start(now, offset):
    """The local 04:00 that starts the day `offset` days from the one `now` (aware, local) is in."""
    day = now.date() - datetime.timedelta(days=1 if now.hour < DAY_START_HOUR else 0) + datetime.timedelta(days=offset)
    return datetime.datetime.combine(day, datetime.time(DAY_START_HOUR)).astimezone()


def add_reviews(sandbox, reviews):
    """(card_id, reviewed_at ms, rating, state_before) rows."""
    import sqlite3
    with sqlite3.connect(sandbox.database) as db:
        db.executemany("INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                       "scheduled_days, stability, difficulty) VALUES (?, ?, ?, ?, 0, 0, 1.0, 5.0)", reviews)


def add_schedules(sandbox, schedules):
    """(card_id, state, scheduled_days, due ms) rows."""
    import sqlite3
    with sqlite3.connect(sandbox.database) as db:
        db.executemany("INSERT INTO schedule VALUES (?, ?, 0, ?, 1.0, 5.0, ?, 1, 0, 0)",
                       [(card, state, due, days) for card, state, days, due in schedules])


def seed_month(sandbox, now, seed=7):
    """A month of a learner's reviews of every card in the store, more right than wrong, fewer on
    some days, and each card's schedule after its last one."""
    rng = random.Random(seed)
    cards = [row[0] for row in sandbox.query("SELECT id FROM cards WHERE is_learning = TRUE ORDER BY id")]
    reviews, schedules = [], []
    for offset in range(-29, 1):
        start = day_start(now, offset)
        count = 0 if offset in (-24, -17, -9) else rng.randint(6, 34) // (2 if offset % 7 == 0 else 1)
        for _ in range(count):
            at = start + datetime.timedelta(minutes=rng.randint(60, 15 * 60))
            if at > now:
                at = now - datetime.timedelta(minutes=rng.randint(1, 30))
            state = REVIEW if rng.random() < 0.75 else rng.choice((NEW, LEARNING, RELEARNING))
            rating = GOOD if rng.random() < 0.85 else AGAIN
            reviews.append((rng.choice(cards), ms(at), rating, state))
    for card in cards:
        days = rng.choice((1, 3, 7, 12, 25, 40))
        due = day_start(now, rng.randint(-2, 29)) + datetime.timedelta(hours=rng.randint(1, 20))
        schedules.append((card, REVIEW if rng.random() < 0.8 else LEARNING, days, ms(due)))
    create_tables(sandbox)
    add_reviews(sandbox, reviews)
    add_schedules(sandbox, schedules)


def seed_year(sandbox, now, seed=11):
    """The eleven months before seed_month's: reviews of every card on most days, busier some
    weeks than others, with a fortnight's break in the summer. Call after seed_month, which makes
    the tables."""
    rng = random.Random(seed)
    cards = [row[0] for row in sandbox.query("SELECT id FROM cards WHERE is_learning = TRUE ORDER BY id")]
    reviews = []
    for offset in range(-364, -29):
        if -200 <= offset < -186 or rng.random() < 0.2:
            continue
        start = day_start(now, offset)
        busy = 1 + (offset // 7) % 3
        for _ in range(rng.randint(2, 14) * busy):
            at = start + datetime.timedelta(minutes=rng.randint(60, 15 * 60))
            reviews.append((rng.choice(cards), ms(at), GOOD if rng.random() < 0.85 else AGAIN, REVIEW))
    add_reviews(sandbox, reviews)


def seed_learner(sandbox, now, seed=5):
    """Forty cards of another deck (not in the store), each learnt on one of the last 200 days,
    half of them first answered Easy and then remembered for longer, and reviewed at growing
    intervals, mostly right, until now."""
    rng = random.Random(seed)
    reviews = []
    for card in range(1000, 1040):
        at = day_start(now, -rng.randint(120, 200)) + datetime.timedelta(hours=rng.randint(2, 12))
        first = EASY if card % 2 else GOOD
        reviews.append((card, ms(at), first, NEW))
        interval = 12 if first == EASY else 1
        while True:
            at += datetime.timedelta(days=interval, minutes=rng.randint(-90, 90))
            if at >= now - datetime.timedelta(hours=1):
                break
            right = rng.random() < 0.85
            reviews.append((card, ms(at), GOOD if right else AGAIN, REVIEW))
            interval = max(1, round(interval * (rng.uniform(2.0, 3.5) if right else 0.3)))
    # The tables may be there already (seed_month).
    create_tables(sandbox)
    add_reviews(sandbox, reviews)
