// What a card keeps of an Anki note's field: fields are HTML, with sound tags and furigana
// written in Anki's own bracket form.
#pragma once

#include <string>
#include <string_view>

namespace kf::exchange {

// The field as plain text: tags removed (style and script with their content), entities
// decoded, "[sound:…]" dropped, white space folded to single spaces and trimmed. Line breaks
// (<br>, and the blocks <div>, <p>, <li>) part the text with "; " when the field is a meaning,
// with a space otherwise.
std::string anki_field_text (std::string_view html, bool meaning);

// The source of the field's first <img>, its entities decoded; empty when there is none.
std::string anki_first_image (std::string_view html);

// Furigana in Anki's form, "日本[にほん]語[ご]" or "お 茶[ちゃ]": the reading, each base
// replaced by the kana in brackets after it ("にほんご", "おちゃ"), and the word, the brackets
// left out ("日本語", "お茶"). The space before a base only marks where the base starts.
std::string furigana_reading (std::string_view text);
std::string furigana_word (std::string_view text);
bool has_furigana (std::string_view text);

}  // namespace kf::exchange
