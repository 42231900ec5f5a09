#include "display_text.hpp"

namespace kf {

namespace {

constexpr bool is_continuation_byte (unsigned char byte) noexcept
{
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string display_text (std::string_view text)
{
  // Counts characters by their first bytes, so a stray byte of a broken sequence counts as
  // one character and never makes the cut land inside a valid one.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size (); ++i)
    {
      if (is_continuation_byte (static_cast<unsigned char> (text[i])))
        continue;
      if (characters == display_text_limit)
        return std::string (text.substr (0, i)) + "…";
      ++characters;
    }
  return std::string (text);
}

}  // namespace kf
