#include "exchange/card_text.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>

namespace kf::exchange {
namespace {

// Only the text is lowered, so the prefix must be given in lower case. `at` must not exceed the
// text's size, or the subtraction would wrap round.
bool
starts_with_nocase (std::string_view text, std::size_t at, std::string_view prefix)
{
  if (text.size () - at < prefix.size ())
    return false;
  for (std::size_t i = 0; i < prefix.size (); ++i)
    if (g_ascii_tolower (text[at + i]) != prefix[i])
      return false;
  return true;
}

// Where `word` (lower case) next occurs in `text` from `from` on, in any case; npos when not.
std::size_t
find_nocase (std::string_view text, std::size_t from, std::string_view word)
{
  for (std::size_t at = from; at < text.size (); ++at)
    if (g_ascii_tolower (text[at]) == word[0] && starts_with_nocase (text, at, word))
      return at;
  return std::string_view::npos;
}

// A tag's name, lower case, from just after its "<" (a leading "/" kept).
std::string
tag_name (std::string_view tag)
{
  std::string name;
  for (char c : tag)
    {
      if (c == '/' && name.empty ())
        {
          name += c;
          continue;
        }
      if (!g_ascii_isalnum (c))
        break;
      name += g_ascii_tolower (c);
    }
  return name;
}

// g_unichar_to_utf8 writes up to six bytes without a terminating zero, so the length it returns
// decides how much is appended.
void
append_code_point (std::string &out, gunichar code)
{
  char buffer[6];
  out.append (buffer, static_cast<std::size_t> (g_unichar_to_utf8 (code, buffer)));
}

// The entity at `at` (which holds "&") decoded into `out`; the number of bytes it took, 0 when
// it is no entity this knows, in which case the "&" stays as it is.
std::size_t
decode_entity (std::string_view text, std::size_t at, std::string &out)
{
  // Only as far as the longest entity this knows: a text of "&" alone must not be searched to
  // its end from each of them.
  const std::size_t end = text.substr (0, std::min (text.size (), at + 13)).find (';', at);
  if (end == std::string_view::npos)
    return 0;
  const std::string_view name = text.substr (at + 1, end - at - 1);
  struct Named { std::string_view name; std::string_view text; };
  static constexpr Named named[] = {
    { "amp", "&" }, { "lt", "<" }, { "gt", ">" }, { "quot", "\"" }, { "apos", "'" }, { "nbsp", "\u00a0" },
  };
  for (const Named &entity : named)
    if (name == entity.name)
      {
        out += entity.text;
        return end - at + 1;
      }
  if (name.size () < 2 || name[0] != '#')
    return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr (hex ? 2 : 1);
  if (digits.empty ())
    return 0;
  std::uint32_t code = 0;
  for (char c : digits)
    {
      const int value = hex ? g_ascii_xdigit_value (c) : g_ascii_digit_value (c);
      if (value < 0 || code > 0x10ffff)
        return 0;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t> (value);
    }
  if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
    return 0;
  append_code_point (out, code);
  return end - at + 1;
}

// Decoded output is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
std::string
decode_entities (std::string_view text)
{
  std::string out;
  out.reserve (text.size ());
  for (std::size_t i = 0; i < text.size ();)
    {
      if (text[i] == '&')
        if (const std::size_t taken = decode_entity (text, i, out))
          {
            i += taken;
            continue;
          }
      out += text[i++];
    }
  return out;
}

// Sets `length` only when it returns true. The forms must match exactly, so a break tag with
// attributes is not one here.
bool
is_break_tag (std::string_view text, std::size_t at, std::size_t &length)
{
  for (std::string_view form : { "<br>", "<br/>", "<br />" })
    if (starts_with_nocase (text, at, form))
      {
        length = form.size ();
        return true;
      }
  return false;
}

}  // namespace

std::string
escape_html (std::string_view text)
{
  std::string out;
  out.reserve (text.size ());
  for (std::size_t i = 0; i < text.size (); ++i)
    switch (text[i])
      {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // A CR LF pair is one line break, so its second byte is skipped; a lone CR counts as a break
      // too.
      case '\r':
        if (i + 1 < text.size () && text[i + 1] == '\n')
          ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out += text[i];
      }
  return out;
}

std::string
html_to_text (std::string_view html)
{
  std::string plain;
  plain.reserve (html.size ());
  // The ">" after the last "<" looked at, which serves every "<" before it: found once, not
  // once for each "<" of a text full of them.
  std::size_t close = 0;
  for (std::size_t i = 0; i < html.size ();)
    {
      if (html[i] != '<')
        {
          plain += html[i++];
          continue;
        }
      if (close <= i)
        close = html.find ('>', i);
      if (close == std::string_view::npos)
        {
          // A "<" that opens no tag is text, as a browser shows it.
          plain += html[i++];
          continue;
        }
      const std::string name = tag_name (html.substr (i + 1, close - i - 1));
      if (name.empty ())
        {
          plain += html[i++];
          continue;
        }
      if (name == "br")
        plain += '\n';
      i = close + 1;
    }
  return decode_entities (plain);
}

std::string
breaks_to_text (std::string_view text)
{
  std::string out;
  out.reserve (text.size ());
  for (std::size_t i = 0; i < text.size ();)
    {
      std::size_t length = 0;
      if (text[i] == '<' && is_break_tag (text, i, length))
        {
          out += '\n';
          i += length;
          continue;
        }
      out += text[i++];
    }
  return out;
}

PictureReference
cut_picture_reference (std::string_view text)
{
  constexpr std::size_t none = std::string_view::npos;
  // Every "<img" inside one tag shares the tag's ">" and the "src=" after it: each is searched
  // for once and kept while it still lies ahead, so that a text full of "<img" is one pass.
  // Neither can be where a "<" is, so one found at or before `at` is one to look for again.
  std::size_t close = 0, src = 0, unclosed_src = none;
  for (std::size_t at = text.find ('<'); at != none; at = text.find ('<', at + 1))
    {
      if (!starts_with_nocase (text, at, "<img"))
        continue;
      if (close <= at)
        close = text.find ('>', at);
      if (close == none)
        break;
      if (src <= at)
        src = find_nocase (text, at, "src=");
      if (src == none || src > close || src == unclosed_src)
        continue;
      const std::string_view tag = text.substr (at, close - at + 1);
      std::size_t value = src - at + 4;
      std::string_view found;
      if (value < tag.size () && (tag[value] == '"' || tag[value] == '\''))
        {
          const std::size_t end = tag.find (tag[value], value + 1);
          if (end == std::string_view::npos)
            {
              unclosed_src = src;
              continue;
            }
          found = tag.substr (value + 1, end - value - 1);
        }
      else
        {
          std::size_t end = value;
          while (end < tag.size () && tag[end] != ' ' && tag[end] != '>' && tag[end] != '/')
            ++end;
          found = tag.substr (value, end - value);
        }
      PictureReference cut;
      cut.text = std::string (text.substr (0, at)) + std::string (text.substr (close + 1));
      cut.src = decode_entities (found);
      return cut;
    }
  return { std::string (text), {} };
}

}  // namespace kf::exchange
