#include "db.hpp"

#include "data_paths.hpp"
#include "fatal.hpp"

namespace kf {
namespace {

constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert (open_flags == 0x8046);
constexpr int busy_timeout_ms = 5000;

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
  if (sqlite3_column_type (statement, column) == SQLITE_NULL)
    return std::nullopt;
  const auto *text = reinterpret_cast<const char *> (sqlite3_column_text (statement, column));
  return std::string_view (text, sqlite3_column_bytes (statement, column));
}

std::optional<std::string>
copy_text (sqlite3_stmt *statement, int column)
{
  if (Text text = read_text (statement, column))
    return std::string (*text);
  return std::nullopt;
}

}  // namespace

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
void create_word_index (sqlite3 *db) { run_change (db, sql::create_word_index, {}); }

void
select_all_cards (sqlite3 *db, const std::string *search_text, const std::function<void (const CardRow &)> &each_row)
{
  Statement statement;
  if (search_text)
    {
      // LIKE fails on a pattern longer than the connection's limit, 50,000 bytes, which is
      // also the most the library can be set to. SQLite cannot tell which cards match such a
      // text, so none is listed: a long paste into the search field must not end the program.
      const auto pattern_limit = static_cast<std::size_t> (sqlite3_limit (db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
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

  sqlite3_stmt *st = statement.get ();
  int rc;
  while ((rc = sqlite3_step (st)) == SQLITE_ROW)
    {
      CardRow row;
      row.imagename = read_text (st, 0);
      row.hieroglyph = read_text (st, 1);
      row.reading = read_text (st, 2);
      row.translation = read_text (st, 3);
      switch (sqlite3_column_type (st, 4))
        {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: row.is_learning = sqlite3_column_int64 (st, 4); break;
        default: row.is_learning_integer = false;
        }
      each_row (row);
    }
  if (rc != SQLITE_DONE)
    fail (db);
}

void
set_learning (sqlite3 *db, bool learning, std::string_view word)
{
  Statement statement = prepare (db, sql::set_learning);
  check_parameter_count (statement.get (), 2);
  if (sqlite3_bind_int (statement.get (), 1, learning ? 1 : 0) != SQLITE_OK
      || sqlite3_bind_text (statement.get (), 2, word.data (), static_cast<int> (word.size ()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail (db);
  step_change (db, statement.get ());
}

void delete_card (sqlite3 *db, std::string_view word) { run_change (db, sql::delete_card, {word}); }

void
upsert_card (sqlite3 *db, std::string_view word, std::string_view reading, std::string_view translation)
{
  run_change (db, sql::upsert_card, {word, reading, translation});
}

void
set_image (sqlite3 *db, std::string_view image_name, std::string_view word)
{
  run_change (db, sql::set_image, {image_name, word});
}

void mark_learning (sqlite3 *db, std::string_view word) { run_change (db, sql::mark_learning, {word}); }

std::optional<LearningCard>
select_random_learning_card (sqlite3 *db)
{
  Statement statement = prepare (db, sql::select_random_learning_card);
  bind_texts (db, statement.get (), {});
  std::optional<LearningCard> card;
  int rc;
  while ((rc = sqlite3_step (statement.get ())) == SQLITE_ROW)
    card = LearningCard { copy_text (statement.get (), 0), copy_text (statement.get (), 1),
                          copy_text (statement.get (), 2), copy_text (statement.get (), 3) };
  if (rc != SQLITE_DONE)
    fail (db);
  return card;
}

}  // namespace kf
