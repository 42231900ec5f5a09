/*
 * Holds a list of cards as ascending ids and fetches a row by its id when asked. read takes the
 * ids in one pass, row turns an index into an id and checks the fetched card before handing it
 * over, and cards_with_word goes the other way, from a word's ids to indices. The ids are not
 * refreshed after the read.
 */
#include "stored_cards.hpp"

#include "fatal.hpp"

#include <algorithm>
#include <utility>

namespace kf {
namespace {

[[noreturn]] void
refuse_missing_text ()
{
  fatal ("A card in the card store has no word, reading or translation");
}

[[noreturn]] void
refuse_unreadable_flag ()
{
  fatal ("A card in the card store has a learning flag that is not a number");
}

}  // namespace

void
check_listed_card (const CardRow &row)
{
  if (!row.hieroglyph || !row.reading || !row.translation)
    refuse_missing_text ();
  if (!row.is_learning_integer)
    refuse_unreadable_flag ();
}

std::shared_ptr<StoredCards>
StoredCards::read (std::shared_ptr<sqlite3> db)
{
  if (!select_all_cards_in_id_order (db.get ()))
    return nullptr;
  if (some_card_without_word (db.get ()))
    refuse_missing_text ();
  std::vector<sqlite3_int64> ids;
  select_card_ids (db.get (), [&] (sqlite3_int64 id) { ids.push_back (id); });
  // The pass over the table filled the connection's page cache with pages that the rows on
  // show will hardly need again; they are read back from the file as they are.
  sqlite3_db_release_memory (db.get ());
  ids.shrink_to_fit ();
  // The constructor is private, so make_shared could not reach it.
  return std::shared_ptr<StoredCards> (new StoredCards (std::move (db), std::move (ids)));
}

StoredCards::StoredCards (std::shared_ptr<sqlite3> db, std::vector<sqlite3_int64> ids)
  : db_ (std::move (db)), by_id_ (prepare (db_.get (), sql::select_card_by_id)), ids_ (std::move (ids))
{
}

bool
StoredCards::row (std::size_t index, const EachCardRow &each_row)
{
  return select_card_by_id (db_.get (), by_id_.get (), ids_[index], [&] (const CardRow &row) {
    check_listed_card (row);
    each_row (row);
  });
}

std::vector<std::size_t>
StoredCards::cards_with_word (std::string_view word)
{
  std::vector<std::size_t> cards;
  // With ids_ 3, 7, 9 and word ids 9 and 4, 9 gives index 2; 4 lands on 7 and is skipped as added
  // since the read.
  select_ids_of_word (db_.get (), word, [&] (sqlite3_int64 id) {
    const auto at = std::lower_bound (ids_.begin (), ids_.end (), id);
    if (at != ids_.end () && *at == id)
      cards.push_back (static_cast<std::size_t> (at - ids_.begin ()));
  });
  std::sort (cards.begin (), cards.end ());
  return cards;
}

}  // namespace kf
