// The model items of one read of the card list, made from the read's snapshot only for the
// cards that are asked for (the rows on screen, the row actions), and then kept: every list
// made from the same read shares them, so that an item is the same object in each.
#pragma once

#include "card_snapshot.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kf {

class CardRows
{
public:
  CardRows (std::shared_ptr<CardSnapshot> snapshot, std::string images_path);
  ~CardRows ();
  CardRows (const CardRows &) = delete;
  CardRows &operator= (const CardRows &) = delete;

  std::size_t size () const noexcept { return items_.size (); }
  // The item of the snapshot's card, made on the first call (owned here).
  CardItem *item (std::uint32_t card);
  // The item when it has been made, nullptr otherwise.
  CardItem *made_item (std::uint32_t card) const noexcept { return items_[card]; }
  const std::shared_ptr<CardSnapshot> &snapshot () const noexcept { return snapshot_; }

private:
  std::shared_ptr<CardSnapshot> snapshot_;
  std::string images_path_;
  std::vector<CardItem *> items_;
};

}  // namespace kf
