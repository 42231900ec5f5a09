// The card quiz's day and what it says about it: a review day starts at 04:00 local time (a
// late evening's reviews count to the day they began), the daily allowance of new cards is
// counted within it, and the texts of the due and new counts and of the wait for the next card.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>

namespace kf {

inline constexpr int review_day_start_hour = 4;

// The start, in UTC milliseconds, of the review day that holds `now`, in `zone`.
std::int64_t review_day_start (std::int64_t now, GTimeZone *zone);
// The start of the next review day after the one that holds `now`.
std::int64_t next_review_day_start (std::int64_t now, GTimeZone *zone);

// "Nothing is due now. The next card is due in N minutes." (or hours, or days), counted down
// to whole units; a wait of less than a minute is a minute.
std::string nothing_due_text (std::int64_t wait_ms);

// "Due: D · New: N": the cards due now and the new cards still allowed today.
std::string due_new_line (std::int64_t due, std::int64_t new_allowed);

}  // namespace kf
