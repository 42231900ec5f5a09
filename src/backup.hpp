// Daily copies of the card store, made at start-up into the data home's "backups" folder, so
// that a card deleted by mistake or a damaged database file can be got back. Pure logic: the
// paths and the clock come from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kf {

inline constexpr std::string_view backup_folder_name = "backups";

// How old the newest backup may be before the next start makes another, and how many stay.
struct BackupPolicy
{
  std::int64_t due_after_seconds = 20 * 60 * 60;
  std::size_t kept = 7;
};

// "db-YYYYMMDD-HHMMSS.sqlite" for a UTC time in seconds since 1970, so names sort by age.
std::string backup_name (std::int64_t unix_seconds);

// The UTC time a backup's name stands for; nothing for a name that no backup is given
// (another pattern, or digits that are no real date and time).
std::optional<std::int64_t> backup_time (std::string_view name);

enum class BackupOutcome
{
  written,        // a new backup was checked and named, older ones beyond `kept` removed
  recent_backup,  // the newest backup is younger than `due_after_seconds`: nothing written
  empty_store,    // the store holds no card: nothing written
};

struct BackupFailure
{
  std::string cause;  // what went wrong, for the notice; nothing half written is left
};

// The current UTC time in seconds since 1970.
using BackupClock = std::function<std::int64_t ()>;

// Backs the database up into the folder when it is due. The copy is written under a hidden
// temporary name in the folder through SQLite's backup interface, passes a quick check, is
// flushed to disk and only then renamed to the backup_name of the moment it was begun. The copy
// is made under the store's write lock (nothing is written under it), and the newest backup is
// looked for again and the clock read again once the lock is held, so two starts at once write
// one backup.
std::variant<BackupOutcome, BackupFailure> back_up_if_due (const std::string &database,
                                                           const std::string &folder, const BackupClock &clock,
                                                           const BackupPolicy &policy = {});

// The start-up step: backs database_path () up into the data home's backups folder at the
// current time. A failure is no fatal one: it prints "Could not back up the card database: "
// and its cause on standard output, and the start goes on.
void back_up_card_store ();

}  // namespace kf
