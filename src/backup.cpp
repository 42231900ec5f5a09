#include "backup.hpp"

#include "data_paths.hpp"
#include "db.hpp"
#include "fatal.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kf {
namespace {

constexpr std::string_view name_prefix = "db-";
constexpr std::string_view name_suffix = ".sqlite";
constexpr std::size_t name_length = 25;  // db-YYYYMMDD-HHMMSS.sqlite
// A copy being written; never a backup's name, so a killed run's leftover is told apart.
constexpr std::string_view temporary_prefix = ".db-backup-";

std::string
errno_text (int error)
{
  return g_strerror (error);
}

// The names in the folder; an empty list when it cannot be read (a missing folder has none).
std::vector<std::string>
folder_names (const std::string &folder)
{
  std::vector<std::string> names;
  DIR *dir = opendir (folder.c_str ());
  if (dir == nullptr)
    return names;
  while (const dirent *entry = readdir (dir))
    names.emplace_back (entry->d_name);
  closedir (dir);
  return names;
}

// Backups named after `now` come from a clock that was wrong or has been set back: they do not
// stop new backups, or a clock a year ahead once would stop them for a year.
bool
has_recent_backup (const std::string &folder, std::int64_t now, const BackupPolicy &policy)
{
  for (const std::string &name : folder_names (folder))
    if (const auto made = backup_time (name); made && *made <= now && now - *made < policy.due_after_seconds)
      return true;
  return false;
}

std::optional<std::string>
ensure_folder (const std::string &folder)
{
  if (const int error = make_folders (folder); error != 0)
    return folder + ": " + errno_text (error);
  // make_folders lets any existing entry stand, a plain file too, which can hold no backup.
  struct stat info;
  if (stat (folder.c_str (), &info) != 0)
    return folder + ": " + errno_text (errno);
  if (!S_ISDIR (info.st_mode))
    return folder + ": " + errno_text (ENOTDIR);
  return std::nullopt;
}

void
remove_leftover_temporaries (const std::string &folder)
{
  for (const std::string &name : folder_names (folder))
    if (name.starts_with (temporary_prefix))
      unlink (join_path (folder, name).c_str ());
}

std::optional<std::string>
run (sqlite3 *db, const char *statement)
{
  if (sqlite3_exec (db, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::string (sqlite3_errmsg (db));
  return std::nullopt;
}

std::variant<bool, std::string>
holds_a_card (sqlite3 *db)
{
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2 (db, "SELECT EXISTS (SELECT 1 FROM cards)", -1, &raw, nullptr) != SQLITE_OK)
    return std::string (sqlite3_errmsg (db));
  Statement statement (raw);
  if (sqlite3_step (raw) != SQLITE_ROW)
    return std::string (sqlite3_errmsg (db));
  return sqlite3_column_int (raw, 0) != 0;
}

// Nothing when the quick check says "ok"; otherwise the first few things it found, on one line.
std::optional<std::string>
quick_check (sqlite3 *db)
{
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2 (db, "PRAGMA quick_check(3)", -1, &raw, nullptr) != SQLITE_OK)
    return std::string (sqlite3_errmsg (db));
  Statement statement (raw);
  std::string found;
  int rc;
  while ((rc = sqlite3_step (raw)) == SQLITE_ROW)
    {
      const auto *text = reinterpret_cast<const char *> (sqlite3_column_text (raw, 0));
      found += found.empty () ? "" : "; ";
      found += text ? text : "";
    }
  if (rc != SQLITE_DONE)
    return "the copy failed its check: " + std::string (sqlite3_errmsg (db));
  if (found != "ok")
    return "the copy failed its check: " + found;
  return std::nullopt;
}

// Page by page in one step, so the copy is the store at one moment.
std::optional<std::string>
copy_pages (sqlite3 *source, const std::string &target)
{
  sqlite3 *raw = nullptr;
  const int rc = sqlite3_open_v2 (target.c_str (), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection copy (raw);
  if (rc != SQLITE_OK)
    return std::string (raw ? sqlite3_errmsg (raw) : "out of memory");
  // No journal beside the temporary, which is thrown away whole if anything fails; the file is
  // flushed once, before its rename.
  if (auto failure = run (raw, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"))
    return failure;
  sqlite3_backup *backup = sqlite3_backup_init (raw, "main", source, "main");
  if (backup == nullptr)
    return std::string (sqlite3_errmsg (raw));
  const int stepped = sqlite3_backup_step (backup, -1);
  sqlite3_backup_finish (backup);
  if (stepped != SQLITE_DONE)
    return std::string (sqlite3_errstr (stepped)) + " (" + sqlite3_errmsg (raw) + ")";
  return quick_check (raw);
}

std::optional<std::string>
flush_to_disk (const std::string &path, int flags)
{
  const int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0)
    return path + ": " + errno_text (errno);
  const bool synced = fsync (fd) == 0;
  const int error = errno;
  close (fd);
  if (!synced)
    return path + ": " + errno_text (error);
  return std::nullopt;
}

// Writes, checks and names the backup; on any failure the temporary is removed.
std::optional<std::string>
write_backup (sqlite3 *source, const std::string &folder, const std::string &final_path)
{
  std::string temporary = join_path (folder, std::string (temporary_prefix) + "XXXXXX");
  const int fd = g_mkstemp_full (temporary.data (), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0)
    return folder + ": " + errno_text (errno);
  close (fd);
  auto failure = copy_pages (source, temporary);
  if (!failure)
    failure = flush_to_disk (temporary, 0);
  if (!failure && rename (temporary.c_str (), final_path.c_str ()) != 0)
    failure = final_path + ": " + errno_text (errno);
  if (failure)
    {
      unlink (temporary.c_str ());
      return failure;
    }
  // The rename itself reaches the disk with the folder; the backup is whole whether it does or not.
  flush_to_disk (folder, O_DIRECTORY);
  return std::nullopt;
}

// Keeps the `kept` newest backups by name, and always the one just written. Backups named
// after the one just written come from a clock that was ahead: they are left as they are and
// not counted, or they would stay the newest and each day's backup would remove the day
// before's. A backup that cannot be removed is left for the next run; other files are never
// touched.
void
remove_old_backups (const std::string &folder, const std::string &written, std::size_t kept)
{
  std::vector<std::string> backups;
  for (std::string &name : folder_names (folder))
    if (backup_time (name) && name < written)  // names of one length sort by time
      backups.push_back (std::move (name));
  std::sort (backups.begin (), backups.end (), std::greater<> ());
  const std::size_t others_kept = kept > 0 ? kept - 1 : 0;
  for (std::size_t i = others_kept; i < backups.size (); ++i)
    unlink (join_path (folder, backups[i]).c_str ());
}

std::variant<BackupOutcome, BackupFailure>
back_up_under_lock (sqlite3 *store, const std::string &database, const std::string &folder, std::int64_t now,
                    const BackupPolicy &policy)
{
  // Another start may have written one while this one waited for the lock.
  if (has_recent_backup (folder, now, policy))
    return BackupOutcome::recent_backup;
  auto has_cards = holds_a_card (store);
  if (const std::string *error = std::get_if<std::string> (&has_cards))
    return BackupFailure { *error };
  if (!std::get<bool> (has_cards))
    return BackupOutcome::empty_store;
  if (auto failure = ensure_folder (folder))
    return BackupFailure { *failure };
  remove_leftover_temporaries (folder);

  // SQLite copies from no connection that holds a write transaction, so a second connection
  // reads the store for the copy; the first one's lock keeps every other writer out meanwhile.
  auto reader = try_open_card_database_at (database);
  if (const std::string *error = std::get_if<std::string> (&reader))
    return BackupFailure { *error };
  const std::string name = backup_name (now);
  if (auto failure = write_backup (std::get<Connection> (reader).get (), folder, join_path (folder, name)))
    return BackupFailure { *failure };
  remove_old_backups (folder, name, policy.kept);
  return BackupOutcome::written;
}

}  // namespace

std::string
backup_name (std::int64_t unix_seconds)
{
  const std::time_t time = static_cast<std::time_t> (unix_seconds);
  std::tm utc {};
  gmtime_r (&time, &utc);
  char stamp[32];
  std::strftime (stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return std::string (name_prefix) + stamp + std::string (name_suffix);
}

std::optional<std::int64_t>
backup_time (std::string_view name)
{
  if (name.size () != name_length || !name.starts_with (name_prefix) || !name.ends_with (name_suffix)
      || name[11] != '-')
    return std::nullopt;
  auto number = [name] (std::size_t from, std::size_t digits) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + digits; ++i)
      {
        if (name[i] < '0' || name[i] > '9')
          return std::nullopt;
        value = value * 10 + (name[i] - '0');
      }
    return value;
  };
  const auto year = number (3, 4), month = number (7, 2), day = number (9, 2);
  const auto hour = number (12, 2), minute = number (14, 2), second = number (16, 2);
  if (!year || !month || !day || !hour || !minute || !second)
    return std::nullopt;
  std::tm utc {};
  utc.tm_year = *year - 1900;
  utc.tm_mon = *month - 1;
  utc.tm_mday = *day;
  utc.tm_hour = *hour;
  utc.tm_min = *minute;
  utc.tm_sec = *second;
  const std::int64_t seconds = timegm (&utc);
  // timegm carries a 32nd day or a 61st second over; only names it gives back unchanged count.
  if (backup_name (seconds) != name)
    return std::nullopt;
  return seconds;
}

std::variant<BackupOutcome, BackupFailure>
back_up_if_due (const std::string &database, const std::string &folder, const BackupClock &clock,
                const BackupPolicy &policy)
{
  // The common case, a backup made earlier today, costs one read of a small folder.
  if (has_recent_backup (folder, clock (), policy))
    return BackupOutcome::recent_backup;

  auto opened = try_open_card_database_at (database);
  if (const std::string *error = std::get_if<std::string> (&opened))
    return BackupFailure { *error };
  sqlite3 *store = std::get<Connection> (opened).get ();
  // An empty store, as on a first start, never waits for the write lock.
  auto has_cards = holds_a_card (store);
  if (const std::string *error = std::get_if<std::string> (&has_cards))
    return BackupFailure { *error };
  if (!std::get<bool> (has_cards))
    return BackupOutcome::empty_store;
  // The write lock, waited for as long as the busy timeout allows; nothing is written under it.
  if (auto failure = run (store, "BEGIN IMMEDIATE"))
    return BackupFailure { *failure };
  // The time is read again: a start that waited for the lock compares and names with the moment
  // it got it, so a backup named by the one before it never looks as if it came from the future.
  auto outcome = back_up_under_lock (store, database, folder, clock (), policy);
  sqlite3_exec (store, "ROLLBACK", nullptr, nullptr, nullptr);
  return outcome;
}

void
back_up_card_store ()
{
  const std::string folder = join_path (data_home_path (), backup_folder_name);
  const auto outcome = back_up_if_due (database_path (), folder, [] { return g_get_real_time () / G_USEC_PER_SEC; });
  if (const BackupFailure *failure = std::get_if<BackupFailure> (&outcome))
    print_line ("Could not back up the card database: " + failure->cause);
}

}  // namespace kf
