#include "card_rows.hpp"

#include <utility>

namespace kf {

CardRows::CardRows (std::shared_ptr<CardSnapshot> snapshot, std::string images_path)
  : snapshot_ (std::move (snapshot)), images_path_ (std::move (images_path)), items_ (snapshot_->size (), nullptr)
{
}

CardRows::~CardRows ()
{
  for (CardItem *item : items_)
    if (item != nullptr)
      g_object_unref (item);
}

CardItem *
CardRows::item (std::uint32_t card)
{
  if (items_[card] == nullptr)
    items_[card] = card_item_new (images_path_, snapshot_->row (card));
  return items_[card];
}

}  // namespace kf
