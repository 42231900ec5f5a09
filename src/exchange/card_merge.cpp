#include "exchange/card_merge.hpp"

#include "db.hpp"
#include "i18n.hpp"
#include "image_store.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kf::exchange {
namespace {

// The merge's own statements: unlike the catalogue's they report a failure instead of ending
// the process, since they may run on a worker thread in the middle of a window's life.
namespace merge_sql {
// Takes the write lock at once. A plain BEGIN would start as a reader, and the first insert could
// then fail because another connection is writing.
constexpr const char *begin = "BEGIN IMMEDIATE";
constexpr const char *commit = "COMMIT";
constexpr const char *rollback = "ROLLBACK";
// A card is matched by its word alone; when several share it, the one with the lowest id receives
// the picture and the learning state.
constexpr const char *find_card =
  "SELECT id, imagename, is_learning FROM cards WHERE hieroglyph = ?1 ORDER BY id LIMIT 1";
constexpr const char *insert_card =
  "INSERT INTO cards (hieroglyph, reading, translation, is_learning, imagename) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char *set_picture = "UPDATE cards SET imagename = ?1 WHERE id = ?2";
// The merge only switches learning on; a card already being learned stays so, whatever the file
// says.
constexpr const char *set_learning = "UPDATE cards SET is_learning = TRUE WHERE id = ?1";
// The cards of a file that does not use the tag "learning" are all switched on at its end,
// since only the end tells whether any card used it.
constexpr const char *create_untagged = "CREATE TEMP TABLE IF NOT EXISTS import_untagged (id INTEGER PRIMARY KEY)";
constexpr const char *clear_untagged = "DELETE FROM temp.import_untagged";
// A word that comes twice in a file leads to the same id twice. Without OR IGNORE the second would
// break the primary key and end the import.
constexpr const char *note_untagged = "INSERT OR IGNORE INTO temp.import_untagged (id) VALUES (?1)";
constexpr const char *learn_untagged =
  "UPDATE cards SET is_learning = TRUE WHERE id IN (SELECT id FROM temp.import_untagged)";
constexpr const char *used_pictures = "SELECT DISTINCT imagename FROM cards WHERE imagename IS NOT NULL";
}  // namespace merge_sql

struct DatabaseError
{
  std::string message;
};

class Store
{
public:
  explicit Store (sqlite3 *db) : db_ (db) {}

  // Runs a statement that needs no values and no rows. The message from sqlite3_exec is copied
  // before it is freed; when there is none, the connection's last error is used.
  std::optional<DatabaseError> run (const char *statement)
  {
    char *error = nullptr;
    if (sqlite3_exec (db_, statement, nullptr, nullptr, &error) == SQLITE_OK)
      return std::nullopt;
    DatabaseError failure { error ? error : sqlite3_errmsg (db_) };
    sqlite3_free (error);
    return failure;
  }

  // Prepares a statement at first use and hands out the same one later, reset and without its old
  // values. The map's key is the pointer, not the text, so pass the merge_sql constants. The
  // result stays owned by the Store, and null means that last_error tells why.
  sqlite3_stmt *prepared (const char *statement)
  {
    Statement &slot = statements_[statement];
    if (!slot)
      {
        sqlite3_stmt *made = nullptr;
        if (sqlite3_prepare_v2 (db_, statement, -1, &made, nullptr) != SQLITE_OK)
          return nullptr;
        slot.reset (made);
      }
    sqlite3_reset (slot.get ());
    sqlite3_clear_bindings (slot.get ());
    return slot.get ();
  }

  DatabaseError last_error () const { return { sqlite3_errmsg (db_) }; }
  sqlite3 *db () const { return db_; }

private:
  sqlite3 *db_;
  std::unordered_map<const char *, Statement> statements_;
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive the call. An empty
// std::string is stored as empty text, not as NULL, because its data pointer is not null.
void
bind_text (sqlite3_stmt *statement, int index, std::string_view text)
{
  sqlite3_bind_text (statement, index, text.data (), static_cast<int> (text.size ()), SQLITE_TRANSIENT);
}

// Judges by the first bytes only and decodes nothing, so a damaged picture with a good beginning
// passes.
bool
looks_like_picture (const unsigned char *head, std::size_t size)
{
  const auto starts = [&] (std::string_view magic, std::size_t at = 0) {
    return size >= at + magic.size () && std::string_view (reinterpret_cast<const char *> (head) + at, magic.size ()) == magic;
  };
  if (starts ("\x89PNG\r\n\x1a\n") || starts ("\xff\xd8\xff") || starts ("GIF87a") || starts ("GIF89a")
      || starts ("BM") || starts ("II*\0", 0) || starts ("MM\0*"))
    return true;
  // A RIFF file names its kind after four bytes of length, so "WEBP" is looked for at offset 8 and
  // at least 12 bytes are needed.
  if (starts ("RIFF") && starts ("WEBP", 8))
    return true;
  // SVG: text that opens with an XML declaration or the svg element.
  std::string_view text (reinterpret_cast<const char *> (head), size);
  while (!text.empty () && (text.front () == ' ' || text.front () == '\n' || text.front () == '\r' || text.front () == '\t'))
    text.remove_prefix (1);
  if (text.substr (0, 3) == "\xef\xbb\xbf")
    text.remove_prefix (3);
  // substr cuts itself to what is there, so a text shorter than the pattern simply does not match.
  return text.substr (0, 5) == "<?xml" || text.substr (0, 4) == "<svg";
}

std::string
base_name (const std::string &path)
{
  g_autofree char *name = g_path_get_basename (path.c_str ());
  return name;
}

// Decodes a picture as its bytes go by: its first bytes alone would pass any file that starts
// as a picture does, and any XML for an SVG. Decoded small where the format allows, since only
// whether it decodes matters here.
class PictureCheck
{
public:
  PictureCheck () : loader_ (gdk_pixbuf_loader_new ())
  {
    g_signal_connect (loader_, "size-prepared", G_CALLBACK (shrink), nullptr);
  }
  PictureCheck (const PictureCheck &) = delete;
  PictureCheck &operator= (const PictureCheck &) = delete;
  ~PictureCheck ()
  {
    if (!closed_)
      gdk_pixbuf_loader_close (loader_, nullptr);
    g_object_unref (loader_);
  }

  bool feed (const unsigned char *data, std::size_t size)
  {
    // A loader that fails a write has closed itself.
    closed_ = !gdk_pixbuf_loader_write (loader_, data, size, nullptr);
    return !closed_;
  }

  bool decodes ()
  {
    closed_ = true;
    return gdk_pixbuf_loader_close (loader_, nullptr) && gdk_pixbuf_loader_get_pixbuf (loader_) != nullptr;
  }

private:
  static void shrink (GdkPixbufLoader *loader, int width, int height, gpointer) noexcept
  {
    constexpr int most = 64;
    if (width > most || height > most)
      {
        const double scale = static_cast<double> (most) / std::max (width, height);
        gdk_pixbuf_loader_set_size (loader, std::max (1, static_cast<int> (width * scale)),
                                    std::max (1, static_cast<int> (height * scale)));
      }
  }

  GdkPixbufLoader *loader_;
  bool closed_ = false;
};

// Where a picture went into the image store, or why it could not.
struct StoredPicture
{
  std::string name;     // empty when unusable
  std::string problem;  // why it was not used
};

class Merge
{
public:
  Merge (const MergeTarget &target, Store &store, const CardMerged &merged)
    : target_ (target), store_ (store), merged_ (merged)
  {
  }

  // False after a database failure, which is kept for the caller.
  bool take (const ExchangeCard &card)
  {
    sqlite3_stmt *find = store_.prepared (merge_sql::find_card);
    if (!find)
      return fail ();
    bind_text (find, 1, card.word);
    const int found = sqlite3_step (find);
    if (found == SQLITE_ROW)
      {
        const sqlite3_int64 id = sqlite3_column_int64 (find, 0);
        const bool has_picture = sqlite3_column_type (find, 1) != SQLITE_NULL && sqlite3_column_bytes (find, 1) > 0;
        const bool learning = sqlite3_column_type (find, 2) == SQLITE_INTEGER && sqlite3_column_int64 (find, 2) != 0;
        sqlite3_reset (find);
        ++summary_.already_there;
        if (!has_picture && names_picture (card))
          {
            const StoredPicture picture = store_picture (card);
            if (!picture.name.empty ())
              {
                sqlite3_stmt *set = store_.prepared (merge_sql::set_picture);
                if (!set)
                  return fail ();
                bind_text (set, 1, picture.name);
                sqlite3_bind_int64 (set, 2, id);
                if (sqlite3_step (set) != SQLITE_DONE)
                  return fail ();
                ++summary_.got_picture;
              }
          }
        if (card.learning && !learning)
          {
            sqlite3_stmt *set = store_.prepared (merge_sql::set_learning);
            if (!set)
              return fail ();
            sqlite3_bind_int64 (set, 1, id);
            if (sqlite3_step (set) != SQLITE_DONE)
              return fail ();
          }
        return told (id, card) && (card.learning || learning || note_untagged (id));
      }
    if (found != SQLITE_DONE)
      return fail ();
    sqlite3_reset (find);
    const StoredPicture picture = names_picture (card) ? store_picture (card) : StoredPicture {};
    sqlite3_stmt *insert = store_.prepared (merge_sql::insert_card);
    if (!insert)
      return fail ();
    bind_text (insert, 1, card.word);
    bind_text (insert, 2, card.reading);
    bind_text (insert, 3, card.translation);
    sqlite3_bind_int (insert, 4, card.learning ? 1 : 0);
    if (picture.name.empty ())
      sqlite3_bind_null (insert, 5);
    else
      bind_text (insert, 5, picture.name);
    if (sqlite3_step (insert) != SQLITE_DONE)
      return fail ();
    ++summary_.added;
    const sqlite3_int64 id = sqlite3_last_insert_rowid (store_.db ());
    return told (id, card) && (card.learning || note_untagged (id));
  }

  MergeSummary &summary () { return summary_; }
  const std::optional<DatabaseError> &error () const { return error_; }
  const std::vector<std::string> &created_pictures () const { return created_; }

  // Puts the new pictures on disk before the cards that name them are committed.
  std::optional<DatabaseError> sync_pictures () const
  {
    // Without new pictures there is nothing to flush, and the folder may not even exist.
    if (created_.empty ())
      return std::nullopt;
    const int folder = open (target_.images_folder.empty () ? "." : target_.images_folder.c_str (),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
      return DatabaseError { kf::format_text (_("the picture folder: %s"), g_strerror (errno)) };
    // One call flushes the whole file system that holds the folder, instead of one flush for each
    // picture.
    const int synced = syncfs (folder);
    // Saved because close may change errno before the message is made.
    const int error = errno;
    close (folder);
    if (synced != 0)
      return DatabaseError { kf::format_text (_("the picture folder: %s"), g_strerror (error)) };
    return std::nullopt;
  }

private:
  // Returns false so that callers can write "return fail ()". Call it right after the failed step,
  // as the next call on the connection may replace the message.
  bool fail ()
  {
    error_ = store_.last_error ();
    return false;
  }

  // An empty hook counts as success. A failure keeps the hook's own text, not the connection's
  // last error.
  bool told (sqlite3_int64 id, const ExchangeCard &card)
  {
    if (!merged_)
      return true;
    if (auto failure = merged_ (store_.db (), id, card))
      {
        error_ = DatabaseError { std::move (*failure) };
        return false;
      }
    return true;
  }

  bool note_untagged (sqlite3_int64 id)
  {
    sqlite3_stmt *note = store_.prepared (merge_sql::note_untagged);
    if (!note)
      return fail ();
    sqlite3_bind_int64 (note, 1, id);
    return sqlite3_step (note) == SQLITE_DONE || fail ();
  }

  // Counts every one but keeps the reasons of the first five, so seven bad pictures give a count
  // of 7 and five entries.
  void count_bad_picture (const ExchangeCard &card, std::string why)
  {
    ++summary_.bad_pictures;
    if (summary_.first_bad_pictures.size () < 5)
      summary_.first_bad_pictures.push_back ({ card.line, std::move (why) });
  }

  static bool names_picture (const ExchangeCard &card)
  {
    return !card.picture.empty () || !card.picture_problem.empty ();
  }

  StoredPicture store_picture (const ExchangeCard &card)
  {
    if (!card.picture_problem.empty ())
      {
        count_bad_picture (card, card.picture_problem);
        return {};
      }
    auto known = stored_.find (card.picture);
    if (known == stored_.end ())
      {
        const std::string name = card.picture_name.empty () ? base_name (card.picture) : card.picture_name;
        known = stored_.emplace (card.picture, put_into_store (card.picture, name)).first;
      }
    if (known->second.name.empty ())
      count_bad_picture (card, known->second.problem);
    return known->second;
  }

  // The picture's name in the store, made in one pass: the bytes are hashed while they are
  // copied to a file without a name in the store's folder, which gets the digest's name only
  // when the store does not have that picture yet. Only a file this import made is removed
  // again when the import does not go in. Unlike the card editor's storing, no file is flushed
  // to disk here: the whole import's pictures are, once, before its transaction commits.
  StoredPicture put_into_store (const std::string &path, const std::string &name)
  {
    const int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
      return { {}, errno == ENOENT ? kf::format_text (_("picture %s not found"), name.c_str ())
                                    : kf::format_text (_("picture %s: %s"), name.c_str (), g_strerror (errno)) };
    struct stat info;
    if (fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
      {
        close (fd);
        return { {}, kf::format_text (_("%s is not a picture"), name.c_str ()) };
      }
    if (!folder_ready_)
      {
        if (const int error = ensure_image_folder (target_.images_folder); error != 0)
          {
            close (fd);
            return { {}, kf::format_text (_("picture %s: %s"), name.c_str (), g_strerror (error)) };
          }
        folder_ready_ = true;
      }
    const std::string folder = target_.images_folder.empty () ? "." : target_.images_folder;
    std::string temporary_name;
    int out = open (folder.c_str (), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0)
      {
        // A file system without unnamed files: a named temporary, removed on every path.
        for (int attempt = 0; out < 0 && attempt < 100; ++attempt)
          {
            char suffix[32];
            g_snprintf (suffix, sizeof suffix, ".import-%08x", g_random_int ());
            temporary_name = join (suffix);
            out = open (temporary_name.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          }
        if (out < 0)
          {
            close (fd);
            return { {}, kf::format_text (_("picture %s: %s"), name.c_str (), g_strerror (errno)) };
          }
      }
    const auto give_up = [&] (std::string why) {
      close (fd);
      close (out);
      if (!temporary_name.empty ())
        g_remove (temporary_name.c_str ());
      return StoredPicture { {}, std::move (why) };
    };
    g_autoptr (GChecksum) checksum = g_checksum_new (G_CHECKSUM_SHA256);
    PictureCheck check;
    std::array<unsigned char, 1 << 16> block;
    bool first = true;
    for (;;)
      {
        const ssize_t got = read (fd, block.data (), block.size ());
        if (got < 0 && errno == EINTR)
          continue;
        if (got < 0)
          return give_up (kf::format_text (_("picture %s: %s"), name.c_str (), g_strerror (errno)));
        if (got == 0)
          break;
        if ((first && !looks_like_picture (block.data (), static_cast<std::size_t> (got)))
            || !check.feed (block.data (), static_cast<std::size_t> (got)))
          return give_up (kf::format_text (_("%s is not a picture"), name.c_str ()));
        first = false;
        g_checksum_update (checksum, block.data (), got);
        for (ssize_t written = 0; written < got;)
          {
            const ssize_t put = write (out, block.data () + written, static_cast<std::size_t> (got - written));
            if (put < 0 && errno == EINTR)
              continue;
            if (put < 0)
              return give_up (
                kf::format_text (_("Could not copy the picture %s into the store: %s"), name.c_str (), g_strerror (errno)));
            written += put;
          }
      }
    if (first || !check.decodes ())
      return give_up (kf::format_text (_("%s is not a picture"), name.c_str ()));
    const std::string stored = image_store_name_for_digest (g_checksum_get_string (checksum), path);
    const std::string stored_path = join (stored);
    if (g_file_test (stored_path.c_str (), G_FILE_TEST_EXISTS))
      {
        give_up ({});
        return { stored, {} };
      }
    int linked;
    if (temporary_name.empty ())
      {
        char proc_path[64];
        g_snprintf (proc_path, sizeof proc_path, "/proc/self/fd/%d", out);
        linked = linkat (AT_FDCWD, proc_path, AT_FDCWD, stored_path.c_str (), AT_SYMLINK_FOLLOW);
      }
    else
      linked = rename (temporary_name.c_str (), stored_path.c_str ());
    if (linked != 0)
      return give_up (
                kf::format_text (_("Could not copy the picture %s into the store: %s"), name.c_str (), g_strerror (errno)));
    close (fd);
    close (out);
    created_.push_back (stored);
    return { stored, {} };
  }

  // With an empty folder the name stays relative to the current directory, which matches the "."
  // used when the folder itself is opened.
  std::string join (const std::string &name) const
  {
    std::string path = target_.images_folder;
    if (!path.empty () && path.back () != '/')
      path += '/';
    return path + name;
  }

  const MergeTarget &target_;
  Store &store_;
  const CardMerged &merged_;
  MergeSummary summary_;
  std::optional<DatabaseError> error_;
  // Keyed by the source path as the card gives it; the value is the outcome of put_into_store.
  std::unordered_map<std::string, StoredPicture> stored_;
  std::vector<std::string> created_;
  bool folder_ready_ = false;
};

// After a rollback: the pictures this import stored that no card uses are removed again.
void
remove_unused (Store &store, const MergeTarget &target, const std::vector<std::string> &created)
{
  if (created.empty ())
    return;
  // The write lock is gone after the rollback, so another connection may have committed a card
  // with one of these pictures; the table is asked instead of assuming that none is used.
  std::unordered_set<std::string> used;
  if (sqlite3_stmt *select = store.prepared (merge_sql::used_pictures))
    {
      while (sqlite3_step (select) == SQLITE_ROW)
        used.emplace (reinterpret_cast<const char *> (sqlite3_column_text (select, 0)),
                      static_cast<std::size_t> (sqlite3_column_bytes (select, 0)));
      sqlite3_reset (select);
    }
  else
    return;  // without knowing which are used, none is removed
  for (const std::string &name : created)
    if (!used.contains (name))
      {
        std::string path = target.images_folder;
        if (!path.empty () && path.back () != '/')
          path += '/';
        g_remove ((path + name).c_str ());
      }
}

}  // namespace

std::variant<MergeSummary, ExchangeError>
merge_cards (const MergeTarget &target, const CardSource &source, const std::function<bool ()> &cancelled,
             const CardMerged &merged)
{
  auto opened = try_open_card_database_at (target.database_path);
  if (auto *message = std::get_if<std::string> (&opened))
    return ExchangeError { kf::format_text (_("Could not open the card store: %s"), message->c_str ()) };
  // Declared before the Store, whose prepared statements are thus finalized while the connection
  // is still open.
  Connection connection = std::move (std::get<Connection> (opened));
  Store store (connection.get ());
  // BEGIN comes last, so the temporary table is made and emptied outside the transaction, and a
  // failure here has nothing to roll back.
  for (const char *statement : { merge_sql::create_untagged, merge_sql::clear_untagged, merge_sql::begin })
    if (auto failure = store.run (statement))
      return ExchangeError { kf::format_text (_("Could not import into the card store: %s"), failure->message.c_str ()) };

  Merge merge (target, store, merged);
  bool was_cancelled = false;
  // Returning false asks the source to stop. What it then returns need not tell why, so the reason
  // is kept in was_cancelled or in merge.error.
  auto read = source ([&] (const ExchangeCard &card) {
    if (cancelled ())
      {
        was_cancelled = true;
        return false;
      }
    return merge.take (card);
  });

  std::optional<ExchangeError> failure;
  // A database error goes before a cancel, and both before the source's own error, because the
  // first two may be the very cause of how the source ended.
  if (merge.error ())
    failure = ExchangeError { kf::format_text (_("Could not import into the card store: %s"),
                                               merge.error ()->message.c_str ()) };
  else if (was_cancelled)
    failure = ExchangeError { "Cancelled" };
  else if (auto *error = std::get_if<ExchangeError> (&read))
    failure = *error;
  else
    {
      const ReadSummary &summary = std::get<ReadSummary> (read);
      // If no card of the file used the tag, all the noted ones are switched on; if even one did,
      // the others stay as they are. It has to happen before the commit to belong to the same
      // transaction.
      if (!summary.uses_learning_tag)
        if (auto error = store.run (merge_sql::learn_untagged))
          failure = ExchangeError { kf::format_text (_("Could not import into the card store: %s"), error->message.c_str ()) };
      // The last look at the cancel flag: a request that comes during the sync or the commit no
      // longer stops the import.
      if (!failure && cancelled ())
        failure = ExchangeError { "Cancelled" };
      if (!failure)
        if (auto error = merge.sync_pictures ())
          failure = ExchangeError { kf::format_text (_("Could not store the pictures: %s"), error->message.c_str ()) };
      if (!failure)
        if (auto error = store.run (merge_sql::commit))
          failure = ExchangeError { kf::format_text (_("Could not import into the card store: %s"), error->message.c_str ()) };
      if (!failure)
        {
          // The import is already committed, so a failure to empty this table is ignored.
          store.run (merge_sql::clear_untagged);
          MergeSummary done = merge.summary ();
          // The reader knows what it skipped, the merge knows the rest; the two are joined here
          // for the summary.
          done.skipped_count = summary.skipped_count;
          done.first_skipped = summary.first_skipped;
          return done;
        }
    }
  // Also reached when the commit itself failed, so the transaction may still be open.
  store.run (merge_sql::rollback);
  // Must follow the rollback: before it, this connection would still see its own new rows and take
  // every new picture as used.
  remove_unused (store, target, merge.created_pictures ());
  return *failure;
}

std::string
with_thousands (std::uint64_t number)
{
  // As the locale groups digits; a locale that does not (C, which the command line's lines
  // use) gets the English grouping.
  const char *separator = nl_langinfo (THOUSEP);
  if (separator != nullptr && *separator != '\0')
    return count_text (static_cast<long long> (number));
  const std::string digits = std::to_string (number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size (); ++i)
    {
      // A comma goes in where the digits left are a multiple of three: in "1234567" before the 2
      // (six left) and the 5 (three left), giving "1,234,567". The test for i > 0 keeps "123" from
      // starting with one.
      if (i > 0 && (digits.size () - i) % 3 == 0)
        grouped += ',';
      grouped += digits[i];
    }
  return grouped;
}

std::string
summary_text (const MergeSummary &summary, SkippedUnit unit)
{
  const std::uint64_t imported = summary.added + summary.already_there;
  std::string text
    = format_text (g_dngettext (GETTEXT_PACKAGE, "Imported %s card: %s new, %s already there (%s got a picture).",
                                "Imported %s cards: %s new, %s already there (%s got a picture).", imported),
                   with_thousands (imported).c_str (), with_thousands (summary.added).c_str (),
                   with_thousands (summary.already_there).c_str (), with_thousands (summary.got_picture).c_str ());
  const std::uint64_t skipped = summary.skipped_count;
  const char *skipped_text
    = unit == SkippedUnit::note ? g_dngettext (GETTEXT_PACKAGE, "%s note skipped.", "%s notes skipped.", skipped)
      : unit == SkippedUnit::card ? g_dngettext (GETTEXT_PACKAGE, "%s card skipped.", "%s cards skipped.", skipped)
                                  : g_dngettext (GETTEXT_PACKAGE, "%s line skipped.", "%s lines skipped.", skipped);
  text += " " + format_text (skipped_text, with_thousands (skipped).c_str ());
  if (summary.bad_pictures > 0)
    text += " "
            + format_text (g_dngettext (GETTEXT_PACKAGE, "%s picture was missing or not a picture.",
                                        "%s pictures were missing or not a picture.", summary.bad_pictures),
                           with_thousands (summary.bad_pictures).c_str ());
  // TRANSLATORS: a line of the file that did not become a card, or whose picture was not
  // taken, and why: "line 12: only one field"; a note of an Anki package, a card of a
  // Mnemosyne one.
  const char *place = unit == SkippedUnit::note ? _("note %s: %s")
                      : unit == SkippedUnit::card ? _("card %s: %s")
                                                  : _("line %s: %s");
  for (const SkippedLine &skipped : summary.first_skipped)
    text += "\n" + format_text (place, std::to_string (skipped.line).c_str (), skipped.why.c_str ());
  for (const SkippedLine &bad : summary.first_bad_pictures)
    text += "\n" + format_text (place, std::to_string (bad.line).c_str (), bad.why.c_str ());
  return text;
}

}  // namespace kf::exchange
