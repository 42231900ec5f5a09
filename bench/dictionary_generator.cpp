#include "dictionary_generator.hpp"

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kf::bench {
namespace {

// Code point ranges, first and last included.
struct Range
{
  char32_t first;
  char32_t last;
  constexpr std::uint64_t size () const { return last - first + 1; }
};

constexpr Range kanji { 0x4E00, 0x9FA5 };
constexpr Range hiragana { 0x3041, 0x3093 };
constexpr Range katakana { 0x30A1, 0x30F3 };

constexpr std::array<std::string_view, 120> english_words = {
  "water", "fire", "tree", "mountain", "river", "rain", "snow", "wind", "sky", "sea",
  "dog", "cat", "bird", "fish", "horse", "cow", "insect", "flower", "grass", "stone",
  "to eat", "to drink", "to see", "to hear", "to speak", "to read", "to write", "to walk",
  "to run", "to sleep", "to wait", "to buy", "to sell", "to open", "to close", "to learn",
  "to teach", "to think", "to know", "to forget", "big", "small", "long", "short", "high",
  "low", "new", "old", "good", "bad", "hot", "cold", "warm", "cool", "fast", "slow", "bright",
  "dark", "heavy", "light", "red", "blue", "white", "black", "green", "yellow", "person",
  "child", "friend", "teacher", "student", "doctor", "family", "mother", "father", "brother",
  "sister", "house", "room", "door", "window", "school", "station", "street", "shop", "town",
  "country", "book", "letter", "paper", "pen", "desk", "chair", "car", "train", "ship", "money",
  "time", "day", "night", "morning", "evening", "year", "month", "week", "hour", "today",
  "tomorrow", "yesterday", "food", "rice", "tea", "meat", "egg", "salt", "sugar", "bread",
  "heart", "hand",
};

void
append_utf8 (std::string &out, char32_t c)
{
  if (c < 0x80)
    out += static_cast<char> (c);
  else if (c < 0x800)
    {
      out += static_cast<char> (0xC0 | (c >> 6));
      out += static_cast<char> (0x80 | (c & 0x3F));
    }
  else
    {
      out += static_cast<char> (0xE0 | (c >> 12));
      out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char> (0x80 | (c & 0x3F));
    }
}

// The distributions of <random> differ between standard libraries; plain remainders keep the
// text the same wherever it is generated, and their bias is of no concern here.
class Source
{
public:
  explicit Source (std::uint64_t seed) : engine_ (seed) {}

  std::uint64_t below (std::uint64_t bound) { return engine_ () % bound; }
  std::uint64_t between (std::uint64_t low, std::uint64_t high) { return low + below (high - low + 1); }
  char32_t in (Range range) { return static_cast<char32_t> (range.first + below (range.size ())); }

private:
  std::mt19937_64 engine_;
};

// Mostly kanji, some kana, like the words of a learner's dictionary.
char32_t
word_character (Source &source)
{
  const std::uint64_t pick = source.below (20);
  if (pick < 13)
    return source.in (kanji);
  if (pick < 17)
    return source.in (hiragana);
  return source.in (katakana);
}

// One to four random characters, then two kanji that spell the word's number in base
// kanji.size (): a tail of fixed length, so no two numbers below kanji.size () squared share a
// word. The number is first multiplied by a prime that shares no factor with that square, a
// bijection that keeps the tails from all starting with the same few kanji. The random head
// comes first, so the words reach the index in no particular order.
std::string
make_word (Source &source, std::uint64_t number)
{
  constexpr std::uint64_t tails = kanji.size () * kanji.size ();
  const std::uint64_t tail = number % tails * 2654435761u % tails;
  std::string word;
  for (std::uint64_t n = source.between (1, 4); n > 0; --n)
    append_utf8 (word, word_character (source));
  append_utf8 (word, static_cast<char32_t> (kanji.first + tail / kanji.size ()));
  append_utf8 (word, static_cast<char32_t> (kanji.first + tail % kanji.size ()));
  return word;
}

std::string
make_reading (Source &source)
{
  std::string reading;
  for (std::uint64_t n = source.between (2, 7); n > 0; --n)
    append_utf8 (reading, source.in (hiragana));
  return reading;
}

// One to three meanings of one to two words, joined by ", ".
std::string
make_translation (Source &source)
{
  std::string translation;
  for (std::uint64_t meanings = source.between (1, 3), m = 0; m < meanings; ++m)
    {
      if (m > 0)
        translation += ", ";
      for (std::uint64_t words = source.between (1, 2), w = 0; w < words; ++w)
        {
          if (w > 0)
            translation += ' ';
          translation += english_words[source.below (english_words.size ())];
        }
    }
  return translation;
}

}  // namespace

DictionaryShape
write_dictionary (std::ostream &out, std::size_t lines, std::uint64_t seed)
{
  Source source (seed);
  DictionaryShape shape;
  std::vector<std::string> words;
  words.reserve (lines);
  std::string line;
  for (std::size_t i = 0; i < lines; ++i)
    {
      const bool repeats = !words.empty () && source.below (100) < 5;
      if (!repeats)
        words.push_back (make_word (source, words.size ()));
      const std::string &word = repeats ? words[source.below (words.size ())] : words.back ();
      shape.repeated_lines += repeats;

      line.clear ();
      line += '(';
      line += word;
      line += ")[";
      line += make_reading (source);
      line += "]{";
      line += make_translation (source);
      line += "}\n";
      out.write (line.data (), static_cast<std::streamsize> (line.size ()));
      shape.bytes += line.size ();
    }
  shape.lines = lines;
  shape.distinct_words = words.size ();
  return shape;
}

}  // namespace kf::bench
