#include "exchange/mnemosyne_cards.hpp"

#include "i18n.hpp"

#include "exchange/mnemosyne_package.hpp"
#include "exchange/zip_writer.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kf::exchange {

namespace {

// Mnemosyne's own ids for its built-in card types.
constexpr std::string_view vocabulary_type = "3";
constexpr std::string_view front_to_back_type = "1";
constexpr std::string_view both_ways_type = "2";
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

std::string
metadata_text (std::uint64_t cards)
{
  g_autoptr (GDateTime) now = g_date_time_new_now_local ();
  g_autofree char *date = g_date_time_format (now, "%Y-%m-%d");
  // Mnemosyne shows the first seven on import and splits each line at its first colon. The
  // last is ours, which Mnemosyne keeps to itself: the tag "learning" is on every card being
  // learnt, so that a card without it comes back as not being learnt even when no card has it.
  // Mnemosyne writes a METADATA of its own on export, so only our files carry it.
  return "card_set_name:Cards from kotoba-flashdeck\n"
         "author_name:\n"
         "author_email:\n"
         "tags:\n"
         "date:" + std::string (date) + "\n"
         "revision:1\n"
         "notes:" + std::to_string (cards) + " cards\n"
         + std::string (complete_learning_tag) + "\n";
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

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<ExchangeError>
write_mnemosyne_cards (const std::string &path, const NextCard &next)
{
  const std::string shown = shown_name (path);
  g_autofree char *folder_c = g_path_get_dirname (path.c_str ());
  const std::string folder = folder_c;
  if (g_file_test (path.c_str (), G_FILE_TEST_IS_DIR))
    return ExchangeError{ format_text (_("%s is a folder"), shown.c_str ()) };

  TempFile body;
  if (const auto why = body.make (folder, ".kf-cards-xml-"))
    return ExchangeError{ format_text (_("Cannot write in %s: %s"), folder.c_str (), why->c_str ()) };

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
        return ExchangeError{ format_text (_("Cannot write in %s: %s"), folder.c_str (), error_text (errno).c_str ()) };
      card = ExchangeCard{};
    }
  if (!flush (true))
    return ExchangeError{ format_text (_("Cannot write in %s: %s"), folder.c_str (), error_text (errno).c_str ()) };

  TempFile zip;
  if (const auto why = zip.make (folder, ".kf-cards-"))
    return ExchangeError{ format_text (_("Cannot write in %s: %s"), folder.c_str (), why->c_str ()) };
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
            return ExchangeError{ format_text (_("Cannot read the picture %s: %s"), picture.source.c_str (),
                                                 error_text (error).c_str ()) };
          }
        const bool copied = writer.begin (picture.name, static_cast<std::uint64_t> (st.st_size), false)
                            && writer.copy (fd, static_cast<std::uint64_t> (st.st_size)) && writer.end ();
        close (fd);
        if (!copied)
          break;
      }
    writer.close ();
    if (const auto why = writer.failure ())
      return ExchangeError{ format_text (_("Cannot write %s: %s"), shown.c_str (), why->c_str ()) };
  }
  if (fsync (zip.fd) != 0 || close (zip.fd) != 0)
    {
      zip.fd = -1;
      return ExchangeError{ format_text (_("Cannot write %s: %s"), shown.c_str (), error_text (errno).c_str ()) };
    }
  zip.fd = -1;
  if (g_rename (zip.path.c_str (), path.c_str ()) != 0)
    return ExchangeError{ format_text (_("Cannot write %s: %s"), shown.c_str (), error_text (errno).c_str ()) };
  zip.path.clear ();
  return std::nullopt;
}

std::variant<ReadSummary, ExchangeError>
read_mnemosyne_cards (const std::string &path, const std::string &scratch_folder, const EachCard &each,
                      const PackageLimits &limits, const WorkWatch &watch)
{
  MnemosynePackage package (scratch_folder, limits, watch);
  if (const std::optional<std::string> why = package.unpack (path))
    return ExchangeError{ *why };

  // Every card is known and checked: only now are they handed over.
  ReadSummary summary;
  auto skip = [&summary] (std::uint64_t line, std::string why) {
    summary.skipped_count++;
    if (summary.first_skipped.size () < 10)
      summary.first_skipped.push_back ({ line, std::move (why) });
  };
  summary.uses_learning_tag = package.learning_tag_complete ();
  // A card is told by its place among the package's facts: the entries of cards.xml mean
  // nothing to a learner.
  std::uint64_t number = 0;
  for (MnemosyneFact &pending : package.facts ())
    {
      ++number;
      if (pending.card_type.empty ())
        {
          skip (number, _("no card shows this fact"));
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
          skip (number, format_text (_("not a word card (card type %s)"), pending.card_type.c_str ()));
          continue;
        }
      for (std::string *field : fields)
        if (const std::optional<ImgTag> img = first_img (*field))
          {
            remove_img (*field, *img);
            // A picture the package lacks, or a name that would lead out of it, leaves the card
            // without one, which the merge counts; the package's own name is the one shown.
            const std::optional<std::string> name = package_name (img->src);
            const std::string *unpacked = name ? package.unpacked (*name) : nullptr;
            card.picture_name = name ? *name : img->src;
            if (unpacked != nullptr)
              card.picture = *unpacked;
            else
              card.picture_problem = format_text (_("picture %s not found"), card.picture_name.c_str ());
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
          skip (number, _("no word"));
          continue;
        }
      card.learning = package.is_learning (pending);
      summary.uses_learning_tag = summary.uses_learning_tag || card.learning;
      card.line = number;
      if (!each (card))
        return ExchangeError{ "Cancelled" };
    }
  return summary;
}

std::variant<ReadSummary, ExchangeError>
read_mnemosyne_cards (const std::string &path, const std::string &scratch_folder, const EachCard &each,
                      const WorkWatch &watch)
{
  return read_mnemosyne_cards (path, scratch_folder, each, PackageLimits{}, watch);
}

}  // namespace kf::exchange
