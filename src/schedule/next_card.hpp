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

// The cards the quiz asks with these options, in these directions; the Progress window counts
// the same.
CandidateFilter quiz_candidates (const CardQuizOptions &options, AskedDirections directions = AskedDirections::word);

// The choice, with the counts of the "Due · New" line; the card to ask, if the choice is one,
// handed to `each_card`, and the direction to ask it in named by the choice's `direction`. With
// both directions the due card-direction first, else a new one at random of either direction.
QueueChoice next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                                 const EachQueueCard &each_card, AskedDirections directions = AskedDirections::word);

// The card to ask handed over with the direction it is asked in.
using EachDirectedCard = std::function<void (std::int64_t card_id, CardDirection direction, const CardRow &card)>;
// The same choice, the card handed to `each_card` with its direction.
QueueChoice next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                                 AskedDirections directions, const EachDirectedCard &each_card);

}  // namespace kf
