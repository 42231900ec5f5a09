/*
 * Packs card rows into large heap blocks and unpacks them by index. Appending writes one record
 * per card and keeps a pointer to its start; reading decodes the record anew on each call. A
 * record carries no field names or total size, so writer and reader must agree on the byte order:
 * flag, four lengths, four texts.
 */
#include "card_snapshot.hpp"

#include <algorithm>

namespace kf {
namespace {

constexpr std::size_t block_size = std::size_t (1) << 20;

}  // namespace

// A request that does not fit and is over a quarter of a block (262,144 bytes) gets its own
// allocation, so moving on to a new block abandons less than that.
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

namespace {

constexpr std::size_t n_texts = 4;

// Low seven bits go first, and the high bit says that more follow: 300 becomes 0xAC 0x02. Zero
// still writes one byte, which take_length needs.
char *
put_length (char *at, std::size_t length) noexcept
{
  do
    {
      const auto low = static_cast<unsigned char> (length & 0x7f);
      length >>= 7;
      *at++ = static_cast<char> (length != 0 ? low | 0x80 : low);
    }
  while (length != 0);
  return at;
}

const char *
take_length (const char *at, std::size_t &length) noexcept
{
  length = 0;
  for (int shift = 0;; shift += 7)
    {
      const auto byte = static_cast<unsigned char> (*at++);
      length |= static_cast<std::size_t> (byte & 0x7f) << shift;
      if ((byte & 0x80) == 0)
        return at;
    }
}

}  // namespace

void
CardSnapshot::append (const CardRow &row)
{
  const std::string_view texts[n_texts] = { row.imagename.value_or (""), row.hieroglyph.value_or (""),
                                            row.reading.value_or (""), row.translation.value_or ("") };
  // An upper bound: the flag, plus ten bytes per length where size_t has 64 bits. Four empty texts
  // reserve 41 bytes and use 5, so 36 go back.
  std::size_t size = 1;
  for (std::string_view text : texts)
    size += text.size () + (sizeof (std::size_t) * 8 + 6) / 7;
  char *record = reserve (size);
  char *end = record;
  *end++ = row.is_learning.value_or (0) != 0 ? 1 : 0;
  for (std::string_view text : texts)
    end = put_length (end, text.size ());
  for (std::string_view text : texts)
    end = std::copy (text.begin (), text.end (), end);
  // Only what the record took stays reserved.
  if (record + size == block_end_)
    {
      block_left_ += static_cast<std::size_t> (record + size - end);
      block_end_ = end;
    }
  cards_.push_back (record);
}

CardSnapshot::Card
CardSnapshot::card (std::size_t index) const noexcept
{
  const char *at = cards_[index];
  const bool learning = *at++ != 0;
  std::size_t lengths[n_texts];
  for (std::size_t &length : lengths)
    at = take_length (at, length);
  std::string_view texts[n_texts];
  for (std::size_t i = 0; i < n_texts; i++)
    {
      texts[i] = std::string_view (at, lengths[i]);
      at += lengths[i];
    }
  return { texts[0], texts[1], texts[2], texts[3], learning };
}

// A text that was NULL when appended comes back present and empty, and the flag as 0 or 1.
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
  *cards_[index] = learning ? 1 : 0;
}

}  // namespace kf
