/*
 * Opens an Anki package into a scratch folder and later hands out its pictures one at a time.
 * open_anki_package sets an expansion budget from the package's size, copies the entries out,
 * chooses and opens one collection, then turns the media list, JSON or protobuf, into a map from
 * file name to zip entry. picture_path uses that map on demand, moving or expanding an entry from
 * entries/ to media/. One budget runs through the expansion steps, so what the opening used is
 * gone for the pictures.
 */
#include "anki_package.hpp"

#include "exchange/anki_protobuf.hpp"
#include "exchange/anki_zip.hpp"
#include "exchange/anki_zstd.hpp"
#include "i18n.hpp"

#include <cerrno>
#include <glib.h>
#include <glib/gstdio.h>
#include <json-glib/json-glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kf::exchange {
namespace {

// Shared by two refusals: a version 3 package without collection.anki21b, and a collection that
// proves to be the placeholder once opened. N_ only marks the text; it is translated where it is
// used.
constexpr const char *placeholder_message =
  N_("This package holds only the placeholder collection a newer Anki writes for older programs; "
     "its real collection is missing");

bool
read_small_file (const std::string &path, std::string &bytes)
{
  // The GLib error is not asked for, since the callers word their own. Assigning with the length
  // keeps zero bytes, which binary entries can hold.
  gchar *contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents (path.c_str (), &contents, &length, nullptr))
    return false;
  bytes.assign (contents, length);
  g_free (contents);
  return true;
}

// A media name is only ever a file name: one that could name a folder or another place is a
// hostile package's, not Anki's.
bool
is_plain_file_name (std::string_view name)
{
  // The explicit length 3 keeps the zero byte in the set; without it the literal would end after
  // the backslash. A name with a zero byte inside would be cut short when passed on as a C string
  // path.
  return !name.empty () && name != "." && name != ".." && name.find_first_of (std::string_view ("/\\\0", 3)) == std::string_view::npos;
}

// Whole gigabytes are shown as GB, anything else from 1 MB up as MB rounded down: 4 << 30 gives "4
// GB", 100000000 gives "95 MB".
std::string
format_bound (std::uint64_t bytes)
{
  if (bytes >= (std::uint64_t (1) << 30) && bytes % (std::uint64_t (1) << 30) == 0)
    return format_text (_("%s GB"), std::to_string (bytes >> 30).c_str ());
  if (bytes >= (std::uint64_t (1) << 20))
    return format_text (_("%s MB"), std::to_string (bytes >> 20).c_str ());
  return format_text (_("%s bytes"), std::to_string (bytes).c_str ());
}

// The legacy map: {"0": "cat.jpg", …}, each key a zip entry.
std::variant<std::map<std::string, std::string>, ExchangeError>
parse_legacy_media (const std::string &json)
{
  std::map<std::string, std::string> names;   // file name → entry
  g_autoptr (JsonParser) parser = json_parser_new ();
  g_autoptr (GError) error = nullptr;
  if (!json_parser_load_from_data (parser, json.data (), static_cast<gssize> (json.size ()), &error))
    return ExchangeError { format_text (_("The package's media list is not JSON: %s"), error->message) };
  JsonNode *root = json_parser_get_root (parser);
  // The root is null when the text holds no JSON value at all, so it is tested before its type.
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT (root))
    return ExchangeError { _("The package's media list is not a JSON object") };
  JsonObject *object = json_node_get_object (root);
  // Frees the list alone: the key strings belong to the object, which the parser keeps alive until
  // the return.
  g_autoptr (GList) keys = json_object_get_members (object);
  for (GList *key = keys; key != nullptr; key = key->next)
    {
      const auto *entry = static_cast<const char *> (key->data);
      JsonNode *value = json_object_get_member (object, entry);
      // Numbers, nulls, arrays and objects stop here, so json_node_get_string below has a string
      // to give.
      if (!JSON_NODE_HOLDS_VALUE (value) || json_node_get_value_type (value) != G_TYPE_STRING)
        return ExchangeError { format_text (_("The package's media list names no file for entry “%s”"), entry) };
      const std::string name = json_node_get_string (value);
      // The entry later becomes part of a path in picture_path. The first test turns away "007"
      // and an empty key; the second turns away names such as "meta", which the first accepts.
      if (!is_anki_entry_name (entry) || std::string_view (entry).find_first_not_of ("0123456789") != std::string_view::npos)
        return ExchangeError { format_text (_("The package's media list names an entry “%s” that is not a number"), entry) };
      if (!is_plain_file_name (name))
        return ExchangeError { format_text (_("The package's media list names a file “%s” outside its folder; it is refused"),
                                            name.c_str ()) };
      // The map is turned round here, from entry → name to name → entry. When two entries give the
      // same file name, the one met first stays.
      names.emplace (name, entry);
    }
  return names;
}

std::variant<std::map<std::string, std::string>, ExchangeError>
parse_media_entries (std::string_view bytes)
{
  auto entries = decode_media_entries (bytes);
  if (!entries)
    return ExchangeError { _("The package's media list is damaged") };
  std::map<std::string, std::string> names;
  for (std::size_t i = 0; i < entries->size (); ++i)
    {
      const auto &entry = (*entries)[i];
      if (!is_plain_file_name (entry.name))
        return ExchangeError { format_text (_("The package's media list names a file “%s” outside its folder; it is refused"),
                                            entry.name.c_str ()) };
      // Without a number of its own an entry is named by its position from 0: the third in the
      // list is "2", but with zip_name 7 it is "7".
      names.emplace (entry.name, std::to_string (entry.zip_name ? *entry.zip_name : i));
    }
  return names;
}

}  // namespace

// Members are destroyed in reverse order of declaration, so scratch must stay declared before
// notes for the connection to close first.
AnkiPackage::AnkiPackage (ScratchFolder scratch_folder, AnkiCollection collection)
  : scratch (std::move (scratch_folder)), notes (std::move (collection))
{
}

// The collection's connection is closed before the scratch folder goes, though an open file
// would be no obstacle to its removal.
AnkiPackage::~AnkiPackage () = default;

// Until the package is built at the end, the scratch folder and the collection are locals, so an
// early return releases them without further cleaning up.
std::variant<std::unique_ptr<AnkiPackage>, ExchangeError>
open_anki_package (const std::string &path, const std::string &scratch_base, const AnkiLimits &limits,
                   const WorkWatch &watch)
{
  GStatBuf status;
  if (g_stat (path.c_str (), &status) != 0)
    return ExchangeError { format_text (_("Cannot open “%s”: %s"), path.c_str (), g_strerror (errno)) };
  // The size is the basis of the budget below, and it means the length of the contents for a
  // regular file, not for a folder or a pipe.
  if (!S_ISREG (status.st_mode))
    return ExchangeError { format_text (_("“%s” is not a file"), path.c_str ()) };

  ExpansionBudget budget;
  // The smaller of the two bounds holds. With the default limits a 10 KB package gets the 64 MB
  // floor, a 1 MB one gets 100 MB, and a 50 MB one would get 5000 MB and so falls to the 4 GB
  // limit.
  const std::uint64_t by_ratio = std::max (limits.ratio_floor, limits.most_ratio * static_cast<std::uint64_t> (status.st_size));
  if (by_ratio < limits.most_bytes)
    {
      budget.left = by_ratio;
      // Translators: completes "... expands beyond %s", the first %s a number, the second a size.
      budget.bound = format_text (_("%s times the package's size (%s)"), std::to_string (limits.most_ratio).c_str (),
                                  format_bound (by_ratio).c_str ());
    }
  else
    {
      budget.left = limits.most_bytes;
      budget.bound = format_bound (limits.most_bytes);
    }

  auto made = ScratchFolder::make (scratch_base);
  if (auto *failed = std::get_if<ExchangeError> (&made))
    return *failed;
  ScratchFolder &scratch = std::get<ScratchFolder> (made);
  const std::string entries = scratch.path () + "/entries";
  const std::string pictures = scratch.path () + "/media";
  if (g_mkdir (entries.c_str (), 0700) != 0 || g_mkdir (pictures.c_str (), 0700) != 0)
    return ExchangeError { format_text (_("Cannot make a scratch folder: %s"), g_strerror (errno)) };

  // The share of the work each step takes, roughly: the copy out of the zip, the collection's
  // expansion, then its checks, which cannot tell how far they are.
  auto extracted = extract_anki_entries (path, entries, budget, watch.part (0, 0.6));
  if (auto *failed = std::get_if<ExchangeError> (&extracted))
    return *failed;
  const auto &names = std::get<std::set<std::string>> (extracted);

  // Stays 0 when there is no "meta" entry; the collection's name alone then tells the layout.
  std::uint64_t version = 0;
  if (names.count ("meta") > 0)
    {
      std::string bytes;
      // An unreadable file and malformed bytes both end as nullopt and give the same message.
      auto decoded = read_small_file (entries + "/meta", bytes) ? decode_package_version (bytes) : std::nullopt;
      if (!decoded)
        return ExchangeError { _("The package's description (its entry “meta”) is damaged") };
      version = *decoded;
    }
  // 1 and 2 are the two legacy layouts, 3 the zstd one; a later one would be read wrong.
  if (version > 3)
    return ExchangeError { format_text (_("This package was written by an Anki newer than this program can read (package version %s)"),
                                        std::to_string (version).c_str ()) };

  std::string chosen;
  // Newest layout first: the search stops at the first name present, so an older collection beside
  // a newer one is passed over.
  for (const char *name : { "collection.anki21b", "collection.anki21", "collection.anki2" })
    if (names.count (name) > 0)
      {
        chosen = name;
        break;
      }
  if (chosen.empty ())
    return ExchangeError { _("This package holds no Anki collection (collection.anki21b, collection.anki21 or collection.anki2)") };
  // Either sign is enough, and it also decides how the media list and the pictures are read: zstd
  // and protobuf when true, plain files and JSON when false.
  const bool latest = version == 3 || chosen == "collection.anki21b";
  if (latest && chosen != "collection.anki21b")
    return ExchangeError { _(placeholder_message) };

  std::string database = entries + "/" + chosen;
  if (chosen == "collection.anki21b")
    {
      const std::string expanded = scratch.path () + "/collection.sqlite";
      if (auto failed = zstd_expand_file (database, expanded, budget, chosen, watch.part (0.6, 0.9)))
        return *failed;
      // The compressed copy is of no more use, and removing it now frees its disk space for as
      // long as the package is open.
      unlink (database.c_str ());
      database = expanded;
    }
  watch.report (-1);
  auto opened = AnkiCollection::open (database, chosen, limits.reading, watch.cancelled);
  if (auto *failed = std::get_if<ExchangeError> (&opened))
    return *failed;
  auto &collection = std::get<AnkiCollection> (opened);
  const bool placeholder = collection.is_placeholder ();
  // The flag is the opener's; whoever reads the package later hands over a flag of its own.
  collection.watch (nullptr);
  // Tested before the placeholder's answer is used, so a stop asked during that check is reported
  // as "Cancelled" and not as a placeholder.
  if (watch.stop_asked ())
    return ExchangeError { "Cancelled" };
  if (placeholder)
    return ExchangeError { _(placeholder_message) };

  // A package without a media list still opens; the map stays empty and picture_path then answers
  // every name with an empty path.
  std::map<std::string, std::string> media;
  if (names.count ("media") > 0)
    {
      std::string bytes;
      if (!read_small_file (entries + "/media", bytes))
        return ExchangeError { _("Cannot read the package's media list") };
      std::variant<std::map<std::string, std::string>, ExchangeError> parsed;
      if (latest)
        {
          // The list is charged to the same budget as the collection, so a tiny entry cannot
          // expand without bound in memory.
          auto expanded = zstd_expand (bytes, budget, "media");
          if (auto *failed = std::get_if<ExchangeError> (&expanded))
            return *failed;
          parsed = parse_media_entries (std::get<std::string> (expanded));
        }
      else
        parsed = parse_legacy_media (bytes);
      if (auto *failed = std::get_if<ExchangeError> (&parsed))
        return *failed;
      media = std::move (std::get<std::map<std::string, std::string>> (parsed));
    }

  // The constructor is private, which std::make_unique cannot reach. From here on scratch and
  // collection are moved from and must not be used.
  std::unique_ptr<AnkiPackage> package (new AnkiPackage (std::move (scratch), std::move (collection)));
  package->chosen = chosen;
  package->compressed_media = latest;
  package->budget = budget;
  // The empty second member marks a picture not yet copied out.
  for (auto &[name, entry] : media)
    package->media.emplace (name, AnkiPackage::Media { entry, {} });
  return package;
}

std::variant<std::unique_ptr<AnkiPackage>, ExchangeError>
AnkiPackage::open (const std::string &path, const std::string &scratch_base, const WorkWatch &watch)
{
  return open_anki_package (path, scratch_base, AnkiLimits {}, watch);
}

std::variant<std::string, ExchangeError>
AnkiPackage::picture_path (std::string_view media_name)
{
  // The map's std::less<> lets a string_view be looked up without building a string first.
  auto found = media.find (media_name);
  if (found == media.end ())
    return std::string ();
  Media &picture = found->second;
  if (!picture.copied.empty ())
    return picture.copied;
  // One folder per entry keeps the file's own name (the store takes its extension from it)
  // without two names of different entries meeting.
  const std::string folder = scratch.path () + "/media/" + picture.entry;
  const std::string target = folder + "/" + found->first;
  // Remembered before the copy is tried, so an entry that is missing or damaged is tried once and
  // later calls return the same path.
  picture.copied = target;
  const std::string source = scratch.path () + "/entries/" + picture.entry;
  if (g_mkdir (folder.c_str (), 0700) != 0 || !g_file_test (source.c_str (), G_FILE_TEST_IS_REGULAR))
    return target;
  if (compressed_media)
    {
      // An error by itself means a damaged entry, which leaves the picture to be counted as
      // missing. Only an error with nothing left in the budget refuses the package.
      if (zstd_expand_file (source, target, budget, found->first) && budget.left == 0)
        return ExchangeError { format_text (_("The package's media file “%s” expands beyond %s: the package is refused"),
                                            found->first.c_str (), budget.bound.c_str ()) };
      unlink (source.c_str ());
    }
  else
    rename (source.c_str (), target.c_str ());
  return target;
}

}  // namespace kf::exchange
