// The statements the scheduler's store runs, beside the tables of schedule_sql.hpp; tests
// read their query plans to see that the indexes are used.
#pragma once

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
// An answer taken back: the card's newest log row, which must be the answer's, and the rows it
// puts back or removes.
inline constexpr const char *select_latest_review = "SELECT max(id) FROM review_log WHERE card_id = ?1";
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
inline constexpr const char *select_card =
  "SELECT imagename, hieroglyph, reading, translation FROM cards WHERE id = ?1";

}  // namespace kf::sql
