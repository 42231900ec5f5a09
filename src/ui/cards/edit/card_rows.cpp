#include "card_rows.hpp"

#include <utility>

namespace kf {

CardRows::CardRows (std::shared_ptr<CardSnapshot> snapshot, std::string images_path)
  : snapshot_ (std::move (snapshot)), images_path_ (std::move (images_path))
{
}

CardRows::~CardRows ()
{
  for (auto &[card, item] : items_)
    g_object_unref (item);
}

CardItem *
CardRows::item (std::uint32_t card)
{
  CardItem *&made = items_[card];
  if (made == nullptr)
    made = card_item_new (images_path_, snapshot_->row (card));
  return made;
}

long
CardRows::card_of (CardItem *item) const noexcept
{
  for (const auto &[card, made] : items_)
    if (made == item)
      return static_cast<long> (card);
  return -1;
}

}  // namespace kf
