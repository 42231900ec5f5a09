/*
 * Stores card schedules and the log of answers in SQLite, and works out from them which cards are
 * due or new. An answer goes through record_undoable_review, which creates missing tables, copies
 * the old schedule row, writes the new one and adds a log row inside one Transaction. The copy and
 * the log id go back to the caller, and undo_review needs both to reverse the answer. The reads
 * probe for the tables before they prepare a statement on them, and create nothing. Column and
 * parameter positions are plain numbers here, so they have to change together with the SQL texts.
 */
#include "schedule_store.hpp"

#include "db.hpp"
#include "fatal.hpp"
#include "schedule/schedule_queries.hpp"
#include "schedule/schedule_sql.hpp"

#include <algorithm>
#include <glib.h>
#include <iterator>
#include <string>

namespace kf {
namespace {

void
bind_int (sqlite3 *db, sqlite3_stmt *statement, int index, std::int64_t value)
{
  if (sqlite3_bind_int64 (statement, index, value) != SQLITE_OK)
    fail (db);
}

void
bind_real (sqlite3 *db, sqlite3_stmt *statement, int index, double value)
{
  if (sqlite3_bind_double (statement, index, value) != SQLITE_OK)
    fail (db);
}

// Steps a statement that returns at most one row: true with a row there.
bool
step_row (sqlite3 *db, sqlite3_stmt *statement)
{
  const int rc = sqlite3_step (statement);
  if (rc == SQLITE_ROW)
    return true;
  if (rc != SQLITE_DONE)
    fail (db);
  return false;
}

// Expects an aggregate query, which yields a row even when nothing matches. A statement that ends
// without one is the wrong kind, so its SQL goes into the fatal message.
std::int64_t
count (sqlite3 *db, sqlite3_stmt *statement)
{
  if (!step_row (db, statement))
    fatal (std::string ("A count returned no row: ") + sqlite3_sql (statement));
  return sqlite3_column_int64 (statement, 0);
}

// NULL becomes nullopt while an empty text stays an empty view, so callers can tell the two apart.
// The view points into SQLite's own memory and dies when the statement is stepped, reset or
// finalized.
Text
column_text (sqlite3_stmt *statement, int column)
{
  if (sqlite3_column_type (statement, column) == SQLITE_NULL)
    return std::nullopt;
  const auto *text = reinterpret_cast<const char *> (sqlite3_column_text (statement, column));
  // The length is asked for after the text, so that it counts the bytes of the UTF-8 form just
  // fetched. Taking it from SQLite also keeps a text with a zero byte inside whole.
  return std::string_view (text, static_cast<std::size_t> (sqlite3_column_bytes (statement, column)));
}

// As "%g" writes it, in every locale: "inf", "nan", "2.5".
std::string
number_text (double value)
{
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  // g_ascii_formatd returns the local buffer; the conversion to std::string copies it before the
  // buffer goes.
  return g_ascii_formatd (text, sizeof text, "%g", value);
}

// imagename, hieroglyph, reading and translation from `first` on.
CardRow
card_columns (sqlite3_stmt *statement, int first)
{
  CardRow row;
  row.imagename = column_text (statement, first);
  row.hieroglyph = column_text (statement, first + 1);
  row.reading = column_text (statement, first + 2);
  row.translation = column_text (statement, first + 3);
  return row;
}

// Undoes an open transaction unless it was committed.
class Transaction
{
public:
  // IMMEDIATE takes the write lock at once rather than at the first write, so no other connection
  // can change what the transaction reads before it writes.
  explicit Transaction (sqlite3 *db) : db_ (db) { run_change (db_, "BEGIN IMMEDIATE", {}); }
  ~Transaction ()
  {
    // Early returns rely on this: a function that leaves without commit() has its changes undone,
    // tables created on the way included.
    if (!committed_)
      sqlite3_exec (db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction (const Transaction &) = delete;
  Transaction &operator= (const Transaction &) = delete;
  void commit ()
  {
    run_change (db_, "COMMIT", {});
    committed_ = true;
  }

private:
  sqlite3 *db_;
  bool committed_ = false;
};

}  // namespace

bool
has_schedule_tables (sqlite3 *db)
{
  Statement statement = prepare (db, sql::count_schedule_tables);
  // Finding only one of the two counts as having none.
  return count (db, statement.get ()) == 2;
}

bool
has_direction_schedules (sqlite3 *db, CardDirection direction)
{
  if (direction == CardDirection::word)
    return has_schedule_tables (db);
  // The meaning direction is judged by its own table alone; the tables of the word direction are
  // not looked at.
  Statement statement = prepare (db, sql::count_meaning_schedule_table);
  return count (db, statement.get ()) == 1;
}

void
create_schedule_tables (sqlite3 *db, CardDirection direction)
{
  // This runs for each recorded answer, so the texts must tolerate objects that already exist.
  // Tables stand before their indexes, because SQLite cannot index a table that is not there.
  for (const char *text : { sql::create_schedule_table, sql::create_schedule_due_index, sql::create_review_log_table,
                            sql::create_review_log_time_index, sql::create_review_log_card_index,
                            sql::create_review_log_first_index, sql::create_review_log_wrong_index,
                            sql::create_schedule_cleanup_trigger })
    run_change (db, text, {});
  {
    // SQLite has no "add column if missing", and adding a column twice is an error, so the column
    // is counted first and added only on 0.
    Statement has_direction = prepare (db, sql::count_review_log_direction);
    if (count (db, has_direction.get ()) == 0)
      run_change (db, sql::add_review_log_direction, {});
  }
  if (direction == CardDirection::meaning)
    for (const char *text : { sql::create_meaning_schedule_table, sql::create_meaning_schedule_due_index,
                              sql::create_meaning_schedule_cleanup_trigger })
      run_change (db, text, {});
}

void
bind_candidate_filter (sqlite3 *db, sqlite3_stmt *statement, CandidateFilter filter)
{
  // Looked up by name, so the parameter may stand anywhere in the SQL. SQLite numbers parameters
  // from 1 and answers 0 for a name the statement lacks.
  const int index = sqlite3_bind_parameter_index (statement, ":meaning_prompt");
  if (index == 0)
    fatal (std::string ("A statement of the quiz's cards without their filter: ") + sqlite3_sql (statement));
  bind_int (db, statement, index, filter.meaning_prompt ? 1 : 0);
}

// Needs a statement that stands on a row. Values are taken as stored, with NULL read as 0 and the
// state cast unchecked; judging them is left to the caller, as read_schedule does.
CardSchedule
schedule_of_row (sqlite3_stmt *row)
{
  CardSchedule schedule;
  schedule.state = static_cast<CardState> (sqlite3_column_int (row, 0));
  schedule.step = sqlite3_column_int (row, 1);
  schedule.due = sqlite3_column_int64 (row, 2);
  schedule.stability = sqlite3_column_double (row, 3);
  schedule.difficulty = sqlite3_column_double (row, 4);
  schedule.scheduled_days = sqlite3_column_int64 (row, 5);
  schedule.reps = sqlite3_column_int64 (row, 6);
  schedule.lapses = sqlite3_column_int64 (row, 7);
  schedule.last_review = sqlite3_column_int64 (row, 8);
  return schedule;
}

std::optional<CardSchedule>
read_schedule (sqlite3 *db, std::int64_t card_id, CardDirection direction)
{
  // Has to come first: preparing a query on a table that does not exist is an error in SQLite, not
  // an empty result.
  if (!has_direction_schedules (db, direction))
    return std::nullopt;
  Statement statement = prepare (db, sql::direction_queries (direction).select_schedule);
  bind_int (db, statement.get (), 1, card_id);
  if (!step_row (db, statement.get ()))
    return std::nullopt;
  const CardSchedule schedule = schedule_of_row (statement.get ());
  // A damaged row is reported but not removed. It stays until the next answer overwrites it, and
  // undoing that answer brings it back, since the copy for undo holds raw values.
  if (!is_sound_schedule (schedule))
    {
      print_line ("The schedule of card " + std::to_string (card_id)
                  + (direction == CardDirection::meaning ? " asked by its meaning" : "") + " is damaged (state "
                  + std::to_string (static_cast<int> (schedule.state)) + ", step " + std::to_string (schedule.step)
                  + ", stability " + number_text (schedule.stability) + ", difficulty "
                  + number_text (schedule.difficulty) + "): the card is asked as a new card.");
      return std::nullopt;
    }
  return schedule;
}

bool
record_review (sqlite3 *db, std::int64_t card_id, std::int64_t reviewed_at, Rating rating, const Review &review,
               CardDirection direction)
{
  // Same path as the undoable form; the copy of the old row is made there too and dropped here.
  return record_undoable_review (db, card_id, reviewed_at, rating, review, direction).has_value ();
}

std::optional<ReviewUndo>
record_undoable_review (sqlite3 *db, std::int64_t card_id, std::int64_t reviewed_at, Rating rating,
                        const Review &review, CardDirection direction)
{
  Transaction transaction (db);
  // The tables come before the card check because the reads below need them. If the card turns out
  // to be missing, the rollback takes new tables away again.
  create_schedule_tables (db, direction);
  // Checked under the write lock, so the card cannot be deleted by another connection between this
  // check and the writes.
  Statement exists = prepare (db, sql::select_card_exists);
  bind_int (db, exists.get (), 1, card_id);
  if (!step_row (db, exists.get ()))
    return std::nullopt;

  ReviewUndo undo;
  undo.card_id = card_id;
  undo.direction = direction;
  const sql::DirectionQueries queries = sql::direction_queries (direction);
  {
    Statement before = prepare (db, queries.select_schedule);
    bind_int (db, before.get (), 1, card_id);
    if (step_row (db, before.get ()))
      for (int column = 0; column < sqlite3_column_count (before.get ()); column++)
        {
          // A column value belongs to the statement and is gone after the next step or finalize,
          // so each is duplicated. A stored NULL is duplicated as a value too; a null pointer
          // means that memory ran out.
          sqlite3_value *value = sqlite3_value_dup (sqlite3_column_value (before.get (), column));
          if (value == nullptr)
            fatal ("Out of memory keeping a schedule to undo an answer");
          // sqlite3_value_free goes in as the deleter, so the copy is freed with its last
          // ReviewUndo.
          undo.schedule_before.emplace_back (value, sqlite3_value_free);
        }
  }

  const CardSchedule &after = review.after;
  // Parameter 1 is the card and 2 to 10 are the nine schedule columns in select_schedule's order.
  // undo_review binds the kept columns by that same order.
  Statement schedule = prepare (db, queries.write_schedule);
  sqlite3_stmt *st = schedule.get ();
  bind_int (db, st, 1, card_id);
  bind_int (db, st, 2, static_cast<int> (after.state));
  bind_int (db, st, 3, after.step);
  bind_int (db, st, 4, after.due);
  bind_real (db, st, 5, after.stability);
  bind_real (db, st, 6, after.difficulty);
  bind_int (db, st, 7, after.scheduled_days);
  bind_int (db, st, 8, after.reps);
  bind_int (db, st, 9, after.lapses);
  bind_int (db, st, 10, after.last_review);
  step_change (db, st);

  // State and elapsed days describe the card before the answer; scheduled days, stability and
  // difficulty are those after it.
  Statement log = prepare (db, sql::write_direction_review_log);
  st = log.get ();
  bind_int (db, st, 1, card_id);
  bind_int (db, st, 2, reviewed_at);
  bind_int (db, st, 3, static_cast<int> (rating));
  bind_int (db, st, 4, static_cast<int> (review.state_before));
  bind_int (db, st, 5, review.elapsed_days);
  bind_int (db, st, 6, after.scheduled_days);
  bind_real (db, st, 7, after.stability);
  bind_real (db, st, 8, after.difficulty);
  bind_int (db, st, 9, static_cast<int> (direction));
  step_change (db, st);
  // Read straight after the log insert, because SQLite reports the connection's latest insert and
  // any further one would replace the id.
  undo.log_id = sqlite3_last_insert_rowid (db);

  transaction.commit ();
  return undo;
}

UndoOutcome
undo_review (sqlite3 *db, const ReviewUndo &undo)
{
  // One transaction spans the check for a newer answer and the writes, so no answer can slip in
  // between them.
  Transaction transaction (db);
  if (!has_direction_schedules (db, undo.direction))
    return UndoOutcome::gone;
  const sql::DirectionQueries queries = sql::direction_queries (undo.direction);
  Statement latest = prepare (db, sql::select_latest_direction_review);
  bind_int (db, latest.get (), 1, undo.card_id);
  bind_int (db, latest.get (), 2, static_cast<int> (undo.direction));
  // An aggregate over no rows still returns one row, holding NULL, so both shapes of "no answer"
  // are tested.
  if (!step_row (db, latest.get ()) || sqlite3_column_type (latest.get (), 0) == SQLITE_NULL)
    return UndoOutcome::gone;
  const std::int64_t latest_id = sqlite3_column_int64 (latest.get (), 0);
  // With log_id 7 and a newest row 9, row 7 still present means superseded and row 7 missing means
  // gone. The card's id is bound along with the log id, since a freed id may by now belong to
  // another card's answer.
  if (latest_id != undo.log_id)
    {
      // A log row of an id below the newest may still be gone: deleted and not taken back.
      Statement logged = prepare (db, sql::select_review_exists);
      bind_int (db, logged.get (), 1, undo.log_id);
      bind_int (db, logged.get (), 2, undo.card_id);
      return step_row (db, logged.get ()) ? UndoOutcome::superseded : UndoOutcome::gone;
    }

  // No kept columns means that this was the card's first answer in the direction; deleting the row
  // makes it a new card again.
  if (undo.schedule_before.empty ())
    {
      Statement remove = prepare (db, queries.delete_schedule);
      bind_int (db, remove.get (), 1, undo.card_id);
      step_change (db, remove.get ());
    }
  else
    {
      Statement restore = prepare (db, queries.write_schedule);
      sqlite3_stmt *st = restore.get ();
      // Nine kept columns and the card's id must fill ten parameters. With fewer, SQLite would
      // silently write NULL for the unbound ones.
      if (static_cast<int> (undo.schedule_before.size ()) + 1 != sqlite3_bind_parameter_count (st))
        fatal ("A schedule kept to undo an answer has " + std::to_string (undo.schedule_before.size ())
               + " columns, the schedule table more or fewer");
      bind_int (db, st, 1, undo.card_id);
      // Column 0 goes to parameter 2 and column 8 to parameter 10, after the card's id in 1.
      for (std::size_t column = 0; column < undo.schedule_before.size (); column++)
        if (sqlite3_bind_value (st, static_cast<int> (column) + 2, undo.schedule_before[column].get ()) != SQLITE_OK)
          fail (db);
      step_change (db, st);
    }
  Statement remove_log = prepare (db, sql::delete_review);
  bind_int (db, remove_log.get (), 1, undo.log_id);
  step_change (db, remove_log.get ());

  transaction.commit ();
  return UndoOutcome::undone;
}

namespace {

// `filter` is null for a text without the filter parameter, as bind_candidate_filter ends in fatal
// when it finds none. The ids keep the order of the query.
std::vector<std::int64_t>
candidate_ids (sqlite3 *db, const std::string &text, const CandidateFilter *filter)
{
  std::vector<std::int64_t> candidates;
  Statement statement = prepare (db, text.c_str ());
  if (filter)
    bind_candidate_filter (db, statement.get (), *filter);
  int rc;
  while ((rc = sqlite3_step (statement.get ())) == SQLITE_ROW)
    candidates.push_back (sqlite3_column_int64 (statement.get (), 0));
  if (rc != SQLITE_DONE)
    fail (db);
  return candidates;
}

// One direction's candidates (in id order) matched against its schedules in due order: its due
// count and earliest due card go into `reads`, its candidates never reviewed are returned.
std::vector<std::int64_t>
read_direction_queue (sqlite3 *db, std::int64_t now, CardDirection direction, std::vector<std::int64_t> candidates,
                      QueueReads &reads)
{
  // Without a schedule table no candidate was ever reviewed: all of them are new, and `reads`
  // stays untouched.
  if (!has_direction_schedules (db, direction))
    return candidates;
  std::vector<std::int64_t> reviewed, fresh;
  Statement statement = prepare (db, sql::direction_queries (direction).select_schedules_by_due);
  bool first = true;
  int rc;
  while ((rc = sqlite3_step (statement.get ())) == SQLITE_ROW)
    {
      const std::int64_t card_id = sqlite3_column_int64 (statement.get (), 0);
      // The binary search needs the candidates in ascending order. Schedules of cards that are not
      // candidates are skipped before `first` is cleared, so they never count as the earliest.
      if (!std::binary_search (candidates.begin (), candidates.end (), card_id))
        continue;
      const std::int64_t due = sqlite3_column_int64 (statement.get (), 1);
      // The word direction is read first and wins a tie, as the earlier id would in one table.
      if (first && (!reads.earliest_due || due < *reads.earliest_due))
        {
          reads.earliest_due = due;
          reads.earliest_card_id = card_id;
          reads.earliest_direction = direction;
        }
      first = false;
      // The loop goes on past the first card that is not yet due, because every reviewed id is
      // needed for the difference below.
      if (due <= now)
        reads.due_count++;
      reviewed.push_back (card_id);
    }
  if (rc != SQLITE_DONE)
    fail (db);
  // The ids arrived in due order, but set_difference needs both ranges sorted. Candidates 1, 2, 3,
  // 5 with reviewed 5, 2 become 2, 5 and leave 1, 3.
  std::sort (reviewed.begin (), reviewed.end ());
  std::set_difference (candidates.begin (), candidates.end (), reviewed.begin (), reviewed.end (),
                       std::back_inserter (fresh));
  return fresh;
}

}  // namespace

QueueReads
read_queue (sqlite3 *db, std::int64_t now, CandidateFilter filter)
{
  QueueReads reads;
  // The word direction has to be read before the meaning one: on equal due times the entry already
  // in `reads` is kept.
  if (asks (filter.directions, CardDirection::word))
    reads.new_ids = read_direction_queue (db, now, CardDirection::word,
                                          candidate_ids (db, sql::select_candidate_ids, &filter), reads);
  if (asks (filter.directions, CardDirection::meaning))
    reads.new_meaning_ids = read_direction_queue (db, now, CardDirection::meaning,
                                                  candidate_ids (db, sql::select_meaning_candidate_ids, nullptr),
                                                  reads);
  return reads;
}

std::int64_t
count_new_reviews_since (sqlite3 *db, std::int64_t since)
{
  if (!has_schedule_tables (db))
    return 0;
  Statement statement = prepare (db, sql::count_new_reviews);
  bind_int (db, statement.get (), 1, since);
  return count (db, statement.get ());
}

void
read_queue_card (sqlite3 *db, std::int64_t card_id, const EachQueueCard &each_card)
{
  Statement statement = prepare (db, sql::select_card);
  bind_int (db, statement.get (), 1, card_id);
  // The callback runs while the statement still holds the row its views point into. For an unknown
  // id it is not called at all.
  if (step_row (db, statement.get ()))
    each_card (card_id, card_columns (statement.get (), 0));
}

}  // namespace kf
