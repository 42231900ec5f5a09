// The text conversions the card files need, both ways: HTML to plain text and back, the
// furigana form of readings, and the picture reference a translation may carry.
#pragma once

#include <string>
#include <string_view>

namespace kf::exchange {

// "&", "<", ">" and '"' as entities, and every line break as "<br>".
std::string escape_html (std::string_view text);

// Tags dropped, "<br>" (and "<br/>", "<br />") as line breaks, entities decoded
// (the five named ones, &nbsp; and numeric ones). Spaces are kept as they are, so that a text
// written with escape_html comes back byte for byte.
std::string html_to_text (std::string_view html);

// Only "<br>" as a line break, everything else as it is: how a file without HTML carries a
// line break inside a field.
std::string breaks_to_text (std::string_view text);

// The reading in the furigana form decks use: "猫[ねこ]" gives "ねこ", "日本[にほん]語[ご]" gives
// "にほんご" (a part without brackets is kept, a space before a bracketed base is dropped).
// A text without brackets is given back unchanged.
std::string furigana_to_kana (std::string_view reading);

// The first <img src="…"> of a text, cut out of it.
struct PictureReference
{
  std::string text;  // the text without the tag
  std::string src;   // the tag's src, entities decoded; empty when there is no tag
};
PictureReference cut_picture_reference (std::string_view text);

}  // namespace kf::exchange
