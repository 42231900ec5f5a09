// The scheduler's side of the card store: a card's schedule and its reviews in the tables of
// schedule_sql.hpp, written together and taken back together, and the reads the card quiz needs
// to pick the next card.
// The tables are made by the first review written; every read works on a store without them
// (as if no card had been reviewed), so that a store whose quiz never scheduled stays as it was.
#pragma once

#include "card_row.hpp"
#include "card_direction.hpp"
#include "schedule/fsrs_scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace kf {

// Both tables are there (they are made together): the review log and the word direction's
// schedules.
bool has_schedule_tables (sqlite3 *db);
// The direction's schedule table is there (the meaning direction's is made by its first answer).
bool has_direction_schedules (sqlite3 *db, CardDirection direction);
// The tables, their indexes and the trigger that removes a deleted card's rows, and with the
// meaning direction its table too. A log made before directions gets its `direction` column, its
// rows the word direction's. Run inside the caller's transaction, so that the store has the old
// tables or the new ones, never part of them.
void create_schedule_tables (sqlite3 *db, CardDirection direction = CardDirection::word);

// The schedule in the current row of `row`, whose first nine columns are the schedule tables'
// own after the card's id (state, step, due, stability, difficulty, scheduled_days, reps,
// lapses, last_review), as sql::direction_queries' select_schedule reads them.
CardSchedule schedule_of_row (sqlite3_stmt *row);

// The card's schedule in the direction, or none for a card never reviewed in it. A schedule the
// scheduler cannot go on from (is_sound_schedule) is none too, said in one line on standard
// output: the card's next answer is a new card's, whose schedule replaces it.
std::optional<CardSchedule> read_schedule (sqlite3 *db, std::int64_t card_id,
                                           CardDirection direction = CardDirection::word);

// Writes the direction's schedule after the review and its row of the log in one transaction:
// both or neither (with the tables the direction needs, made in the same transaction). Nothing
// is written, and false returned, when the card is no longer in the store.
bool record_review (sqlite3 *db, std::int64_t card_id, std::int64_t reviewed_at, Rating rating, const Review &review,
                    CardDirection direction = CardDirection::word);

// What the quiz keeps to take a recorded answer back. Answers are taken back newest first: the
// quiz keeps these on a stack, one for each answer, pops one for each undo (each is used once: a
// log row taken back frees its id for the next answer) and forgets them when it closes.
struct ReviewUndo
{
  std::int64_t card_id = -1;
  CardDirection direction = CardDirection::word;
  // The answer's row of the review log.
  std::int64_t log_id = -1;
  // The card's schedule row in that direction before the answer, the columns of the direction's
  // select_schedule (sql::direction_queries) as SQLite held them (their types too, so that a row
  // another program wrote comes back as it was); empty when the card had no row.
  std::vector<std::shared_ptr<sqlite3_value>> schedule_before;
};

// record_review, and what takes it back: none when nothing was written.
std::optional<ReviewUndo> record_undoable_review (sqlite3 *db, std::int64_t card_id, std::int64_t reviewed_at,
                                                  Rating rating, const Review &review,
                                                  CardDirection direction = CardDirection::word);

enum class UndoOutcome
{
  undone,
  // The answer is no longer in the store (its card was deleted, which took it along): nothing
  // to take back, nothing written.
  gone,
  // The card was answered again since (in another window, or by an import's history): taking
  // this answer back would drop that one, so nothing is written.
  superseded,
};

// Takes the answer back in one transaction: the card's schedule row in the answer's direction
// becomes exactly what it was before it (or no row; the tables stay), and its row of the log
// goes; both or neither. Answers in the other direction are neither looked at nor moved.
UndoOutcome undo_review (sqlite3 *db, const ReviewUndo &undo);

// Which cards the quiz may ask, and which ways. The word direction: learning, with a picture
// or, when they may be asked by their meaning, without one. The meaning direction: learning,
// with a word (sql::meaning_candidate). With both, each card is two cards for the queue.
struct CandidateFilter
{
  bool meaning_prompt = false;
  AskedDirections directions = AskedDirections::word;
};
// Binds the filter to a statement that holds sql::quiz_candidate (schedule_queries.hpp).
void bind_candidate_filter (sqlite3 *db, sqlite3_stmt *statement, CandidateFilter filter);

// The card handed over with its id; the row's views live until the call returns.
using EachQueueCard = std::function<void (std::int64_t card_id, const CardRow &card)>;

// What the quiz needs to know of its candidates to pick the next card.
// A candidate is a card in one of the asked directions.
struct QueueReads
{
  std::int64_t due_count = 0;                // reviewed candidates due at or before `now`
  std::optional<std::int64_t> earliest_due;  // the due time of the reviewed candidate due first
  std::int64_t earliest_card_id = -1;        // and its card
  CardDirection earliest_direction = CardDirection::word;  // and the direction it is due in
  std::vector<std::int64_t> new_ids;         // the word candidates never reviewed, in id order
  std::vector<std::int64_t> new_meaning_ids;  // the meaning candidates never reviewed, in id order
};
// Two passes for each asked direction, neither looking up a card or a schedule one by one: the
// candidates' ids, then the direction's schedules in due order, matched against them.
QueueReads read_queue (sqlite3 *db, std::int64_t now, CandidateFilter filter);
// First reviews (of a new card) at or after `since`.
std::int64_t count_new_reviews_since (sqlite3 *db, std::int64_t since);
// The card of that id, if it is there.
void read_queue_card (sqlite3 *db, std::int64_t card_id, const EachQueueCard &each_card);

}  // namespace kf
