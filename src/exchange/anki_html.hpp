// What a card keeps of an Anki note's field: fields are HTML, with sound tags and furigana
// written in Anki's own bracket form or as ruby. Text files from Anki carry the same, and are
// read by the same rules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kf::exchange {

// The field as plain text: tags removed (style and script with their content, ruby with what is
// written over its bases), entities decoded, "[sound:…]" dropped, white space folded to single
// spaces and trimmed. Line breaks (<br>, and the blocks <div>, <p>, <li>) part the text with
// "; " when the field is a meaning, with a space otherwise.
std::string anki_field_text (std::string_view html, bool meaning);

// The source of the field's first <img>, its entities decoded; empty when there is none.
std::string anki_first_image (std::string_view html);

// A field's ruby (<ruby>猫<rp>(</rp><rt>ねこ</rt><rp>)</rp></ruby>, as dictionary add-ons write
// it) taken apart: `base` is the field with each <rt> and <rp> left out, `reading` the field with
// each base replaced by the <rt> after it, <rp> left out; both without the ruby's own tags, the
// rest of the field as it was. None when the field has no ruby.
struct RubyParts
{
  std::string base;
  std::string reading;
};
std::optional<RubyParts> ruby_parts (std::string_view html);

// The text without Anki's sound tags ("[sound:neko.mp3]"); one that stood between two texts
// leaves a space.
std::string without_sound_tags (std::string_view text);

// Furigana in Anki's form, "日本[にほん]語[ご]" or "お 茶[ちゃ]": the reading, each base
// replaced by the kana in brackets after it ("にほんご", "おちゃ"), and the word, the brackets
// left out ("日本語", "お茶"). Brackets are furigana only when they hold kana and follow a
// kanji; their base runs back over kanji and kana to a space, other brackets or any other
// character, and one space before it only marks where it starts. Other brackets ("勉強 [noun]",
// "ねこ[ネコ]", a sound tag) stay as they are in both.
struct Furigana
{
  std::string word;
  std::string reading;
  bool found = false;
};
Furigana read_furigana (std::string_view text);
std::string furigana_reading (std::string_view text);
std::string furigana_word (std::string_view text);
bool has_furigana (std::string_view text);

// A card's word field and reading field, the same in packages and in text files: `to_text`
// makes a field's HTML plain text as its source is read (it is given fields without ruby).
// A word field gives the word (ruby bases, furigana left out) and the reading its ruby or
// furigana carries, empty when it carries none; a reading field gives its reading.
using FieldToText = std::function<std::string (std::string_view)>;
struct WordWithReading
{
  std::string word;
  std::string reading;
};
WordWithReading word_field_text (std::string_view field, const FieldToText &to_text);
std::string reading_field_text (std::string_view field, const FieldToText &to_text);

}  // namespace kf::exchange
