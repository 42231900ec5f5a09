#include "card_snapshot.hpp"

#include "fatal.hpp"

#include <algorithm>
#include <limits>

namespace kf {
namespace {

constexpr std::size_t block_size = std::size_t (1) << 20;

}  // namespace

char *
CardSnapshot::reserve (std::size_t size)
{
  if (size > block_left_)
    {
      // A text larger than a block gets a block of its own; the current one stays in use.
      if (size > block_size / 4)
        return blocks_.emplace_back (new char[size]).get ();
      blocks_.emplace_back (new char[block_size]);
      block_end_ = blocks_.back ().get ();
      block_left_ = block_size;
    }
  char *start = block_end_;
  block_end_ += size;
  block_left_ -= size;
  return start;
}

void
CardSnapshot::append (const CardRow &row)
{
  const std::string_view texts[N_TEXTS] = { row.imagename.value_or (""), row.hieroglyph.value_or (""),
                                            row.reading.value_or (""), row.translation.value_or ("") };
  std::size_t size = 0;
  Stored stored {};
  for (std::size_t i = 0; i < N_TEXTS; i++)
    {
      if (texts[i].size () > std::numeric_limits<std::uint32_t>::max ())
        fatal ("A card's text is too long to be listed");
      stored.lengths[i] = static_cast<std::uint32_t> (texts[i].size ());
      size += texts[i].size ();
    }
  char *end = reserve (size);
  stored.texts = end;
  for (std::string_view text : texts)
    end = std::copy (text.begin (), text.end (), end);
  stored.learning = row.is_learning.value_or (0) != 0;
  cards_.push_back (stored);
}

CardSnapshot::Card
CardSnapshot::card (std::size_t index) const noexcept
{
  const Stored &stored = cards_[index];
  std::string_view texts[N_TEXTS];
  const char *start = stored.texts;
  for (std::size_t i = 0; i < N_TEXTS; i++)
    {
      texts[i] = std::string_view (start, stored.lengths[i]);
      start += stored.lengths[i];
    }
  return { texts[IMAGENAME], texts[HIEROGLYPH], texts[READING], texts[TRANSLATION], stored.learning };
}

CardRow
CardSnapshot::row (std::size_t index) const noexcept
{
  const Card card = this->card (index);
  CardRow row;
  row.imagename = card.imagename;
  row.hieroglyph = card.hieroglyph;
  row.reading = card.reading;
  row.translation = card.translation;
  row.is_learning = card.learning ? 1 : 0;
  return row;
}

void
CardSnapshot::set_learning (std::size_t index, bool learning) noexcept
{
  cards_[index].learning = learning;
}

}  // namespace kf
