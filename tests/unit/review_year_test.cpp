// The Progress window's year of reviews: each day's count and the days in a row, by 04:00 days
// in the clock's own time zone, on a store of its own in memory with the scheduler's tables.
#include "db.hpp"
#include "schedule/progress_text.hpp"
#include "schedule/review_year.hpp"
#include "schedule/schedule_store.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using kf::calendar_days;

// A time zone with the clock's date and hour in it. Tests give other times as day offsets from
// this date, so changing the date of a constant moves each review that is placed by it.
struct Zone
{
  const char *name;
  int year, month, day, hour;  // the clock, in that zone
};

// Berlin's summer time begins at 02:00 on 29 March 2026 and ends at 03:00 on 25 October 2026.
constexpr Zone winter { "+01:00", 2026, 12, 21, 10 };
// The clock stands on the day after the change, so offset -1 is the 23-hour day and offset -2 the
// last full day before it.
constexpr Zone spring { "Europe/Berlin", 2026, 3, 30, 10 };
// Again the day after the change: offset -1 is the 25-hour day, on which 02:30 occurs twice.
constexpr Zone autumn { "Europe/Berlin", 2026, 10, 26, 10 };

// A local time `days` calendar days from the clock's date.
GDateTime *
local (const Zone &zone, int days, int hour, int minute = 0)
{
  GTimeZone *tz = g_time_zone_new_identifier (zone.name);
  EXPECT_NE (tz, nullptr) << zone.name;
  GDate *date = g_date_new_dmy (static_cast<GDateDay> (zone.day), static_cast<GDateMonth> (zone.month),
                                static_cast<GDateYear> (zone.year));
  // GDate's day counts are unsigned, so a negative offset is subtracted by its size. Moving the
  // date and not a timestamp keeps the hour local: -1 from 30 March at 04:10 is 29 March at 04:10,
  // even where a day lasts 23 hours.
  if (days >= 0)
    g_date_add_days (date, static_cast<guint> (days));
  else
    g_date_subtract_days (date, static_cast<guint> (-days));
  // The date-time keeps its own reference to the zone, so the zone can be released below. The
  // caller owns the result and must unref it.
  GDateTime *at = g_date_time_new (tz, g_date_get_year (date), g_date_get_month (date), g_date_get_day (date), hour,
                                   minute, 0);
  g_date_free (date);
  g_time_zone_unref (tz);
  return at;
}

// The same local time as Unix milliseconds, the unit in which the log's reviewed_at is filled
// here.
std::int64_t
local_ms (const Zone &zone, int days, int hour, int minute = 0)
{
  GDateTime *at = local (zone, days, hour, minute);
  const std::int64_t ms = g_date_time_to_unix (at) * 1000;
  g_date_time_unref (at);
  return ms;
}

// An in-memory database belongs to its one connection, so each Store starts empty and a case can't
// see another's reviews.
struct Store
{
  Store ()
  {
    sqlite3 *raw = nullptr;
    EXPECT_EQ (sqlite3_open (":memory:", &raw), SQLITE_OK);
    db.reset (raw);
    kf::create_cards_table (db.get ());
    kf::create_schedule_tables (db.get ());
  }
  // Logs one review of card 1 at `at`. Only the time differs between rows; the rating, state and
  // memory values are fixed fillers, and no row in cards is made for the card.
  void review (std::int64_t at)
  {
    const std::string sql = "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                            "scheduled_days, stability, difficulty) VALUES (1, " + std::to_string (at)
                            + ", 3, 2, 0, 0, 1.0, 5.0)";
    EXPECT_EQ (sqlite3_exec (db.get (), sql.c_str (), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  kf::Connection db;
};

struct Review
{
  int days, hour, minute;  // local time, calendar days from the clock's date
};

// The calendar's squares with reviews: days from today (0 today, -1 yesterday) and their counts.
using Squares = std::map<int, std::uint32_t>;

// Turns array places into day offsets: the last place is today, so with 365 squares place 364
// becomes 0 and place 0 becomes -364. Days with a zero count are left out, so a count on an
// unexpected day shows up as an extra key in the comparison.
Squares
squares (const kf::ReviewYear &year)
{
  Squares found;
  for (int i = 0; i < calendar_days; ++i)
    if (year.reviews[i])
      found[i - (calendar_days - 1)] = year.reviews[i];
  return found;
}

// Every day from `first` to `last` days from today, once at noon.
std::vector<Review>
daily (int first, int last)
{
  std::vector<Review> log;
  for (int d = first; d <= last; ++d)
    log.push_back ({ d, 12, 0 });
  return log;
}

// The squares that `daily` over the same days should give. Both ends are included in both helpers,
// so -364 to 0 makes 365 entries.
Squares
ones (int first, int last)
{
  Squares s;
  for (int d = first; d <= last; ++d)
    s[d] = 1;
  return s;
}

// One log and what must be read from it. `streak` is the run ending today, or yesterday while
// today has no review; `longest` also counts days too old for a square, so the two need not follow
// from `squares`.
struct YearCase
{
  const char *what;
  Zone zone;
  std::vector<Review> log;
  Squares squares;
  std::uint32_t streak, longest;
};

TEST (ReviewYear, SquaresAndDaysInARowFromATableOfLogs)
{
  const YearCase cases[] = {
    { "no review", winter, {}, {}, 0, 0 },
    { "today only", winter, { { 0, 9, 0 }, { 0, 9, 30 } }, { { 0, 2 } }, 1, 1 },
    { "today without a review yet does not break the days before",
      winter, { { -1, 20, 0 }, { -2, 8, 0 } }, { { -2, 1 }, { -1, 1 } }, 2, 2 },
    { "a gap yesterday starts again today",
      winter, { { 0, 9, 0 }, { -2, 9, 0 }, { -3, 9, 0 }, { -4, 9, 0 } }, { { -4, 1 }, { -3, 1 }, { -2, 1 }, { 0, 1 } },
      1, 3 },
    { "a gap yesterday and none today: no days in a row", winter, { { -2, 9, 0 } }, { { -2, 1 } }, 0, 1 },
    { "03:59 belongs to the day before, 04:01 to the day itself",
      winter, { { 0, 3, 59 }, { 0, 4, 1 }, { -2, 4, 1 } }, { { -2, 1 }, { -1, 1 }, { 0, 1 } }, 3, 3 },
    { "a review at 03:59 this morning fills yesterday's gap",
      winter, { { 0, 3, 59 }, { -2, 23, 0 } }, { { -2, 1 }, { -1, 1 } }, 2, 2 },
    { "a review after now counts for today (a clock set back)", winter, { { 1, 3, 0 } }, { { 0, 1 } }, 1, 1 },
    { "364 days ago is the first square; 365 and 366 days ago count only in the longest run",
      winter, { { -364, 12, 0 }, { -365, 12, 0 }, { -366, 12, 0 } }, { { -364, 1 } }, 0, 3 },
    { "366 days ago and 365 days ago at 03:59 are one day, then a gap",
      winter, { { -364, 12, 0 }, { -365, 3, 59 }, { -366, 12, 0 } }, { { -364, 1 } }, 0, 1 },
    { "every day for a year and two days: the run reaches back before the calendar",
      winter, daily (-366, 0), ones (-364, 0), 367, 367 },
    { "a long run long ago is the longest",
      winter, [] {
        // Two separate stretches need a few statements, hence a lambda called on the spot. Days
        // -700 to -600 are 101 days, all before the first square, so only yesterday's review is
        // seen in the calendar while the longest run is 101.
        std::vector<Review> log = daily (-700, -600);
        log.push_back ({ -1, 12, 0 });
        return log;
      }(), { { -1, 1 } }, 1, 101 },
    { "spring forward: the days still start at 04:00 local time",
      spring, { { -2, 3, 30 }, { -2, 4, 10 }, { -1, 4, 10 }, { 0, 3, 50 } }, { { -3, 1 }, { -2, 1 }, { -1, 2 } },
      3, 3 },
    { "fall back: the days still start at 04:00 local time",
      autumn, { { -2, 3, 30 }, { -1, 2, 30 }, { -1, 4, 0 }, { 0, 3, 59 }, { 0, 4, 0 } },
      { { -3, 1 }, { -2, 1 }, { -1, 2 }, { 0, 1 } }, 4, 4 },
  };
  for (const YearCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      Store store;
      // Some cases list their reviews newest first and `daily` lists them oldest first, so the
      // result must not depend on the order of insertion.
      for (const Review &r : c.log)
        store.review (local_ms (c.zone, r.days, r.hour, r.minute));
      // At 10:00 the clock is past 04:00, so day 0 is the clock's own date. In the spring case
      // 03:50 on day 0 still counts for -1, and 03:30 on day -2 for -3, which a fixed step of 24
      // hours back from today's 04:00 would put on -2.
      GDateTime *now = local (c.zone, 0, c.zone.hour);
      const kf::ReviewYear year = kf::read_review_year (store.db.get (), now);
      // These checks don't stop the test on a mismatch, so the clock is still released and the
      // remaining cases run.
      EXPECT_EQ (squares (year), c.squares);
      EXPECT_EQ (year.streak, c.streak);
      EXPECT_EQ (year.longest, c.longest);
      g_date_time_unref (now);
    }
}

// Before 04:00 the clock still stands in the day before: yesterday's review is today's square.
TEST (ReviewYear, ANightOwlsDayEndsAt04)
{
  Store store;
  // The -1 here counts from the calendar date, 21 December, while the square's 0 counts from the
  // day the clock stands in. At 02:00 that is still 20 December, so the two meet.
  store.review (local_ms (winter, -1, 12));
  GDateTime *night = local (winter, 0, 2);
  const kf::ReviewYear year = kf::read_review_year (store.db.get (), night);
  EXPECT_EQ (squares (year), (Squares { { 0, 1 } }));
  EXPECT_EQ (year.streak, 1u);
  g_date_time_unref (night);
}

// Only the cards table is made. The read must then give an empty year and not fail for want of a
// review log.
TEST (ReviewYear, AStoreWithoutTheSchedulersTablesHasNoReviews)
{
  sqlite3 *raw = nullptr;
  ASSERT_EQ (sqlite3_open (":memory:", &raw), SQLITE_OK);
  kf::Connection db (raw);
  kf::create_cards_table (db.get ());
  GDateTime *now = local (winter, 0, 10);
  const kf::ReviewYear year = kf::read_review_year (db.get (), now);
  EXPECT_EQ (squares (year), Squares {});
  EXPECT_EQ (year.longest, 0u);
  g_date_time_unref (now);
}

// A million reviews are one walk along the time index: each day a range of it, no row read.
TEST (ReviewYear, TheYearIsRangesOfTheTimeIndex)
{
  Store store;
  sqlite3_stmt *raw = nullptr;
  const std::string explain = std::string ("EXPLAIN QUERY PLAN ") + kf::progress_sql::reviews_by_day ();
  ASSERT_EQ (sqlite3_prepare_v2 (store.db.get (), explain.c_str (), -1, &raw, nullptr), SQLITE_OK);
  // Takes over the statement. It is declared after the store and so is finalized before the
  // connection closes.
  kf::Statement explained (raw);
  std::string plan;
  // Column 3 of a query plan's row is its readable detail. The checks below match SQLite's own
  // wording, so a library that words its plans otherwise can fail them with the query unchanged.
  while (sqlite3_step (raw) == SQLITE_ROW)
    plan += std::string (reinterpret_cast<const char *> (sqlite3_column_text (raw, 3))) + "; ";
  EXPECT_NE (plan.find ("SEARCH review_log USING COVERING INDEX review_log_time (reviewed_at>? AND reviewed_at<?)"),
             std::string::npos) << plan;
  // A scan would walk the whole log, and a temporary b-tree would mean that SQLite sorts or groups
  // rows itself where the index order should do.
  EXPECT_EQ (plan.find ("SCAN review_log"), std::string::npos) << plan;
  EXPECT_EQ (plan.find ("TEMP B-TREE"), std::string::npos) << plan;
}

TEST (ReviewYear, TheLinesAndTheDescription)
{
  // Filled by hand, without a store. The streak and longest run don't agree with the squares,
  // since the line only has to print the fields as they stand.
  kf::ReviewYear year;
  year.reviews[calendar_days - 1] = 12;   // today, Monday 21 December 2026
  year.reviews[calendar_days - 2] = 1;
  year.reviews[calendar_days - 10] = 87;  // 12 December
  year.reviews[0] = 87;                   // 22 December 2025: as busy, but earlier
  year.streak = 2;
  year.longest = 1234;
  GDateTime *now = local (winter, 0, 10);
  EXPECT_EQ (kf::streak_line (year), "Days in a row: 2 (longest: 1234)");
  EXPECT_EQ (kf::calendar_day_text (now, 0, 12), "Mon 21 Dec 2026: 12 reviews");
  EXPECT_EQ (kf::calendar_day_text (now, -1, 1), "Sun 20 Dec 2026: 1 review");
  // 364 days are 52 whole weeks, so the first square falls on a Monday like today. The three calls
  // also cover the plural, the singular and the wording for zero.
  EXPECT_EQ (kf::calendar_day_text (now, -364, 0), "Mon 22 Dec 2025: no reviews");
  // Four squares are not zero, hence 4 days studied. Two of them hold 87, and the tie goes to the
  // later day: 12 December 2026, nine days before the clock, and not 22 December 2025.
  EXPECT_EQ (kf::calendar_description (year, now),
             "Reviews in the last 365 days: 4 days studied; the busiest Sat 12 Dec 2026 with 87 reviews.");
  // With no review there is no busiest day to name, so that part of the sentence is dropped.
  EXPECT_EQ (kf::calendar_description (kf::ReviewYear {}, now), "Reviews in the last 365 days: no days studied.");
  g_date_time_unref (now);
}

}  // namespace
