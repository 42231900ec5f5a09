// The model items of one read of the card list, made from the read only for the cards that are
// asked for (the rows on screen, the row actions), and then kept: every list made from the same
// read shares them, so that an item is the same object in each. A read is either a copy of
// every card it found (a search) or the ids of every card of the store, whose texts are read
// when the item is made.
#pragma once

#include "card_snapshot.hpp"
#include "stored_cards.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace kf {

using CardSource = std::variant<std::shared_ptr<CardSnapshot>, std::shared_ptr<StoredCards>>;

class CardRows
{
public:
  CardRows (CardSource source, std::string images_path);
  ~CardRows ();
  CardRows (const CardRows &) = delete;
  CardRows &operator= (const CardRows &) = delete;

  std::size_t size () const noexcept;
  // The item of the read's card, made on the first call (owned here). A card that another
  // program deleted before it was first shown gets an empty item that counts as gone.
  CardItem *item (std::uint32_t card);
  // The read's index of the card whose item this is, or -1 when it is none made here.
  long card_of (CardItem *item) const noexcept;
  const CardSource &source () const noexcept { return source_; }
  // Makes the items of the read's cards with this word now, before a change by word reaches
  // them: until the next read they show what they held before it, as a copied read would.
  void keep_cards_with_word (std::string_view word);

private:
  CardSource source_;
  std::string images_path_;
  // Only the items made: those of the rows shown so far and of the cards acted on.
  std::unordered_map<std::uint32_t, CardItem *> items_;
};

// Whether the item stands for a card that was gone from the store when its row was first shown.
bool card_is_gone (CardItem *item) noexcept;

}  // namespace kf
