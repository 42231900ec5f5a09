#include "exchange/text_reader.hpp"

#include "exchange/anki_html.hpp"
#include "exchange/card_text.hpp"
#include "i18n.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kf::exchange {
namespace {

// The size of one read and also of the sample: the separator is looked for in the first 65536
// bytes only.
constexpr std::size_t block_bytes = 1 << 16;
// Lines looked at to tell the separator, when no "#separator:" line names it.
constexpr std::size_t sampled_lines = 5;

// Closes the descriptor on every way out of Reader::run. It is passed by reference, because a copy
// would close the same descriptor a second time.
struct FileDescriptor
{
  int fd = -1;
  ~FileDescriptor () { if (fd >= 0) close (fd); }
};

std::string
file_name_of (const std::string &path)
{
  g_autofree char *name = g_path_get_basename (path.c_str ());
  return name;
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters stay whole.
std::string
lower (std::string_view text)
{
  std::string out (text);
  for (char &c : out)
    c = g_ascii_tolower (c);
  return out;
}

// The result is a view into `text` and must not outlive it. A carriage return is dropped at the
// end only, where a CRLF line leaves one.
std::string_view
trim (std::string_view text)
{
  while (!text.empty () && (text.front () == ' ' || text.front () == '\t'))
    text.remove_prefix (1);
  while (!text.empty () && (text.back () == ' ' || text.back () == '\t' || text.back () == '\r'))
    text.remove_suffix (1);
  return text;
}

enum class Column { ignored, word, reading, translation, picture, tags };

// Matches the whole name, apart from case and outer blanks. An unknown name gives `ignored`
// instead of an error, so the columns after it keep their places.
Column
column_of_name (std::string_view name)
{
  const std::string key = lower (trim (name));
  for (const char *word : { "word", "expression", "front", "kanji" })
    if (key == word)
      return Column::word;
  for (const char *reading : { "reading", "kana", "furigana" })
    if (key == reading)
      return Column::reading;
  for (const char *meaning : { "meaning", "translation", "english", "back", "definition" })
    if (key == meaning)
      return Column::translation;
  for (const char *picture : { "picture", "image" })
    if (key == picture)
      return Column::picture;
  if (key == "tags")
    return Column::tags;
  return Column::ignored;
}

// What the header lines at the top of the file said.
struct Header
{
  std::optional<char> separator;
  bool html = false;
  std::vector<std::string> column_names;  // raw, split once the separator is known
  std::string columns_line;
  // 0-based, as the "#… column:" lines of Anki's export name them: columns that are no field.
  std::optional<std::size_t> tags_column;
  std::optional<std::size_t> deck_column;
  std::optional<std::size_t> notetype_column;
  std::optional<std::size_t> guid_column;
  bool learning_tag_complete = false;  // ours: the tag "learning" is on every card being learnt
};

// nullopt for a name it does not know, in which case choose_separator falls back on the sampled
// lines.
std::optional<char>
separator_of_name (std::string_view value)
{
  const std::string name = lower (trim (value));
  if (name == "tab" || name == "\t") return '\t';
  if (name == "comma" || name == ",") return ',';
  if (name == "semicolon" || name == ";") return ';';
  if (name == "space" || name == " ") return ' ';
  if (name == "pipe" || name == "|") return '|';
  if (name == "colon" || name == ":") return ':';
  return std::nullopt;
}

bool
is_true (std::string_view value)
{
  const std::string v = lower (trim (value));
  return v == "true" || v == "yes" || v == "1";
}

void
read_header_line (std::string_view line, Header &header)
{
  line.remove_prefix (1);
  const std::size_t colon = line.find (':');
  if (colon == std::string_view::npos)
    return;
  const std::string key = lower (trim (line.substr (0, colon)));
  const std::string_view value = line.substr (colon + 1);
  if (key == "separator")
    header.separator = separator_of_name (value);
  else if (key == "html")
    header.html = is_true (value);
  else if (key == "learning tag")
    header.learning_tag_complete = lower (trim (value)) == "complete";
  else if (key == "columns")
    header.columns_line = std::string (value);
  else if (key == "tags column" || key == "deck column" || key == "notetype column" || key == "guid column")
    {
      const std::string digits (trim (value));
      char *end = nullptr;
      const unsigned long column = std::strtoul (digits.c_str (), &end, 10);
      if (!digits.empty () && *end == '\0' && column >= 1)
        (key == "tags column"       ? header.tags_column
         : key == "deck column"     ? header.deck_column
         : key == "notetype column" ? header.notetype_column
                                    : header.guid_column)
          = column - 1;
    }
}

// Follows the quotes as records are cut: a quote opens a quoted field only at a field's start,
// and a doubled one inside it stands for one quote.
struct Quotes
{
  bool in_quotes = false;
  bool at_field_start = true;
  bool just_closed = false;

  // Whether `c` ends a field.
  bool follow (char c, char separator)
  {
    if (in_quotes)
      {
        if (c == '"')
          {
            in_quotes = false;
            just_closed = true;
          }
        return false;
      }
    if (c == '"' && just_closed)
      {
        // A doubled quote inside a quoted field.
        in_quotes = true;
        just_closed = false;
        return false;
      }
    just_closed = false;
    if (c == '"' && at_field_start)
      in_quotes = true;
    at_field_start = c == separator;
    return at_field_start;
  }
};

// How many fields each of the first records of `data` has, cut at `separator`; blank lines are
// passed over, as the reading does. The last record counts only when `data` ends the file or
// there is no other, as it may be cut short.
std::vector<std::size_t>
field_counts (std::string_view data, char separator, bool ends_file)
{
  std::vector<std::size_t> counts;
  Quotes quotes;
  std::size_t fields = 1;
  bool blank = true;
  for (const char c : data)
    {
      if (counts.size () == sampled_lines)
        return counts;
      if (c == '\n' && !quotes.in_quotes)
        {
          if (!blank)
            counts.push_back (fields);
          quotes = {};
          fields = 1;
          blank = true;
          continue;
        }
      if (quotes.follow (c, separator))
        ++fields;
      blank = blank && (c == ' ' || c == '\t' || c == '\r');
    }
  if (!blank && (ends_file || counts.empty ()))
    counts.push_back (fields);
  return counts;
}

// The separator of the first records: the first of tab, semicolon and comma that gives them all
// the same number of fields, more than one (so that the commas inside a semicolon file's
// meanings do not win); else the first that gives each more than one; else the first found at
// all; a comma when nothing tells.
char
detect_separator (std::string_view data, bool ends_file)
{
  constexpr std::array<char, 3> candidates { '\t', ';', ',' };
  std::array<std::vector<std::size_t>, 3> counts;
  for (std::size_t i = 0; i < candidates.size (); ++i)
    counts[i] = field_counts (data, candidates[i], ends_file);
  // The rules in turn: the same count on every record, several fields on every one, on any.
  for (int rule = 0; rule < 3; ++rule)
    for (std::size_t i = 0; i < candidates.size (); ++i)
      {
        const std::vector<std::size_t> &n = counts[i];
        const auto several = [] (std::size_t m) { return m > 1; };
        const auto as_first = [&] (std::size_t m) { return m == n[0]; };
        const bool on_all = !n.empty () && std::all_of (n.begin (), n.end (), several);
        const bool taken = rule == 0   ? on_all && std::all_of (n.begin (), n.end (), as_first)
                           : rule == 1 ? on_all
                                       : std::any_of (n.begin (), n.end (), several);
        if (taken)
          return candidates[i];
      }
  return ',';
}

// The text without the white space at its ends (any Unicode space, the ideographic one
// included).
std::string_view
without_outer_space (std::string_view text)
{
  const char *start = text.data (), *end = text.data () + text.size ();
  while (start < end)
    {
      const gunichar c = g_utf8_get_char_validated (start, end - start);
      if (c == static_cast<gunichar> (-1) || c == static_cast<gunichar> (-2) || !g_unichar_isspace (c))
        break;
      start = g_utf8_next_char (start);
    }
  while (end > start)
    {
      const char *last = g_utf8_find_prev_char (start, end);
      if (!last)
        last = start;
      const gunichar c = g_utf8_get_char_validated (last, end - last);
      if (c == static_cast<gunichar> (-1) || c == static_cast<gunichar> (-2) || !g_unichar_isspace (c))
        break;
      end = last;
    }
  return { start, static_cast<std::size_t> (end - start) };
}

// Splits one record (without its line feed) into fields. A field that starts with a quote runs
// to the quote that closes it, a doubled quote inside standing for one; what follows the
// closing quote up to the separator is kept too. White space around a field's text is no part
// of it (a spreadsheet's "猫 , ねこ" means 猫), but inside the quotes it is.
std::vector<std::string>
split_fields (std::string_view record, char separator)
{
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;)
    {
      std::string field;
      if (i < record.size () && record[i] == '"')
        {
          ++i;
          while (i < record.size ())
            {
              if (record[i] == '"')
                {
                  if (i + 1 < record.size () && record[i + 1] == '"')
                    {
                      field += '"';
                      i += 2;
                      continue;
                    }
                  ++i;
                  break;
                }
              field += record[i++];
            }
        }
      const std::size_t rest = i;
      while (i < record.size () && record[i] != separator)
        ++i;
      field += without_outer_space (record.substr (rest, i - rest));
      fields.push_back (std::move (field));
      if (i >= record.size ())
        break;
      ++i;
    }
  return fields;
}

class Reader
{
public:
  Reader (const std::string &path, const EachCard &each, const ByteProgress &progress)
    : path_ (path), each_ (each), progress_ (progress)
  {
    g_autofree char *folder = g_path_get_dirname (path.c_str ());
    folder_ = folder;
    std::string stem = file_name_of (path);
    if (const std::size_t dot = stem.rfind ('.'); dot != std::string::npos && dot > 0)
      stem.resize (dot);
    pictures_folder_ = std::string (folder) + "/" + stem + "-pictures";
    if (g_autofree char *real = realpath (folder, nullptr))
      inside_prefix_ = g_str_has_suffix (real, "/") ? std::string (real) : std::string (real) + "/";
  }

  std::variant<ReadSummary, ExchangeError> run ()
  {
    FileDescriptor file;
    if (auto error = open_file (file))
      return *error;
    std::vector<char> block (block_bytes);
    if (auto error = choose_separator (file, block))
      return *error;
    std::uint64_t done = 0;
    for (;;)
      {
        const ssize_t got = read (file.fd, block.data (), block.size ());
        if (got < 0 && errno == EINTR)
          continue;
        if (got < 0)
          return ExchangeError { format_text (_("Could not read %s: %s"), file_name_of (path_).c_str (), g_strerror (errno)) };
        if (got == 0)
          break;
        std::string_view data (block.data (), static_cast<std::size_t> (got));
        done += static_cast<std::uint64_t> (got);
        if (auto error = feed (data))
          return *error;
        // After every block, so that a cancel is answered within one even inside a long line
        // or a run of lines that make no card.
        if (progress_ && !progress_ (done, size_))
          return ExchangeError { "Cancelled" };
      }
    if (auto error = finish ())
      return *error;
    summary_.uses_learning_tag = summary_.uses_learning_tag || header_.learning_tag_complete;
    if (cards_ == 0 && summary_.skipped_count == 0)
      return ExchangeError { format_text (_("%s has no cards."), file_name_of (path_).c_str ()) };
    return summary_;
  }

private:
  // Checks the kind of file on the open descriptor, so that nothing can be swapped in between the
  // check and the reading. The size found here is the total given to the progress callback.
  std::optional<ExchangeError> open_file (FileDescriptor &file)
  {
    const std::string name = file_name_of (path_);
    // Without waiting: a FIFO without a writer would block a plain open for good.
    file.fd = open (path_.c_str (), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0)
      return ExchangeError { format_text (_("Could not open %s: %s"), name.c_str (), g_strerror (errno)) };
    struct stat info;
    if (fstat (file.fd, &info) != 0)
      return ExchangeError { format_text (_("Could not open %s: %s"), name.c_str (), g_strerror (errno)) };
    if (S_ISDIR (info.st_mode))
      return ExchangeError { format_text (_("%s is a folder, not a file of cards."), name.c_str ()) };
    if (!S_ISREG (info.st_mode))
      return ExchangeError { format_text (_("%s is not a regular file (a pipe or a device), so it cannot be imported."),
                                          name.c_str ()) };
    if (info.st_size == 0)
      return ExchangeError { format_text (_("%s is empty."), name.c_str ()) };
    // Not waiting was needed for the open alone. Now that the file is known to be a regular one,
    // the flag is taken off again before any read.
    const int flags = fcntl (file.fd, F_GETFL);
    if (flags < 0 || fcntl (file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      return ExchangeError { format_text (_("Could not read %s: %s"), name.c_str (), g_strerror (errno)) };
    size_ = static_cast<std::uint64_t> (info.st_size);
    return std::nullopt;
  }

  // The separator from the "#separator:" line, else from the first lines of the first block;
  // the file is then read again from its start.
  std::optional<ExchangeError> choose_separator (FileDescriptor &file, std::vector<char> &block)
  {
    std::size_t filled = 0;
    while (filled < block.size ())
      {
        const ssize_t got = read (file.fd, block.data () + filled, block.size () - filled);
        if (got < 0 && errno == EINTR)
          continue;
        if (got < 0)
          return ExchangeError { format_text (_("Could not read %s: %s"), file_name_of (path_).c_str (), g_strerror (errno)) };
        if (got == 0)
          break;
        filled += static_cast<std::size_t> (got);
      }
    std::string_view data (block.data (), filled);
    // Left out of the reading too: before a quote it would keep the quote from opening a field.
    const bool byte_order_mark = data.substr (0, 3) == "\xef\xbb\xbf";
    if (byte_order_mark)
      data.remove_prefix (3);
    Header header;
    while (!data.empty () && data[0] == '#')
      {
        const std::size_t end = std::min (data.find ('\n'), data.size ());
        read_header_line (data.substr (0, end), header);
        data.remove_prefix (std::min (end + 1, data.size ()));
      }
    separator_ = header.separator ? *header.separator : detect_separator (data, filled < block.size ());
    const off_t start = byte_order_mark ? 3 : 0;
    if (lseek (file.fd, start, SEEK_SET) != start)
      return ExchangeError { format_text (_("Could not read %s: %s"), file_name_of (path_).c_str (), g_strerror (errno)) };
    return std::nullopt;
  }

  // Cuts the stream into records: a line feed ends one unless it is inside a quoted field.
  std::optional<ExchangeError> feed (std::string_view data)
  {
    for (std::size_t i = 0; i < data.size (); ++i)
      {
        const char c = data[i];
        if (c == '\n' && !quotes_.in_quotes)
          {
            if (auto error = end_record ())
              return error;
            continue;
          }
        if (c == '\n')
          ++newlines_in_record_;
        if (record_.size () >= max_record_bytes)
          return ExchangeError { format_text (
            quotes_.in_quotes
              ? _("Line %s of %s is longer than 1 MB (a quote that is never closed?), so the file is not imported.")
              : _("Line %s of %s is longer than 1 MB, so the file is not imported."),
            std::to_string (record_line_).c_str (), file_name_of (path_).c_str ()) };
        quotes_.follow (c, *separator_);
        record_ += c;
      }
    return std::nullopt;
  }

  std::optional<ExchangeError> end_record ()
  {
    std::string record = std::move (record_);
    record_.clear ();
    const std::uint64_t line = record_line_;
    record_line_ += 1 + newlines_in_record_;
    newlines_in_record_ = 0;
    quotes_ = {};
    return take_record (std::move (record), line);
  }

  std::optional<ExchangeError> finish ()
  {
    if (!record_.empty () || quotes_.in_quotes)
      {
        if (quotes_.in_quotes)
          {
            skip (record_line_, _("a quote is never closed"));
            record_.clear ();
          }
        else if (auto error = end_record ())
          return error;
      }
    return std::nullopt;
  }

  std::optional<ExchangeError> take_record (std::string record, std::uint64_t line)
  {
    if (!g_utf8_validate_len (record.data (), record.size (), nullptr))
      return ExchangeError { format_text (_("Line %s of %s is not UTF-8 text, so the file is not imported."),
                                          std::to_string (line).c_str (), file_name_of (path_).c_str ()) };
    if (!record.empty () && record.back () == '\r')
      record.pop_back ();
    if (in_header_)
      {
        if (!record.empty () && record[0] == '#')
          {
            read_header_line (record, header_);
            return std::nullopt;
          }
        in_header_ = false;
        start_columns ();
      }
    return take_line (record, line);
  }

  void start_columns ()
  {
    const char separator = *separator_;
    if (!header_.columns_line.empty ())
      for (const std::string &name : split_fields (header_.columns_line, separator))
        columns_.push_back (column_of_name (name));
    // Without names the columns that are no field are taken out line by line (take_line).
    if (columns_.empty ())
      return;
    for (const auto &[column, kind] : { std::pair { header_.tags_column, Column::tags },
                                        { header_.deck_column, Column::ignored },
                                        { header_.notetype_column, Column::ignored },
                                        { header_.guid_column, Column::ignored } })
      if (column)
        {
          if (columns_.size () <= *column)
            columns_.resize (*column + 1, Column::ignored);
          columns_[*column] = kind;
        }
  }

  bool is_meta_column (std::size_t i) const
  {
    return header_.tags_column == i || header_.deck_column == i || header_.notetype_column == i
           || header_.guid_column == i;
  }

  void take_tags (const std::string &field, ExchangeCard &card)
  {
    g_auto (GStrv) tags = g_strsplit_set (field.c_str (), " \u3000", -1);
    for (char **tag = tags; *tag; ++tag)
      if (g_ascii_strcasecmp (*tag, "learning") == 0)
        {
          card.learning = true;
          summary_.uses_learning_tag = true;
        }
  }

  // The count goes on rising, but only the first kept_skipped_lines reasons are stored, so a file
  // full of bad lines does not fill the memory.
  void skip (std::uint64_t line, std::string why)
  {
    ++summary_.skipped_count;
    if (summary_.first_skipped.size () < kept_skipped_lines)
      summary_.first_skipped.push_back ({ line, std::move (why) });
  }

  // Ruby and sound tags as a package's fields carry them, with HTML on or off.
  std::string text_of (std::string_view field) const
  {
    if (auto ruby = ruby_parts (field))
      return text_without_ruby_of (ruby->base);
    return text_without_ruby_of (field);
  }

  std::string text_without_ruby_of (std::string_view field) const
  {
    if (header_.html)
      return html_to_text (without_sound_tags (field));
    // How our export writes an empty text, which Mnemosyne would refuse.
    if (field == "&nbsp;")
      return {};
    return breaks_to_text (without_sound_tags (field));
  }

  // The picture a card names must lie inside the file's own folder ("NAME-pictures" and every
  // other folder below it included): no absolute name, no "..", no link leading out, so that a
  // shared file cannot bring in whatever else is on the disk. Looked up beside the file, then in
  // "NAME-pictures"; one found in neither is given beside the file, for the merge to report as
  // not found. A refused name leaves the path empty and says why in `problem`.
  std::string picture_path (const std::string &src, std::string &problem) const
  {
    if (src.empty ())
      return {};
    const auto refuse = [&] {
      problem = format_text (_("picture %s is not in the file's folder"), src.c_str ());
      return std::string ();
    };
    if (g_path_is_absolute (src.c_str ()) || inside_prefix_.empty ())
      return refuse ();
    for (std::size_t start = 0;;)
      {
        const std::size_t end = src.find ('/', start);
        if (src.compare (start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
          return refuse ();
        if (end == std::string::npos)
          break;
        start = end + 1;
      }
    for (const std::string *folder : { &folder_, &pictures_folder_ })
      {
        g_autofree char *real = realpath ((*folder + "/" + src).c_str (), nullptr);
        if (real == nullptr)
          continue;
        if (!g_str_has_prefix (real, inside_prefix_.c_str ()))
          return refuse ();
        return real;
      }
    return folder_ + "/" + src;
  }

  std::optional<ExchangeError> take_line (const std::string &record, std::uint64_t line)
  {
    if (trim (record).empty ())
      return std::nullopt;
    std::vector<std::string> fields = split_fields (record, *separator_);
    ExchangeCard card;
    card.line = line;
    std::string picture_src;
    std::string word_reading;   // what the word's ruby or furigana reads
    const FieldToText to_text = [this] (std::string_view field) { return text_of (field); };
    const auto take_word = [&] (const std::string &field) {
      WordWithReading taken = word_field_text (field, to_text);
      card.word = std::move (taken.word);
      word_reading = std::move (taken.reading);
    };
    const auto take_picture = [&] (std::string &field) {
      if (field.find ('<') == std::string::npos)
        return;
      PictureReference cut = cut_picture_reference (field);
      if (cut.src.empty ())
        return;
      field = std::move (cut.text);
      if (picture_src.empty ())
        picture_src = std::move (cut.src);
    };
    if (columns_.empty ())
      {
        // Anki's guid, note type, deck and tags columns are no field of the card: the fields are
        // the others, by position.
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < fields.size (); ++i)
          if (header_.tags_column == i)
            take_tags (fields[i], card);
          else if (!is_meta_column (i))
            rest.push_back (std::move (fields[i]));
        fields = std::move (rest);
        if (fields.empty ())
          {
            skip (line, _("no word"));
            return std::nullopt;
          }
        if (fields.size () == 1)
          {
            skip (line, _("only one field"));
            return std::nullopt;
          }
        // Two fields are a front and a back, as every flash card program writes them.
        std::string *word = &fields[0];
        std::string *reading = fields.size () >= 3 ? &fields[1] : nullptr;
        std::string *translation = fields.size () >= 3 ? &fields[2] : &fields[1];
        for (std::string *field : { word, reading, translation })
          if (field)
            take_picture (*field);
        if (fields.size () >= 4)
          {
            take_picture (fields[3]);
            if (picture_src.empty ())
              picture_src = std::string (trim (fields[3]));
          }
        take_word (*word);
        if (reading)
          card.reading = reading_field_text (*reading, to_text);
        card.translation = text_of (*translation);
      }
    else
      {
        if (fields.size () == 1 && columns_.size () > 1)
          {
            skip (line, _("only one field"));
            return std::nullopt;
          }
        for (std::size_t i = 0; i < fields.size () && i < columns_.size (); ++i)
          switch (columns_[i])
            {
            case Column::word:
              take_picture (fields[i]);
              take_word (fields[i]);
              break;
            case Column::reading:
              take_picture (fields[i]);
              card.reading = reading_field_text (fields[i], to_text);
              break;
            case Column::translation:
              take_picture (fields[i]);
              card.translation = text_of (fields[i]);
              break;
            case Column::picture:
              take_picture (fields[i]);
              if (picture_src.empty ())
                picture_src = text_of (trim (fields[i]));
              break;
            case Column::tags: take_tags (fields[i], card); break;
            case Column::ignored: break;
            }
      }
    if (card.reading.empty ())
      card.reading = std::move (word_reading);
    if (card.word.empty ())
      {
        skip (line, _("no word"));
        return std::nullopt;
      }
    card.picture = picture_path (picture_src, card.picture_problem);
    card.picture_name = picture_src;
    ++cards_;
    if (!each_ (card))
      return ExchangeError { "Cancelled" };
    return std::nullopt;
  }

  const std::string &path_;
  const EachCard &each_;
  const ByteProgress &progress_;
  std::string folder_;
  std::string pictures_folder_;
  std::string inside_prefix_;  // the folder's real path and "/": every picture's real path starts so
  std::uint64_t size_ = 0;

  std::string record_;
  std::uint64_t record_line_ = 1;
  std::uint64_t newlines_in_record_ = 0;
  Quotes quotes_;

  bool in_header_ = true;
  Header header_;
  // Set by choose_separator before the first feed; track_quotes, start_columns and take_line read
  // it without asking whether it is there.
  std::optional<char> separator_;
  std::vector<Column> columns_;

  ReadSummary summary_;
  std::uint64_t cards_ = 0;
};

}  // namespace

std::variant<ReadSummary, ExchangeError>
read_text_cards (const std::string &path, const EachCard &each, const ByteProgress &progress)
{
  return Reader (path, each, progress).run ();
}

}  // namespace kf::exchange
