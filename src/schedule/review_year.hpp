// A year of reviews at a glance, counted in the card store: the reviews of each of the last 365
// days and the days studied in a row. A day runs from 04:00 to 04:00 local time, as everywhere in
// the scheduler, and counts as studied with one review in it, in either direction.
#pragma once

#include <array>
#include <cstdint>
#include <glib.h>
#include <sqlite3.h>

namespace kf {

// The days the calendar shows, today included.
inline constexpr int calendar_days = 365;

struct ReviewYear
{
  // Oldest first: [0] is 364 days ago, [364] today (with any review after now, from a clock set
  // back, up to tomorrow's 04:00).
  std::array<std::uint32_t, calendar_days> reviews {};
  // The days in a row up to today; while today has no review yet, up to yesterday, since the
  // day is not over.
  std::uint32_t streak = 0;
  // The longest run of days in a row in the whole log, the current one included.
  std::uint32_t longest = 0;
};

// Everything counted on the clock `now`, in its time zone. A store without the scheduler's tables
// has no reviews. Fatal on a database error, like every statement of the card store.
ReviewYear read_review_year (sqlite3 *db, GDateTime *now);

namespace progress_sql {
// The reviews of each of the calendar's days, in one pass over the log's time index.
const char *reviews_by_day ();
}  // namespace progress_sql

}  // namespace kf
