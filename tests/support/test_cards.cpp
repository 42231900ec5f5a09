#include "test_cards.hpp"

#include <gtest/gtest.h>

namespace kf_test {
namespace {

constexpr const char *insert_card =
  "INSERT INTO cards (hieroglyph, reading, translation, is_learning, imagename) VALUES (?1, ?2, ?3, ?4, ?5)";

bool
run (sqlite3 *db, const char *sql)
{
  if (sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
    return true;
  ADD_FAILURE () << sql << ": " << sqlite3_errmsg (db);
  return false;
}

bool
bind (sqlite3_stmt *statement, int index, const Stored &value)
{
  if (!value)
    return sqlite3_bind_null (statement, index) == SQLITE_OK;
  return sqlite3_bind_text (statement, index, value->data (), static_cast<int> (value->size ()), SQLITE_STATIC)
         == SQLITE_OK;
}

bool
insert (sqlite3 *db, sqlite3_stmt *statement, const TestCard &card)
{
  int index = 1;
  for (const Stored *value : { &card.hieroglyph, &card.reading, &card.translation, &card.is_learning, &card.imagename })
    if (!bind (statement, index++, *value))
      {
        ADD_FAILURE () << "binding a test card's value: " << sqlite3_errmsg (db);
        return false;
      }
  const bool inserted = sqlite3_step (statement) == SQLITE_DONE;
  if (!inserted)
    ADD_FAILURE () << "adding a test card: " << sqlite3_errmsg (db);
  sqlite3_reset (statement);
  return inserted;
}

}  // namespace

Stored
text_or_null (std::string_view text)
{
  if (text.empty ())
    return std::nullopt;
  return std::string (text);
}

void
add_cards (sqlite3 *db, const std::vector<TestCard> &cards)
{
  // A savepoint rather than BEGIN, so that a caller's own transaction may hold it.
  if (!run (db, "SAVEPOINT add_cards"))
    return;
  sqlite3_stmt *statement = nullptr;
  bool added = sqlite3_prepare_v2 (db, insert_card, -1, &statement, nullptr) == SQLITE_OK;
  if (!added)
    ADD_FAILURE () << insert_card << ": " << sqlite3_errmsg (db);
  for (std::size_t i = 0; added && i < cards.size (); i++)
    added = insert (db, statement, cards[i]);
  sqlite3_finalize (statement);
  if (!added)
    run (db, "ROLLBACK TO add_cards");
  run (db, "RELEASE add_cards");
}

}  // namespace kf_test
