#include "romaji_input.hpp"
#include "romaji_input_testing.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

namespace kf {

namespace {

// A row of syllables: a consonant (or nothing, or a consonant and a glide) followed by a, i, u,
// e and o. An empty cell is no syllable.
struct SyllableRow
{
  std::string_view start;
  std::array<std::string_view, 5> kana;
};

constexpr std::array<char, 5> vowels = { 'a', 'i', 'u', 'e', 'o' };

// Every spelling is listed, as each of the three romanisations writes it; "c" is read as "k"
// and "q" as "kw", as English spelling suggests, and the glide rows give the small ya, yu, yo
// after the sign in i (with the small i and e for yi and ye).
constexpr SyllableRow syllable_rows[] = {
  { "", { "あ", "い", "う", "え", "お" } },
  { "k", { "か", "き", "く", "け", "こ" } },
  { "g", { "が", "ぎ", "ぐ", "げ", "ご" } },
  { "s", { "さ", "し", "す", "せ", "そ" } },
  { "z", { "ざ", "じ", "ず", "ぜ", "ぞ" } },
  { "t", { "た", "ち", "つ", "て", "と" } },
  { "d", { "だ", "ぢ", "づ", "で", "ど" } },
  { "n", { "な", "に", "ぬ", "ね", "の" } },
  { "h", { "は", "ひ", "ふ", "へ", "ほ" } },
  { "b", { "ば", "び", "ぶ", "べ", "ぼ" } },
  { "p", { "ぱ", "ぴ", "ぷ", "ぺ", "ぽ" } },
  { "m", { "ま", "み", "む", "め", "も" } },
  { "y", { "や", "い", "ゆ", "いぇ", "よ" } },
  { "r", { "ら", "り", "る", "れ", "ろ" } },
  { "w", { "わ", "うぃ", "う", "うぇ", "を" } },
  { "c", { "か", "き", "く", "け", "こ" } },
  { "q", { "くぁ", "くぃ", "くぅ", "くぇ", "くぉ" } },
  { "f", { "ふぁ", "ふぃ", "ふ", "ふぇ", "ふぉ" } },
  { "j", { "じゃ", "じ", "じゅ", "じぇ", "じょ" } },
  { "v", { "ゔぁ", "ゔぃ", "ゔ", "ゔぇ", "ゔぉ" } },
  // Hepburn's digraphs.
  { "sh", { "しゃ", "し", "しゅ", "しぇ", "しょ" } },
  { "ch", { "ちゃ", "ち", "ちゅ", "ちぇ", "ちょ" } },
  { "ts", { "つぁ", "つぃ", "つ", "つぇ", "つぉ" } },
  // The glides.
  { "ky", { "きゃ", "きぃ", "きゅ", "きぇ", "きょ" } },
  { "gy", { "ぎゃ", "ぎぃ", "ぎゅ", "ぎぇ", "ぎょ" } },
  { "sy", { "しゃ", "しぃ", "しゅ", "しぇ", "しょ" } },
  { "shy", { "しゃ", "しぃ", "しゅ", "しぇ", "しょ" } },
  { "zy", { "じゃ", "じぃ", "じゅ", "じぇ", "じょ" } },
  { "jy", { "じゃ", "じぃ", "じゅ", "じぇ", "じょ" } },
  { "ty", { "ちゃ", "ちぃ", "ちゅ", "ちぇ", "ちょ" } },
  { "cy", { "ちゃ", "ちぃ", "ちゅ", "ちぇ", "ちょ" } },
  { "chy", { "ちゃ", "ちぃ", "ちゅ", "ちぇ", "ちょ" } },
  { "dy", { "ぢゃ", "ぢぃ", "ぢゅ", "ぢぇ", "ぢょ" } },
  { "ny", { "にゃ", "にぃ", "にゅ", "にぇ", "にょ" } },
  { "hy", { "ひゃ", "ひぃ", "ひゅ", "ひぇ", "ひょ" } },
  { "by", { "びゃ", "びぃ", "びゅ", "びぇ", "びょ" } },
  { "py", { "ぴゃ", "ぴぃ", "ぴゅ", "ぴぇ", "ぴょ" } },
  { "my", { "みゃ", "みぃ", "みゅ", "みぇ", "みょ" } },
  { "ry", { "りゃ", "りぃ", "りゅ", "りぇ", "りょ" } },
  { "fy", { "ふゃ", "ふぃ", "ふゅ", "ふぇ", "ふょ" } },
  { "vy", { "ゔゃ", "ゔぃ", "ゔゅ", "ゔぇ", "ゔょ" } },
  { "qy", { "くゃ", "くぃ", "くゅ", "くぇ", "くょ" } },
  // The signs of loanwords: a full sign and a small vowel.
  { "th", { "てゃ", "てぃ", "てゅ", "てぇ", "てょ" } },
  { "dh", { "でゃ", "でぃ", "でゅ", "でぇ", "でょ" } },
  { "tw", { "とぁ", "とぃ", "とぅ", "とぇ", "とぉ" } },
  { "dw", { "どぁ", "どぃ", "どぅ", "どぇ", "どぉ" } },
  { "wh", { "うぁ", "うぃ", "う", "うぇ", "うぉ" } },
  { "kw", { "くぁ", "くぃ", "くぅ", "くぇ", "くぉ" } },
  { "gw", { "ぐぁ", "ぐぃ", "ぐぅ", "ぐぇ", "ぐぉ" } },
  { "cw", { "くぁ", "くぃ", "くぅ", "くぇ", "くぉ" } },
  { "qw", { "くぁ", "くぃ", "くぅ", "くぇ", "くぉ" } },
  { "sw", { "すぁ", "すぃ", "すぅ", "すぇ", "すぉ" } },
  { "fw", { "ふぁ", "ふぃ", "ふぅ", "ふぇ", "ふぉ" } },
  // The small signs, typed alone.
  { "x", { "ぁ", "ぃ", "ぅ", "ぇ", "ぉ" } },
  { "l", { "ぁ", "ぃ", "ぅ", "ぇ", "ぉ" } },
  { "xy", { "ゃ", "ぃ", "ゅ", "ぇ", "ょ" } },
  { "ly", { "ゃ", "ぃ", "ゅ", "ぇ", "ょ" } },
};

struct Spelling
{
  std::string_view romaji;
  std::string_view kana;
};

// Spellings outside the rows. The small ka and ke are written in katakana whatever the case,
// as the usual converters give them: they are counters (ヵ月, ヶ所), not syllables.
constexpr Spelling other_spellings[] = {
  { "xtu", "っ" }, { "ltu", "っ" }, { "xtsu", "っ" }, { "ltsu", "っ" },
  { "xwa", "ゎ" }, { "lwa", "ゎ" },
  { "xka", "ヵ" }, { "lka", "ヵ" }, { "xke", "ヶ" }, { "lke", "ヶ" },
  { "xca", "ヵ" }, { "lca", "ヵ" }, { "xce", "ヶ" }, { "lce", "ヶ" },
  { "n", "ん" }, { "n'", "ん" }, { "xn", "ん" },
  // An "n" and a "y" that become no にゃ: the n was ん, and the y is left.
  { "ny", "んy" },
  { "-", "ー" },
};

// The consonants whose doubling gives っ before a syllable; an n doubled is read by convert_run.
constexpr std::string_view doubling_consonants = "kgsztdhbpmyrwjfvcq";

constexpr std::string_view small_tsu = "っ";

// A character of romaji as an index: the letters, then "-" and "'".
constexpr std::size_t alphabet_size = 28;

int
char_index (char c) noexcept
{
  if (c >= 'a' && c <= 'z')
    return c - 'a';
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c == '-')
    return 26;
  if (c == '\'')
    return 27;
  return -1;
}

char
index_char (std::size_t index) noexcept
{
  return index < 26 ? static_cast<char> ('a' + index) : (index == 26 ? '-' : '\'');
}

// The spellings as a tree of letters: walking the letters of a text from the root finds the
// longest spelling that starts there.
class SpellingTree
{
public:
  struct Node
  {
    std::array<std::int32_t, alphabet_size> children;
    std::string kana;
    bool has_kana = false;

    Node () { children.fill (-1); }
    bool has_children () const
    {
      for (std::int32_t child : children)
        if (child >= 0)
          return true;
      return false;
    }
  };

  SpellingTree ()
  {
    nodes.emplace_back ();
    for (const SyllableRow &row : syllable_rows)
      for (std::size_t v = 0; v < vowels.size (); v++)
        if (!row.kana[v].empty ())
          add (std::string (row.start) + vowels[v], row.kana[v]);
    for (const Spelling &spelling : other_spellings)
      add (spelling.romaji, spelling.kana);
    // A doubled consonant is っ and whatever the single consonant would have started, but
    // only once: "kkk" is no spelling.
    for (char c : doubling_consonants)
      {
        const std::int32_t single = child (0, c);
        const std::int32_t doubled = make_child (single, c);
        copy_with_small_tsu (single, doubled, c);
      }
  }

  const Node &node (std::int32_t index) const { return nodes[index]; }

  // Every spelling under `at`, whose letters so far are `prefix`, in the order of the alphabet.
  void collect (std::int32_t at, std::string &prefix, std::vector<std::string> &out) const
  {
    if (nodes[at].has_kana)
      out.push_back (prefix);
    for (std::size_t i = 0; i < alphabet_size; i++)
      if (nodes[at].children[i] >= 0)
        {
          prefix += index_char (i);
          collect (nodes[at].children[i], prefix, out);
          prefix.pop_back ();
        }
  }

  std::int32_t child (std::int32_t parent, char c) const
  {
    const int index = char_index (c);
    return index < 0 ? -1 : nodes[parent].children[index];
  }

private:
  std::int32_t make_child (std::int32_t parent, char c)
  {
    const int index = char_index (c);
    std::int32_t existing = nodes[parent].children[index];
    if (existing >= 0)
      return existing;
    nodes.emplace_back ();
    const auto made = static_cast<std::int32_t> (nodes.size () - 1);
    nodes[parent].children[index] = made;
    return made;
  }

  void add (std::string_view romaji, std::string_view kana)
  {
    std::int32_t at = 0;
    for (char c : romaji)
      at = make_child (at, c);
    nodes[at].kana = std::string (kana);
    nodes[at].has_kana = true;
  }

  // Copies the spellings under `from` to `to`, each kana after a small tsu, leaving out the
  // branch of the consonant itself (the doubled node is that branch).
  void copy_with_small_tsu (std::int32_t from, std::int32_t to, char skipped)
  {
    for (std::size_t i = 0; i < alphabet_size; i++)
      {
        const std::int32_t from_child = nodes[from].children[i];
        if (from_child < 0 || (skipped != '\0' && static_cast<int> (i) == char_index (skipped)))
          continue;
        const std::int32_t to_child = make_child (to, index_char (i));
        if (nodes[from_child].has_kana)
          {
            nodes[to_child].kana = std::string (small_tsu) + nodes[from_child].kana;
            nodes[to_child].has_kana = true;
          }
        copy_with_small_tsu (from_child, to_child, '\0');
      }
  }

  std::vector<Node> nodes;
};

const SpellingTree &
spelling_tree ()
{
  static const SpellingTree tree;
  return tree;
}

bool
is_upper (char c) noexcept
{
  return c >= 'A' && c <= 'Z';
}

char
to_lower (char c) noexcept
{
  return is_upper (c) ? static_cast<char> (c - 'A' + 'a') : c;
}

bool
is_vowel (char c) noexcept
{
  const char lower = to_lower (c);
  return lower == 'a' || lower == 'i' || lower == 'u' || lower == 'e' || lower == 'o';
}

// Whether `text` ends in ん or ン (UTF-8 E3 82 93 and E3 83 B3).
bool
ends_in_n (std::string_view text) noexcept
{
  return text.ends_with ("\xE3\x82\x93") || text.ends_with ("\xE3\x83\xB3");
}

// The letter walked in the tree for run[j]: Hepburn writes the っ before ch as a t ("matcha"),
// which is the c of "maccha".
char
walked_letter (std::string_view run, std::size_t j) noexcept
{
  const char c = run[j];
  if (to_lower (c) == 't' && j + 2 < run.size () && to_lower (run[j + 1]) == 'c' && to_lower (run[j + 2]) == 'h')
    return is_upper (c) ? 'C' : 'c';
  return c;
}

// Hiragana U+3041..U+3096 are UTF-8 E3 81 81..E3 82 96; their katakana lie 0x60 above.
void
append_shifted (std::string &out, std::string_view text, int shift, char32_t first, char32_t last)
{
  for (std::size_t i = 0; i < text.size (); i++)
    {
      const auto lead = static_cast<unsigned char> (text[i]);
      if (lead == 0xE3 && i + 2 < text.size ())
        {
          const auto b1 = static_cast<unsigned char> (text[i + 1]);
          const auto b2 = static_cast<unsigned char> (text[i + 2]);
          if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80)
            {
              const char32_t cp = (char32_t (lead & 0x0F) << 12) | (char32_t (b1 & 0x3F) << 6) | char32_t (b2 & 0x3F);
              if (cp >= first && cp <= last)
                {
                  const auto moved = static_cast<char32_t> (static_cast<int> (cp) + shift);
                  out += static_cast<char> (0xE0 | (moved >> 12));
                  out += static_cast<char> (0x80 | ((moved >> 6) & 0x3F));
                  out += static_cast<char> (0x80 | (moved & 0x3F));
                  i += 2;
                  continue;
                }
            }
        }
      out += text[i];
    }
}

// What an n right after ん is. Hepburn doubles the n of ん before a syllable in n ("minna" is
// みんな, "konnichiwa" こんにちわ), while an input method's user doubles it anywhere ("honn" is
// ほん): the second n starts the syllable when a vowel, or a y and a vowel, follows, and is silent
// otherwise, with an apostrophe that ends it. So are a third n and more, and an n after a ん
// spelt "n'" or "xn": in the entry the ん is kana by the time the n comes, however it was spelt.
enum class SecondN { starts_syllable, waits, silent };

SecondN
second_n (std::string_view run, std::size_t i, RomajiEnd end)
{
  const bool pending = end == RomajiEnd::pending;
  const std::size_t next = i + 1;
  if (next == run.size ())
    return pending ? SecondN::waits : SecondN::silent;
  if (is_vowel (run[next]))
    return SecondN::starts_syllable;
  if (to_lower (run[next]) == 'y')
    {
      if (next + 1 == run.size ())
        return pending ? SecondN::waits : SecondN::silent;
      if (is_vowel (run[next + 1]))
        return SecondN::starts_syllable;
    }
  return SecondN::silent;
}

// One run of romaji characters; `after_n` tells that the text before it ends in ん.
std::string
convert_run (std::string_view run, const RomajiOptions &options, bool after_n)
{
  const SpellingTree &tree = spelling_tree ();
  std::string out;
  std::size_t i = 0;
  while (i < run.size ())
    {
      if (to_lower (run[i]) == 'n' && (after_n || ends_in_n (out)))
        {
          const SecondN role = second_n (run, i, options.end);
          if (role == SecondN::waits)
            {
              out.append (run.substr (i));
              break;
            }
          if (role == SecondN::silent)
            {
              i += (i + 1 < run.size () && run[i + 1] == '\'') ? 2 : 1;
              after_n = true;
              continue;
            }
        }
      after_n = false;

      std::int32_t at = 0;
      std::size_t j = i;
      while (j < run.size ())
        {
          const std::int32_t next = tree.child (at, walked_letter (run, j));
          if (next < 0)
            break;
          at = next;
          j++;
        }
      if (j == i)
        {
          // No spelling starts with this character ("'" alone): it stays.
          out += options.keeps_letter_case ? run[i] : to_lower (run[i]);
          i++;
          continue;
        }

      const SpellingTree::Node &node = tree.node (at);
      const std::string_view chunk = run.substr (i, j - i);
      const bool waits = options.end == RomajiEnd::pending && j == run.size () && node.has_children ();
      if (waits || !node.has_kana)
        {
          // Letters that spell nothing (yet) stay letters; those still being typed as typed.
          for (char c : chunk)
            out += (waits || options.keeps_letter_case) ? c : to_lower (c);
        }
      else
        {
          bool capitals = true;
          for (char c : chunk)
            capitals = capitals && is_upper (c);
          if (capitals)
            append_shifted (out, node.kana, 0x60, U'\u3041', U'\u3096');
          else
            out += node.kana;
        }
      i = j;
    }
  return out;
}

// Converts each romaji run of `text`: one that ends the text is read as `last_end`, every other
// one was ended by the character after it and is settled. The letters that became kana read the
// same whether the text was typed key by key or pasted whole. `after_n` tells that the text
// before `text` ends in ん.
std::string
convert_runs (std::string_view text, RomajiEnd last_end, bool after_n)
{
  std::string out;
  std::size_t i = 0;
  while (i < text.size ())
    {
      if (!is_romaji_char (text[i]))
        {
          out += text[i];
          i++;
          continue;
        }
      std::size_t j = i;
      while (j < text.size () && is_romaji_char (text[j]))
        j++;
      const bool ended = j < text.size () || last_end == RomajiEnd::settled;
      out += convert_run (text.substr (i, j - i),
                          { .end = ended ? RomajiEnd::settled : RomajiEnd::pending, .keeps_letter_case = true },
                          i == 0 ? after_n : ends_in_n (text.substr (0, i)));
      i = j;
    }
  return out;
}

}  // namespace

std::vector<std::string>
romaji_spellings ()
{
  std::vector<std::string> spellings;
  std::string prefix;
  spelling_tree ().collect (0, prefix, spellings);
  // The doubled n and Hepburn's tch are read outside the tree.
  const std::size_t in_tree = spellings.size ();
  for (std::size_t k = 0; k < in_tree; k++)
    if (spellings[k].starts_with ("cch"))
      spellings.push_back ("t" + spellings[k].substr (1));
  spellings.emplace_back ("nn");
  return spellings;
}

bool
is_romaji_char (char c) noexcept
{
  return char_index (c) >= 0;
}

std::string
romaji_to_kana (std::string_view romaji, const RomajiOptions &options)
{
  std::string out;
  std::size_t i = 0;
  while (i < romaji.size ())
    {
      std::size_t j = i;
      while (j < romaji.size () && is_romaji_char (romaji[j]))
        j++;
      if (j == i)
        {
          out += romaji[i];
          i++;
          continue;
        }
      // Only a run that ends the text can be waiting for the next key.
      RomajiOptions run_options = options;
      if (j < romaji.size ())
        run_options.end = RomajiEnd::settled;
      out += convert_run (romaji.substr (i, j - i), run_options, ends_in_n (romaji.substr (0, i)));
      i = j;
    }
  return out;
}

RomajiReplacement
romaji_insertion (std::string_view text, std::size_t position, std::string_view inserted)
{
  // Positions past the end mean the end, as they do for an editable.
  const auto length = static_cast<std::size_t> (g_utf8_strlen (text.data (), static_cast<gssize> (text.size ())));
  if (position > length)
    position = length;
  const std::size_t byte_position
      = static_cast<std::size_t> (g_utf8_offset_to_pointer (text.data (), static_cast<glong> (position)) - text.data ());

  // The letters still waiting before the insertion point are typed on; romaji characters are
  // ASCII, one byte and one character each. A ん before them may be the first n of an "nn".
  std::size_t run_start = byte_position;
  while (run_start > 0 && is_romaji_char (text[run_start - 1]))
    run_start--;
  std::string typed (text.substr (run_start, byte_position - run_start));
  typed += inserted;
  return { position - (byte_position - run_start),
           convert_runs (typed, RomajiEnd::pending, ends_in_n (text.substr (0, run_start))) };
}

std::string
romaji_settled (std::string_view text)
{
  return convert_runs (text, RomajiEnd::settled, false);
}

std::string
hiragana_folded (std::string_view text)
{
  std::string out;
  out.reserve (text.size ());
  // ァ..ヶ and the iteration marks ヽ ヾ; ヷ..ヺ have no single hiragana.
  std::string shifted;
  append_shifted (shifted, text, -0x60, U'\u30A1', U'\u30F6');
  append_shifted (out, shifted, -0x60, U'\u30FD', U'\u30FE');
  return out;
}

}  // namespace kf
