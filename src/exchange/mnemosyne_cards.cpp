#include "exchange/mnemosyne_cards.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kf::exchange {

namespace {

// Mnemosyne's own ids for its built-in card types and the log entries a package holds.
constexpr std::string_view vocabulary_type = "3";
constexpr std::string_view front_to_back_type = "1";
constexpr std::string_view both_ways_type = "2";
constexpr std::string_view entry_card = "6";
constexpr std::string_view entry_tag = "10";
constexpr std::string_view entry_fact = "16";
constexpr const char *learning_tag = "learning";
// A fixed id, so that a second export brought into the same Mnemosyne finds the tag it made
// the first time instead of adding "learning (1)".
constexpr const char *learning_tag_id = "kotoba-flashdeck-learning";
constexpr const char *untagged_tag_id = "__UNTAGGED__";
constexpr std::size_t block_size = 64 * 1024;

std::string
error_text (int error)
{
  return g_strerror (error);
}

// A name for people: the file name alone, as the chooser showed it.
std::string
shown_name (const std::string &path)
{
  g_autofree char *base = g_path_get_basename (path.c_str ());
  g_autofree char *shown = g_filename_display_name (base);
  return shown;
}

// ---------------------------------------------------------------------------------------------
// Writing

// Element text: escaped, and only what XML 1.0 can carry. A carriage return is written as a
// reference, since a parser turns a bare one into a line feed; the other control characters
// cannot be written at all and are left out, as Mnemosyne does; bytes that are not UTF-8
// become U+FFFD.
void
append_xml_text (std::string &out, std::string_view text)
{
  const char *p = text.data ();
  const char *end = p + text.size ();
  while (p < end)
    {
      const unsigned char c = static_cast<unsigned char> (*p);
      if (c < 0x80)
        {
          switch (c)
            {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            default:
              if (c >= 0x20 || c == '\t' || c == '\n')
                out += static_cast<char> (c);
            }
          ++p;
          continue;
        }
      const gunichar u = g_utf8_get_char_validated (p, end - p);
      if (u == static_cast<gunichar> (-1) || u == static_cast<gunichar> (-2))
        {
          out += "\xEF\xBF\xBD";
          ++p;
          continue;
        }
      const char *next = g_utf8_next_char (p);
      if (u != 0xFFFE && u != 0xFFFF)
        out.append (p, next - p);
      p = next;
    }
}

bool
is_plain_name (std::string_view name)
{
  if (name.empty () || name.size () > 200 || name[0] == '.')
    return false;
  for (char c : name)
    if (!g_ascii_isalnum (c) && c != '.' && c != '_' && c != '-' && c != '+')
      return false;
  return true;
}

// The extension of a file name when it is short and plain, with its full stop; else "".
std::string
plain_extension (std::string_view name)
{
  const std::size_t dot = name.rfind ('.');
  if (dot == std::string_view::npos || dot == 0 || name.size () - dot > 11 || name.size () - dot < 2)
    return "";
  for (std::size_t i = dot + 1; i < name.size (); i++)
    if (!g_ascii_isalnum (name[i]))
      return "";
  return std::string (name.substr (dot));
}

// A fact's id from its word: the same card exported again updates the fact Mnemosyne has
// instead of adding a second one.
std::string
fact_id_for (const std::string &word, std::unordered_set<std::string> &used)
{
  g_autofree char *digest = g_compute_checksum_for_data (
    G_CHECKSUM_SHA256, reinterpret_cast<const guchar *> (word.data ()), word.size ());
  const std::string base = "kf" + std::string (digest, 20);
  std::string id = base;
  for (unsigned n = 2; !used.insert (id).second; n++)
    id = base + "-" + std::to_string (n);
  return id;
}

struct Picture
{
  std::string source;
  std::string name;  // in the package
};

// Temporary files beside the target, removed unless kept.
struct TempFile
{
  std::string path;
  int fd = -1;

  ~TempFile ()
  {
    if (fd >= 0)
      close (fd);
    if (!path.empty ())
      g_unlink (path.c_str ());
  }

  std::optional<std::string> make (const std::string &folder, const char *stem)
  {
    std::string pattern = folder + "/" + stem + "XXXXXX";
    fd = g_mkstemp_full (pattern.data (), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
      return error_text (errno);
    path = pattern;
    return std::nullopt;
  }
};

bool
write_all (int fd, const char *data, std::size_t size)
{
  while (size > 0)
    {
      const ssize_t n = write (fd, data, size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<std::size_t> (n);
    }
  return true;
}

class ZipWriter
{
public:
  explicit ZipWriter (int fd) : a_ (archive_write_new ())
  {
    ok_ = a_ != nullptr && archive_write_set_format_zip (a_) == ARCHIVE_OK
          && archive_write_set_format_option (a_, "zip", "hdrcharset", "UTF-8") == ARCHIVE_OK
          && archive_write_open_fd (a_, fd) == ARCHIVE_OK;
  }
  ~ZipWriter ()
  {
    if (a_ != nullptr)
      archive_write_free (a_);
  }

  std::optional<std::string> failure () const
  {
    if (ok_)
      return std::nullopt;
    const char *why = a_ != nullptr ? archive_error_string (a_) : nullptr;
    return std::string (why != nullptr ? why : "the zip writer failed");
  }

  bool begin (const std::string &name, std::uint64_t size, bool compressed)
  {
    if (!ok_)
      return false;
    // The one call that may change the compression between entries.
    ok_ = (compressed ? archive_write_zip_set_compression_deflate (a_) : archive_write_zip_set_compression_store (a_))
          == ARCHIVE_OK;
    std::unique_ptr<archive_entry, decltype (&archive_entry_free)> entry (archive_entry_new (), archive_entry_free);
    archive_entry_set_pathname_utf8 (entry.get (), name.c_str ());
    archive_entry_set_filetype (entry.get (), AE_IFREG);
    archive_entry_set_perm (entry.get (), 0644);
    archive_entry_set_size (entry.get (), static_cast<la_int64_t> (size));
    archive_entry_set_mtime (entry.get (), std::time (nullptr), 0);
    ok_ = ok_ && archive_write_header (a_, entry.get ()) == ARCHIVE_OK;
    return ok_;
  }

  bool data (const char *bytes, std::size_t size)
  {
    while (ok_ && size > 0)
      {
        const la_ssize_t n = archive_write_data (a_, bytes, size);
        ok_ = n > 0;
        if (ok_)
          {
            bytes += n;
            size -= static_cast<std::size_t> (n);
          }
      }
    return ok_;
  }

  // Copies `size` bytes of an open file from its start.
  bool copy (int fd, std::uint64_t size)
  {
    std::vector<char> block (block_size);
    if (lseek (fd, 0, SEEK_SET) != 0)
      return ok_ = false;
    while (ok_ && size > 0)
      {
        const ssize_t n = read (fd, block.data (), block.size ());
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          return ok_ = false;
        data (block.data (), static_cast<std::size_t> (n));
        size -= std::min<std::uint64_t> (size, static_cast<std::uint64_t> (n));
      }
    return ok_;
  }

  bool end ()
  {
    ok_ = ok_ && archive_write_finish_entry (a_) == ARCHIVE_OK;
    return ok_;
  }

  bool close ()
  {
    ok_ = ok_ && archive_write_close (a_) == ARCHIVE_OK;
    return ok_;
  }

private:
  archive *a_;
  bool ok_ = false;
};

std::string
metadata_text (std::uint64_t cards)
{
  g_autoptr (GDateTime) now = g_date_time_new_now_local ();
  g_autofree char *date = g_date_time_format (now, "%Y-%m-%d");
  // Mnemosyne shows these seven on import and splits each line at its first colon.
  return "card_set_name:Cards from kotoba-flashdeck\n"
         "author_name:\n"
         "author_email:\n"
         "tags:\n"
         "date:" + std::string (date) + "\n"
         "revision:1\n"
         "notes:" + std::to_string (cards) + " cards\n";
}

// ---------------------------------------------------------------------------------------------
// Reading

struct PendingFact
{
  std::uint64_t entry = 0;
  std::string f, p_1, m_1, b;
  std::string card_type;  // of its first card; empty while no card shows it
  std::string tags;       // its cards' tag ids, comma-separated
};

// A name inside the package, without "." parts and doubled slashes; nullopt when it would climb
// out of the folder it is unpacked into (absolute, or a ".." part).
std::optional<std::string>
package_name (std::string_view name)
{
  std::string slashed (name);
  // A zip made on Windows may separate folders with backslashes.
  for (char &c : slashed)
    if (c == '\\')
      c = '/';
  if (slashed.empty () || slashed[0] == '/' || (slashed.size () > 1 && slashed[1] == ':'))
    return std::nullopt;
  std::string out;
  std::size_t at = 0;
  while (at <= slashed.size ())
    {
      std::size_t slash = slashed.find ('/', at);
      if (slash == std::string::npos)
        slash = slashed.size ();
      const std::string_view part = std::string_view (slashed).substr (at, slash - at);
      if (part == "..")
        return std::nullopt;
      if (!part.empty () && part != ".")
        {
          if (!out.empty ())
            out += '/';
          out += part;
        }
      at = slash + 1;
    }
  if (out.empty ())
    return std::nullopt;
  return out;
}

// The first `<img ... src="NAME" ...>` of a text: where the tag starts and ends, and NAME.
struct ImgTag
{
  std::size_t start = 0;
  std::size_t end = 0;
  std::string src;
};

std::optional<ImgTag>
first_img (const std::string &text)
{
  std::size_t from = 0;
  while (true)
    {
      const std::size_t start = text.find ('<', from);
      if (start == std::string::npos)
        return std::nullopt;
      from = start + 1;
      if (text.size () - start < 5 || g_ascii_strncasecmp (text.c_str () + start + 1, "img", 3) != 0
          || !(g_ascii_isspace (text[start + 4])))
        continue;
      const std::size_t end = text.find ('>', start);
      if (end == std::string::npos)
        return std::nullopt;
      // The attribute "src" anywhere in the tag, its value quoted either way.
      for (std::size_t i = start + 4; i + 4 < end; i++)
        {
          if (!g_ascii_isspace (text[i]) || g_ascii_strncasecmp (text.c_str () + i + 1, "src", 3) != 0)
            continue;
          std::size_t j = i + 4;
          while (j < end && g_ascii_isspace (text[j]))
            j++;
          if (j >= end || text[j] != '=')
            continue;
          j++;
          while (j < end && g_ascii_isspace (text[j]))
            j++;
          if (j >= end || (text[j] != '"' && text[j] != '\''))
            continue;
          const std::size_t close = text.find (text[j], j + 1);
          if (close == std::string::npos || close > end)
            continue;
          return ImgTag{ start, end + 1, text.substr (j + 1, close - j - 1) };
        }
      from = end + 1;
    }
}

// Removes the tag, and the one space our writer (and Mnemosyne's text import) puts between a
// text and a picture at its end or start.
void
remove_img (std::string &text, const ImgTag &tag)
{
  std::size_t start = tag.start;
  std::size_t end = tag.end;
  if (end == text.size () && start > 0 && text[start - 1] == ' ')
    start--;
  else if (start == 0 && end < text.size () && text[end] == ' ')
    end++;
  text.erase (start, end - start);
}

struct PackageReader
{
  PackageReader (const std::string &scratch_folder, const PackageLimits &bounds)
    : scratch (scratch_folder), limits (bounds)
  {
  }

  const std::string &scratch;
  const PackageLimits &limits;
  archive *a = nullptr;
  std::uint64_t file_size = 0;
  std::uint64_t expanded = 0;
  std::optional<std::string> failure;  // the first reason the package cannot be read

  std::vector<PendingFact> facts;
  std::unordered_map<std::string, std::size_t> fact_by_id;
  std::unordered_set<std::string> learning_ids;
  bool xml_read = false;
  std::unordered_set<std::string> referenced;  // picture names the facts use, once the XML is read
  std::unordered_map<std::string, std::string> extracted;  // package name -> scratch path
  std::size_t pictures = 0;

  void fail (std::string why)
  {
    if (!failure)
      failure = std::move (why);
  }

  // The next bytes of the current entry, counted against the bounds; -1 after a failure.
  la_ssize_t read_data (char *buffer, std::size_t size)
  {
    const la_ssize_t n = archive_read_data (a, buffer, size);
    if (n < 0)
      {
        const char *why = archive_error_string (a);
        fail ("The cards file is damaged: " + std::string (why != nullptr ? why : "unreadable zip data"));
        return -1;
      }
    expanded += static_cast<std::uint64_t> (n);
    if (expanded > limits.max_expanded)
      {
        fail ("The cards file expands to more than " + std::to_string (limits.max_expanded >> 20)
              + " MB: refused as a zip bomb");
        return -1;
      }
    if (expanded > limits.ratio_from && expanded / limits.max_ratio > file_size)
      {
        fail ("The cards file expands to more than " + std::to_string (limits.max_ratio)
              + " times its size: refused as a zip bomb");
        return -1;
      }
    return n;
  }

  bool drain ()
  {
    std::vector<char> block (block_size);
    la_ssize_t n;
    while ((n = read_data (block.data (), block.size ())) > 0)
      ;
    return n == 0;
  }

  bool extract (const std::string &name)
  {
    g_autofree char *base = g_path_get_basename (name.c_str ());
    std::string target;
    int fd;
    // Another file of that name in the scratch folder is left alone.
    do
      {
        target = scratch + "/picture-" + std::to_string (++pictures) + plain_extension (base);
        fd = open (target.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      }
    while (fd < 0 && errno == EEXIST);
    if (fd < 0)
      {
        fail ("Cannot unpack a picture into " + scratch + ": " + error_text (errno));
        return false;
      }
    std::vector<char> block (block_size);
    la_ssize_t n;
    bool written = true;
    while (written && (n = read_data (block.data (), block.size ())) > 0)
      written = write_all (fd, block.data (), static_cast<std::size_t> (n));
    const int write_error = errno;
    if (close (fd) != 0)
      written = false;
    if (!written)
      fail ("Cannot unpack a picture into " + scratch + ": " + error_text (write_error));
    if (failure)
      return false;
    extracted.emplace (name, target);
    return true;
  }

  std::optional<std::string> read_xml ();
  void finish_entry (std::uint64_t number, const std::string &type, const std::string &id, const std::string &fact,
                     const std::string &card_type, const std::string &tags,
                     std::unordered_map<std::string, std::string> &fields);
};

int
xml_input (void *context, char *buffer, int size)
{
  auto *reader = static_cast<PackageReader *> (context);
  return static_cast<int> (reader->read_data (buffer, static_cast<std::size_t> (size)));
}

struct XmlProblem
{
  std::string message;
  int line = 0;
  bool encoding = false;
};

void
note_xml_error (void *context, xmlErrorPtr error)
{
  auto *problem = static_cast<XmlProblem *> (context);
  if (error == nullptr || !problem->message.empty ())
    return;
  problem->message = error->message != nullptr ? error->message : "unknown error";
  while (!problem->message.empty () && g_ascii_isspace (problem->message.back ()))
    problem->message.pop_back ();
  const std::size_t newline = problem->message.find ('\n');
  if (newline != std::string::npos)
    problem->message.resize (newline);
  problem->line = error->line;
  problem->encoding = error->code == XML_ERR_INVALID_ENCODING || error->code == XML_ERR_UNKNOWN_ENCODING
                      || problem->message.find ("UTF-8") != std::string::npos;
}

std::string
xml_string (xmlChar *value)
{
  std::string text = value != nullptr ? reinterpret_cast<const char *> (value) : "";
  xmlFree (value);
  return text;
}

std::string
attribute (xmlTextReaderPtr xml, const char *name)
{
  return xml_string (xmlTextReaderGetAttribute (xml, reinterpret_cast<const xmlChar *> (name)));
}

std::string
node_name (xmlTextReaderPtr xml)
{
  const xmlChar *name = xmlTextReaderConstName (xml);
  return name != nullptr ? reinterpret_cast<const char *> (name) : "";
}

void
PackageReader::finish_entry (std::uint64_t number, const std::string &type, const std::string &id,
                             const std::string &fact, const std::string &card_type, const std::string &tags,
                             std::unordered_map<std::string, std::string> &fields)
{
  const std::string where = "cards.xml, entry " + std::to_string (number) + ": ";
  if (type == entry_tag)
    {
      if (fields["name"] == learning_tag)
        learning_ids.insert (id);
    }
  else if (type == entry_fact)
    {
      if (id.empty ())
        return fail (where + "a fact without an id");
      if (!fact_by_id.emplace (id, facts.size ()).second)
        return fail (where + "a second fact with the id " + id);
      facts.push_back ({ number, std::move (fields["f"]), std::move (fields["p_1"]), std::move (fields["m_1"]),
                         std::move (fields["b"]), {}, {} });
    }
  else if (type == entry_card)
    {
      const auto found = fact_by_id.find (fact);
      if (found == fact_by_id.end ())
        return fail (where + "a card of a fact that is not in the file (" + fact + ")");
      PendingFact &shown = facts[found->second];
      // A card without a type is a front-to-back one, as Mnemosyne takes it.
      if (shown.card_type.empty ())
        shown.card_type = card_type.empty () ? std::string (front_to_back_type) : card_type;
      shown.tags += ",";
      shown.tags += tags;
    }
}

std::optional<std::string>
PackageReader::read_xml ()
{
  static std::once_flag initialised;
  std::call_once (initialised, [] { xmlInitParser (); });

  XmlProblem problem;
  // No network, no external document type, no entity substitution: a document type is refused
  // below before any entity could be expanded.
  std::unique_ptr<xmlTextReader, decltype (&xmlFreeTextReader)> xml (
    xmlReaderForIO (xml_input, nullptr, this, "cards.xml", nullptr, XML_PARSE_NONET), xmlFreeTextReader);
  if (!xml)
    return "Cannot start the XML reader";
  xmlTextReaderSetStructuredErrorHandler (xml.get (), note_xml_error, &problem);

  bool root_seen = false;
  bool in_log = false;
  bool in_field = false;
  std::uint64_t number = 0;
  std::string type, id, fact, card_type, tags, field, text;
  std::unordered_map<std::string, std::string> fields;
  int step;
  while (!failure && (step = xmlTextReaderRead (xml.get ())) == 1)
    {
      const int node = xmlTextReaderNodeType (xml.get ());
      const int depth = xmlTextReaderDepth (xml.get ());
      switch (node)
        {
        case XML_READER_TYPE_DOCUMENT_TYPE:
          return "cards.xml declares a document type, which a cards file never has: refused";
        case XML_READER_TYPE_ELEMENT:
          if (depth == 0)
            {
              if (node_name (xml.get ()) != "openSM2sync")
                return "Not a Mnemosyne cards file: cards.xml holds <" + node_name (xml.get ()) + ">, not <openSM2sync>";
              root_seen = true;
            }
          else if (depth == 1 && node_name (xml.get ()) == "log")
            {
              number++;
              type = attribute (xml.get (), "type");
              id = attribute (xml.get (), "o_id");
              fact = attribute (xml.get (), "fact");
              card_type = attribute (xml.get (), "card_t");
              tags = attribute (xml.get (), "tags");
              fields.clear ();
              in_log = !xmlTextReaderIsEmptyElement (xml.get ());
              if (!in_log)
                finish_entry (number, type, id, fact, card_type, tags, fields);
            }
          else if (depth == 2 && in_log)
            {
              field = node_name (xml.get ());
              text.clear ();
              in_field = !xmlTextReaderIsEmptyElement (xml.get ());
              if (!in_field)
                fields[field] = "";
            }
          break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
          if (in_field && depth >= 3)
            {
              const xmlChar *value = xmlTextReaderConstValue (xml.get ());
              if (value != nullptr)
                text += reinterpret_cast<const char *> (value);
            }
          break;
        case XML_READER_TYPE_END_ELEMENT:
          if (depth == 2 && in_field)
            {
              fields[field] = std::move (text);
              text.clear ();
              in_field = false;
            }
          else if (depth == 1 && in_log)
            {
              in_log = false;
              finish_entry (number, type, id, fact, card_type, tags, fields);
            }
          break;
        default:
          break;
        }
    }
  if (failure)
    return failure;
  if (step != 0 || !problem.message.empty ())
    {
      if (problem.encoding)
        return "cards.xml is not UTF-8 (line " + std::to_string (problem.line) + ")";
      return "cards.xml is not well-formed XML: line " + std::to_string (problem.line) + ": "
             + (problem.message.empty () ? std::string ("cannot be read") : problem.message);
    }
  if (!root_seen)
    return "cards.xml is empty";
  xml_read = true;
  for (const PendingFact &pending : facts)
    for (const std::string *value : { &pending.f, &pending.p_1, &pending.m_1, &pending.b })
      if (const std::optional<ImgTag> img = first_img (*value))
        {
          if (const std::optional<std::string> name = package_name (img->src))
            referenced.insert (*name);
          break;
        }
  return std::nullopt;
}

std::string
entry_kind (mode_t type)
{
  switch (type)
    {
    case AE_IFLNK: return "a symbolic link";
    case AE_IFIFO: return "a pipe";
    case AE_IFCHR:
    case AE_IFBLK: return "a device";
    case AE_IFSOCK: return "a socket";
    default: return "not a plain file";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<ExchangeError>
write_mnemosyne_cards (const std::string &path, const NextCard &next)
{
  const std::string shown = shown_name (path);
  g_autofree char *folder_c = g_path_get_dirname (path.c_str ());
  const std::string folder = folder_c;
  if (g_file_test (path.c_str (), G_FILE_TEST_IS_DIR))
    return ExchangeError{ shown + " is a folder" };

  TempFile body;
  if (const auto why = body.make (folder, ".kf-cards-xml-"))
    return ExchangeError{ "Cannot write in " + folder + ": " + *why };

  // The log entries after the header: the two tags, then each card's picture, fact and its two
  // cards (recognition and production), written as they come, so memory does not grow with
  // the cards' texts.
  std::string out = "<log type=\"10\" o_id=\"" + std::string (untagged_tag_id) + "\"><name>" + untagged_tag_id
                    + "</name></log>\n<log type=\"10\" o_id=\"" + learning_tag_id + "\"><name>" + learning_tag
                    + "</name></log>\n";
  std::uint64_t entries = 2;
  std::uint64_t cards = 0;
  std::uint64_t body_size = 0;
  std::unordered_set<std::string> used_ids;
  std::unordered_map<std::string, std::string> name_of_source;
  std::unordered_set<std::string> names_used{ "cards.xml", "METADATA" };
  std::vector<Picture> pictures;

  auto flush = [&] (bool always) {
    if (!always && out.size () < block_size)
      return true;
    body_size += out.size ();
    const bool written = write_all (body.fd, out.data (), out.size ());
    out.clear ();
    return written;
  };

  ExchangeCard card;
  while (next (card))
    {
      cards++;
      std::string picture_name;
      GStatBuf st;
      // A picture the store no longer holds leaves the card without one, as the card list shows it.
      if (!card.picture.empty () && g_stat (card.picture.c_str (), &st) == 0 && S_ISREG (st.st_mode))
        {
          const auto known = name_of_source.find (card.picture);
          if (known != name_of_source.end ())
            picture_name = known->second;
          else
            {
              g_autofree char *base = g_path_get_basename (card.picture.c_str ());
              picture_name = base;
              if (!is_plain_name (picture_name) || names_used.count (picture_name) != 0)
                picture_name = "picture-" + std::to_string (pictures.size () + 1) + plain_extension (base);
              names_used.insert (picture_name);
              name_of_source.emplace (card.picture, picture_name);
              pictures.push_back ({ card.picture, picture_name });
              out += "<log type=\"13\"><fname>" + picture_name + "</fname></log>\n";
              entries++;
            }
        }
      const std::string fact_id = fact_id_for (card.word, used_ids);
      out += "<log type=\"16\" o_id=\"" + fact_id + "\"><f>";
      append_xml_text (out, card.word);
      out += "</f>";
      if (!card.reading.empty ())
        {
          out += "<p_1>";
          append_xml_text (out, card.reading);
          out += "</p_1>";
        }
      out += "<m_1>";
      append_xml_text (out, card.translation);
      if (!picture_name.empty ())
        append_xml_text (out, std::string (card.translation.empty () ? "" : " ") + "<img src=\"" + picture_name + "\">");
      out += "</m_1></log>\n";
      // Every scheduling attribute Mnemosyne's import reads, as it writes them for new cards.
      for (const char *view : { "3.1", "3.2" })
        {
          out += "<log type=\"6\" o_id=\"" + fact_id + "." + (view + 2) + "\" card_t=\"3\" fact=\"" + fact_id
                 + "\" fact_v=\"" + view + "\" tags=\"" + (card.learning ? learning_tag_id : untagged_tag_id)
                 + "\" gr=\"-1\" e=\"2.5\" ac_rp=\"0\" rt_rp=\"0\" lps=\"0\" ac_rp_l=\"0\" rt_rp_l=\"0\""
                   " l_rp=\"-1\" n_rp=\"-1\"></log>\n";
        }
      entries += 3;
      if (!flush (false))
        return ExchangeError{ "Cannot write in " + folder + ": " + error_text (errno) };
      card = ExchangeCard{};
    }
  if (!flush (true))
    return ExchangeError{ "Cannot write in " + folder + ": " + error_text (errno) };

  TempFile zip;
  if (const auto why = zip.make (folder, ".kf-cards-"))
    return ExchangeError{ "Cannot write in " + folder + ": " + *why };
  const std::string header = "<openSM2sync number_of_entries=\"" + std::to_string (entries) + "\">";
  const std::string footer = "</openSM2sync>\n";
  const std::string metadata = metadata_text (cards);
  {
    ZipWriter writer (zip.fd);
    writer.begin ("cards.xml", header.size () + body_size + footer.size (), true);
    writer.data (header.data (), header.size ());
    writer.copy (body.fd, body_size);
    writer.data (footer.data (), footer.size ());
    writer.end ();
    writer.begin ("METADATA", metadata.size (), true);
    writer.data (metadata.data (), metadata.size ());
    writer.end ();
    // Pictures are compressed already: stored as they are, as Mnemosyne stores them.
    for (const Picture &picture : pictures)
      {
        const int fd = open (picture.source.c_str (), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat (fd, &st) != 0)
          {
            const int error = errno;
            if (fd >= 0)
              close (fd);
            return ExchangeError{ "Cannot read the picture " + picture.source + ": " + error_text (error) };
          }
        const bool copied = writer.begin (picture.name, static_cast<std::uint64_t> (st.st_size), false)
                            && writer.copy (fd, static_cast<std::uint64_t> (st.st_size)) && writer.end ();
        close (fd);
        if (!copied)
          break;
      }
    writer.close ();
    if (const auto why = writer.failure ())
      return ExchangeError{ "Cannot write " + shown + ": " + *why };
  }
  if (fsync (zip.fd) != 0 || close (zip.fd) != 0)
    {
      zip.fd = -1;
      return ExchangeError{ "Cannot write " + shown + ": " + error_text (errno) };
    }
  zip.fd = -1;
  if (g_rename (zip.path.c_str (), path.c_str ()) != 0)
    return ExchangeError{ "Cannot write " + shown + ": " + error_text (errno) };
  zip.path.clear ();
  return std::nullopt;
}

std::variant<ReadSummary, ExchangeError>
read_mnemosyne_cards (const std::string &path, const std::string &scratch_folder, const EachCard &each,
                      const PackageLimits &limits)
{
  const std::string shown = shown_name (path);
  // Not blocking: a pipe chosen as the file must not hang the open.
  const int fd = open (path.c_str (), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return ExchangeError{ "Cannot open " + shown + ": " + error_text (errno) };
  struct stat st {};
  if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode))
    {
      close (fd);
      return ExchangeError{ shown + (S_ISDIR (st.st_mode) ? " is a folder" : " is not a plain file") };
    }

  PackageReader reader (scratch_folder, limits);
  reader.file_size = static_cast<std::uint64_t> (st.st_size);
  std::unique_ptr<archive, decltype (&archive_read_free)> a (archive_read_new (), archive_read_free);
  reader.a = a.get ();
  // The reader that starts from the central directory: a zip cut short has none and is refused
  // at once, instead of yielding the entries before the cut.
  if (archive_read_support_format_zip_seekable (a.get ()) != ARCHIVE_OK
      || archive_read_open_fd (a.get (), fd, block_size) != ARCHIVE_OK)
    {
      const char *why = archive_error_string (a.get ());
      close (fd);
      return ExchangeError{ "Not a Mnemosyne cards file (" + shown + " is not a complete zip"
                            + (why != nullptr ? std::string (": ") + why : std::string ()) + ")" };
    }

  bool seen_xml = false;
  std::unordered_set<std::string> seen;
  archive_entry *entry = nullptr;
  int step;
  while (!reader.failure && (step = archive_read_next_header (a.get (), &entry)) != ARCHIVE_EOF)
    {
      if (step < ARCHIVE_WARN)
        {
          const char *why = archive_error_string (a.get ());
          const std::string reason = why != nullptr ? why : "unreadable zip entry";
          // The first header is where the central directory is looked for.
          reader.fail (seen.empty () && !seen_xml
                         ? "Not a Mnemosyne cards file (" + shown + " is not a complete zip: " + reason + ")"
                         : "The cards file is damaged: " + reason);
          break;
        }
      const char *raw = archive_entry_pathname_utf8 (entry);
      if (raw == nullptr)
        raw = archive_entry_pathname (entry);
      const std::string name = raw != nullptr ? raw : "";
      if (!g_utf8_validate (name.data (), static_cast<gssize> (name.size ()), nullptr))
        {
          reader.fail ("The cards file holds an entry whose name is not UTF-8: refused");
          break;
        }
      const std::optional<std::string> inside = package_name (name);
      if (!inside)
        {
          reader.fail ("The cards file holds an entry \"" + name + "\" that points outside the package: refused");
          break;
        }
      const mode_t type = archive_entry_filetype (entry);
      if (archive_entry_hardlink (entry) != nullptr)
        {
          reader.fail ("The cards file holds an entry \"" + name + "\" that is a hard link: refused");
          break;
        }
      if (type == AE_IFDIR)
        continue;
      if (type != AE_IFREG)
        {
          reader.fail ("The cards file holds an entry \"" + name + "\" that is " + entry_kind (type) + ": refused");
          break;
        }
      if (archive_entry_size_is_set (entry)
          && static_cast<std::uint64_t> (archive_entry_size (entry)) > limits.max_expanded - std::min (reader.expanded, limits.max_expanded))
        {
          reader.fail ("The cards file expands to more than " + std::to_string (limits.max_expanded >> 20)
                       + " MB: refused as a zip bomb");
          break;
        }
      if (!seen.insert (*inside).second)
        {
          reader.fail ("The cards file holds \"" + *inside + "\" twice");
          break;
        }
      if (*inside == "cards.xml")
        {
          seen_xml = true;
          if (const auto why = reader.read_xml ())
            reader.fail (*why);
          else
            reader.drain ();
        }
      else if (*inside == "METADATA" || (reader.xml_read && reader.referenced.count (*inside) == 0))
        reader.drain ();
      else
        reader.extract (*inside);
    }
  a.reset ();
  close (fd);
  if (reader.failure)
    return ExchangeError{ *reader.failure };
  if (!seen_xml)
    return ExchangeError{ "Not a Mnemosyne cards file: " + shown + " holds no cards.xml" };

  // Every card is known and checked: only now are they handed over.
  ReadSummary summary;
  auto skip = [&summary] (std::uint64_t line, std::string why) {
    summary.skipped_count++;
    if (summary.first_skipped.size () < 10)
      summary.first_skipped.push_back ({ line, std::move (why) });
  };
  std::size_t missing = 0;
  for (PendingFact &pending : reader.facts)
    {
      if (pending.card_type.empty ())
        {
          skip (pending.entry, "no card shows this fact");
          continue;
        }
      const std::string base = pending.card_type.substr (0, pending.card_type.find ("::"));
      ExchangeCard card;
      std::vector<std::string *> fields;
      if (base == vocabulary_type)
        fields = { &pending.f, &pending.p_1, &pending.m_1 };
      else if (base == front_to_back_type || base == both_ways_type)
        fields = { &pending.f, &pending.b };
      else
        {
          skip (pending.entry, "not a word card (card type " + pending.card_type + ")");
          continue;
        }
      for (std::string *field : fields)
        if (const std::optional<ImgTag> img = first_img (*field))
          {
            remove_img (*field, *img);
            if (const std::optional<std::string> name = package_name (img->src))
              {
                const auto found = reader.extracted.find (*name);
                // A picture the package lacks gets a name that is not there, so that the merge
                // keeps the card without it and counts it as missing.
                card.picture = found != reader.extracted.end ()
                                 ? found->second
                                 : scratch_folder + "/missing-" + std::to_string (++missing) + plain_extension (*name);
              }
            break;
          }
      card.word = std::move (pending.f);
      if (base == vocabulary_type)
        {
          card.reading = std::move (pending.p_1);
          card.translation = std::move (pending.m_1);
        }
      else
        card.translation = std::move (pending.b);
      if (card.word.empty ())
        {
          skip (pending.entry, "no word");
          continue;
        }
      for (const std::string &tag : reader.learning_ids)
        if (("," + pending.tags + ",").find ("," + tag + ",") != std::string::npos)
          card.learning = true;
      summary.uses_learning_tag = summary.uses_learning_tag || card.learning;
      card.line = pending.entry;
      if (!each (card))
        return ExchangeError{ "Cancelled" };
    }
  return summary;
}

std::variant<ReadSummary, ExchangeError>
read_mnemosyne_cards (const std::string &path, const std::string &scratch_folder, const EachCard &each)
{
  return read_mnemosyne_cards (path, scratch_folder, each, PackageLimits{});
}

}  // namespace kf::exchange
