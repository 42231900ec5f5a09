// The scheduled card quiz's next card, read from the store: the card due first, else a new
// card at random within today's allowance, else the wait for the next one (review_queue.hpp
// decides, schedule_store.hpp reads).
#pragma once

#include "card_quiz.hpp"
#include "schedule/review_queue.hpp"
#include "schedule/schedule_store.hpp"

#include <glib.h>
#include <sqlite3.h>

namespace kf {

// The cards the quiz asks with these options; the Progress window counts the same.
CandidateFilter quiz_candidates (const CardQuizOptions &options);

// The choice, with the counts of the "Due · New" line; the card to ask, if the choice is one,
// handed to `each_card`.
QueueChoice next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                                 const EachQueueCard &each_card);

}  // namespace kf
