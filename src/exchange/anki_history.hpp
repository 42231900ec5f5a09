// The review history an Anki package brings along: each note's answers in its collection's
// review log, replayed through our scheduler into the schedule of the card the note became, so
// that a learner's mature cards are not asked as new.
#pragma once

#include "exchange/anki_collection.hpp"
#include "schedule/fsrs_scheduler.hpp"

#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace kf::exchange {

struct AnkiAnswer
{
  std::int64_t at = 0;   // UTC milliseconds
  Rating rating = Rating::good;
};

// By the note's number (AnkiNote::number), its answers in time order.
using AnkiHistory = std::unordered_map<std::uint64_t, std::vector<AnkiAnswer>>;

// The answers of each note's first card (a reverse card's are its own learning, not the
// word's): Anki's ease 1 Again, 2 Hard, 3 Good, 4 Easy as the same ratings; a manual
// rescheduling (ease 0) is no answer. A collection without a review log has no history.
std::optional<ExchangeError> read_anki_history (const AnkiCollection &collection, AnkiHistory &history);

// The scheduler's tables, made once before the first replay; the reason on a failure.
std::optional<std::string> make_schedule_tables (sqlite3 *db);

// Replays the answers into the card's schedule and review log on the open transaction of db,
// which has the scheduler's tables, unless the card has a schedule already (the learner's own
// reviews are kept), which sets `replayed`. The reason on a database failure.
std::optional<std::string> replay_anki_history (sqlite3 *db, std::int64_t card_id, const std::vector<AnkiAnswer> &answers,
                                                const FsrsScheduler &scheduler, bool &replayed);

}  // namespace kf::exchange
