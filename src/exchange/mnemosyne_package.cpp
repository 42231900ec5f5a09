/*
 * Unpacks a cards zip in one pass over its entries: the facts go into memory, the pictures into a
 * scratch folder. unpack walks the entries and passes cards.xml to read_xml, METADATA to
 * read_metadata, and pictures to extract or, when no fact needs them, to drain. Entry data is read
 * through read_data, also what the XML parser pulls by way of xml_input, so size limits, progress
 * and cancelling are handled in one place. The first failure is kept in failure_, which stops the
 * loops and becomes the result of unpack. The facts, learning flags and picture paths are complete
 * only after unpack has returned without an error.
 */
#include "exchange/mnemosyne_package.hpp"
#include "i18n.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace kf::exchange {

namespace {

// The log entries a package holds that a word card needs.
constexpr std::string_view entry_card = "6";
constexpr std::string_view entry_tag = "10";
constexpr std::string_view entry_fact = "16";
// A card without a type is a front-to-back one, as Mnemosyne takes it.
constexpr const char *front_to_back_type = "1";
constexpr const char *learning_tag = "learning";
constexpr std::size_t block_size = 64 * 1024;

std::string
shown_name (const std::string &path)
{
  g_autofree char *base = g_path_get_basename (path.c_str ());
  g_autofree char *shown = g_filename_display_name (base);
  return shown;
}

// The first complaint of the XML parser, kept until read_xml turns it into a message. An encoding
// error is flagged apart because it gets a sentence of its own.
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
  // One fault often makes the parser report several more; the first is nearest the cause, so later
  // ones are dropped.
  if (error == nullptr || !problem->message.empty ())
    return;
  problem->message = error->message != nullptr ? error->message : _("unknown error");
  // libxml2 ends its messages with a line feed, which would break the sentence the text is put
  // into.
  const std::size_t newline = problem->message.find ('\n');
  if (newline != std::string::npos)
    problem->message.resize (newline);
  while (!problem->message.empty () && g_ascii_isspace (problem->message.back ()))
    problem->message.pop_back ();
  problem->line = error->line;
  // The error code does not always name the encoding as the cause, so the wording is looked at as
  // well.
  problem->encoding = error->code == XML_ERR_INVALID_ENCODING || error->code == XML_ERR_UNKNOWN_ENCODING
                      || problem->message.find ("UTF-8") != std::string::npos;
}

// A missing attribute and an empty one both come back as "". The parser allocates the value for
// the caller, hence the copy and the xmlFree.
std::string
attribute (xmlTextReaderPtr xml, const char *name)
{
  xmlChar *value = xmlTextReaderGetAttribute (xml, reinterpret_cast<const xmlChar *> (name));
  std::string text = value != nullptr ? reinterpret_cast<const char *> (value) : "";
  xmlFree (value);
  return text;
}

std::string
node_name (xmlTextReaderPtr xml)
{
  // The name belongs to the reader and may not outlast its next step, so a copy is returned.
  const xmlChar *name = xmlTextReaderConstName (xml);
  return name != nullptr ? reinterpret_cast<const char *> (name) : "";
}

// Whole sentences, one a kind: a translation may need to turn the sentence round the kind.
std::string
not_plain_entry (const std::string &name, mode_t type)
{
  switch (type)
    {
    case AE_IFLNK:
      return format_text (_("The cards file holds an entry \"%s\" that is a symbolic link: refused"), name.c_str ());
    case AE_IFIFO:
      return format_text (_("The cards file holds an entry \"%s\" that is a pipe: refused"), name.c_str ());
    case AE_IFCHR:
    case AE_IFBLK:
      return format_text (_("The cards file holds an entry \"%s\" that is a device: refused"), name.c_str ());
    case AE_IFSOCK:
      return format_text (_("The cards file holds an entry \"%s\" that is a socket: refused"), name.c_str ());
    default:
      return format_text (_("The cards file holds an entry \"%s\" that is not a plain file: refused"), name.c_str ());
    }
}

std::string
too_large (std::uint64_t most_bytes)
{
  // Shifting by 20 divides by 1048576: a limit of 1073741824 bytes is shown as 1024 MB.
  return format_text (_("The cards file expands to more than %s MB: refused as a zip bomb"),
                      std::to_string (most_bytes >> 20).c_str ());
}

}  // namespace

// Finds the first img tag that has a quoted src. In `a <img src="x.png">` the tag starts at 2 and
// its '>' is at 18, so the result is start 2, end 19 and "x.png": end is one past the tag, as
// remove_img needs it for erasing. Tags without a usable src are passed over and the search goes
// on behind them.
std::optional<ImgTag>
first_img (const std::string &text)
{
  std::size_t from = 0;
  while (true)
    {
      const std::size_t start = text.find ('<', from);
      if (start == std::string::npos)
        return std::nullopt;
      // For a '<' that opens no img tag the search resumes just behind it, so a stray '<' does not
      // hide a tag that follows.
      from = start + 1;
      // Five characters are the least that can match: '<', "img" and a space. The space keeps
      // longer tag names that begin with "img" out.
      if (text.size () - start < 5 || g_ascii_strncasecmp (text.c_str () + start + 1, "img", 3) != 0
          || !g_ascii_isspace (text[start + 4]))
        continue;
      const std::size_t end = text.find ('>', start);
      if (end == std::string::npos)
        return std::nullopt;
      // The attribute "src" anywhere in the tag, its value quoted either way.
      for (std::size_t i = start + 4; i + 4 < end; i++)
        {
          // The space before "src" keeps out attributes that merely end in it, such as data-src;
          // the '=' demanded below keeps out those that begin with it, such as srcset.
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
          // The value ends at the same kind of quote that opened it, so the other kind may stand
          // inside. A closing quote beyond the tag's end does not count.
          const std::size_t close = text.find (text[j], j + 1);
          if (close == std::string::npos || close > end)
            continue;
          return ImgTag{ start, end + 1, text.substr (j + 1, close - j - 1) };
        }
      from = end + 1;
    }
}

// Brings a name to one form, so that an entry of the zip and a src in a fact can be compared as
// strings: "./media//a.png" and "media\a.png" both become "media/a.png". Returns nothing for a
// name that is absolute, starts like a drive ("C:"), has a ".." part or has no part left.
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
  // at may equal the size, which gives one last, possibly empty part: "a/" yields "a" and then "",
  // which is dropped. The step past the end then stops the loop.
  while (at <= slashed.size ())
    {
      std::size_t slash = slashed.find ('/', at);
      if (slash == std::string::npos)
        slash = slashed.size ();
      const std::string_view part = std::string_view (slashed).substr (at, slash - at);
      // Refused wherever it stands, even in "a/../b", which would stay inside; so no path has to
      // be resolved.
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

// The extension with its dot, or "" unless it is 1 to 10 ASCII letters or digits: "media/cat.jpeg"
// gives ".jpeg", while ".png" (nothing before the dot) and "cat." give "". The result can
// therefore be put into a file name without bringing in a slash or a space.
std::string
plain_extension (std::string_view name)
{
  const std::size_t slash = name.rfind ('/');
  if (slash != std::string_view::npos)
    name.remove_prefix (slash + 1);
  const std::size_t dot = name.rfind ('.');
  if (dot == std::string_view::npos || dot == 0 || name.size () - dot > 11 || name.size () - dot < 2)
    return "";
  for (std::size_t i = dot + 1; i < name.size (); i++)
    if (!g_ascii_isalnum (name[i]))
      return "";
  return std::string (name.substr (dot));
}

// A write may take only part of the data, so it is repeated for the rest, and again after a
// signal. When a write fails, errno is left for the caller's message.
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

MnemosynePackage::MnemosynePackage (const std::string &scratch_folder, const PackageLimits &limits,
                                    const WorkWatch &watch)
  : scratch_ (scratch_folder), limits_ (limits), watch_ (watch)
{
}

bool
MnemosynePackage::is_learning (const MnemosyneFact &fact) const
{
  // Commas on both ends let each id be matched whole: id "12" is not found in ",112,3,". The ids
  // are compared only after all of cards.xml has been read, so a tag entry may come after the
  // cards that use it.
  const std::string tags = "," + fact.tags + ",";
  for (const std::string &id : learning_ids_)
    if (tags.find ("," + id + ",") != std::string::npos)
      return true;
  return false;
}

// Takes a name as package_name returns it. The pointer leads into the map of this package, so it
// must not be used after the package is gone; null means that no such picture was unpacked.
const std::string *
MnemosynePackage::unpacked (const std::string &name) const
{
  const auto found = unpacked_.find (name);
  return found != unpacked_.end () ? &found->second : nullptr;
}

void
MnemosynePackage::fail (std::string why)
{
  // Later failures are often only results of the first, so they do not replace it.
  if (!failure_)
    failure_ = std::move (why);
}

// Returns the number of bytes, 0 at the end of the entry, or -1 after setting failure_. The totals
// run over all entries, so many small ones cannot slip under the limits together.
std::int64_t
MnemosynePackage::read_data (char *buffer, std::size_t size)
{
  const la_ssize_t n = archive_read_data (a_, buffer, size);
  if (n < 0)
    {
      const char *why = archive_error_string (a_);
      fail (format_text (_("The cards file is damaged: %s"), why != nullptr ? why : _("unreadable zip data")));
      return -1;
    }
  if (watch_.stop_asked ())
    {
      // The wording that ExchangeError promises for a cancel, so it is not translated.
      fail ("Cancelled");
      return -1;
    }
  // Progress is measured in compressed bytes consumed, whose total is known beforehand, not in
  // expanded ones. An empty file would divide by zero.
  if (file_size_ > 0)
    watch_.report (std::min (1.0, static_cast<double> (archive_filter_bytes (a_, -1)) / static_cast<double> (file_size_)));
  expanded_ += static_cast<std::uint64_t> (n);
  if (expanded_ > limits_.max_expanded)
    {
      fail (too_large (limits_.max_expanded));
      return -1;
    }
  // Small packages may exceed the ratio, which counts only from ratio_from on. Dividing avoids the
  // overflow a product could have: with a ratio of 100 and a file of 1000 bytes, 100099 expanded
  // bytes pass (1000) and 100100 fail (1001).
  if (expanded_ > limits_.ratio_from && expanded_ / limits_.max_ratio > file_size_)
    {
      fail (format_text (_("The cards file expands to more than %s times its size: refused as a zip bomb"),
                         std::to_string (limits_.max_ratio).c_str ()));
      return -1;
    }
  return n;
}

int
MnemosynePackage::xml_input (void *context, char *buffer, int size)
{
  // The parser takes -1 as a read error and stops; the real reason is in failure_, which read_xml
  // looks at first.
  return static_cast<int> (static_cast<MnemosynePackage *> (context)->read_data (buffer, static_cast<std::size_t> (size)));
}

// Reads the rest of an entry nobody needs instead of letting libarchive skip it, so that its bytes
// count towards the limits and damage in it is noticed.
bool
MnemosynePackage::drain ()
{
  std::vector<char> block (block_size);
  std::int64_t n;
  while ((n = read_data (block.data (), block.size ())) > 0)
    ;
  return n == 0;
}

// Looks for our line in METADATA: what Mnemosyne writes there is a few short lines, so only the
// first block is looked at and the rest drained.
bool
MnemosynePackage::read_metadata ()
{
  std::vector<char> block (block_size);
  const std::int64_t n = read_data (block.data (), block.size ());
  if (n < 0)
    return false;
  std::string_view text (block.data (), static_cast<std::size_t> (n));
  while (!text.empty ())
    {
      // A last line without a line feed gives npos, cut down to the text's size here and again
      // below, so the loop ends with an empty text.
      const std::size_t end = std::min (text.find ('\n'), text.size ());
      std::string_view line = text.substr (0, end);
      if (!line.empty () && line.back () == '\r')
        line.remove_suffix (1);
      learning_tag_complete_ = learning_tag_complete_ || line == complete_learning_tag;
      text.remove_prefix (std::min (end + 1, text.size ()));
    }
  return n == 0 || drain ();
}

bool
MnemosynePackage::extract (const std::string &name)
{
  std::string target;
  int fd;
  // Names of our own: the package's could be anything. Another file of that name in the
  // scratch folder is left alone.
  do
    {
      // The count rises with each try, so a taken name leads to the next: "media/cat.jpg" becomes
      // picture-1.jpg or, if that exists, picture-2.jpg. Only the extension comes from the
      // package.
      target = scratch_ + "/picture-" + std::to_string (++pictures_) + plain_extension (name);
      fd = open (target.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
  while (fd < 0 && errno == EEXIST);
  if (fd < 0)
    {
      fail (format_text (_("Cannot unpack a picture into %s: %s"), scratch_.c_str (), g_strerror (errno)));
      return false;
    }
  std::vector<char> block (block_size);
  std::int64_t n;
  bool written = true;
  while (written && (n = read_data (block.data (), block.size ())) > 0)
    written = write_all (fd, block.data (), static_cast<std::size_t> (n));
  // Saved before close, which may overwrite errno.
  const int write_error = errno;
  if (close (fd) != 0)
    written = false;
  if (!written)
    fail (format_text (_("Cannot unpack a picture into %s: %s"), scratch_.c_str (), g_strerror (write_error)));
  // Also true when read_data failed, in which case written is still true. Only a picture unpacked
  // whole is entered in the map.
  if (failure_)
    return false;
  unpacked_.emplace (name, target);
  return true;
}

void
MnemosynePackage::finish_entry (std::uint64_t number, const std::string &type, const std::string &id,
                                const std::string &fact, const std::string &card_type, const std::string &tags,
                                std::unordered_map<std::string, std::string> &fields)
{
  // The number is only for messages. Entries of other types, such as those naming media files, are
  // passed over.
  const std::string entry = std::to_string (number);
  if (type == entry_tag)
    {
      if (fields["name"] == learning_tag)
        learning_ids_.insert (id);
    }
  else if (type == entry_fact)
    {
      if (id.empty ())
        return fail (format_text (_("cards.xml, entry %s: a fact without an id"), entry.c_str ()));
      // The index is stored rather than a pointer, since facts_ moves its elements as it grows. It
      // is taken before push_back, so it is the place the new fact will have.
      if (!fact_by_id_.emplace (id, facts_.size ()).second)
        return fail (format_text (_("cards.xml, entry %s: a second fact with the id %s"), entry.c_str (), id.c_str ()));
      // Filled by position, so the order must follow the members of MnemosyneFact. A field the
      // entry lacks becomes an empty string.
      facts_.push_back ({ number, std::move (fields["f"]), std::move (fields["p_1"]), std::move (fields["m_1"]),
                          std::move (fields["b"]), {}, {} });
    }
  else if (type == entry_card)
    {
      // A fact has to stand before its cards, as the writer puts it.
      const auto found = fact_by_id_.find (fact);
      if (found == fact_by_id_.end ())
        return fail (format_text (_("cards.xml, entry %s: a card of a fact that is not in the file (%s)"), entry.c_str (),
                                  fact.c_str ()));
      MnemosyneFact &shown = facts_[found->second];
      // The first card decides the type. Since a missing type is replaced here, an empty card_type
      // later means that no card shows the fact, and read_mnemosyne_cards skips it.
      if (shown.card_type.empty ())
        shown.card_type = card_type.empty () ? std::string (front_to_back_type) : card_type;
      // Collects the tags of all the fact's cards: "a" and then "b" give ",a,b". One card tagged
      // as learning is thus enough for the whole fact.
      shown.tags += ",";
      shown.tags += tags;
    }
}

std::optional<std::string>
MnemosynePackage::read_xml ()
{
  static std::once_flag initialised;
  // The parser's global state is set up once, even if several threads read packages at the same
  // time.
  std::call_once (initialised, [] { xmlInitParser (); });

  // Declared before the reader, so it is destroyed after it: the error handler holds a pointer to
  // it.
  XmlProblem problem;
  // No network, no outside document type, no entity substitution: a document type is refused
  // below before any entity could be expanded.
  std::unique_ptr<xmlTextReader, decltype (&xmlFreeTextReader)> xml (
    xmlReaderForIO (xml_input, nullptr, this, "cards.xml", nullptr, XML_PARSE_NONET), xmlFreeTextReader);
  if (!xml)
    return std::string (_("Cannot start the XML reader"));
  xmlTextReaderSetStructuredErrorHandler (xml.get (), note_xml_error, &problem);

  // The place in the file follows from the depth: the root is 0, a log entry 1, a field 2 and its
  // text 3 or more. in_log and in_field tell whether such an element is open, so text between the
  // fields is not collected.
  bool root_seen = false;
  bool in_log = false;
  bool in_field = false;
  std::uint64_t number = 0;
  std::string type, id, fact, card_type, tags, field, text;
  std::unordered_map<std::string, std::string> fields;
  int step = 0;
  while (!failure_ && (step = xmlTextReaderRead (xml.get ())) == 1)
    {
      const int node = xmlTextReaderNodeType (xml.get ());
      const int depth = xmlTextReaderDepth (xml.get ());
      switch (node)
        {
        case XML_READER_TYPE_DOCUMENT_TYPE:
          return std::string (_("cards.xml declares a document type, which a cards file never has: refused"));
        case XML_READER_TYPE_ELEMENT:
          if (depth == 0)
            {
              if (node_name (xml.get ()) != "openSM2sync")
                return format_text (_("Not a Mnemosyne cards file: cards.xml holds <%s>, not <openSM2sync>"),
                                    node_name (xml.get ()).c_str ());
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
              // The reader reports no end for an element written as <log/>, so such an entry is
              // finished right here; the same goes for an empty field below.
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
          // Text may come in several pieces, for instance around a CDATA section, so it is added
          // up until the field ends. Whitespace nodes are included, or a field's blanks would be
          // lost.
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
  // Before the parser's own error: a limit, a cancel or damaged zip data also reaches the parser
  // as a failed read and would otherwise be reported as bad XML.
  if (failure_)
    return failure_;
  // A step of 0 is the regular end of the document, -1 an error. A complaint noted on the way
  // refuses the file even if the reader reached the end.
  if (step != 0 || !problem.message.empty ())
    {
      if (problem.encoding)
        return format_text (_("cards.xml is not UTF-8 (line %d)"), problem.line);
      return format_text (_("cards.xml is not well-formed XML: line %d: %s"), problem.line,
                          problem.message.empty () ? _("cannot be read") : problem.message.c_str ());
    }
  if (!root_seen)
    return std::string (_("cards.xml is empty"));
  // From here on unpack can tell which pictures are needed.
  xml_read_ = true;
  // Notes the one picture each fact can use, looking through the fields in the order
  // read_mnemosyne_cards does. The two have to agree: a picture not noted here is drained if it
  // comes after cards.xml, and its card would then report it as not found.
  for (const MnemosyneFact &pending : facts_)
    for (const std::string *value : { &pending.f, &pending.p_1, &pending.m_1, &pending.b })
      if (const std::optional<ImgTag> img = first_img (*value))
        {
          if (const std::optional<std::string> name = package_name (img->src))
            referenced_.insert (*name);
          break;
        }
  return std::nullopt;
}

std::optional<std::string>
MnemosynePackage::unpack (const std::string &path)
{
  const std::string shown = shown_name (path);
  // Not blocking: a pipe chosen as the file must not hang the open.
  const int fd = open (path.c_str (), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return format_text (_("Cannot open %s: %s"), shown.c_str (), g_strerror (errno));
  struct stat st {};
  if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode))
    {
      close (fd);
      return format_text (S_ISDIR (st.st_mode) ? _("%s is a folder") : _("%s is not a plain file"), shown.c_str ());
    }
  // The base for both the progress and the expansion ratio in read_data.
  file_size_ = static_cast<std::uint64_t> (st.st_size);
  std::unique_ptr<archive, decltype (&archive_read_free)> a (archive_read_new (), archive_read_free);
  // read_data works on this borrowed pointer, while the unique_ptr keeps ownership.
  a_ = a.get ();
  // The reader that starts from the central directory: a zip cut short has none and is refused
  // at once, instead of yielding the entries before the cut.
  if (archive_read_support_format_zip_seekable (a_) != ARCHIVE_OK || archive_read_open_fd (a_, fd, block_size) != ARCHIVE_OK)
    {
      const char *why = archive_error_string (a_);
      close (fd);
      return why != nullptr ? format_text (_("Not a Mnemosyne cards file (%s is not a complete zip: %s)"), shown.c_str (), why)
                            : format_text (_("Not a Mnemosyne cards file (%s is not a complete zip)"), shown.c_str ());
    }

  bool seen_xml = false;
  std::unordered_set<std::string> seen;
  archive_entry *entry = nullptr;
  int step;
  while (!failure_ && (step = archive_read_next_header (a_, &entry)) != ARCHIVE_EOF)
    {
      // A warning still leaves a usable entry; anything worse ends the reading.
      if (step < ARCHIVE_WARN)
        {
          const char *why = archive_error_string (a_);
          const char *reason = why != nullptr ? why : _("unreadable zip entry");
          // The first header is where the central directory is looked for.
          fail (seen.empty () ? format_text (_("Not a Mnemosyne cards file (%s is not a complete zip: %s)"), shown.c_str (), reason)
                              : format_text (_("The cards file is damaged: %s"), reason));
          break;
        }
      const char *raw = archive_entry_pathname_utf8 (entry);
      // libarchive gives no UTF-8 name when it cannot convert one, so the raw bytes are taken and
      // checked below.
      if (raw == nullptr)
        raw = archive_entry_pathname (entry);
      const std::string name = raw != nullptr ? raw : "";
      if (!g_utf8_validate (name.data (), static_cast<gssize> (name.size ()), nullptr))
        {
          fail (_("The cards file holds an entry whose name is not UTF-8: refused"));
          break;
        }
      const std::optional<std::string> inside = package_name (name);
      if (!inside)
        {
          fail (format_text (_("The cards file holds an entry \"%s\" that points outside the package: refused"), name.c_str ()));
          break;
        }
      // A zip has no hard links, but the reader would report one that some tool made up.
      if (archive_entry_hardlink (entry) != nullptr)
        {
          fail (format_text (_("The cards file holds an entry \"%s\" that is a hard link: refused"), name.c_str ()));
          break;
        }
      const mode_t type = archive_entry_filetype (entry);
      if (type == AE_IFDIR)
        continue;
      if (type != AE_IFREG)
        {
          fail (not_plain_entry (name, type));
          break;
        }
      // Refuses an entry by its declared size before anything is expanded: with a limit of 100 and
      // 30 already used, more than 70 is too much. std::min keeps the unsigned subtraction from
      // wrapping. The declared size may be absent or untrue, so read_data counts the real bytes as
      // well.
      if (archive_entry_size_is_set (entry)
          && static_cast<std::uint64_t> (archive_entry_size (entry))
               > limits_.max_expanded - std::min (expanded_, limits_.max_expanded))
        {
          fail (too_large (limits_.max_expanded));
          break;
        }
      // Compared in the form package_name gives, so "a/b.png" and "a//b.png" count as the same
      // entry.
      if (!seen.insert (*inside).second)
        {
          fail (format_text (_("The cards file holds \"%s\" twice"), inside->c_str ()));
          break;
        }
      if (*inside == "cards.xml")
        {
          seen_xml = true;
          // The parser may stop before the entry's last byte; the drain takes what is left.
          // Results of the calls below are not looked at, since a failure is in failure_ and ends
          // the loop.
          if (const auto why = read_xml ())
            fail (*why);
          else
            drain ();
        }
      else if (*inside == "METADATA")
        read_metadata ();
      // A picture before cards.xml is unpacked on the chance that a fact uses it.
      else if (xml_read_ && referenced_.count (*inside) == 0)
        drain ();
      else
        extract (*inside);
    }
  // The archive is freed while the descriptor is still open; archive_read_open_fd does not take it
  // over, so it is closed here.
  a.reset ();
  a_ = nullptr;
  close (fd);
  if (failure_)
    return failure_;
  if (!seen_xml)
    return format_text (_("Not a Mnemosyne cards file: %s holds no cards.xml"), shown.c_str ());
  return std::nullopt;
}

}  // namespace kf::exchange
