// The cards of one read of the whole card store, kept as their ids in the order the read
// returned them: a card's texts are read from the store only when the list first shows it.
// A list of 200,000 cards then costs a few bytes a card and one quick pass over the table.
#pragma once

#include "card_row.hpp"
#include "db.hpp"

#include <cstddef>
#include <memory>
#include <sqlite3.h>
#include <string_view>
#include <vector>

namespace kf {

// Ends the process for a row that the card list cannot show: one without a word, reading or
// translation, or with a learning flag that is neither NULL nor an integer.
void check_listed_card (const CardRow &row);

class StoredCards
{
public:
  // Every card of the store on the connection, in the order select_all_cards returns them, or
  // nullptr when the ids cannot tell that order (the caller then reads every row). A card
  // without a word ends the process here; one the list cannot show for another reason (no
  // reading or translation, a flag that is not a number) when its row is read.
  static std::shared_ptr<StoredCards> read (std::shared_ptr<sqlite3> db);

  StoredCards (const StoredCards &) = delete;
  StoredCards &operator= (const StoredCards &) = delete;

  std::size_t size () const noexcept { return ids_.size (); }
  // Hands over the card's row as the store holds it now; false when the card is gone.
  bool row (std::size_t index, const EachCardRow &each_row);
  // The indices of this read's cards with exactly the word, in increasing order.
  std::vector<std::size_t> cards_with_word (std::string_view word);

private:
  StoredCards (std::shared_ptr<sqlite3> db, std::vector<sqlite3_int64> ids);

  std::shared_ptr<sqlite3> db_;
  Statement by_id_;  // declared after the connection, so that it is finalized first
  std::vector<sqlite3_int64> ids_;  // ascending
};

}  // namespace kf
