/*
 * Collects a package's answers per note, prepares the scheduler's tables and turns one card's
 * answers into database rows. read_anki_history fills the map, and replay_anki_history takes one
 * answer list at a time, carrying the card's state from answer to answer. The tables must exist
 * before a replay, since it prepares its statements against them. Database failures come back as
 * SQLite's message, and undoing rows already written is left to the caller's transaction.
 */
#include "exchange/anki_history.hpp"

#include "db.hpp"
#include "schedule/schedule_queries.hpp"
#include "schedule/schedule_sql.hpp"

namespace kf::exchange {
namespace {

// Unlike the scheduler's store, which ends the process on a failed statement, these report it:
// they run on the import's worker, inside its transaction.
class Statements
{
public:
  explicit Statements (sqlite3 *db) : db_ (db) {}

  // The handle goes into statements_, so callers borrow the pointer and must not finalize it; null
  // means SQLite refused the text, with the reason in error().
  sqlite3_stmt *prepared (const char *text)
  {
    sqlite3_stmt *made = nullptr;
    if (sqlite3_prepare_v2 (db_, text, -1, &made, nullptr) != SQLITE_OK)
      return nullptr;
    statements_.emplace_back (made);
    return made;
  }

  // Copied at once, because SQLite may overwrite its message on the next call on this connection.
  std::string error () const { return sqlite3_errmsg (db_); }

private:
  sqlite3 *db_;
  std::vector<Statement> statements_;
};

}  // namespace

std::optional<ExchangeError>
read_anki_history (const AnkiCollection &collection, AnkiHistory &history)
{
  // Answers arrive by note and then by time, so appending keeps each list in time order. A note
  // without answers gets no entry, and after an error the answers already added stay in the map.
  return collection.each_answer ([&] (std::uint64_t note, std::int64_t at, int ease) {
    history[note].push_back ({ at, static_cast<Rating> (ease) });
  });
}

std::optional<std::string>
make_schedule_tables (sqlite3 *db)
{
  // Tables come before the indexes on them; the first failure ends the run.
  for (const char *text : { sql::create_schedule_table, sql::create_schedule_due_index, sql::create_review_log_table,
                            sql::create_review_log_time_index, sql::create_review_log_card_index,
                            sql::create_review_log_first_index, sql::create_schedule_cleanup_trigger })
    if (sqlite3_exec (db, text, nullptr, nullptr, nullptr) != SQLITE_OK)
      return std::string (sqlite3_errmsg (db));
  // A log made before directions gets its column as with the quiz's next answer; the replayed
  // answers are the word direction's (the column's default), into `schedule`, the word's table.
  Statements statements (db);
  sqlite3_stmt *has_direction = statements.prepared (sql::count_review_log_direction);
  if (!has_direction || sqlite3_step (has_direction) != SQLITE_ROW)
    return statements.error ();
  const bool without_direction = sqlite3_column_int (has_direction, 0) == 0;
  sqlite3_reset (has_direction);
  if (without_direction && sqlite3_exec (db, sql::add_review_log_direction, nullptr, nullptr, nullptr) != SQLITE_OK)
    return statements.error ();
  return std::nullopt;
}

std::optional<std::string>
replay_anki_history (sqlite3 *db, std::int64_t card_id, const std::vector<AnkiAnswer> &answers,
                     const FsrsScheduler &scheduler, bool &replayed)
{
  replayed = false;
  if (answers.empty ())
    return std::nullopt;
  Statements statements (db);
  sqlite3_stmt *existing = statements.prepared (sql::select_schedule);
  if (!existing)
    return statements.error ();
  sqlite3_bind_int64 (existing, 1, card_id);
  // A row means the card is already scheduled: nothing is written and `replayed` stays false,
  // though no error is returned.
  const int found = sqlite3_step (existing);
  if (found == SQLITE_ROW)
    return std::nullopt;
  if (found != SQLITE_DONE)
    return statements.error ();
  sqlite3_stmt *log = statements.prepared (sql::write_review_log);
  sqlite3_stmt *schedule = statements.prepared (sql::write_schedule);
  if (!log || !schedule)
    return statements.error ();
  // Each review starts from the state the one before it left, so three answers give three log rows
  // but one schedule row, holding the state after the third.
  CardSchedule card;
  for (const AnkiAnswer &answer : answers)
    {
      const Review review = scheduler.review (card, card_id, answer.at, answer.rating);
      card = review.after;
      // SQLite refuses new bindings on a stepped statement until it is reset.
      sqlite3_reset (log);
      sqlite3_bind_int64 (log, 1, card_id);
      sqlite3_bind_int64 (log, 2, answer.at);
      sqlite3_bind_int (log, 3, static_cast<int> (answer.rating));
      // The state is the one before the answer, while the interval, stability and difficulty below
      // are those after it.
      sqlite3_bind_int (log, 4, static_cast<int> (review.state_before));
      sqlite3_bind_int64 (log, 5, review.elapsed_days);
      sqlite3_bind_int64 (log, 6, card.scheduled_days);
      sqlite3_bind_double (log, 7, card.stability);
      sqlite3_bind_double (log, 8, card.difficulty);
      if (sqlite3_step (log) != SQLITE_DONE)
        return statements.error ();
    }
  sqlite3_bind_int64 (schedule, 1, card_id);
  sqlite3_bind_int (schedule, 2, static_cast<int> (card.state));
  sqlite3_bind_int (schedule, 3, card.step);
  sqlite3_bind_int64 (schedule, 4, card.due);
  sqlite3_bind_double (schedule, 5, card.stability);
  sqlite3_bind_double (schedule, 6, card.difficulty);
  sqlite3_bind_int64 (schedule, 7, card.scheduled_days);
  sqlite3_bind_int64 (schedule, 8, card.reps);
  sqlite3_bind_int64 (schedule, 9, card.lapses);
  sqlite3_bind_int64 (schedule, 10, card.last_review);
  if (sqlite3_step (schedule) != SQLITE_DONE)
    return statements.error ();
  replayed = true;
  return std::nullopt;
}

}  // namespace kf::exchange
