// What the Progress window shows, counted in the card store: the cards the quiz can ask by how
// far they are, the answers of the last 30 days, how many reviews of due cards were right, and the
// cards falling due in the next 30 days. Everything is aggregated by SQLite over the indexes of
// the scheduler's tables; the review log is never read row by row. A store where scheduling was
// never on has no such tables: it counts as one with no reviews, and nothing is created in it.
#pragma once

#include "schedule/schedule_store.hpp"

#include <array>
#include <cstdint>
#include <glib.h>
#include <sqlite3.h>

namespace kf {

// Days run from 04:00 to 04:00 local time, as in the scheduler: a review at 01:00 still
// belongs to the evening before.
inline constexpr int day_start_hour = 4;
// The number of days each chart covers.
inline constexpr int progress_days = 30;
// A reviewed card is mature once its interval reaches this many days.
inline constexpr int mature_interval_days = 21;

struct CardCounts
{
  // The cards the quiz can ask, a card asked both ways counting twice; the three below add up
  // to it.
  std::uint64_t learning = 0;
  std::uint64_t fresh = 0;     // never reviewed
  std::uint64_t young = 0;     // interval under 21 days, learning and relearning steps included
  std::uint64_t mature = 0;    // interval of 21 days or more
};

struct DayAnswers
{
  std::uint32_t right = 0;
  std::uint32_t wrong = 0;
};

// Reviews of cards that were due (not new, not a same-day learning or relearning step).
struct Retention
{
  std::uint32_t right = 0;
  std::uint32_t reviews = 0;
};

struct Progress
{
  CardCounts cards;
  bool has_reviews = false;  // any row in the review log at all
  // Oldest first: [0] is 29 days ago, [29] today.
  std::array<DayAnswers, progress_days> answers {};
  Retention last_7_days;
  Retention last_30_days;
  // The cards the quiz can ask falling due, soonest first: [0] is today with every overdue card,
  // [29] 29 days ahead.
  std::array<std::uint32_t, progress_days> due {};
};

// The start of the day `offset` days from the one `now` falls in (negative: before), at 04:00
// in now's time zone; owned by the caller.
GDateTime *day_start (GDateTime *now, int offset);

// The same, as UTC milliseconds since 1970, the unit of the scheduler's times.
std::int64_t day_start_ms (GDateTime *now, int offset);

// Everything counted on the clock `now`, the cards being those the quiz asks with `cards`, in
// each of its directions as a card of its own (the answers and the retention are of every answer
// kept, in either direction). Fatal on a database error, like every
// statement of the card store.
Progress read_progress (sqlite3 *db, GDateTime *now, CandidateFilter cards);

}  // namespace kf
