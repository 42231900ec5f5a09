// What a card keeps of an Anki note's fields, the pre-selected mapping of their names, and the
// protobuf messages of a newer package, each against hand-written cases.
#include "exchange/anki_html.hpp"
#include "exchange/anki_mapping.hpp"
#include "exchange/anki_protobuf.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kf::exchange;

// Tables of written input and expected output drive the functions that turn an Anki note's fields
// into card text, and byte lists written by hand drive the decoders of the newer package's
// protobuf messages. The table tests loop over their rows and stream the input or a label into the
// failure, so that with EXPECT a bad row is named and the rows after it still run. The tests share
// no state. For the protobuf tests, bytes turns integer lists into messages.
struct TextCase
{
  const char *html;
  // With true, line breaks and block ends become "; ", with false a space: "cat<br>feline" gives
  // "cat; feline" or "cat feline".
  bool meaning;
  const char *text;
};

TEST (AnkiFieldText, StripsTagsDecodesEntitiesAndPartsLinesInMeanings)
{
  // Empty lines give no separator, so a lone "one" between two empty divs stays "one". An entity
  // that gives no character (&unknown;, &#0;, &#xZZ;) stays as written, and so does a "<" followed
  // by a space. An unclosed tag takes the rest of the text with it, an unclosed [sound: does not.
  const TextCase cases[] = {
    {"plain", false, "plain"},
    {"<b>bold</b> and <i>italic</i>", false, "bold and italic"},
    {"cat<br>feline<br/>mog", true, "cat; feline; mog"},
    {"cat<br>feline", false, "cat feline"},
    {"<div>cat</div><div>dog</div>", true, "cat; dog"},
    {"<div><br></div><div>one</div><div><br></div>", true, "one"},
    {"to eat<BR >to drink", true, "to eat; to drink"},
    {"&lt;tag&gt; &amp; &quot;q&quot; &#39;a&#x27; &#26085;&#x672C;", false, "<tag> & \"q\" 'a' 日本"},
    {"a&nbsp;&nbsp;b", false, "a b"},
    {"&unknown; &#0; &#xZZ; & alone", false, "&unknown; &#0; &#xZZ; & alone"},
    {"猫[sound:neko.mp3]", false, "猫"},
    {"[sound:a.mp3] word [sound:b.ogg]", false, "word"},
    {"[sound:unclosed", false, "[sound:unclosed"},
    {"<img src=\"cat.jpg\">猫", false, "猫"},
    {"<style>.x{color:red}</style>text<script>alert(1)</script>", false, "text"},
    {"a <!-- hidden <b> --> b", false, "a b"},
    {"1 < 2 and 3 > 2", false, "1 < 2 and 3 > 2"},
    {"  lots \n of\t space  ", false, "lots of space"},
    {"<span title=\"a > b\">kept</span>", false, "kept"},
    {"<ul><li>one</li><li>two</li></ul>", true, "one; two"},
    {"text <b unclosed", false, "text"},
    {"<ruby>猫<rp>(</rp><rt>ねこ</rt><rp>)</rp></ruby>", false, "猫"},
    {"<RUBY>漢<RT>かん</RT>字<rt>じ</ruby>です", false, "漢字です"},
    {"to <ruby>食<rt>た</rt></ruby>べる<br>to eat up", true, "to 食べる; to eat up"},
    {"<!-- <ruby> -->猫", false, "猫"},
    {"<<ruby>ruby>猫<rt>ねこ</rt>", false, "猫"},
    {"", true, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ (anki_field_text (c.html, c.meaning), c.text) << c.html;
}

TEST (AnkiFieldText, FindsTheFirstImageSource)
{
  // An image counts when its tag is exactly img and it has an attribute named exactly src, in
  // either case: imgx and data-src are passed over. An img without a source does not end the
  // search, entities in the name are decoded, and no image gives an empty string.
  const std::pair<const char *, const char *> cases[] = {
    {"<img src=\"cat.jpg\">", "cat.jpg"},
    {"text <IMG class='x' SRC='a b.png' /> <img src=\"second.png\">", "a b.png"},
    {"<img src=unquoted.gif>", "unquoted.gif"},
    {"<img data-src=\"no.png\" src=\"yes.png\">", "yes.png"},
    {"<img alt=\"x\"><img src=\"later.png\">", "later.png"},
    {"<img src=\"tom &amp; jerry.jpg\">", "tom & jerry.jpg"},
    {"<imgx src=\"not.png\">", ""},
    {"no picture", ""},
    {"<!-- <img src=\"hidden.png\"> -->", ""},
  };
  for (const auto &[html, source] : cases)
    EXPECT_EQ (anki_first_image (html), source) << html;
}

TEST (AnkiFurigana, GivesTheReadingAndTheWord)
{
  struct Case { const char *text, *reading, *word; };
  // A reading in brackets stands for the run of characters before it, and a space marks where that
  // run begins and is then dropped: "お 茶[ちゃ]" reads おちゃ and is written お茶. The run may hold kana
  // between kanji (食べ物), while 、 ends it, so "猫、犬[いぬ]" reads 猫、いぬ. Without furigana the spaces
  // stay, as in "ice cream".
  const Case cases[] = {
    {"日本[にほん]語[ご]", "にほんご", "日本語"},
    {"お 茶[ちゃ]", "おちゃ", "お茶"},
    {"食べ物[たべもの]", "たべもの", "食べ物"},
    {"この 本[ほん]を 読[よ]む", "このほんをよむ", "この本を読む"},
    {"猫[ねこ]", "ねこ", "猫"},
    {"ねこ", "ねこ", "ねこ"},
    {"ice cream", "ice cream", "ice cream"},
    {"半[はん", "半[はん", "半[はん"},
    {"人々[ひとびと]", "ひとびと", "人々"},
    {"一ヶ月[いっかげつ]", "いっかげつ", "一ヶ月"},
    {"日本[ニホン]", "ニホン", "日本"},
    {"猫、犬[いぬ]", "猫、いぬ", "猫、犬"},
    {"big 猫[ねこ]", "bigねこ", "big猫"},
    // Brackets that are no furigana stay as they are.
    {"勉強 [noun, suru verb]", "勉強 [noun, suru verb]", "勉強 [noun, suru verb]"},
    {"猫 [ねこ]", "猫 [ねこ]", "猫 [ねこ]"},
    {"ねこ[ネコ]", "ねこ[ネコ]", "ねこ[ネコ]"},
    {"cat[ねこ]", "cat[ねこ]", "cat[ねこ]"},
    {"猫[neko]", "猫[neko]", "猫[neko]"},
    {"猫[]", "猫[]", "猫[]"},
    {"猫[sound:neko.mp3]", "猫[sound:neko.mp3]", "猫[sound:neko.mp3]"},
    {"犬[noun] 猫[ねこ]", "犬[noun]ねこ", "犬[noun]猫"},
  };
  for (const auto &c : cases)
    {
      // Both come from the same text: one keeps what is in the brackets, the other what is before
      // them. Where nothing is furigana, both give the text back unchanged.
      EXPECT_EQ (furigana_reading (c.text), c.reading) << c.text;
      EXPECT_EQ (furigana_word (c.text), c.word) << c.text;
    }
  EXPECT_TRUE (has_furigana ("猫[ねこ]"));
  EXPECT_FALSE (has_furigana ("猫"));
  // Having both brackets is not enough: here they come in the wrong order, and below the bracket
  // holds no kana.
  EXPECT_FALSE (has_furigana ("]猫["));
  EXPECT_FALSE (has_furigana ("勉強 [noun]"));
}

TEST (AnkiRuby, TakesBasesAndReadingsApart)
{
  struct Case { const char *html, *base, *reading; };
  // Text outside the readings goes to both sides: 完 has no reading of its own, so 未完 reads み完.
  // Tags other than the ruby ones stay in both, as <b> does, because this step comes before the
  // general stripping of tags. The ">" inside a quoted attribute does not end the <rt>.
  const Case cases[] = {
    {"<ruby>猫<rt>ねこ</rt></ruby>", "猫", "ねこ"},
    {"<ruby>猫<rp>(</rp><rt>ねこ</rt><rp>)</rp></ruby>です", "猫です", "ねこです"},
    {"<b><ruby><rb>漢</rb><rt>かん</rt><rb>字</rb><rt>じ</rt></ruby></b>", "<b>漢字</b>", "<b>かんじ</b>"},
    // An <rt> ends at the next one or at </ruby>, an <rp> at the <rt> after it.
    {"<RUBY>日<RT>に<rt>ほん<rp>(</ruby>語", "日語", "にほん語"},
    {"<ruby>未<rt class=\"a>b\">み</rt>完</ruby>", "未完", "み完"},
  };
  for (const auto &c : cases)
    {
      const auto parts = ruby_parts (c.html);
      // An ASSERT, since parts is dereferenced next; a row that fails here ends the test.
      ASSERT_TRUE (parts.has_value ()) << c.html;
      EXPECT_EQ (parts->base, c.base) << c.html;
      EXPECT_EQ (parts->reading, c.reading) << c.html;
    }
  // An <rt> outside any <ruby> is no ruby. The result is then no value, which a caller can tell
  // from a ruby with an empty reading.
  EXPECT_FALSE (ruby_parts ("猫 <b>cat</b> <rt>x</rt>").has_value ());
}

TEST (AnkiSoundTags, AreLeftOutOfAText)
{
  // Where a tag is taken out, the space round it is tidied as well: two tags in a row between a
  // and b leave one space, and tags at the ends leave none. A text without a whole sound tag comes
  // back untouched, outer spaces included.
  const std::pair<const char *, const char *> cases[] = {
    {"ねこ[sound:neko.mp3]", "ねこ"},
    {"[sound:a.mp3] 猫 [sound:b.ogg]", "猫"},
    {"a [sound:x.mp3] b", "a b"},
    {"a[sound:x.mp3][sound:y.mp3]b", "a b"},
    {"[sound:unclosed", "[sound:unclosed"},
    {"  spaced [sic] ", "  spaced [sic] "},
  };
  for (const auto &[text, kept] : cases)
    EXPECT_EQ (without_sound_tags (text), kept) << text;
}

TEST (AnkiMapping, PreselectsByTheFieldsUsualNames)
{
  // A name is matched whole, without regard to case or outer spaces: "VOCAB" and " Front " are
  // words, but "Words" is not "Word" and stays unused.
  const std::pair<const char *, AnkiFieldRole> cases[] = {
    {"Expression", AnkiFieldRole::word}, {"Word", AnkiFieldRole::word}, {"Front", AnkiFieldRole::word},
    {"kanji", AnkiFieldRole::word}, {"VOCAB", AnkiFieldRole::word}, {" Front ", AnkiFieldRole::word},
    {"Reading", AnkiFieldRole::reading}, {"Kana", AnkiFieldRole::reading}, {"Furigana", AnkiFieldRole::reading},
    {"Meaning", AnkiFieldRole::meaning}, {"English", AnkiFieldRole::meaning}, {"Back", AnkiFieldRole::meaning},
    {"Definition", AnkiFieldRole::meaning}, {"glossary", AnkiFieldRole::meaning},
    {"Image", AnkiFieldRole::picture}, {"Picture", AnkiFieldRole::picture},
    {"Audio", AnkiFieldRole::not_used}, {"Notes", AnkiFieldRole::not_used}, {"Words", AnkiFieldRole::not_used},
    {"", AnkiFieldRole::not_used},
  };
  for (const auto &[name, role] : cases)
    EXPECT_EQ (preselected_role (name), role) << name;

  const std::vector<AnkiNoteType> types = {
    { 1, "Japanese", { "Kanji", "Kana", "English", "Audio" }, 3 },
    { 2, "Cloze", { "Text", "Extra" }, 2 },
  };
  const AnkiMapping mapping = preselected_mapping (types);
  ASSERT_EQ (mapping.size (), 2u);
  EXPECT_EQ (mapping[0].note_type, 1);
  // The roles run parallel to the type's fields: roles[i] belongs to fields[i], so an unused field
  // such as Audio still takes its place.
  EXPECT_EQ (mapping[0].roles, (std::vector<AnkiFieldRole> { AnkiFieldRole::word, AnkiFieldRole::reading,
                                                              AnkiFieldRole::meaning, AnkiFieldRole::not_used }));
  EXPECT_TRUE (mapping[0].has_word ());
  // Neither "Text" nor "Extra" is a usual name, so this type has no word. The description then
  // says that it is left out, and it passes over unused fields of the other type.
  EXPECT_FALSE (mapping[1].has_word ());
  EXPECT_EQ (describe_mapping (types, mapping),
             "Japanese: Kanji → Word, Kana → Reading, English → Meaning; Cloze left out (no Word field).");
}

// Builds a message from its byte values, zeros included. The list is of int because a braced list
// of char would refuse constants above 127, such as 0xac, where char is signed.
std::string
bytes (std::initializer_list<int> values)
{
  std::string out;
  for (int value : values)
    out += static_cast<char> (value);
  return out;
}

TEST (AnkiProtobuf, ReadsAHandMadeMediaList)
{
  // Two entries: "a.jpg", 300 bytes, a 2-byte sha1, and a field 4 the message does not have;
  // "猫.png" (UTF-8), 5 bytes, with an unknown field 9 and the older numbered name 7 (field 255).
  const std::string message = bytes ({
    0x0a, 0x10, 0x0a, 0x05, 'a', '.', 'j', 'p', 'g', 0x10, 0xac, 0x02, 0x1a, 0x02, 0xde, 0xad, 0x20, 0x05,
    0x0a, 0x10, 0x0a, 0x07, 0xe7, 0x8c, 0xab, '.', 'p', 'n', 'g', 0x10, 0x05, 0x48, 0x01, 0xf8, 0x0f, 0x07,
  });
  const auto entries = decode_media_entries (message);
  ASSERT_TRUE (entries.has_value ());
  ASSERT_EQ (entries->size (), 2u);
  EXPECT_EQ ((*entries)[0].name, "a.jpg");
  // A varint of two bytes, low seven bits first: 0xac 0x02 is 44 + 2 × 128 = 300.
  EXPECT_EQ ((*entries)[0].size, 300u);
  EXPECT_EQ ((*entries)[0].sha1, bytes ({ 0xde, 0xad }));
  // No value rather than 0, because 0 is itself a name that a file in the zip can have.
  EXPECT_FALSE ((*entries)[0].zip_name.has_value ());
  EXPECT_EQ ((*entries)[1].name, "猫.png");
  EXPECT_EQ ((*entries)[1].size, 5u);
  EXPECT_EQ ((*entries)[1].zip_name, 7u);
  // An empty message is a sound list without entries, not an error.
  EXPECT_EQ (decode_media_entries ("")->size (), 0u);
}

TEST (AnkiProtobuf, ReadsAHandMadePackageDescription)
{
  EXPECT_EQ (decode_package_version (bytes ({ 0x08, 0x03 })), 3u);
  // A field that is absent reads as its protobuf default, so a message without a version gives 0,
  // not a failure.
  EXPECT_EQ (decode_package_version (""), 0u);
  // An unknown field of each wire type before the version.
  EXPECT_EQ (decode_package_version (bytes ({ 0x10, 0x01, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 0x22, 0x01, 'x',
                                              0x2d, 1, 2, 3, 4, 0x08, 0x02 })), 2u);
}

TEST (AnkiProtobuf, RefusesMalformedMessages)
{
  // The limits are met exactly. Nine varint bytes carry 63 bits, so a tenth may add one bit at
  // most, and 0x02 there is one too far. The older name ends in 0x10 after four bytes of seven
  // bits: 16 × 2^28 = 2^32, the first number that 32 bits cannot hold.
  const std::pair<const char *, std::string> media_cases[] = {
    {"truncated length", bytes ({ 0x0a, 0x05, 0x0a, 0x01 })},
    {"truncated varint", bytes ({ 0x0a, 0x02, 0x10, 0x80 })},
    {"entry of the wrong wire type", bytes ({ 0x08, 0x01 })},
    {"name of the wrong wire type", bytes ({ 0x0a, 0x02, 0x08, 0x01 })},
    {"a group", bytes ({ 0x0b, 0x0c })},
    {"wire type 7", bytes ({ 0x0f })},
    {"field number 0", bytes ({ 0x02, 0x00 })},
    {"varint of eleven bytes", bytes ({ 0x10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01 })},
    {"varint past 64 bits", bytes ({ 0x10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02 })},
    {"length past the end", bytes ({ 0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f })},
    {"truncated fixed64", bytes ({ 0x11, 1, 2, 3 })},
    {"older name beyond 32 bits", bytes ({ 0x0a, 0x07, 0xf8, 0x0f, 0x80, 0x80, 0x80, 0x80, 0x10 })},
    {"older name of the wrong wire type", bytes ({ 0x0a, 0x03, 0xfa, 0x0f, 0x00 })},
  };
  for (const auto &[what, message] : media_cases)
    EXPECT_FALSE (decode_media_entries (message).has_value ()) << what;
  // The version's field sent as a length-delimited one, then its tag with no value after it: both
  // are errors, unlike the absent field that reads as 0.
  EXPECT_FALSE (decode_package_version (bytes ({ 0x0a, 0x01, 0x03 })).has_value ());
  EXPECT_FALSE (decode_package_version (bytes ({ 0x08 })).has_value ());
}

}  // namespace
