#include "exchange/card_files.hpp"

#include "db.hpp"
#include "exchange/anki_card_reader.hpp"
#include "exchange/anki_history.hpp"
#include "exchange/card_merge.hpp"
#include "i18n.hpp"
#include "exchange/mnemosyne_cards.hpp"
#include "exchange/scratch_folder.hpp"
#include "exchange/text_reader.hpp"
#include "exchange/text_writer.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kf::exchange {
namespace {

namespace export_sql {
// In SQLite a plain BEGIN takes no lock until the first read, so the moment the export shows is
// that of the count query.
constexpr const char *begin = "BEGIN";
constexpr const char *end = "COMMIT";
// Has the same WHERE clause as select_cards, so the total equals the number of rows that follow
// and the progress ends at 1.
constexpr const char *count_cards = "SELECT COUNT(*) FROM cards WHERE hieroglyph IS NOT NULL";
// The export reads these columns by position, 0 to 4; a change of their order here must be made in
// its NextCard callback too.
constexpr const char *select_cards =
  "SELECT hieroglyph, reading, translation, imagename, is_learning FROM cards WHERE hieroglyph IS NOT NULL ORDER BY id";
}  // namespace export_sql

std::string
base_name (const std::string &path)
{
  g_autofree char *name = g_path_get_basename (path.c_str ());
  return name;
}

std::string
folder_of (const std::string &path)
{
  g_autofree char *folder = g_path_get_dirname (path.c_str ());
  return folder;
}

// The last dot and what follows, in lower case: "Deck.TSV" gives ".tsv". A name without a dot, or
// with only a leading one such as ".cards", gives an empty string. The folder is cut off first, so
// a dot in its name does not count.
std::string
extension_of (const std::string &path)
{
  const std::string name = base_name (path);
  const std::size_t dot = name.rfind ('.');
  if (dot == std::string::npos || dot == 0)
    return {};
  g_autofree char *lower = g_ascii_strdown (name.c_str () + dot, -1);
  return lower;
}

// Uses the same dot rule as extension_of: "deck.v2.tsv" gives "deck.v2", while ".cards" stays
// whole.
std::string
stem_of (const std::string &path)
{
  std::string name = base_name (path);
  if (const std::size_t dot = name.rfind ('.'); dot != std::string::npos && dot > 0)
    name.resize (dot);
  return name;
}

// An empty folder leaves the name relative to the current directory, and a folder such as "/" gets
// no second slash.
std::string
join (const std::string &folder, const std::string &name)
{
  if (folder.empty () || folder.back () == '/')
    return folder + name;
  return folder + "/" + name;
}

// The formats each direction knows, for the message about a file of another kind.
constexpr const char *import_formats = ".tsv, .txt, .csv, .cards, .apkg or .colpkg";
constexpr const char *export_formats = ".tsv, .txt or .cards";

ExchangeError
unknown_format (const std::string &path, const char *known)
{
  const std::string extension = extension_of (path);
  if (extension.empty ())
    return ExchangeError { format_text (_("Unknown card file format of %s: use %s."), base_name (path).c_str (), known) };
  // TRANSLATORS: the extension, the file's name, then the extensions known: ".tsv, .txt or .cards".
  return ExchangeError { format_text (_("Unknown card file format \"%s\" of %s: use %s."), extension.c_str (),
                                      base_name (path).c_str (), known) };
}

// A NULL column becomes an empty string. The text is fetched before its byte count, since fetching
// may convert the value and change its length; the explicit length also keeps text with a zero
// byte whole.
std::string
text_of_column (sqlite3_stmt *statement, int column)
{
  const auto *text = reinterpret_cast<const char *> (sqlite3_column_text (statement, column));
  return text ? std::string (text, static_cast<std::size_t> (sqlite3_column_bytes (statement, column))) : std::string ();
}

// The pictures an export copies beside its file; those it made are removed again when the
// export does not complete. The file names each by its path from the file, or by its name
// alone where the reader looks for pictures in one flat folder, as Anki does in its media.
class PictureCopies
{
public:
  PictureCopies (const std::string &final_path, bool bare_names)
    : folder_ (pictures_folder_for (final_path)), relative_ (bare_names ? "" : base_name (folder_) + "/")
  {
  }

  std::variant<std::string, ExchangeError> operator() (const std::string &picture)
  {
    const std::string name = base_name (picture);
    const std::string target = join (folder_, name);
    if (!g_file_test (target.c_str (), G_FILE_TEST_EXISTS))
      {
        if (!g_file_test (folder_.c_str (), G_FILE_TEST_IS_DIR))
          {
            if (g_mkdir (folder_.c_str (), 0777) != 0)
              return ExchangeError { format_text (_("Could not make the folder %s: %s"), base_name (folder_).c_str (),
                                                    g_strerror (errno)) };
            made_folder_ = true;
          }
        std::error_code error;
        std::filesystem::copy_file (picture, target, error);
        if (error)
          {
            g_remove (target.c_str ());
            return ExchangeError { format_text (_("Could not copy the picture %s: %s"), name.c_str (),
                                                error.message ().c_str ()) };
          }
        made_.push_back (target);
      }
    return relative_ + name;
  }

  // The files go first because g_rmdir removes only an empty folder; if something else has put a
  // file there meanwhile, the folder stays.
  void undo ()
  {
    for (const std::string &made : made_)
      g_remove (made.c_str ());
    if (made_folder_)
      g_rmdir (folder_.c_str ());
  }

private:
  std::string folder_;
  std::string relative_;
  std::vector<std::string> made_;
  // Set only when this object made the folder, so undo does not try to remove one that existed
  // before.
  bool made_folder_ = false;
};

}  // namespace

// "/tmp/deck.tsv" gives "/tmp/deck-pictures". The extension is dropped, so exports to "deck.tsv"
// and "deck.txt" in one folder share their picture folder.
std::string
pictures_folder_for (const std::string &path)
{
  return join (folder_of (path), stem_of (path) + "-pictures");
}

std::variant<FileOutcome, ExchangeError>
import_card_file (const std::string &path, const StorePaths &store, const Progress &progress,
                  const std::atomic<bool> &cancelled, bool with_history, const FsrsScheduler::Options &replay)
{
  const std::string extension = extension_of (path);
  const ByteProgress bytes = [&] (std::uint64_t done, std::uint64_t total) {
    if (progress)
      progress (total > 0 ? static_cast<double> (done) / static_cast<double> (total) : -1.0);
    return !cancelled.load ();
  };
  // Told before the format: a folder or a pipe has no extension worth a message.
  struct stat info;
  if (stat (path.c_str (), &info) == 0 && S_ISDIR (info.st_mode))
    return ExchangeError { format_text (_("%s is a folder, not a file of cards."), base_name (path).c_str ()) };
  if (stat (path.c_str (), &info) == 0 && !S_ISREG (info.st_mode))
    return ExchangeError { format_text (_("%s is not a regular file (a pipe or a device), so it cannot be imported."),
                                        base_name (path).c_str ()) };
  std::optional<ScratchFolder> scratch;
  CardSource source;
  if (extension == ".tsv" || extension == ".txt" || extension == ".csv")
    source = [&] (const EachCard &each) { return read_text_cards (path, each, bytes); };
  else if (extension == ".cards")
    {
      auto made = ScratchFolder::make (store.scratch_folder);
      if (auto *error = std::get_if<ExchangeError> (&made))
        return *error;
      scratch.emplace (std::move (std::get<ScratchFolder> (made)));
      source = [&] (const EachCard &each) {
        return read_mnemosyne_cards (path, scratch->path (), each, WorkWatch { progress, &cancelled });
      };
    }
  else if (extension == ".apkg" || extension == ".colpkg")
    {
      auto opened = AnkiPackage::open (path, store.scratch_folder, WorkWatch { progress, &cancelled }.part (0, 0.2));
      if (auto *error = std::get_if<ExchangeError> (&opened))
        return *error;
      AnkiPackage &package = *std::get<std::unique_ptr<AnkiPackage>> (opened);
      const std::vector<AnkiNoteType> &types = package.collection ().note_types ();
      const AnkiMapping mapping = preselected_mapping (types);
      auto imported = import_anki_package (package, mapping, store, WorkWatch { progress, &cancelled }.part (0.2, 1).progress,
                                           cancelled, with_history, replay);
      if (auto *outcome = std::get_if<FileOutcome> (&imported))
        {
          // After the summary line, which scripts read first, and before the notes left out.
          const std::string described = describe_mapping (types, mapping);
          const std::size_t first_line_end = outcome->summary.find ('\n');
          outcome->summary.insert (first_line_end == std::string::npos ? outcome->summary.size () : first_line_end,
                                   "\n" + format_text (_("Fields taken by their names: %s"),
                                                        described.empty () ? _("none.") : described.c_str ()));
        }
      return imported;
    }
  else
    return unknown_format (path, import_formats);

  auto merged = merge_cards ({ store.database_path, store.images_folder }, source, [&] { return cancelled.load (); });
  if (auto *error = std::get_if<ExchangeError> (&merged))
    return *error;
  return FileOutcome { summary_text (std::get<MergeSummary> (merged),
                                     extension == ".cards" ? SkippedUnit::card : SkippedUnit::line) };
}

std::variant<FileOutcome, ExchangeError>
import_anki_package (AnkiPackage &package, const AnkiMapping &mapping, const StorePaths &store,
                     const Progress &progress, const std::atomic<bool> &cancelled, bool with_history,
                     const FsrsScheduler::Options &replay)
{
  // The collection's reads answer the cancel too, however long one of them takes.
  package.watch_reads (&cancelled);
  struct Unwatched
  {
    AnkiPackage &package;
    ~Unwatched () { package.watch_reads (nullptr); }
  } unwatched { package };
  AnkiHistory history;
  if (with_history)
    {
      if (auto error = read_anki_history (package.collection (), history))
        return *error;
    }
  const FsrsScheduler scheduler (replay);
  bool tables_made = false;
  std::uint64_t replayed = 0;
  const CardMerged merged = [&] (sqlite3 *db, std::int64_t card_id, const ExchangeCard &card) -> std::optional<std::string> {
    const auto answers = history.find (card.line);
    if (answers == history.end ())
      return std::nullopt;
    if (!tables_made)
      {
        if (auto failure = make_schedule_tables (db))
          return failure;
        tables_made = true;
      }
    bool written = false;
    if (auto failure = replay_anki_history (db, card_id, answers->second, scheduler, written))
      return failure;
    replayed += written ? 1 : 0;
    return std::nullopt;
  };
  const double total = static_cast<double> (package.collection ().note_count ());
  const CardSource source = [&] (const EachCard &each) {
    return read_anki_cards (package, mapping, [&] (const ExchangeCard &card) {
      if (progress && total > 0)
        progress (static_cast<double> (card.line) / total);
      return each (card);
    });
  };
  auto outcome = merge_cards ({ store.database_path, store.images_folder }, source, [&] { return cancelled.load (); },
                              history.empty () ? CardMerged {} : merged);
  if (auto *error = std::get_if<ExchangeError> (&outcome))
    return *error;
  std::string summary = summary_text (std::get<MergeSummary> (outcome), SkippedUnit::note);
  if (replayed > 0)
    {
      const std::size_t first_line_end = summary.find ('\n');
      summary.insert (first_line_end == std::string::npos ? summary.size () : first_line_end,
                      "\n" + format_text (g_dngettext (GETTEXT_PACKAGE, "The review history of %s card came along.",
                                                       "The review history of %s cards came along.", replayed),
                                          with_thousands (replayed).c_str ()));
    }
  return FileOutcome { summary };
}

std::variant<FileOutcome, ExchangeError>
export_card_file (const std::string &path, const StorePaths &store, const Progress &progress,
                  const std::atomic<bool> &cancelled)
{
  const std::string extension = extension_of (path);
  // The file is written under a temporary name beside it and renamed once complete.
  std::string temporary;
  PictureCopies copies (path, extension == ".txt");
  const PictureSrc picture_src = [&] (const std::string &picture) { return copies (picture); };
  std::function<std::optional<ExchangeError> (const NextCard &)> write;
  if (extension == ".tsv")
    write = [&] (const NextCard &next) { return write_tsv_cards (temporary, next, picture_src); };
  else if (extension == ".txt")
    write = [&] (const NextCard &next) { return write_anki_text_cards (temporary, next, picture_src); };
  else if (extension == ".cards")
    write = [&] (const NextCard &next) { return write_mnemosyne_cards (temporary, next); };
  else
    return unknown_format (path, export_formats);

  if (g_file_test (path.c_str (), G_FILE_TEST_IS_DIR))
    return ExchangeError { format_text (_("%s is a folder."), base_name (path).c_str ()) };
  auto opened = try_open_card_database_at (store.database_path);
  if (auto *message = std::get_if<std::string> (&opened))
    return ExchangeError { format_text (_("Could not open the card store: %s"), message->c_str ()) };
  Connection connection = std::move (std::get<Connection> (opened));
  sqlite3 *db = connection.get ();
  // One read transaction: the file shows the store as it was at one moment.
  if (sqlite3_exec (db, export_sql::begin, nullptr, nullptr, nullptr) != SQLITE_OK)
    return ExchangeError { format_text (_("Could not read the card store: %s"), sqlite3_errmsg (db)) };
  std::uint64_t total = 0;
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2 (db, export_sql::count_cards, -1, &raw, nullptr) != SQLITE_OK)
    return ExchangeError { format_text (_("Could not read the card store: %s"), sqlite3_errmsg (db)) };
  Statement count (raw);
  if (sqlite3_step (count.get ()) == SQLITE_ROW)
    total = static_cast<std::uint64_t> (sqlite3_column_int64 (count.get (), 0));
  if (sqlite3_prepare_v2 (db, export_sql::select_cards, -1, &raw, nullptr) != SQLITE_OK)
    return ExchangeError { format_text (_("Could not read the card store: %s"), sqlite3_errmsg (db)) };
  Statement select (raw);

  // A new name, made with the mode of any new file (the umask applies), never an existing one.
  for (int attempt = 0; temporary.empty () && attempt < 100; ++attempt)
    {
      char suffix[16];
      g_snprintf (suffix, sizeof suffix, "%08x", g_random_int ());
      std::string candidate = join (folder_of (path), "." + base_name (path) + "." + suffix);
      const int descriptor = g_open (candidate.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor >= 0)
        {
          close (descriptor);
          temporary = std::move (candidate);
        }
      else if (errno != EEXIST)
        return ExchangeError { format_text (_("Could not write %s: %s"), base_name (path).c_str (), g_strerror (errno)) };
    }
  if (temporary.empty ())
    return ExchangeError { format_text (_("Could not write %s: no free temporary name beside it"),
                                        base_name (path).c_str ()) };

  std::uint64_t written = 0, with_picture = 0, missing_pictures = 0;
  bool was_cancelled = false;
  std::optional<std::string> read_error;
  const NextCard next = [&] (ExchangeCard &card) {
    if (cancelled.load ())
      {
        was_cancelled = true;
        return false;
      }
    const int step = sqlite3_step (select.get ());
    if (step != SQLITE_ROW)
      {
        if (step != SQLITE_DONE)
          read_error = sqlite3_errmsg (db);
        return false;
      }
    card.word = text_of_column (select.get (), 0);
    card.reading = text_of_column (select.get (), 1);
    card.translation = text_of_column (select.get (), 2);
    const std::string image = text_of_column (select.get (), 3);
    card.picture.clear ();
    if (!image.empty ())
      {
        std::string stored = join (store.images_folder, image);
        if (g_file_test (stored.c_str (), G_FILE_TEST_IS_REGULAR))
          {
            card.picture = std::move (stored);
            ++with_picture;
          }
        else
          ++missing_pictures;
      }
    card.learning = sqlite3_column_type (select.get (), 4) == SQLITE_INTEGER && sqlite3_column_int64 (select.get (), 4) != 0;
    card.line = ++written;
    if (progress && (written % 256 == 0 || written == total))
      progress (total > 0 ? static_cast<double> (written) / static_cast<double> (total) : -1.0);
    return true;
  };

  std::optional<ExchangeError> failure = write (next);
  sqlite3_exec (db, export_sql::end, nullptr, nullptr, nullptr);
  if (!failure && read_error)
    failure = ExchangeError { format_text (_("Could not read the card store: %s"), read_error->c_str ()) };
  if (!failure && (was_cancelled || cancelled.load ()))
    failure = ExchangeError { "Cancelled" };
  if (!failure && g_rename (temporary.c_str (), path.c_str ()) != 0)
    failure = ExchangeError { format_text (_("Could not write %s: %s"), base_name (path).c_str (), g_strerror (errno)) };
  if (failure)
    {
      g_remove (temporary.c_str ());
      copies.undo ();
      return *failure;
    }
  std::string summary = format_text (g_dngettext (GETTEXT_PACKAGE, "Exported %s card (%s with a picture) to %s.",
                                                   "Exported %s cards (%s with a picture) to %s.", written),
                                      with_thousands (written).c_str (), with_thousands (with_picture).c_str (),
                                      base_name (path).c_str ());
  if (missing_pictures > 0)
    summary += " "
               + format_text (g_dngettext (GETTEXT_PACKAGE, "%s picture is missing from the picture folder.",
                                           "%s pictures are missing from the picture folder.", missing_pictures),
                              with_thousands (missing_pictures).c_str ());
  return FileOutcome { summary };
}

}  // namespace kf::exchange
