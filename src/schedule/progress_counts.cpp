#include "progress_counts.hpp"

#include "db.hpp"
#include "progress_counts_testing.hpp"
#include "schedule/schedule_queries.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace kf {
namespace {

// Rating 1 (again) is the only wrong answer; state 2 is a review of a card that was due.
constexpr int review_state = 2;

// `VALUES (0, ?1, ?2), (1, ?2, ?3), …`: day i runs from parameter i + 1 up to parameter i + 2,
// so the days are bound as their progress_days + 1 boundaries.
std::string
day_rows ()
{
  std::string rows = "days (i, lo, hi) AS (VALUES ";
  for (int i = 0; i < progress_days; ++i)
    rows += (i ? ", (" : "(") + std::to_string (i) + ", ?" + std::to_string (i + 1) + ", ?" + std::to_string (i + 2) + ")";
  return rows + ")";
}

// Each day's four counts are ranges of the log's indexes, counted without reading a row: its
// answers (the index on the review time), its reviews of due cards (state before, then time), and
// of both the wrong ones (the index of wrong answers; the + keeps SQLite from taking the state
// index for the fourth, which would read the rating from every review's row). A join of the days
// with the log grouped by day would sort every answer of the month and add up an expression for
// each, several times slower on a million reviews. Right is then all less wrong.
const std::string answers_statement = [] {
  const std::string in_day = "reviewed_at >= days.lo AND reviewed_at < days.hi";
  const std::string review = std::to_string (review_state);
  return "WITH " + day_rows () + " SELECT days.i, "
         "(SELECT COUNT (*) FROM review_log WHERE " + in_day + "), "
         "(SELECT COUNT (*) FROM review_log WHERE rating <= 1 AND " + in_day + "), "
         "(SELECT COUNT (*) FROM review_log WHERE state_before = " + review + " AND " + in_day + "), "
         "(SELECT COUNT (*) FROM review_log WHERE rating <= 1 AND +state_before = " + review + " AND " + in_day + ") "
         "FROM days";
}();

// A schedule in state new has never been answered and is not a review falling due.
std::string
due_statement_of (const std::string &table, const std::string &candidate)
{
  return "WITH " + day_rows () + " "
         "SELECT days.i, COUNT (*) "
         "FROM days JOIN " + table + " AS s ON s.due >= days.lo AND s.due < days.hi "
         "JOIN cards AS c ON c.id = s.card_id "
         "WHERE " + candidate + " AND s.state <> 0 "
         "GROUP BY days.i";
}

// Young is every reviewed card that is not mature, and new what is left of the learning cards,
// so that the three always add up to them, whatever state a schedule holds. The schedules lead
// (CROSS JOIN keeps SQLite from turning the join round): there are fewer of them than cards.
std::string
card_counts_statement_of (const std::string &table, const std::string &candidate)
{
  return "SELECT COALESCE (SUM (s.state <> 0 AND NOT (s.state = 2 AND s.scheduled_days >= 21)), 0), "
         "COALESCE (SUM (s.state = 2 AND s.scheduled_days >= 21), 0) "
         "FROM " + table + " AS s CROSS JOIN cards AS c ON c.id = s.card_id "
         "WHERE " + candidate;
}

// Each direction is counted by its own statements, over its own table and candidates: a card
// asked both ways is two cards here as in the queue. The word direction's are the statements
// counted before there were directions.
struct DirectionStatements
{
  CardDirection direction;
  std::string due, card_counts, learning_count;
};

DirectionStatements
direction_statements (CardDirection direction)
{
  const std::string table = sql::direction_queries (direction).table;
  const std::string candidate = direction == CardDirection::word ? sql::quiz_candidate : sql::meaning_candidate;
  return { direction, due_statement_of (table, candidate), card_counts_statement_of (table, candidate),
           "SELECT COUNT (*) FROM cards AS c WHERE " + candidate };
}

const DirectionStatements word_statements = direction_statements (CardDirection::word);
const DirectionStatements meaning_statements = direction_statements (CardDirection::meaning);

// Only the word direction's candidates depend on the filter.
void
bind_direction_filter (sqlite3 *db, sqlite3_stmt *statement, const DirectionStatements &statements,
                       CandidateFilter cards)
{
  if (statements.direction == CardDirection::word)
    bind_candidate_filter (db, statement, cards);
}

static_assert (mature_interval_days == 21, "the card counts statement writes the interval out");

bool
has_table (sqlite3 *db, const char *name)
{
  Statement statement = prepare (db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  bind_texts (db, statement.get (), { name });
  const int rc = sqlite3_step (statement.get ());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    fail (db);
  return rc == SQLITE_ROW;
}

// Steps through every row, handing each to `each_row`.
template <typename EachRow>
void
each_row (sqlite3 *db, sqlite3_stmt *statement, EachRow each_row)
{
  int rc;
  while ((rc = sqlite3_step (statement)) == SQLITE_ROW)
    each_row (statement);
  if (rc != SQLITE_DONE)
    fail (db);
}

void
bind_boundaries (sqlite3 *db, sqlite3_stmt *statement, GDateTime *now, int first_day)
{
  for (int i = 0; i <= progress_days; ++i)
    if (sqlite3_bind_int64 (statement, i + 1, day_start_ms (now, first_day + i)) != SQLITE_OK)
      fail (db);
}

std::uint32_t
column_count (sqlite3_stmt *statement, int column)
{
  return static_cast<std::uint32_t> (sqlite3_column_int64 (statement, column));
}

// The row's day, or -1 for a row that names none (never from these statements).
int
row_day (sqlite3_stmt *statement)
{
  const sqlite3_int64 i = sqlite3_column_int64 (statement, 0);
  return i >= 0 && i < progress_days ? static_cast<int> (i) : -1;
}

CardCounts
read_card_counts (sqlite3 *db, bool has_schedule, const DirectionStatements &statements, CandidateFilter cards)
{
  CardCounts counts;
  Statement learning = prepare (db, statements.learning_count.c_str ());
  bind_direction_filter (db, learning.get (), statements, cards);
  each_row (db, learning.get (), [&] (sqlite3_stmt *row) {
    counts.learning = static_cast<std::uint64_t> (sqlite3_column_int64 (row, 0));
  });
  if (has_schedule)
    {
      Statement reviewed = prepare (db, statements.card_counts.c_str ());
      bind_direction_filter (db, reviewed.get (), statements, cards);
      each_row (db, reviewed.get (), [&] (sqlite3_stmt *row) {
        counts.young = static_cast<std::uint64_t> (sqlite3_column_int64 (row, 0));
        counts.mature = static_cast<std::uint64_t> (sqlite3_column_int64 (row, 1));
      });
    }
  counts.fresh = counts.learning - std::min (counts.learning, counts.young + counts.mature);
  return counts;
}

void
read_answers (sqlite3 *db, GDateTime *now, Progress &progress)
{
  Statement statement = prepare (db, answers_statement.c_str ());
  bind_boundaries (db, statement.get (), now, 1 - progress_days);
  each_row (db, statement.get (), [&] (sqlite3_stmt *row) {
    const int day = row_day (row);
    if (day < 0)
      return;
    const std::uint32_t answers = column_count (row, 1), wrong = column_count (row, 2);
    const std::uint32_t reviews = column_count (row, 3), wrong_reviews = column_count (row, 4);
    progress.answers[day] = { answers - wrong, wrong };
    const Retention retention { reviews - wrong_reviews, reviews };
    progress.last_30_days.right += retention.right;
    progress.last_30_days.reviews += retention.reviews;
    if (day >= progress_days - 7)
      {
        progress.last_7_days.right += retention.right;
        progress.last_7_days.reviews += retention.reviews;
      }
  });
}

void
read_due (sqlite3 *db, GDateTime *now, const DirectionStatements &statements, CandidateFilter cards,
          Progress &progress)
{
  Statement statement = prepare (db, statements.due.c_str ());
  bind_boundaries (db, statement.get (), now, 0);
  bind_direction_filter (db, statement.get (), statements, cards);
  // Today's bar starts at the beginning of time: every overdue card is in it.
  if (sqlite3_bind_int64 (statement.get (), 1, std::numeric_limits<sqlite3_int64>::min ()) != SQLITE_OK)
    fail (db);
  each_row (db, statement.get (), [&] (sqlite3_stmt *row) {
    if (const int day = row_day (row); day >= 0)
      progress.due[day] += column_count (row, 1);
  });
}

bool
any_review (sqlite3 *db)
{
  Statement statement = prepare (db, "SELECT EXISTS (SELECT 1 FROM review_log)");
  bool any = false;
  each_row (db, statement.get (), [&] (sqlite3_stmt *row) { any = sqlite3_column_int (row, 0) != 0; });
  return any;
}

}  // namespace

const std::string &progress_sql::answers_by_day () { return answers_statement; }
const std::string &progress_sql::due_by_day (CardDirection direction)
{
  return (direction == CardDirection::word ? word_statements : meaning_statements).due;
}
const std::string &progress_sql::card_counts (CardDirection direction)
{
  return (direction == CardDirection::word ? word_statements : meaning_statements).card_counts;
}

GDateTime *
day_start (GDateTime *now, int offset)
{
  gint year, month, day;
  g_date_time_get_ymd (now, &year, &month, &day);
  GDate *date = g_date_new_dmy (static_cast<GDateDay> (day), static_cast<GDateMonth> (month),
                                static_cast<GDateYear> (year));
  // Before 04:00 it is still the day before.
  if (g_date_time_get_hour (now) < day_start_hour)
    g_date_subtract_days (date, 1);
  if (offset >= 0)
    g_date_add_days (date, static_cast<guint> (offset));
  else
    g_date_subtract_days (date, static_cast<guint> (-offset));
  GDateTime *start = g_date_time_new (g_date_time_get_timezone (now), g_date_get_year (date),
                                      g_date_get_month (date), g_date_get_day (date), day_start_hour, 0, 0);
  g_date_free (date);
  return start;
}

std::int64_t
day_start_ms (GDateTime *now, int offset)
{
  GDateTime *start = day_start (now, offset);
  const std::int64_t ms = g_date_time_to_unix (start) * 1000;
  g_date_time_unref (start);
  return ms;
}

Progress
read_progress (sqlite3 *db, GDateTime *now, CandidateFilter cards)
{
  Progress progress;
  for (const DirectionStatements *statements : { &word_statements, &meaning_statements })
    {
      if (!asks (cards.directions, statements->direction))
        continue;
      const bool has_schedule = has_table (db, sql::direction_queries (statements->direction).table);
      const CardCounts counts = read_card_counts (db, has_schedule, *statements, cards);
      progress.cards.learning += counts.learning;
      progress.cards.fresh += counts.fresh;
      progress.cards.young += counts.young;
      progress.cards.mature += counts.mature;
      if (has_schedule)
        read_due (db, now, *statements, cards, progress);
    }
  if (has_table (db, "review_log"))
    {
      progress.has_reviews = any_review (db);
      if (progress.has_reviews)
        read_answers (db, now, progress);
    }
  return progress;
}

}  // namespace kf
