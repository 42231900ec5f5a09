// The model items of one read of the card list, made from the read's snapshot only for the
// cards that are asked for (the rows on screen, the row actions), and then kept: every list
// made from the same read shares them, so that an item is the same object in each.
#pragma once

#include "card_snapshot.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace kf {

class CardRows
{
public:
  CardRows (std::shared_ptr<CardSnapshot> snapshot, std::string images_path);
  ~CardRows ();
  CardRows (const CardRows &) = delete;
  CardRows &operator= (const CardRows &) = delete;

  std::size_t size () const noexcept { return snapshot_->size (); }
  // The item of the snapshot's card, made on the first call (owned here).
  CardItem *item (std::uint32_t card);
  // The snapshot's index of the card whose item this is, or -1 when it is none made here.
  long card_of (CardItem *item) const noexcept;
  const std::shared_ptr<CardSnapshot> &snapshot () const noexcept { return snapshot_; }

private:
  std::shared_ptr<CardSnapshot> snapshot_;
  std::string images_path_;
  // Only the items made: those of the rows shown so far and of the cards acted on.
  std::unordered_map<std::uint32_t, CardItem *> items_;
};

}  // namespace kf
