/*
 * Opens SQLite connections and runs the card statements on them. Each query goes through the same
 * steps: prepare, check and bind the parameters where it takes any, step to the end, and hand each
 * row to a callback while SQLite still owns its texts. Card rows are matched to fields by column
 * name, so one reader serves statements that select different columns. Errors end the process
 * through fail or fatal, except in try_open_card_database_at, which returns the description
 * instead.
 */
#include "db.hpp"

#include "data_paths.hpp"
#include "fatal.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace kf {
namespace {

// SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so two threads must not use one
// connection at the same time.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert (open_flags == 0x8046);
constexpr int busy_timeout_ms = 5000;

// SQLite runs a statement with unbound parameters as if they were NULL, so a missing value would
// go unnoticed without this check. A number used several times counts once: the search condition
// has ?1 three times and declares one parameter.
void
check_parameter_count (sqlite3_stmt *statement, int bound)
{
  const int declared = sqlite3_bind_parameter_count (statement);
  if (declared != bound)
    fatal ("Statement declares " + std::to_string (declared) + " parameters but " + std::to_string (bound)
           + " were bound: " + sqlite3_sql (statement));
}

Text
read_text (sqlite3_stmt *statement, int column)
{
  // The type is asked for first because sqlite3_column_text may convert the value, after which its
  // type is undefined. The byte count is taken after the text so that it measures the UTF-8 form.
  if (sqlite3_column_type (statement, column) == SQLITE_NULL)
    return std::nullopt;
  const auto *text = reinterpret_cast<const char *> (sqlite3_column_text (statement, column));
  return std::string_view (text, sqlite3_column_bytes (statement, column));
}

void
read_learning_flag (sqlite3_stmt *statement, int column, CardRow &row)
{
  switch (sqlite3_column_type (statement, column))
    {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER: row.is_learning = sqlite3_column_int64 (statement, column); break;
    // The value itself stays absent here, so only is_learning_integer tells this case from NULL.
    default: row.is_learning_integer = false;
    }
}

// The text fields of a CardRow, by the name of the column each is read from. A new column of
// the table is a field of CardRow and a line here, and whichever statements select it.
struct TextColumn
{
  std::string_view name;
  Text CardRow::*field;
};
constexpr TextColumn text_columns[] = {
  { "imagename", &CardRow::imagename },
  { "hieroglyph", &CardRow::hieroglyph },
  { "reading", &CardRow::reading },
  { "translation", &CardRow::translation },
};
constexpr std::string_view learning_column = "is_learning";

// Where a statement's result has each field, -1 for a column it does not select: found by name
// once per statement rather than per row, so the statements may select any of the columns in
// any order.
struct CardColumns
{
  // Indexed like text_columns: texts[i] is the result column for text_columns[i].
  std::array<int, std::size (text_columns)> texts;
  int is_learning = -1;
};

// For select_random_learning_card this gives 0 to 3 for the texts and leaves is_learning at -1. An
// unknown column is fatal even when the statement would return no rows.
CardColumns
find_card_columns (sqlite3 *db, sqlite3_stmt *statement)
{
  CardColumns columns;
  columns.texts.fill (-1);
  for (int column = 0; column < sqlite3_column_count (statement); column++)
    {
      const char *name = sqlite3_column_name (statement, column);
      if (name == nullptr)
        fail (db);
      if (name == learning_column)
        {
          columns.is_learning = column;
          continue;
        }
      const auto *known = std::find_if (std::begin (text_columns), std::end (text_columns),
                                        [&] (const TextColumn &text) { return text.name == name; });
      if (known == std::end (text_columns))
        fatal (std::string ("A statement reads the column ") + name + ", which is not a card's: "
               + sqlite3_sql (statement));
      columns.texts[static_cast<std::size_t> (known - std::begin (text_columns))] = column;
    }
  return columns;
}

// The one reader of card rows: steps the prepared, bound statement to its end, handing over
// each row; any failure of a step is fatal.
void
read_card_rows (sqlite3 *db, sqlite3_stmt *statement, const EachCardRow &each_row)
{
  const CardColumns columns = find_card_columns (db, statement);
  int rc;
  while ((rc = sqlite3_step (statement)) == SQLITE_ROW)
    {
      // A fresh row each time, so that a NULL or an unselected column cannot keep the value of the
      // row before.
      CardRow row;
      for (std::size_t i = 0; i < std::size (text_columns); i++)
        if (columns.texts[i] >= 0)
          row.*text_columns[i].field = read_text (statement, columns.texts[i]);
      if (columns.is_learning >= 0)
        read_learning_flag (statement, columns.is_learning, row);
      each_row (row);
    }
  if (rc != SQLITE_DONE)
    fail (db);
}

// The integer in the first column of the statement's one row.
sqlite3_int64
read_integer (sqlite3 *db, const char *text)
{
  Statement statement = prepare (db, text);
  // Having no row counts as a failure too, so this suits only statements that always give one,
  // such as count(*).
  if (sqlite3_step (statement.get ()) != SQLITE_ROW)
    fail (db);
  return sqlite3_column_int64 (statement.get (), 0);
}

// Steps the prepared, bound statement to its end, handing over the integer in the first column
// of each row.
void
read_ids (sqlite3 *db, sqlite3_stmt *statement, const std::function<void (sqlite3_int64)> &each_id)
{
  int rc;
  while ((rc = sqlite3_step (statement)) == SQLITE_ROW)
    each_id (sqlite3_column_int64 (statement, 0));
  if (rc != SQLITE_DONE)
    fail (db);
}

}  // namespace

// The handle is null only if SQLite could not allocate one. Call this before anything else runs on
// the connection, since a later call may replace the error text.
void
fail (sqlite3 *db) noexcept
{
  fatal (db ? sqlite3_errmsg (db) : "out of memory while opening the card database");
}

std::variant<Connection, std::string>
try_open_card_database_at (const std::string &path)
{
  sqlite3 *raw = nullptr;
  const int rc = sqlite3_open_v2 (path.c_str (), &raw, open_flags, nullptr);
  // SQLite usually returns a handle even when opening fails, and it must be closed. Owning it
  // before the check does that, and the message is copied into the result before the handle goes.
  Connection db (raw);
  if (rc != SQLITE_OK)
    return std::string (raw ? sqlite3_errmsg (raw) : "out of memory while opening the card database");
  sqlite3_extended_result_codes (raw, 1);
  sqlite3_busy_timeout (raw, busy_timeout_ms);
  return db;
}

Connection
open_card_database_at (const std::string &path)
{
  auto opened = try_open_card_database_at (path);
  if (const std::string *error = std::get_if<std::string> (&opened))
    fatal (*error);
  return std::move (std::get<Connection> (opened));
}

Connection
open_card_database ()
{
  return open_card_database_at (database_path ());
}

Statement
prepare (sqlite3 *db, const char *text)
{
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2 (db, text, -1, &raw, nullptr) != SQLITE_OK)
    fail (db);
  return Statement (raw);
}

// The list order is the parameter order, starting at ?1. SQLITE_TRANSIENT makes SQLite copy each
// text, so the views need not outlive the call. A view with a null data pointer binds NULL, not an
// empty text.
void
bind_texts (sqlite3 *db, sqlite3_stmt *statement, std::initializer_list<std::string_view> texts)
{
  check_parameter_count (statement, static_cast<int> (texts.size ()));
  int index = 1;
  for (std::string_view text : texts)
    if (sqlite3_bind_text (statement, index++, text.data (), static_cast<int> (text.size ()), SQLITE_TRANSIENT) != SQLITE_OK)
      fail (db);
}

void
step_change (sqlite3 *db, sqlite3_stmt *statement)
{
  const int rc = sqlite3_step (statement);
  if (rc == SQLITE_ROW)
    fatal (std::string ("A statement that changes the cards table returned a row: ") + sqlite3_sql (statement));
  if (rc != SQLITE_DONE)
    fail (db);
}

void
run_change (sqlite3 *db, const char *text, std::initializer_list<std::string_view> texts)
{
  Statement statement = prepare (db, text);
  bind_texts (db, statement.get (), texts);
  step_change (db, statement.get ());
}

void create_cards_table (sqlite3 *db) { run_change (db, sql::create_cards_table, {}); }
// The table must exist first, or SQLite rejects the index.
void create_word_index (sqlite3 *db) { run_change (db, sql::create_word_index, {}); }

// A null search_text lists every card. An empty one gives the pattern '%%', which matches any text
// but not NULL, so a card whose three searched columns are all NULL is left out. In the search
// text, % and _ act as LIKE wildcards.
void
select_all_cards (sqlite3 *db, const std::string *search_text, const EachCardRow &each_row)
{
  Statement statement;
  if (search_text)
    {
      // LIKE fails on a pattern longer than the connection's limit, 50,000 bytes, which is
      // also the most the library can be set to. SQLite cannot tell which cards match such a
      // text, so none is listed: a long paste into the search field must not end the program.
      const auto pattern_limit = static_cast<std::size_t> (sqlite3_limit (db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
      // The 2 stands for the two % signs put around the text: with a limit of 50,000 a text of
      // 49,998 bytes is still searched and one of 49,999 is not.
      if (search_text->size () + 2 > pattern_limit)
        return;
      const std::string text = std::string (sql::select_all_cards) + sql::search_condition;
      statement = prepare (db, text.c_str ());
      bind_texts (db, statement.get (), {*search_text});
    }
  else
    {
      statement = prepare (db, sql::select_all_cards);
      bind_texts (db, statement.get (), {});
    }

  read_card_rows (db, statement.get (), each_row);
}

void
set_learning (sqlite3 *db, bool learning, std::string_view word)
{
  Statement statement = prepare (db, sql::set_learning);
  // bind_texts takes only texts and the flag is bound as an integer, so the count is checked here
  // by hand.
  check_parameter_count (statement.get (), 2);
  if (sqlite3_bind_int (statement.get (), 1, learning ? 1 : 0) != SQLITE_OK
      || sqlite3_bind_text (statement.get (), 2, word.data (), static_cast<int> (word.size ()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail (db);
  step_change (db, statement.get ());
}

void delete_card (sqlite3 *db, std::string_view word) { run_change (db, sql::delete_card, {word}); }

// The statement replaces the whole row but looks up the old id, flag and image by word, so these
// survive a change of reading or translation. For a new word the lookups give NULL: SQLite assigns
// the id, and the flag is stored as NULL, not as the column's default.
void
upsert_card (sqlite3 *db, std::string_view word, std::string_view reading, std::string_view translation)
{
  run_change (db, sql::upsert_card, {word, reading, translation});
}

void
set_image (sqlite3 *db, std::string_view image_name, std::string_view word)
{
  // Image name first, then word, as ?1 and ?2 stand in the statement; both are views, so a swap
  // would still compile.
  run_change (db, sql::set_image, {image_name, word});
}

void mark_learning (sqlite3 *db, std::string_view word) { run_change (db, sql::mark_learning, {word}); }

void
select_random_learning_card (sqlite3 *db, const EachCardRow &each_row)
{
  Statement statement = prepare (db, sql::select_random_learning_card);
  bind_texts (db, statement.get (), {});
  read_card_rows (db, statement.get (), each_row);
}

sqlite3_int64
data_version (sqlite3 *db)
{
  return read_integer (db, sql::data_version);
}

// Runs the plan of a copy of select_all_cards, so the two texts must change together. True needs
// exactly one plan row reading "SCAN cards"; another wording, an index or a further step gives
// false.
bool
select_all_cards_in_id_order (sqlite3 *db)
{
  Statement statement = prepare (db, sql::select_all_cards_plan);
  int rc = sqlite3_step (statement.get ());
  if (rc != SQLITE_ROW)
    {
      if (rc != SQLITE_DONE)
        fail (db);
      return false;
    }
  const auto *detail = reinterpret_cast<const char *> (sqlite3_column_text (statement.get (), 3));
  // Compared before the next step, which invalidates the detail text.
  const bool scan = detail != nullptr && std::string_view (detail) == "SCAN cards";
  rc = sqlite3_step (statement.get ());
  if (rc != SQLITE_DONE && rc != SQLITE_ROW)
    fail (db);
  return scan && rc == SQLITE_DONE;
}

void
select_card_ids (sqlite3 *db, const std::function<void (sqlite3_int64)> &each_id)
{
  Statement statement = prepare (db, sql::select_card_ids);
  read_ids (db, statement.get (), each_id);
}

bool
some_card_without_word (sqlite3 *db)
{
  // Counts NULL words only; an empty word is still a word.
  return read_integer (db, sql::count_cards_without_word) != 0;
}

bool
select_card_by_id (sqlite3 *db, sqlite3_stmt *statement, sqlite3_int64 id, const EachCardRow &each_row)
{
  // SQLite refuses to bind on a statement that has been stepped and not reset. Since the statement
  // is shared between calls, each_row must not call this function with the same one.
  sqlite3_reset (statement);
  if (sqlite3_bind_int64 (statement, 1, id) != SQLITE_OK)
    fail (db);
  bool found = false;
  read_card_rows (db, statement, [&] (const CardRow &row) {
    found = true;
    each_row (row);
  });
  // Leaves the statement ready for the next id; the row's views are no longer valid from here.
  sqlite3_reset (statement);
  return found;
}

void
select_ids_of_word (sqlite3 *db, std::string_view word, const std::function<void (sqlite3_int64)> &each_id)
{
  Statement statement = prepare (db, sql::select_ids_of_word);
  bind_texts (db, statement.get (), {word});
  read_ids (db, statement.get (), each_id);
}

}  // namespace kf
