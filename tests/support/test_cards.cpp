/*
 * Writes test cards into the cards table inside one savepoint, so that a failure part way leaves
 * the table as it was. Errors travel as text: an empty string means success, and the first failure
 * stops the loop and becomes the result. One prepared statement serves the whole vector, reset
 * after each insert and finalized before the savepoint is rolled back or released.
 */
#include "test_cards.hpp"

#include <gtest/gtest.h>

namespace kf_test {
namespace {

constexpr const char *insert_card =
  "INSERT INTO cards (hieroglyph, reading, translation, is_learning, imagename) VALUES (?1, ?2, ?3, ?4, ?5)";

std::string
run (sqlite3 *db, const char *sql)
{
  if (sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
    return {};
  return std::string (sql) + ": " + sqlite3_errmsg (db);
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the value must stay
// alive and unchanged until the statement has been stepped.
bool
bind (sqlite3_stmt *statement, int index, const Stored &value)
{
  if (!value)
    return sqlite3_bind_null (statement, index) == SQLITE_OK;
  return sqlite3_bind_text (statement, index, value->data (), static_cast<int> (value->size ()), SQLITE_STATIC)
         == SQLITE_OK;
}

std::string
insert (sqlite3 *db, sqlite3_stmt *statement, const TestCard &card)
{
  int index = 1;
  for (const Stored *value : { &card.hieroglyph, &card.reading, &card.translation, &card.is_learning, &card.imagename })
    if (!bind (statement, index++, *value))
      return std::string ("binding a test card's value: ") + sqlite3_errmsg (db);
  std::string failure;
  if (sqlite3_step (statement) != SQLITE_DONE)
    failure = std::string ("adding a test card: ") + sqlite3_errmsg (db);
  // Binding the next card's values to a statement that was stepped and not reset would fail with
  // SQLITE_MISUSE. The error text is read before this call.
  sqlite3_reset (statement);
  return failure;
}

}  // namespace

Stored
text_or_null (std::string_view text)
{
  if (text.empty ())
    return std::nullopt;
  return std::string (text);
}

std::string
write_cards (sqlite3 *db, const std::vector<TestCard> &cards)
{
  // A savepoint rather than BEGIN, so that a caller's own transaction may hold it.
  if (std::string failure = run (db, "SAVEPOINT add_cards"); !failure.empty ())
    return failure;
  sqlite3_stmt *statement = nullptr;
  std::string failure;
  if (sqlite3_prepare_v2 (db, insert_card, -1, &statement, nullptr) != SQLITE_OK)
    failure = std::string (insert_card) + ": " + sqlite3_errmsg (db);
  for (std::size_t i = 0; failure.empty () && i < cards.size (); i++)
    failure = insert (db, statement, cards[i]);
  sqlite3_finalize (statement);
  // ROLLBACK TO undoes the inserts but leaves the savepoint open, so the RELEASE below has to run
  // after a failure as well. Its own error counts only when nothing failed earlier.
  if (!failure.empty ())
    run (db, "ROLLBACK TO add_cards");
  if (std::string released = run (db, "RELEASE add_cards"); failure.empty ())
    failure = released;
  return failure;
}

void
add_cards (sqlite3 *db, const std::vector<TestCard> &cards)
{
  if (std::string failure = write_cards (db, cards); !failure.empty ())
    ADD_FAILURE () << failure;
}

}  // namespace kf_test
