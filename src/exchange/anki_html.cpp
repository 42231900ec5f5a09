#include "anki_html.hpp"

#include <array>
#include <cstdint>
#include <glib.h>
#include <optional>

namespace kf::exchange {
namespace {

bool
is_space (char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool
is_ascii_letter (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char
lower (char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

// Only text is folded; lower_word has to be in lower case already, or it never matches.
bool
equals_lower (std::string_view text, std::string_view lower_word)
{
  if (text.size () != lower_word.size ())
    return false;
  for (std::size_t i = 0; i < text.size (); ++i)
    if (lower (text[i]) != lower_word[i])
      return false;
  return true;
}

void
append_code_point (std::string &out, gunichar c)
{
  // g_unichar_to_utf8 writes up to 6 bytes and no terminating zero, so the length it returns
  // decides what is appended.
  char bytes[6];
  out.append (bytes, g_unichar_to_utf8 (c, bytes));
}

struct NamedEntity
{
  std::string_view name;
  gunichar code;
};

// The ones fields are seen to hold; any other stays as written.
constexpr std::array<NamedEntity, 16> named_entities {{
  {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '},
  {"ensp", ' '}, {"emsp", ' '}, {"thinsp", ' '}, {"hellip", 0x2026}, {"mdash", 0x2014},
  {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201c}, {"rdquo", 0x201d},
}};

// The entity at the start of text (which starts with "&"): the code point and its length, or
// a length of 0 when it is not one.
std::size_t
read_entity (std::string_view text, gunichar &code)
{
  // Looked for no further than the longest entity, so that a run of "&" is read in one pass.
  const std::size_t end = text.substr (0, 13).find (';');
  if (end == std::string_view::npos || end < 2 || end > 12)
    return 0;
  const std::string_view body = text.substr (1, end - 1);
  if (body[0] == '#')
    {
      const bool hex = body.size () > 1 && (body[1] == 'x' || body[1] == 'X');
      const std::string_view digits = body.substr (hex ? 2 : 1);
      if (digits.empty ())
        return 0;
      std::uint32_t value = 0;
      for (char c : digits)
        {
          int digit = -1;
          if (c >= '0' && c <= '9')
            digit = c - '0';
          else if (hex && lower (c) >= 'a' && lower (c) <= 'f')
            digit = lower (c) - 'a' + 10;
          if (digit < 0)
            return 0;
          value = value * (hex ? 16 : 10) + static_cast<std::uint32_t> (digit);
          if (value > 0x10ffff)
            return 0;
        }
      if (value == 0 || !g_unichar_validate (value))
        return 0;
      code = value;
      return end + 1;
    }
  for (const auto &entity : named_entities)
    if (entity.name == body)
      {
        code = entity.code;
        return end + 1;
      }
  return 0;
}

std::string
decode_entities (std::string_view text)
{
  std::string out;
  out.reserve (text.size ());
  // One pass, and what was decoded is not read again: "&amp;lt;" becomes "&lt;", not "<".
  for (std::size_t i = 0; i < text.size ();)
    {
      gunichar code = 0;
      const std::size_t length = text[i] == '&' ? read_entity (text.substr (i), code) : 0;
      if (length > 0)
        {
          append_code_point (out, code);
          i += length;
        }
      else
        out += text[i++];
    }
  return out;
}

// A tag at the start of text (which starts with "<"): its lower-case name (with a leading "/"
// for a closing tag, "!" for a comment or declaration) and its length; length 0 when the "<"
// is only a character.
struct Tag
{
  std::string name;
  std::string_view whole;
};

std::size_t
read_tag (std::string_view text, Tag &tag)
{
  if (text.size () < 2)
    return 0;
  // Comments come before the general case because they may hold ">" and quotes, which do not end
  // them. An unclosed one takes the rest of the text.
  if (text.substr (0, 4) == "<!--")
    {
      const std::size_t end = text.find ("-->", 4);
      tag.name = "!";
      tag.whole = text.substr (0, end == std::string_view::npos ? text.size () : end + 3);
      return tag.whole.size ();
    }
  std::size_t i = 1;
  const bool closing = text[i] == '/';
  if (closing)
    ++i;
  // Keeps "a < b" and "<3" as text: a tag's name has to follow the "<" or "</" directly.
  if (i >= text.size () || !(is_ascii_letter (text[i]) || text[i] == '!'))
    return 0;
  const std::size_t name_start = i;
  // Stopping at "/" gives "<br/>" the name "br". The slash of a closing tag has been passed
  // already.
  while (i < text.size () && !is_space (text[i]) && text[i] != '>' && text[i] != '/')
    ++i;
  tag.name = closing ? "/" : "";
  for (char c : text.substr (name_start, i - name_start))
    tag.name += lower (c);
  // The end is the first ">" outside a quoted attribute value.
  char quote = 0;
  // In <img alt="a>b"> the first ">" lies inside the quotes and is passed over; the second one
  // ends the tag.
  for (; i < text.size (); ++i)
    {
      const char c = text[i];
      if (quote != 0)
        {
          if (c == quote)
            quote = 0;
        }
      else if (c == '"' || c == '\'')
        quote = c;
      else if (c == '>')
        {
          tag.whole = text.substr (0, i + 1);
          return i + 1;
        }
    }
  // An unclosed tag hides the rest of the field, as a browser would.
  tag.whole = text;
  return text.size ();
}

// Expects the lower-case names read_tag makes, with "/" in front for a closing tag.
bool
parts_text (const std::string &name)
{
  for (std::string_view block : {"br", "div", "/div", "p", "/p", "li", "/li", "tr", "/tr", "hr"})
    if (name == block)
      return true;
  return false;
}

// The value of an attribute of a tag ("<img class=x src='a.jpg'>"), entities decoded; empty
// when the tag has none.
std::string
attribute_value (std::string_view tag, std::string_view wanted)
{
  // Skips "<" and the tag's name, so that the name is not taken for an attribute.
  std::size_t i = 1;
  while (i < tag.size () && !is_space (tag[i]) && tag[i] != '>')
    ++i;
  while (i < tag.size ())
    {
      while (i < tag.size () && (is_space (tag[i]) || tag[i] == '/'))
        ++i;
      const std::size_t name_start = i;
      while (i < tag.size () && !is_space (tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/')
        ++i;
      const std::string_view name = tag.substr (name_start, i - name_start);
      // The name is empty at the end of the tag or at a stray "=", and both end the search. Going
      // on only with a name also means each round moves forward.
      if (name.empty ())
        break;
      while (i < tag.size () && is_space (tag[i]))
        ++i;
      std::string_view value;
      if (i < tag.size () && tag[i] == '=')
        {
          ++i;
          while (i < tag.size () && is_space (tag[i]))
            ++i;
          if (i < tag.size () && (tag[i] == '"' || tag[i] == '\''))
            {
              const char quote = tag[i++];
              const std::size_t end = tag.find (quote, i);
              const std::size_t stop = end == std::string_view::npos ? tag.size () : end;
              value = tag.substr (i, stop - i);
              // With an unclosed quote this lands one past the end of the tag, which is why every
              // loop here tests i against the size before reading.
              i = stop + 1;
            }
          else
            {
              const std::size_t value_start = i;
              // Unlike in a name, "/" belongs to an unquoted value: src=a/b.jpg gives the whole
              // "a/b.jpg".
              while (i < tag.size () && !is_space (tag[i]) && tag[i] != '>')
                ++i;
              value = tag.substr (value_start, i - value_start);
            }
        }
      if (equals_lower (name, wanted))
        return decode_entities (value);
    }
  return {};
}

// Anki's sound tag, "[sound:name.mp3]", at text[at]: its length, or 0. `next_close` is the
// first "]" found after an earlier tag's start (0 before any), so that a run of unclosed tags
// is read in one pass.
std::size_t
sound_tag_length (std::string_view text, std::size_t at, std::size_t &next_close)
{
  if (text.compare (at, 7, "[sound:") != 0)
    return 0;
  if (next_close < at + 7)
    next_close = text.find (']', at + 7);
  return next_close == std::string_view::npos ? 0 : next_close - at + 1;
}

bool
opens_ruby (std::string_view html)
{
  for (std::size_t i = html.find ('<'); i != std::string_view::npos; i = html.find ('<', i + 1))
    if (equals_lower (html.substr (i + 1, 4), "ruby"))
      return true;
  return false;
}

}  // namespace

std::optional<RubyParts>
ruby_parts (std::string_view html)
{
  if (!opens_ruby (html))
    return std::nullopt;
  RubyParts parts;
  bool found = false;
  bool in_ruby = false, in_rt = false, in_rp = false;
  std::size_t base_start = 0;   // in parts.reading: where the base the next <rt> reads begins
  for (std::size_t i = 0; i < html.size ();)
    {
      Tag tag;
      const std::size_t length = html[i] == '<' ? read_tag (html.substr (i), tag) : 0;
      std::string_view piece = html.substr (i, length > 0 ? length : 1);
      i += piece.size ();
      if (length > 0 && (tag.name == "ruby" || tag.name == "/ruby"))
        {
          in_ruby = tag.name == "ruby";
          found = true;
          in_rt = in_rp = false;
          base_start = parts.reading.size ();
          continue;
        }
      if (length > 0 && in_ruby)
        {
          // An <rt> or <rp> also ends the one before it, as HTML lets them.
          if (tag.name == "rt" || tag.name == "rp" || tag.name == "/rt")
            {
              if (in_rt)
                base_start = parts.reading.size ();
              in_rt = in_rp = false;
            }
          if (tag.name == "rt")
            {
              parts.reading.erase (base_start);
              in_rt = true;
            }
          else if (tag.name == "rp")
            in_rp = true;
          else if (tag.name == "/rp")
            in_rp = false;
          if (tag.name == "rt" || tag.name == "/rt" || tag.name == "rp" || tag.name == "/rp" || tag.name == "rb"
              || tag.name == "/rb" || tag.name == "rtc" || tag.name == "/rtc")
            continue;
        }
      if (!in_rt && !in_rp)
        parts.base.append (piece);
      if (!in_rp)
        parts.reading.append (piece);
    }
  if (!found)
    return std::nullopt;
  return parts;
}

std::string
without_sound_tags (std::string_view text)
{
  if (text.find ("[sound:") == std::string_view::npos)
    return std::string (text);
  std::string out;
  bool apart = false;   // a tag was left out since the last text
  std::size_t next_close = 0;
  for (std::size_t i = 0; i < text.size ();)
    {
      if (const std::size_t length = text[i] == '[' ? sound_tag_length (text, i, next_close) : 0)
        {
          // The tag stands for a space between the texts around it, none at either end.
          while (!out.empty () && (out.back () == ' ' || out.back () == '\t'))
            out.pop_back ();
          i += length;
          while (i < text.size () && (text[i] == ' ' || text[i] == '\t'))
            ++i;
          apart = true;
          continue;
        }
      if (apart && !out.empty ())
        out += ' ';
      apart = false;
      out += text[i++];
    }
  return out;
}

namespace {

std::string
field_text_of (std::string_view html, bool meaning)
{
  // Text and parting marks first; spaces and separators are settled while appending.
  std::string out;
  bool pending_space = false;
  bool pending_break = false;
  auto append_text = [&] (std::string_view text) {
    for (char c : text)
      {
        if (is_space (c))
          {
            pending_space = true;
            continue;
          }
        if (!out.empty ())
          {
            if (pending_break)
              out += meaning ? "; " : " ";
            else if (pending_space)
              out += ' ';
          }
        pending_space = pending_break = false;
        out += c;
      }
  };

  std::size_t i = 0;
  std::size_t next_close = 0;    // for sound_tag_length
  std::string_view skip_until;   // the closing tag of a style or script
  while (i < html.size ())
    {
      const char c = html[i];
      if (c == '<')
        {
          Tag tag;
          const std::size_t length = read_tag (html.substr (i), tag);
          if (length > 0)
            {
              i += length;
              if (!skip_until.empty ())
                {
                  if (tag.name == skip_until)
                    skip_until = {};
                }
              else if (tag.name == "style")
                skip_until = "/style";
              else if (tag.name == "script")
                skip_until = "/script";
              else if (parts_text (tag.name))
                pending_break = true;
              continue;
            }
        }
      if (!skip_until.empty ())
        {
          ++i;
          continue;
        }
      if (c == '[')
        {
          const std::size_t length = sound_tag_length (html, i, next_close);
          if (length > 0)
            {
              i += length;
              pending_space = true;
              continue;
            }
        }
      if (c == '&')
        {
          gunichar code = 0;
          const std::size_t length = read_entity (html.substr (i), code);
          if (length > 0)
            {
              std::string decoded;
              // A non-breaking space is a space like any other here.
              append_code_point (decoded, code == 0xa0 ? ' ' : code);
              append_text (decoded);
              i += length;
              continue;
            }
        }
      append_text (html.substr (i, 1));
      ++i;
    }
  return out;
}

}  // namespace

std::string
anki_field_text (std::string_view html, bool meaning)
{
  // The bases of ruby are the text; what is written over them is a reading. Once only: what
  // is left of a field after its ruby tags are taken out is never read for ruby again.
  if (auto ruby = ruby_parts (html))
    return field_text_of (ruby->base, meaning);
  return field_text_of (html, meaning);
}

std::string
anki_first_image (std::string_view html)
{
  for (std::size_t i = html.find ('<'); i != std::string_view::npos; i = html.find ('<', i + 1))
    {
      Tag tag;
      const std::size_t length = read_tag (html.substr (i), tag);
      if (length == 0)
        continue;
      if (tag.name == "img")
        {
          std::string source = attribute_value (tag.whole, "src");
          // An image without a source, or with an empty one, is passed over for the next.
          if (!source.empty ())
            return source;
        }
      // Leaves i on the tag's last byte, since the loop searches from i + 1. Jumping over whole
      // tags keeps an <img> inside a comment or a quoted attribute from being found.
      i += length - 1;
    }
  return {};
}

namespace {

bool
is_kanji (gunichar c)
{
  // 々 and 〇 are Han already; 〆 is among the common characters.
  return g_unichar_get_script (c) == G_UNICODE_SCRIPT_HAN || c == 0x3006;
}

bool
is_kana (gunichar c)
{
  const GUnicodeScript script = g_unichar_get_script (c);
  return script == G_UNICODE_SCRIPT_HIRAGANA || script == G_UNICODE_SCRIPT_KATAKANA
         // The long vowel mark, the middle dot and the voicing marks, which kana share with others.
         || c == 0x30fc || c == 0xff70 || c == 0x30fb || (c >= 0x3099 && c <= 0x309c) || c == 0xff9e || c == 0xff9f;
}

// The code point that ends text[0, end), and where it starts; none before `floor`.
gunichar
code_point_before (std::string_view text, std::size_t floor, std::size_t end, std::size_t &start)
{
  const char *found = g_utf8_find_prev_char (text.data () + floor, text.data () + end);
  if (found == nullptr)
    return 0;
  start = static_cast<std::size_t> (found - text.data ());
  const gunichar c = g_utf8_get_char_validated (found, static_cast<gssize> (end - start));
  return c == static_cast<gunichar> (-1) || c == static_cast<gunichar> (-2) ? 0 : c;
}

bool
all_kana (std::string_view text)
{
  if (text.empty ())
    return false;
  const char *end = text.data () + text.size ();
  for (const char *p = text.data (); p < end; p = g_utf8_next_char (p))
    {
      const gunichar c = g_utf8_get_char_validated (p, end - p);
      if (c == static_cast<gunichar> (-1) || c == static_cast<gunichar> (-2) || !is_kana (c))
        return false;
    }
  return true;
}

}  // namespace

Furigana
read_furigana (std::string_view text)
{
  if (text.find ('[') == std::string_view::npos)
    return { std::string (text), std::string (text), false };
  Furigana out;
  // Where the word stood after the last furigana: a base starts after it.
  std::size_t word_floor = 0;
  // The first "]" after the last "[" looked at, kept so that a run of "[" is read in one pass.
  std::size_t next_close = 0;
  for (std::size_t i = 0; i < text.size (); ++i)
    {
      if (text[i] == '[' && next_close <= i)
        next_close = text.find (']', i + 1);
      const std::size_t close = text[i] == '[' ? next_close : std::string_view::npos;
      std::size_t base = out.word.size ();
      std::size_t start = 0;
      if (close == std::string_view::npos || !all_kana (text.substr (i + 1, close - i - 1))
          || !is_kanji (code_point_before (out.word, word_floor, base, start)))
        {
          out.word += text[i];
          out.reading += text[i];
          continue;
        }
      // The base runs back over kanji and kana to a space, a bracket or any other character.
      while (base > word_floor)
        {
          const gunichar c = code_point_before (out.word, word_floor, base, start);
          if (!is_kanji (c) && !is_kana (c))
            break;
          base = start;
        }
      // One space before the base only marks where it starts.
      const std::size_t space = base > word_floor && out.word[base - 1] == ' ' ? 1 : 0;
      const std::size_t base_length = out.word.size () - base;
      out.word.erase (base - space, space);
      out.reading.resize (out.reading.size () - base_length - space);
      out.reading.append (text.substr (i + 1, close - i - 1));
      word_floor = out.word.size ();
      out.found = true;
      i = close;
    }
  return out;
}

std::string
furigana_reading (std::string_view text)
{
  return read_furigana (text).reading;
}

std::string
furigana_word (std::string_view text)
{
  return read_furigana (text).word;
}

bool
has_furigana (std::string_view text)
{
  return read_furigana (text).found;
}

WordWithReading
word_field_text (std::string_view field, const FieldToText &to_text)
{
  const auto ruby = ruby_parts (field);
  Furigana furigana = read_furigana (to_text (ruby ? std::string_view (ruby->base) : field));
  WordWithReading taken { std::move (furigana.word), {} };
  if (ruby)
    {
      // A ruby without <rt> reads nothing.
      taken.reading = read_furigana (to_text (ruby->reading)).reading;
      if (taken.reading == taken.word)
        taken.reading.clear ();
    }
  else if (furigana.found)
    taken.reading = std::move (furigana.reading);
  return taken;
}

std::string
reading_field_text (std::string_view field, const FieldToText &to_text)
{
  const auto ruby = ruby_parts (field);
  return read_furigana (to_text (ruby ? std::string_view (ruby->reading) : field)).reading;
}

}  // namespace kf::exchange
