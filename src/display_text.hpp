// What a label shows of a card's text: a very long word, reading or translation is cut for
// display, so that laying it out never freezes a window. The card itself keeps the whole text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kf {

// A label shows at most this many characters (code points) of a text.
inline constexpr std::size_t display_text_limit = 1000;

// The text itself when it has at most `display_text_limit` characters; otherwise its first
// `display_text_limit` characters followed by "…". The cut never splits a character.
std::string display_text (std::string_view text);

}  // namespace kf
