// The Progress window's counting, on a fixed clock: a store of its own in memory, with the
// scheduler's tables made by the scheduler's own statements.
#include "db.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/progress_counts_testing.hpp"
#include "schedule/progress_text.hpp"
#include "schedule/schedule_sql.hpp"
#include "schedule/schedule_store.hpp"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kf::progress_days;

// Monday 21 December 2026, 10:00 at UTC+01:00; days start at 04:00 there.
GDateTime *
fixed_now (int day = 21, int hour = 10, int minute = 0)
{
  // The offset is fixed, so neither the zone of the machine running the test nor summer time can
  // shift a result. The date keeps its own reference to the zone, which is why the zone can be
  // released before returning; the date itself belongs to the caller, who has to unref it.
  GTimeZone *zone = g_time_zone_new_identifier ("+01:00");
  GDateTime *now = g_date_time_new (zone, 2026, 12, day, hour, minute, 0);
  g_time_zone_unref (zone);
  return now;
}

// UTC milliseconds of a local time `days` calendar days from 21 December 2026 (negative: before).
std::int64_t
local_ms (int days, int hour, int minute = 0)
{
  GTimeZone *zone = g_time_zone_new_identifier ("+01:00");
  GDateTime *base = g_date_time_new (zone, 2026, 12, 21, hour, minute, 0);
  // Days are added to the calendar date and the clock time stays: -29 with 4:00 gives 22 November
  // 04:00, and 30 gives 20 January. The sum is a new object, so both it and the base are released
  // below.
  GDateTime *at = g_date_time_add_days (base, days);
  const std::int64_t ms = g_date_time_to_unix (at) * 1000;
  g_date_time_unref (at);
  g_date_time_unref (base);
  g_time_zone_unref (zone);
  return ms;
}

// A failing statement is recorded along with its SQL and the test runs on, so later expectations
// may fail as a consequence; the first failure reported is the one to read.
void
exec (sqlite3 *db, const std::string &sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    {
      ADD_FAILURE () << sql << ": " << error;
      // SQLite allocated the message, so it has to go back through SQLite's own free.
      sqlite3_free (error);
    }
}

// The scheduler's tables as the program makes them, as a store made before the index of wrong
// answers has them (it gets it with its next answer), or none at all.
enum class Tables { current, without_wrong_index, none };

struct Store
{
  // EXPECT is used rather than ASSERT because the fatal checks return from the function they stand
  // in, which GoogleTest does not allow in a constructor.
  explicit Store (Tables tables = Tables::current)
  {
    sqlite3 *raw = nullptr;
    EXPECT_EQ (sqlite3_open (":memory:", &raw), SQLITE_OK);
    db.reset (raw);
    kf::create_cards_table (db.get ());
    if (tables != Tables::none)
      kf::create_schedule_tables (db.get ());
    // The index is dropped after the full set of tables is made, so the two kinds of store differ
    // in that index and nothing else.
    if (tables == Tables::without_wrong_index)
      exec (db.get (), "DROP INDEX review_log_wrong");
  }

  // A card with the given id, being learnt or not, with a picture or none (NULL or "").
  void card (int id, bool learning, const char *picture = "p.png")
  {
    exec (db.get (), "INSERT INTO cards (id, hieroglyph, is_learning, imagename) VALUES (" + std::to_string (id)
                       + ", 'w" + std::to_string (id) + "', " + (learning ? "TRUE" : "FALSE") + ", "
                       + (picture ? "'" + std::string (picture) + "'" : "NULL") + ")");
  }
  void schedule (int card, int state, int scheduled_days, std::int64_t due)
  {
    exec (db.get (), "INSERT INTO schedule VALUES (" + std::to_string (card) + ", " + std::to_string (state) + ", 0, "
                       + std::to_string (due) + ", 1.0, 5.0, " + std::to_string (scheduled_days) + ", 1, 0, 0)");
  }
  void review (std::int64_t at, int rating, int state_before)
  {
    exec (db.get (), "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                     "scheduled_days, stability, difficulty) VALUES (1, " + std::to_string (at) + ", "
                       + std::to_string (rating) + ", " + std::to_string (state_before) + ", 0, 0, 1.0, 5.0)");
  }

  kf::Connection db;
};

// The numbers go into the log as they are. The expected bars count `good` as right and `again` as
// wrong.
enum Rating { again = 1, good = 3 };
// Written both as a schedule's state and as a review's state_before. Only a log row whose state
// before was `review` is expected to count towards retention; the other three still count as
// answers.
enum State { fresh = 0, learning = 1, review = 2, relearning = 3 };

struct Review
{
  int days, hour, minute;  // local time, calendar days from 21 December
  Rating rating;
  State before;
};

// A bar of the answers chart: days from today (0 today, -1 yesterday), right, wrong.
using Bar = std::tuple<int, std::uint32_t, std::uint32_t>;

// Keeps only the days with an answer, oldest first, so a case can list its few bars instead of all
// thirty. The index becomes a distance from today: 29 gives 0, 28 gives -1 and 0 gives -29.
std::vector<Bar>
bars (const kf::Progress &progress)
{
  std::vector<Bar> found;
  for (int i = 0; i < progress_days; ++i)
    if (progress.answers[i].right + progress.answers[i].wrong)
      found.emplace_back (i - (progress_days - 1), progress.answers[i].right, progress.answers[i].wrong);
  return found;
}

// The log may be in any order, but the bars must be listed oldest first because the vectors are
// compared element by element.
struct LogCase
{
  const char *what;
  std::vector<Review> log;
  std::vector<Bar> bars;
  const char *retention;
};

TEST (ProgressCounts, AnswersAndRetentionFromATableOfLogs)
{
  const LogCase cases[] = {
    { "no review", {}, {}, "Right on the first try, last 7 days: no reviews yet · last 30 days: no reviews yet" },
    { "only new cards: answers, but none of a due card",
      { { 0, 9, 0, good, fresh }, { 0, 9, 1, again, fresh }, { -3, 12, 0, good, fresh } },
      { { -3, 1, 0 }, { 0, 1, 1 } },
      "Right on the first try, last 7 days: no reviews yet · last 30 days: no reviews yet" },
    { "same-day learning and relearning steps do not count as retention",
      { { 0, 8, 0, again, fresh }, { 0, 8, 5, again, learning }, { 0, 8, 15, good, learning },
        { 0, 9, 0, good, relearning }, { 0, 9, 30, good, review } },
      { { 0, 3, 2 } },
      "Right on the first try, last 7 days: 100 % (1 of 1) · last 30 days: 100 % (1 of 1)" },
    { "a lapse: the review wrong, its relearning step right",
      { { -1, 18, 0, again, review }, { -1, 18, 10, good, relearning }, { -2, 18, 0, good, review } },
      { { -2, 1, 0 }, { -1, 1, 1 } },
      "Right on the first try, last 7 days: 50 % (1 of 2) · last 30 days: 50 % (1 of 2)" },
    { "04:00 starts the day: 03:59 is yesterday's, 04:00 today's",
      { { 0, 3, 59, good, review }, { 0, 4, 0, again, review } },
      { { -1, 1, 0 }, { 0, 0, 1 } },
      "Right on the first try, last 7 days: 50 % (1 of 2) · last 30 days: 50 % (1 of 2)" },
    { "midnight does not: 23:59 and 00:01 are the same day",
      { { -1, 23, 59, good, review }, { 0, 0, 1, good, review } },
      { { -1, 2, 0 } },
      "Right on the first try, last 7 days: 100 % (2 of 2) · last 30 days: 100 % (2 of 2)" },
    { "the last 7 days begin 6 days before today",
      { { -6, 4, 0, good, review }, { -7, 23, 0, again, review } },
      { { -7, 0, 1 }, { -6, 1, 0 } },
      "Right on the first try, last 7 days: 100 % (1 of 1) · last 30 days: 50 % (1 of 2)" },
    { "29 days ago is the first bar; 30 and 31 days ago fall outside",
      { { -29, 4, 0, good, review }, { -29, 3, 59, again, review }, { -31, 12, 0, again, review },
        { -30, 12, 0, again, review } },
      { { -29, 1, 0 } },
      "Right on the first try, last 7 days: no reviews yet · last 30 days: 100 % (1 of 1)" },
    { "a review after now still counts as today's (a clock set back)",
      { { 1, 3, 0, good, review } },
      { { 0, 1, 0 } },
      "Right on the first try, last 7 days: 100 % (1 of 1) · last 30 days: 100 % (1 of 1)" },
  };
  GDateTime *now = fixed_now ();
  for (const LogCase &c : cases)
    for (Tables tables : { Tables::current, Tables::without_wrong_index })
      {
        SCOPED_TRACE (c.what);
        SCOPED_TRACE (tables == Tables::current ? "every index" : "a store made before the index of wrong answers");
        Store store (tables);
        for (const Review &r : c.log)
          store.review (local_ms (r.days, r.hour, r.minute), r.rating, r.before);
        const kf::Progress progress = kf::read_progress (store.db.get (), now, {});
        EXPECT_EQ (progress.has_reviews, !c.log.empty ());
        EXPECT_EQ (bars (progress), c.bars);
        EXPECT_EQ (kf::retention_line (progress), c.retention);
      }
  g_date_time_unref (now);
}

// Before 04:00 the clock still stands in the day before: its bar is the last one.
TEST (ProgressCounts, ANightOwlsReviewsCountForTheEveningBefore)
{
  Store store;
  store.review (local_ms (0, 2, 30), good, review);
  store.review (local_ms (-1, 4, 0), again, review);
  store.review (local_ms (-1, 3, 0), good, review);
  GDateTime *night = fixed_now (21, 2, 45);
  EXPECT_EQ (bars (kf::read_progress (store.db.get (), night, {})), (std::vector<Bar> { { -1, 1, 0 }, { 0, 1, 1 } }));
  g_date_time_unref (night);
}

TEST (ProgressCounts, CardsByHowFarTheyAreAndTheDaysAhead)
{
  Store store;
  const std::int64_t today_noon = local_ms (0, 12);
  struct Card { int id; bool learning; int state; int scheduled_days; std::int64_t due; };
  const Card cards[] = {
    { 1, true, -1, 0, 0 },                        // never reviewed, no schedule: new
    { 2, true, fresh, 0, today_noon },            // a schedule still new: new, and not due
    { 3, true, learning, 0, local_ms (-3, 9) },   // overdue by days: today's bar
    { 4, true, relearning, 30, local_ms (1, 3, 59) },  // before tomorrow's 04:00: still today
    { 5, true, review, 20, local_ms (1, 4) },     // tomorrow
    { 6, true, review, 21, local_ms (29, 12) },   // the last bar
    { 7, true, review, 400, local_ms (30, 4) },   // past the last bar
    { 8, false, review, 40, today_noon },         // not being learnt: neither counted nor due
  };
  for (const Card &c : cards)
    {
      store.card (c.id, c.learning);
      if (c.state >= 0)
        store.schedule (c.id, c.state, c.scheduled_days, c.due);
    }
  GDateTime *now = fixed_now ();
  const kf::Progress progress = kf::read_progress (store.db.get (), now, {});
  EXPECT_EQ (kf::card_counts_line (progress.cards), "Learning: 7 · New: 2 · Young: 3 · Mature: 2");
  EXPECT_FALSE (progress.has_reviews);
  std::array<std::uint32_t, progress_days> due {};
  due[0] = 2;
  due[1] = 1;
  due[29] = 1;
  EXPECT_EQ (progress.due, due);
  g_date_time_unref (now);
}

// The cards counted are those the quiz can ask, as its "Due" line counts them: without a picture,
// a learning card is counted only while the quiz asks such cards by their meaning.
TEST (ProgressCounts, OnlyTheCardsTheQuizCanAsk)
{
  Store store;
  const std::int64_t overdue = local_ms (-2, 9);
  struct Card { int id; const char *picture; int state; int scheduled_days; };
  const Card cards[] = {
    { 1, "cat.png", review, 30 },     // mature
    { 2, nullptr, review, 30 },       // mature, no picture
    { 3, "", learning, 0 },           // young, an empty picture name
    { 4, "dog.png", relearning, 0 },  // young
    { 5, nullptr, -1, 0 },            // new, no picture
    { 6, "bird.png", -1, 0 },         // new
  };
  for (const Card &c : cards)
    {
      store.card (c.id, true, c.picture);
      if (c.state >= 0)
        store.schedule (c.id, c.state, c.scheduled_days, overdue);
    }
  GDateTime *now = fixed_now ();
  const struct
  {
    bool meaning_prompt;
    const char *counts;
    std::uint32_t due_today;
  } cases[] = {
    { false, "Learning: 3 · New: 1 · Young: 1 · Mature: 1", 2 },
    { true, "Learning: 6 · New: 2 · Young: 2 · Mature: 2", 4 },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.meaning_prompt ? "asked by their meaning" : "only cards with a picture");
      const kf::CandidateFilter filter { .meaning_prompt = c.meaning_prompt };
      const kf::Progress progress = kf::read_progress (store.db.get (), now, filter);
      EXPECT_EQ (kf::card_counts_line (progress.cards), c.counts);
      EXPECT_EQ (progress.due[0], c.due_today);
      // The quiz's own reading of its cards: the same overdue cards, and the same new ones.
      const kf::QueueReads queue = kf::read_queue (store.db.get (), g_date_time_to_unix (now) * 1000, filter);
      EXPECT_EQ (static_cast<std::uint32_t> (queue.due_count), progress.due[0]);
      EXPECT_EQ (queue.new_ids.size (), progress.cards.fresh);
    }
  g_date_time_unref (now);
}

// A store where scheduling was never on: the learning cards are all new, and no table is made.
TEST (ProgressCounts, AStoreWithoutTheSchedulersTables)
{
  Store store (Tables::none);
  store.card (1, true);
  store.card (2, true);
  store.card (3, false);
  GDateTime *now = fixed_now ();
  const kf::Progress progress = kf::read_progress (store.db.get (), now, {});
  EXPECT_EQ (kf::card_counts_line (progress.cards), "Learning: 2 · New: 2 · Young: 0 · Mature: 0");
  EXPECT_FALSE (progress.has_reviews);
  EXPECT_EQ (progress.due, (std::array<std::uint32_t, progress_days> {}));
  sqlite3_stmt *raw = nullptr;
  ASSERT_EQ (sqlite3_prepare_v2 (store.db.get (), "SELECT group_concat (name) FROM sqlite_master WHERE type = 'table'",
                                 -1, &raw, nullptr), SQLITE_OK);
  kf::Statement tables (raw);
  ASSERT_EQ (sqlite3_step (raw), SQLITE_ROW);
  EXPECT_STREQ (reinterpret_cast<const char *> (sqlite3_column_text (raw, 0)), "cards,sqlite_sequence");
  g_date_time_unref (now);
}

// Returns the steps SQLite would take, joined by "; ", without running the statement, so its
// parameters need no values. If preparing fails, stepping the null statement yields no row and the
// result is empty, which also fails the searches for an expected range.
std::string
plan (sqlite3 *db, const std::string &statement)
{
  std::string found;
  sqlite3_stmt *raw = nullptr;
  EXPECT_EQ (sqlite3_prepare_v2 (db, ("EXPLAIN QUERY PLAN " + statement).c_str (), -1, &raw, nullptr), SQLITE_OK)
    << sqlite3_errmsg (db);
  kf::Statement explained (raw);
  while (sqlite3_step (raw) == SQLITE_ROW)
    found += std::string (reinterpret_cast<const char *> (sqlite3_column_text (raw, 3))) + "; ";
  return found;
}

// A million reviews are counted by reading the last 30 days of the indexes, never the whole log,
// nor a row of it: every count of a day is a range of an index that holds what it tests.
TEST (ProgressCounts, TheDaysAreRangesOfTheTimeIndexes)
{
  Store store;
  const std::string answers = plan (store.db.get (), kf::progress_sql::answers_by_day ());
  for (const char *range : { "SEARCH review_log USING COVERING INDEX review_log_time (reviewed_at>? AND reviewed_at<?)",
                             "SEARCH review_log USING COVERING INDEX review_log_first (state_before=? AND reviewed_at>? "
                             "AND reviewed_at<?)",
                             "SEARCH review_log USING COVERING INDEX review_log_wrong (reviewed_at>? AND reviewed_at<?)" })
    EXPECT_NE (answers.find (range), std::string::npos) << range << " in " << answers;
  EXPECT_EQ (answers.find ("SCAN review_log"), std::string::npos) << answers;
  EXPECT_EQ (answers.find ("USING INDEX"), std::string::npos) << "a row of the log read: " << answers;
  EXPECT_EQ (answers.find ("TEMP B-TREE"), std::string::npos) << "the answers sorted: " << answers;
  const std::string due = plan (store.db.get (), kf::progress_sql::due_by_day ());
  EXPECT_NE (due.find ("SEARCH s USING INDEX schedule_due (due>? AND due<?)"), std::string::npos) << due;
  const std::string counts = plan (store.db.get (), kf::progress_sql::card_counts ());
  EXPECT_NE (counts.find ("SEARCH c USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << counts;
}

TEST (ProgressText, RetentionShares)
{
  struct Case { std::uint32_t right, reviews; const char *shown; };
  // Shares are rounded, 52 of 60 being 86.7 and shown as 87, except next to the ends: 199 of 200
  // stays at 99 and 1 of 300 is raised to 1, so 100 % means all right and 0 % none. No reviews
  // gives words instead of a division by zero.
  for (const Case &c : { Case { 0, 0, "no reviews yet" }, Case { 52, 60, "87 % (52 of 60)" },
                         Case { 210, 247, "85 % (210 of 247)" }, Case { 5, 5, "100 % (5 of 5)" },
                         Case { 199, 200, "99 % (199 of 200)" }, Case { 1, 300, "1 % (1 of 300)" },
                         Case { 0, 4, "0 % (0 of 4)" }, Case { 1, 2, "50 % (1 of 2)" } })
    EXPECT_EQ (kf::retention_share ({ c.right, c.reviews }), c.shown) << c.right << " of " << c.reviews;
}

TEST (ProgressText, DescriptionsNameTheDaysAndTheirNumbers)
{
  // The days not set below have to start at zero, since the texts count them as the other 27.
  kf::Progress progress;
  progress.answers[29] = { 12, 3 };
  progress.answers[28] = { 10, 0 };
  progress.answers[27] = { 4, 1 };
  progress.due[0] = 14;
  progress.due[1] = 9;
  progress.due[3] = 4;
  // Today is therefore 20 December, which makes answers[27] the 18th and due[3] the 23rd.
  GDateTime *now = fixed_now (21, 2, 0);  // still Sunday the 20th
  EXPECT_EQ (kf::answers_description (progress, now),
             "Answers in the last 30 days: today 12 right, 3 wrong; yesterday 10 right, 0 wrong; "
             "18 Dec 4 right, 1 wrong; no answers on the other 27 days.");
  EXPECT_EQ (kf::due_description (progress, now),
             "Cards due in the next 30 days: today 14 (overdue included); tomorrow 9; 23 Dec 4; "
             "none on the other 27 days.");
  EXPECT_EQ (kf::day_label (now, 0), "today");
  // The label alone has a word only for today; "yesterday" and "tomorrow" appear in the
  // descriptions.
  EXPECT_EQ (kf::day_label (now, -1), "19 Dec");
  EXPECT_EQ (kf::day_label (now, 12), "1 Jan");
  EXPECT_EQ (kf::answers_description (kf::Progress {}, now), "Answers in the last 30 days: no answers on all 30 days.");
  EXPECT_EQ (kf::due_description (kf::Progress {}, now), "Cards due in the next 30 days: none on all 30 days.");
  g_date_time_unref (now);
}

}  // namespace
