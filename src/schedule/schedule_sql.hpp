// The scheduler's own tables in the card store, beside the cards table: a card's current
// schedule and the log of every review. They are created the first time a card is reviewed
// with scheduling on; a store that never had scheduling on has neither. A card is named by
// its row id in the cards table, which the editor's rewrite of a card under the same word keeps.
//
// Each direction a card is asked in (card_direction.hpp) is scheduled as a card of its own. The
// word direction's schedules are in `schedule`, the meaning direction's in `meaning_schedule`,
// made by the first answer in that direction: a store that only ever asked the word keeps the
// tables, the statements and the plans it always had, and the due index of each table keeps
// holding everything a read of the queue needs of it (the card id is the row id). The log keeps
// the answers of both, each with its direction.
#pragma once

namespace kf::sql {

// state and state_before: 0 new, 1 learning, 2 review, 3 relearning. step: the index of the
// learning or relearning step the card is in. Times are UTC milliseconds since 1970.
inline constexpr const char *create_schedule_table =
  "CREATE TABLE IF NOT EXISTS schedule (\n"
  "        card_id INTEGER PRIMARY KEY,\n"
  "        state INTEGER NOT NULL,\n"
  "        step INTEGER NOT NULL,\n"
  "        due INTEGER NOT NULL,\n"
  "        stability REAL NOT NULL,\n"
  "        difficulty REAL NOT NULL,\n"
  "        scheduled_days INTEGER NOT NULL,\n"
  "        reps INTEGER NOT NULL,\n"
  "        lapses INTEGER NOT NULL,\n"
  "        last_review INTEGER NOT NULL\n"
  "    )";
// The next due card is found without reading every schedule.
inline constexpr const char *create_schedule_due_index =
  "CREATE INDEX IF NOT EXISTS schedule_due ON schedule (due)";

// rating: 1 again, 2 hard, 3 good, 4 easy (the typed answer gives only again and good).
inline constexpr const char *create_review_log_table =
  "CREATE TABLE IF NOT EXISTS review_log (\n"
  "        id INTEGER PRIMARY KEY,\n"
  "        card_id INTEGER NOT NULL,\n"
  "        reviewed_at INTEGER NOT NULL,\n"
  "        rating INTEGER NOT NULL,\n"
  "        state_before INTEGER NOT NULL,\n"
  "        elapsed_days INTEGER NOT NULL,\n"
  "        scheduled_days INTEGER NOT NULL,\n"
  "        stability REAL NOT NULL,\n"
  "        difficulty REAL NOT NULL,\n"
  "        direction INTEGER NOT NULL DEFAULT 0\n"
  "    )";
// The log of a store made before directions had no `direction`: added at its next answer, in the
// answer's transaction, its rows becoming the word direction's (0, the default). SQLite adds a
// column with a constant default without rewriting a row.
inline constexpr const char *count_review_log_direction =
  "SELECT count(*) FROM pragma_table_info('review_log') WHERE name = 'direction'";
inline constexpr const char *add_review_log_direction =
  "ALTER TABLE review_log ADD COLUMN direction INTEGER NOT NULL DEFAULT 0";
// Counting reviews by day reads a range of the log, never all of it.
inline constexpr const char *create_review_log_time_index =
  "CREATE INDEX IF NOT EXISTS review_log_time ON review_log (reviewed_at)";
// A card's reviews, for removing them with the card.
inline constexpr const char *create_review_log_card_index =
  "CREATE INDEX IF NOT EXISTS review_log_card ON review_log (card_id)";
// The day's first reviews of new cards, counted against the daily allowance before every card,
// from this index alone: the day's other reviews are never read.
inline constexpr const char *create_review_log_first_index =
  "CREATE INDEX IF NOT EXISTS review_log_first ON review_log (state_before, reviewed_at)";

// The wrong answers of a range of days, from this index alone: the Progress window counts a
// day's answers, its reviews of due cards and its wrong ones from the indexes and works the right
// ones out, so that it never reads a row of the log, nor adds up an expression over every answer.
// Only about one answer in eight is wrong, so the index stays small. Created with the tables; a
// store made before it gets it with the next answer, and is counted alike meanwhile, only slower.
inline constexpr const char *create_review_log_wrong_index =
  "CREATE INDEX IF NOT EXISTS review_log_wrong ON review_log (reviewed_at, state_before, rating) WHERE rating <= 1";

// A card's schedule and reviews go with it. A trigger, not a foreign key: it fires on every
// connection without a pragma, and as a delete trigger it does not fire when the editor's
// INSERT OR REPLACE rewrites a card under the same word (SQLite fires delete triggers for a
// REPLACE only with recursive triggers on, which nothing here turns on), so the rewrite keeps
// them. The cards table's ids are never reused (AUTOINCREMENT).
inline constexpr const char *create_schedule_cleanup_trigger =
  "CREATE TRIGGER IF NOT EXISTS schedule_follows_card AFTER DELETE ON cards BEGIN\n"
  "        DELETE FROM schedule WHERE card_id = OLD.id;\n"
  "        DELETE FROM review_log WHERE card_id = OLD.id;\n"
  "    END";

// The meaning direction's schedules, as `schedule` holds the word's, with their due index and
// their own trigger (a trigger naming a table that is not there would fail every delete of a
// card).
inline constexpr const char *create_meaning_schedule_table =
  "CREATE TABLE IF NOT EXISTS meaning_schedule (\n"
  "        card_id INTEGER PRIMARY KEY,\n"
  "        state INTEGER NOT NULL,\n"
  "        step INTEGER NOT NULL,\n"
  "        due INTEGER NOT NULL,\n"
  "        stability REAL NOT NULL,\n"
  "        difficulty REAL NOT NULL,\n"
  "        scheduled_days INTEGER NOT NULL,\n"
  "        reps INTEGER NOT NULL,\n"
  "        lapses INTEGER NOT NULL,\n"
  "        last_review INTEGER NOT NULL\n"
  "    )";
inline constexpr const char *create_meaning_schedule_due_index =
  "CREATE INDEX IF NOT EXISTS meaning_schedule_due ON meaning_schedule (due)";
inline constexpr const char *create_meaning_schedule_cleanup_trigger =
  "CREATE TRIGGER IF NOT EXISTS meaning_schedule_follows_card AFTER DELETE ON cards BEGIN\n"
  "        DELETE FROM meaning_schedule WHERE card_id = OLD.id;\n"
  "    END";

}  // namespace kf::sql
