// What a desired retention costs: the reviews the scheduled cards bring over the next 30 days
// (the span of the Progress window's forecast) when each is answered Good whenever it falls due.
// The first review of a card is at the due time its schedule holds now, since a change of
// retention rewrites no schedule (an overdue card is reviewed at once); every later one at the
// interval the scheduler gives for the retention chosen. Pure but for the read of the schedules.
#pragma once

#include "schedule/fsrs_scheduler.hpp"
#include "schedule/schedule_store.hpp"

#include <cstdint>
#include <glib.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace kf {

// The schedules of every reviewed card the quiz asks with `cards`, a card asked both ways once
// in each direction; none from a store where scheduling was never on. Fatal on a database error.
std::vector<CardSchedule> read_scheduled_cards (sqlite3 *db, CandidateFilter cards);

// The reviews from `now` up to `until` (UTC milliseconds) of `cards` answered Good every time,
// spaced by `scheduler` (whose fuzz should be off, so that the estimate is the same each time).
// A schedule the scheduler cannot go on from counts its due review only.
std::uint64_t forecast_reviews (const std::vector<CardSchedule> &cards, std::int64_t now, std::int64_t until,
                                const FsrsScheduler &scheduler);

// The reviews a day, rounded, over the 30 days from the one `now` falls in (days from 04:00) of
// `cards` at `desired_retention`, with FSRS-6's default parameters.
std::uint64_t reviews_a_day (const std::vector<CardSchedule> &cards, GDateTime *now, double desired_retention);

// "About N reviews a day over the next 30 days".
std::string reviews_a_day_line (std::uint64_t reviews);

}  // namespace kf
