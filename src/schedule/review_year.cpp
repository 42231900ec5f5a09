#include "review_year.hpp"

#include "db.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/review_day.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace kf {
namespace {

// `VALUES (0, ?1, ?2), (1, ?2, ?3), …`: day i runs from parameter i + 1 up to parameter i + 2.
// Each day is a range of the time index counted without reading a row, so that the year is one
// walk along the index, without sorting the reviews by an expression of their time.
const std::string year_statement = [] {
  std::string rows = "WITH days (i, lo, hi) AS (VALUES ";
  for (int i = 0; i < calendar_days; ++i)
    rows += (i ? ", (" : "(") + std::to_string (i) + ", ?" + std::to_string (i + 1) + ", ?" + std::to_string (i + 2)
            + ")";
  return rows + ") SELECT days.i, (SELECT COUNT (*) FROM review_log WHERE reviewed_at >= days.lo AND reviewed_at < "
                "days.hi) FROM days";
}();

bool
has_review_log (sqlite3 *db)
{
  Statement statement = prepare (db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'review_log'");
  const int rc = sqlite3_step (statement.get ());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    fail (db);
  return rc == SQLITE_ROW;
}

void
read_days (sqlite3 *db, GDateTime *now, ReviewYear &year)
{
  Statement statement = prepare (db, year_statement.c_str ());
  for (int i = 0; i <= calendar_days; ++i)
    if (sqlite3_bind_int64 (statement.get (), i + 1, day_start_ms (now, i - (calendar_days - 1))) != SQLITE_OK)
      fail (db);
  int rc;
  while ((rc = sqlite3_step (statement.get ())) == SQLITE_ROW)
    {
      const sqlite3_int64 i = sqlite3_column_int64 (statement.get (), 0);
      if (i >= 0 && i < calendar_days)
        year.reviews[i] = static_cast<std::uint32_t> (sqlite3_column_int64 (statement.get (), 1));
    }
  if (rc != SQLITE_DONE)
    fail (db);
}

// The run of days in a row before the calendar: the longest one, and the length of the one that
// ends on the calendar's first day's eve (0 when that day had no review). The older log is read a
// studied day at a time, each the first review from a day's start on, found in the time index:
// as many lookups as days studied, whatever the number of reviews in them.
struct EarlierRuns
{
  std::uint32_t longest = 0;
  std::uint32_t last = 0;
};

EarlierRuns
read_earlier_runs (sqlite3 *db, GDateTime *now)
{
  const std::int64_t calendar_start = day_start_ms (now, 1 - calendar_days);
  GTimeZone *zone = g_date_time_get_timezone (now);
  Statement next
    = prepare (db, "SELECT MIN (reviewed_at) FROM review_log WHERE reviewed_at >= ?1 AND reviewed_at < ?2");
  EarlierRuns runs;
  std::int64_t from = std::numeric_limits<std::int64_t>::min ();
  std::int64_t run_end = std::numeric_limits<std::int64_t>::min ();  // where the run counted in `runs.last` ends
  for (;;)
    {
      sqlite3_reset (next.get ());
      if (sqlite3_bind_int64 (next.get (), 1, from) != SQLITE_OK
          || sqlite3_bind_int64 (next.get (), 2, calendar_start) != SQLITE_OK)
        fail (db);
      const int rc = sqlite3_step (next.get ());
      if (rc != SQLITE_ROW)
        fail (db);
      if (sqlite3_column_type (next.get (), 0) == SQLITE_NULL)
        break;
      const std::int64_t at = sqlite3_column_int64 (next.get (), 0);
      const std::int64_t day = review_day_start (at, zone);
      runs.last = day == run_end ? runs.last + 1 : 1;
      runs.longest = std::max (runs.longest, runs.last);
      run_end = next_review_day_start (at, zone);
      if (run_end <= from)  // a zone's clocks that never move on: never in practice, never endless
        break;
      from = run_end;
    }
  if (run_end != calendar_start)
    runs.last = 0;
  return runs;
}

void
count_runs (const EarlierRuns &earlier, ReviewYear &year)
{
  std::uint32_t run = earlier.last;
  year.longest = earlier.longest;
  for (const std::uint32_t reviews : year.reviews)
    {
      run = reviews ? run + 1 : 0;
      year.longest = std::max (year.longest, run);
    }
  // Today without a review yet leaves the run up to yesterday standing.
  const bool today = year.reviews[calendar_days - 1] != 0;
  year.streak = 0;
  int i = calendar_days - (today ? 1 : 2);
  while (i >= 0 && year.reviews[i] != 0)
    {
      ++year.streak;
      --i;
    }
  if (i < 0)
    year.streak += earlier.last;
}

}  // namespace

const char *progress_sql::reviews_by_day () { return year_statement.c_str (); }

ReviewYear
read_review_year (sqlite3 *db, GDateTime *now)
{
  ReviewYear year;
  if (!has_review_log (db))
    return year;
  read_days (db, now, year);
  count_runs (read_earlier_runs (db, now), year);
  return year;
}

}  // namespace kf
