// The statements the scheduler's store runs, beside the tables of schedule_sql.hpp; tests
// read their query plans to see that the indexes are used.
#pragma once

#include "card_direction.hpp"

#include <string>

namespace kf::sql {

inline constexpr const char *count_schedule_tables =
  "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('schedule', 'review_log')";
inline constexpr const char *select_schedule =
  "SELECT state, step, due, stability, difficulty, scheduled_days, reps, lapses, last_review "
  "FROM schedule WHERE card_id = ?1";
inline constexpr const char *select_card_exists = "SELECT 1 FROM cards WHERE id = ?1";
inline constexpr const char *write_schedule =
  "INSERT OR REPLACE INTO schedule (card_id, state, step, due, stability, difficulty, scheduled_days, reps, "
  "lapses, last_review) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// An answer taken back: the card's newest log row in the answer's direction, which must be the
// answer's (an answer in the other direction is no later answer of this one), and the rows it
// puts back or removes.
inline constexpr const char *select_latest_direction_review =
  "SELECT max(id) FROM review_log WHERE card_id = ?1 AND direction = ?2";
inline constexpr const char *select_review_exists = "SELECT 1 FROM review_log WHERE id = ?1 AND card_id = ?2";
inline constexpr const char *delete_schedule = "DELETE FROM schedule WHERE card_id = ?1";
inline constexpr const char *delete_review = "DELETE FROM review_log WHERE id = ?1";
inline constexpr const char *write_review_log =
  "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days, stability, "
  "difficulty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// The cards the quiz can ask, of the cards table named `c`: as card_prompt decides, learning
// cards with a picture, or without one when :meaning_prompt (the meaning prompt) is on. The
// Progress window counts the same cards, so that its numbers and the quiz's "Due" line agree.
inline constexpr const char *quiz_candidate =
  "c.is_learning = TRUE AND (:meaning_prompt OR (c.imagename IS NOT NULL AND c.imagename <> ''))";
// The quiz's candidates in id order, one pass over the cards as the unscheduled quiz's own pick
// makes.
inline const std::string select_candidate_ids =
  std::string ("SELECT c.id FROM cards c WHERE ") + quiz_candidate + " ORDER BY c.id";
// Every schedule, earliest due first: the due index alone, which holds the card ids too.
inline constexpr const char *select_schedules_by_due = "SELECT card_id, due FROM schedule ORDER BY due";
inline constexpr const char *count_new_reviews =
  "SELECT count(*) FROM review_log WHERE reviewed_at >= ?1 AND state_before = 0";
// An answer in either direction, which the log keeps with it (?9).
inline constexpr const char *write_direction_review_log =
  "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days, stability, "
  "difficulty, direction) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// The meaning direction asks the word, which every card has but one whose word is empty, so a
// learning card is asked by its meaning with a picture or without.
inline constexpr const char *meaning_candidate =
  "c.is_learning = TRUE AND c.hieroglyph IS NOT NULL AND c.hieroglyph <> ''";
inline const std::string select_meaning_candidate_ids =
  std::string ("SELECT c.id FROM cards c WHERE ") + meaning_candidate + " ORDER BY c.id";

inline constexpr const char *count_meaning_schedule_table =
  "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meaning_schedule'";
inline constexpr const char *select_meaning_schedule =
  "SELECT state, step, due, stability, difficulty, scheduled_days, reps, lapses, last_review "
  "FROM meaning_schedule WHERE card_id = ?1";
inline constexpr const char *write_meaning_schedule =
  "INSERT OR REPLACE INTO meaning_schedule (card_id, state, step, due, stability, difficulty, scheduled_days, "
  "reps, lapses, last_review) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
inline constexpr const char *select_meaning_schedules_by_due =
  "SELECT card_id, due FROM meaning_schedule ORDER BY due";
inline constexpr const char *delete_meaning_schedule = "DELETE FROM meaning_schedule WHERE card_id = ?1";

// A direction's table and the statements on it, which have the same columns and parameters in
// both.
struct DirectionQueries
{
  const char *table;
  const char *select_schedule;
  const char *write_schedule;
  const char *select_schedules_by_due;
  const char *delete_schedule;
};

inline constexpr DirectionQueries
direction_queries (CardDirection direction)
{
  if (direction == CardDirection::meaning)
    return { "meaning_schedule", select_meaning_schedule, write_meaning_schedule, select_meaning_schedules_by_due,
             delete_meaning_schedule };
  return { "schedule", select_schedule, write_schedule, select_schedules_by_due, delete_schedule };
}

inline constexpr const char *select_card =
  "SELECT imagename, hieroglyph, reading, translation FROM cards WHERE id = ?1";

}  // namespace kf::sql
