/*
 * Reduces the HTML of a field to plain text, finds its first picture and splits furigana into word
 * and reading. It scans bytes instead of building a tree: the readers of tags, entities and sound
 * tags take a view that starts at the mark and return the length they used, where 0 means the mark
 * is an ordinary character and the caller goes on past it. The marks are all ASCII, which never
 * occurs inside a multi-byte UTF-8 character, so stepping by bytes does not split one wrongly. No
 * state is kept between calls.
 */
#include "anki_html.hpp"

#include <array>
#include <cstdint>
#include <glib.h>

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
  const std::size_t end = text.find (';');
  // Refuses "&;" and a semicolon too far off to belong to this "&", so "this & that, and so on;"
  // stays text. For "&amp;" end is 4, the body is "amp" and the length returned is 5.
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
          // Checked after each digit, so the value is at most 0x10ffff before the next
          // multiplication by 16 and cannot overflow 32 bits, however many leading zeros or digits
          // there are.
          if (value > 0x10ffff)
            return 0;
        }
      // Zero would put a NUL byte into the text, and surrogates such as 0xd800 have no valid UTF-8
      // form.
      if (value == 0 || !g_unichar_validate (value))
        return 0;
      code = value;
      return end + 1;
    }
  // Unlike the hex digits, names are matched with their case: "&AMP;" stays as written.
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

// Anki's sound tag, "[sound:name.mp3]", at the start of text: its length, or 0.
std::size_t
sound_tag_length (std::string_view text)
{
  if (text.substr (0, 7) != "[sound:")
    return 0;
  const std::size_t end = text.find (']', 7);
  return end == std::string_view::npos ? 0 : end + 1;
}

}  // namespace

// White space and block tags are only noted as pending and written before the next visible
// character. That folds runs into one separator and trims both ends: nothing is written while out
// is empty, and what is pending at the end is dropped. "<div>a</div> <div>b</div>" gives "a; b"
// for a meaning and "a b" otherwise.
std::string
anki_field_text (std::string_view html, bool meaning)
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
            // A break outranks a space, so "a <br> b" in a meaning gets one "; " and no extra
            // space.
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
              // Inside a style or script other tags are read but have no effect; the matching
              // closing tag alone ends the skipping.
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
      // Comes after the tag handling, or the closing tag would be skipped too and the rest of the
      // field lost.
      if (!skip_until.empty ())
        {
          ++i;
          continue;
        }
      if (c == '[')
        {
          const std::size_t length = sound_tag_length (html.substr (i));
          if (length > 0)
            {
              i += length;
              // The dropped tag still parts the words around it: "a[sound:x.mp3]b" becomes "a b".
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
              // Decoded characters go straight to the output, so "&lt;b&gt;" ends up as the text
              // "<b>" and is not taken for a tag, while a decoded line feed folds like any white
              // space.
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

bool
has_furigana (std::string_view text)
{
  // The closing bracket has to come after the first opening one: "a]b[" holds no furigana.
  const std::size_t open = text.find ('[');
  return open != std::string_view::npos && text.find (']', open) != std::string_view::npos;
}

namespace {

// A space followed by a base and its brackets, with no space between them.
bool
space_marks_base (std::string_view text, std::size_t space)
{
  for (std::size_t j = space + 1; j < text.size (); ++j)
    {
      // True for the space in "お 茶[ちゃ]". A bracket directly after the space has no base, so that
      // space stays in the text.
      if (text[j] == '[')
        return j > space + 1;
      if (text[j] == ' ' || text[j] == ']')
        return false;
    }
  return false;
}

// Copies text to out and remembers where the current base starts there. At a bracket the reading
// replaces everything from base_start on; the word just drops the bracket. For "日本[にほん]語[ご]" the
// reading swaps "日本" for "にほん", moves base_start behind it, then swaps "語" for "ご". Without a
// marking space the base reaches back to the previous bracket or the start, so "お茶[ちゃ]" reads "ちゃ"
// and "お 茶[ちゃ]" reads "おちゃ".
std::string
furigana (std::string_view text, bool reading)
{
  std::string out;
  std::size_t base_start = 0;   // in out
  for (std::size_t i = 0; i < text.size (); ++i)
    {
      const char c = text[i];
      if (c == ' ' && space_marks_base (text, i))
        {
          base_start = out.size ();
          continue;
        }
      if (c == '[')
        {
          const std::size_t end = text.find (']', i + 1);
          if (end == std::string_view::npos)
            {
              // An unclosed bracket is no furigana; the rest is kept as written.
              out.append (text.substr (i));
              break;
            }
          if (reading)
            {
              out.erase (base_start);
              out.append (text.substr (i + 1, end - i - 1));
            }
          base_start = out.size ();
          i = end;
          continue;
        }
      out += c;
    }
  return out;
}

}  // namespace

std::string
furigana_reading (std::string_view text)
{
  return furigana (text, true);
}

std::string
furigana_word (std::string_view text)
{
  return furigana (text, false);
}

}  // namespace kf::exchange
