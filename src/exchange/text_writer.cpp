#include "exchange/text_writer.hpp"

#include "exchange/card_text.hpp"
#include "i18n.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kf::exchange {
namespace {

struct FileCloser { void operator() (std::FILE *file) const noexcept { std::fclose (file); } };
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string
file_name_of (const std::string &path)
{
  g_autofree char *name = g_path_get_basename (path.c_str ());
  return name;
}

// The text in quotes, each quote in it doubled, as our reader and spreadsheets read a field.
std::string
quoted_field (std::string_view text)
{
  std::string quoted = "\"";
  for (char c : text)
    {
      if (c == '"')
        quoted += '"';
      quoted += c;
    }
  quoted += '"';
  return quoted;
}

// A text for a plain tab-separated field: no tab and no line feed may stay in it.
std::string
plain_field (std::string_view text)
{
  std::string out;
  out.reserve (text.size ());
  for (std::size_t i = 0; i < text.size (); ++i)
    switch (text[i])
      {
      case '\t': out += ' '; break;
      case '\r':
        if (i + 1 < text.size () && text[i + 1] == '\n')
          ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out += text[i];
      }
  if (!out.empty () && out.front () == '"')
    return quoted_field (out);
  return out;
}

// Whether the text holds nothing but what Mnemosyne's text import strips from the end of a line
// (Python's idea of white space): written last on a line, such a text would vanish there.
bool
blank_at_line_end (std::string_view text)
{
  for (const char *p = text.data (), *end = text.data () + text.size (); p < end; p = g_utf8_next_char (p))
    {
      const gunichar c = g_utf8_get_char_validated (p, end - p);
      if (c == static_cast<gunichar> (-1) || c == static_cast<gunichar> (-2))
        return false;
      if (!g_unichar_isspace (c) && c != 0x0b && !(c >= 0x1c && c <= 0x1f) && c != 0x85)
        return false;
    }
  return true;
}

std::string
html_field (std::string_view text)
{
  std::string escaped = escape_html (text);
  for (char &c : escaped)
    if (c == '\t')
      c = ' ';
  return escaped;
}

std::string
img_tag (const std::string &src)
{
  return "<img src=\"" + escape_html (src) + "\">";
}

// Writes every card through `line_of`, then closes the file, every failure with its reason.
template <typename LineOf>
std::optional<ExchangeError>
write_lines (const std::string &path, const std::string &header, const NextCard &next, const LineOf &line_of)
{
  const std::string name = file_name_of (path);
  File file (std::fopen (path.c_str (), "we"));
  if (!file)
    return ExchangeError { format_text (_("Could not write %s: %s"), name.c_str (), g_strerror (errno)) };
  std::fputs (header.c_str (), file.get ());
  ExchangeCard card;
  std::string line;
  while (next (card))
    {
      auto made = line_of (card);
      if (auto *error = std::get_if<ExchangeError> (&made))
        return *error;
      const std::string &text = std::get<std::string> (made);
      if (std::fwrite (text.data (), 1, text.size (), file.get ()) != text.size ())
        return ExchangeError { format_text (_("Could not write %s: %s"), name.c_str (), g_strerror (errno)) };
      card = ExchangeCard {};
    }
  if (std::fflush (file.get ()) != 0 || std::ferror (file.get ()))
    return ExchangeError { format_text (_("Could not write %s: %s"), name.c_str (), g_strerror (errno)) };
  std::FILE *raw = file.release ();
  if (std::fclose (raw) != 0)
    return ExchangeError { format_text (_("Could not write %s: %s"), name.c_str (), g_strerror (errno)) };
  return std::nullopt;
}

}  // namespace

std::optional<ExchangeError>
write_tsv_cards (const std::string &path, const NextCard &next, const PictureSrc &picture_src)
{
  bool first_line = true;
  return write_lines (path, "", next, [&] (const ExchangeCard &card) -> std::variant<std::string, ExchangeError> {
    std::string translation = plain_field (card.translation);
    if (!card.picture.empty ())
      {
        auto src = picture_src (card.picture);
        if (auto *error = std::get_if<ExchangeError> (&src))
          return *error;
        translation += img_tag (std::get<std::string> (src));
      }
    std::string word = plain_field (card.word);
    // Our reader, as Anki's, takes the lines at the top of a file that start with "#" for its
    // header: the first card's word is quoted when it starts so.
    if (first_line && !word.empty () && word.front () == '#')
      word = quoted_field (word);
    first_line = false;
    // Mnemosyne takes no empty word or translation, and its stripping of white space at the end
    // of a line would turn a blank last field into a two-column line, or a one-column line it
    // refuses the whole file for when the reading is empty too. A translation of white space
    // only therefore goes as an empty one.
    if (word.empty ())
      word = "&nbsp;";
    if (blank_at_line_end (translation))
      translation = "&nbsp;";
    return word + '\t' + plain_field (card.reading) + '\t' + translation + '\n';
  });
}

std::optional<ExchangeError>
write_anki_text_cards (const std::string &path, const NextCard &next, const PictureSrc &picture_src)
{
  const std::string header = "#separator:tab\n#html:true\n#columns:Word\tReading\tTranslation\tPicture\tTags\n"
                             "#tags column:5\n";
  return write_lines (path, header, next, [&] (const ExchangeCard &card) -> std::variant<std::string, ExchangeError> {
    std::string picture;
    if (!card.picture.empty ())
      {
        auto src = picture_src (card.picture);
        if (auto *error = std::get_if<ExchangeError> (&src))
          return *error;
        picture = img_tag (std::get<std::string> (src));
      }
    // A line that starts with "#" is a header line to our reader and Anki's.
    std::string word = html_field (card.word);
    if (!word.empty () && word.front () == '#')
      word.replace (0, 1, "&#35;");
    return word + '\t' + html_field (card.reading) + '\t' + html_field (card.translation) + '\t'
           + picture + '\t' + (card.learning ? "learning" : "") + '\n';
  });
}

}  // namespace kf::exchange
