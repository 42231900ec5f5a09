/*
 * Turns card indexes into shared items on demand, through one map that item() fills and card_of()
 * searches backwards. A snapshot supplies the row from its own copy, while stored cards are looked
 * up at that moment. When that lookup fails, a blank item is tagged with the quark that
 * card_is_gone() tests.
 */
#include "card_rows.hpp"

#include <utility>

namespace kf {
namespace {

GQuark
gone_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-card-gone");
  return quark;
}

}  // namespace

CardRows::CardRows (CardSource source, std::string images_path)
  : source_ (std::move (source)), images_path_ (std::move (images_path))
{
}

CardRows::~CardRows ()
{
  for (auto &[card, item] : items_)
    g_object_unref (item);
}

std::size_t
CardRows::size () const noexcept
{
  return std::visit ([] (const auto &cards) { return cards->size (); }, source_);
}

CardItem *
CardRows::item (std::uint32_t card)
{
  // A new card gets a null slot here, filled through this reference, so a second call for card 7
  // returns the first call's pointer.
  CardItem *&made = items_[card];
  if (made != nullptr)
    return made;
  if (const auto *snapshot = std::get_if<std::shared_ptr<CardSnapshot>> (&source_))
    return made = card_item_new (images_path_, (*snapshot)->row (card));
  const auto &stored = std::get<std::shared_ptr<StoredCards>> (source_);
  if (!stored->row (card, [&] (const CardRow &row) { made = card_item_new (images_path_, row); }))
    {
      CardRow empty;
      empty.hieroglyph = empty.reading = empty.translation = "";
      made = card_item_new (images_path_, empty);
      // Unset qdata reads back as null, so any non-null value serves as the mark.
      g_object_set_qdata (G_OBJECT (made), gone_quark (), GINT_TO_POINTER (1));
    }
  return made;
}

long
CardRows::card_of (CardItem *item) const noexcept
{
  // Pointers are compared, not texts, in a scan of the items made so far.
  for (const auto &[card, made] : items_)
    if (made == item)
      return static_cast<long> (card);
  return -1;
}

void
CardRows::keep_cards_with_word (std::string_view word)
{
  // Called only to fill the map; a snapshot already holds its texts.
  if (const auto *stored = std::get_if<std::shared_ptr<StoredCards>> (&source_))
    for (std::size_t card : (*stored)->cards_with_word (word))
      item (static_cast<std::uint32_t> (card));
}

bool
card_is_gone (CardItem *item) noexcept
{
  return g_object_get_qdata (G_OBJECT (item), gone_quark ()) != nullptr;
}

}  // namespace kf
