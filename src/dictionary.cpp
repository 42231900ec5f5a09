#include "dictionary.hpp"

#include "db.hpp"
#include "fatal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kf {
namespace {

constexpr std::string_view dictionary_address = "https://github.com/brimvex/kotoba-flashdeck-dictionary";

struct FileDescriptor
{
  int fd;
  ~FileDescriptor () { if (fd >= 0) close (fd); }
};

ReadFailure
failure_of_errno (int error)
{
  switch (error)
    {
    case ENOENT: return ReadFailure::not_found;
    case EACCES:
    case EPERM: return ReadFailure::permission_denied;
    default: return ReadFailure::other;
    }
}

// The field between the first opening and the first closing character, or the bracket that
// makes it impossible: a missing one, or a closing one before its opening one.
std::variant<std::string_view, char>
cut_field (std::string_view line, char opening, char closing)
{
  const std::size_t start = line.find (opening);
  if (start == std::string_view::npos)
    return opening;
  const std::size_t end = line.find (closing);
  if (end == std::string_view::npos || end < start)
    return closing;
  return line.substr (start + 1, end - start - 1);
}

}  // namespace

DictionaryText
read_dictionary_text (const std::string &path)
{
  // Opened without waiting: a FIFO without a writer, or a terminal, would block a plain open
  // for good. Only a regular file (or a link to one) is read. Such a file reads alike in both
  // modes; blocking mode is restored anyway, so that the read loop never meets EAGAIN.
  FileDescriptor file { open (path.c_str (), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) };
  if (file.fd < 0)
    return failure_of_errno (errno);
  struct stat info;
  if (fstat (file.fd, &info) != 0)
    return failure_of_errno (errno);
  if (!S_ISREG (info.st_mode))
    return ReadFailure::other;
  const int flags = fcntl (file.fd, F_GETFL);
  if (flags < 0 || fcntl (file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return failure_of_errno (errno);

  std::string text;
  text.reserve (static_cast<std::size_t> (info.st_size));
  char buffer[1 << 16];
  for (;;)
    {
      const ssize_t got = read (file.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return failure_of_errno (errno);
      if (got == 0)
        break;
      text.append (buffer, static_cast<std::size_t> (got));
    }
  if (!g_utf8_validate_len (text.data (), text.size (), nullptr))
    return ReadFailure::other;
  return text;
}

std::string_view
read_failure_message (ReadFailure failure)
{
  static const std::string not_found =
    std::string ("No dictionary file found. Assuming it's empty. Perhaps, you want to download it from my git? ")
    + std::string (dictionary_address);
  switch (failure)
    {
    case ReadFailure::not_found: return not_found;
    case ReadFailure::permission_denied:
      return "Permission denied while was trying to access the dictionary.txt file. Assuming it's empty";
    case ReadFailure::other: break;
    }
  return "Unexpected error. Can't load dictionary. Assuming it's empty";
}

std::variant<std::vector<DictionaryEntry>, ParseFailure>
parse_dictionary (std::string_view text)
{
  std::vector<DictionaryEntry> entries;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size (); ++number)
    {
      std::size_t end = text.find ('\n', start);
      if (end == std::string_view::npos)
        end = text.size ();
      const std::string_view line = text.substr (start, end - start);
      start = end + 1;
      if (line.empty ())
        continue;

      // The brackets are looked for in the order ( ) [ ] { }; the first one lacking is reported.
      std::string_view fields[3];
      constexpr char pairs[3][2] = { { '(', ')' }, { '[', ']' }, { '{', '}' } };
      for (int i = 0; i < 3; ++i)
        {
          auto field = cut_field (line, pairs[i][0], pairs[i][1]);
          if (const char *bracket = std::get_if<char> (&field))
            return ParseFailure { number, *bracket };
          fields[i] = std::get<std::string_view> (field);
        }
      entries.push_back ({ std::string (fields[0]), std::string (fields[1]), std::string (fields[2]) });
    }
  return entries;
}

std::vector<DictionaryEntry>
merge_entries (std::vector<DictionaryEntry> entries)
{
  std::vector<DictionaryEntry> merged;
  merged.reserve (entries.size ());
  // Keys view the words held by `entries`, which outlive the map and are never moved from.
  std::unordered_map<std::string_view, std::size_t> position_of_word;
  position_of_word.reserve (entries.size ());
  for (DictionaryEntry &entry : entries)
    {
      auto [found, is_new] = position_of_word.try_emplace (entry.word, merged.size ());
      if (is_new)
        {
          merged.push_back ({ entry.word, std::move (entry.reading), std::move (entry.translation) });
          continue;
        }
      std::string &translation = merged[found->second].translation;
      translation += ';';
      translation += entry.translation;
    }
  return merged;
}

void
store_entries (const std::vector<DictionaryEntry> &entries)
{
  Connection connection = open_card_database ();
  sqlite3 *db = connection.get ();
  run_change (db, sql::begin_import, {});

  // A failure after BEGIN rolls the whole run back before the process ends, so no word of
  // this run remains and the next start finds no journal to recover.
  auto abandon = [db] (std::string_view message) {
    print_line (sqlite3_errmsg (db));
    sqlite3_exec (db, sql::rollback_import, nullptr, nullptr, nullptr);
    fatal (message);
  };

  auto prepare_in_transaction = [&] (const char *text) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2 (db, text, -1, &raw, nullptr) != SQLITE_OK)
      abandon ("Cannot update database with words form dictionary");
    return Statement (raw);
  };
  Statement insert = prepare_in_transaction (sql::import_dictionary_word);
  auto insert_entry = [&] (const DictionaryEntry &entry) {
    sqlite3_stmt *st = insert.get ();
    sqlite3_reset (st);
    if (sqlite3_bind_parameter_count (st) != 3
        || sqlite3_bind_text (st, 1, entry.word.data (), static_cast<int> (entry.word.size ()), SQLITE_STATIC) != SQLITE_OK
        || sqlite3_bind_text (st, 2, entry.reading.data (), static_cast<int> (entry.reading.size ()), SQLITE_STATIC) != SQLITE_OK
        || sqlite3_bind_text (st, 3, entry.translation.data (), static_cast<int> (entry.translation.size ()), SQLITE_STATIC) != SQLITE_OK
        || sqlite3_step (st) != SQLITE_DONE)
      abandon ("Cannot update database with words form dictionary");
  };
  if (!entries.empty ())
    {
      // The first insert takes the write lock, waiting for another writer as long as the busy
      // timeout allows; a read before it would make SQLite refuse that wait.
      insert_entry (entries.front ());

      // The insert of a word that a card already has is ignored: skipping those words leaves
      // the table exactly as inserting them would, and saves two lookups per known word.
      std::unordered_set<std::string> known_words;
      Statement words = prepare_in_transaction (sql::select_all_words);
      int rc;
      while ((rc = sqlite3_step (words.get ())) == SQLITE_ROW)
        known_words.emplace (reinterpret_cast<const char *> (sqlite3_column_text (words.get (), 0)),
                             static_cast<std::size_t> (sqlite3_column_bytes (words.get (), 0)));
      if (rc != SQLITE_DONE)
        abandon ("Cannot update database with words form dictionary");
      words.reset ();

      for (std::size_t i = 1; i < entries.size (); ++i)
        if (!known_words.contains (entries[i].word))
          insert_entry (entries[i]);
    }
  insert.reset ();

  if (sqlite3_exec (db, sql::commit_import, nullptr, nullptr, nullptr) != SQLITE_OK)
    {
      const std::string description = sqlite3_errmsg (db);
      if (!sqlite3_get_autocommit (db))
        sqlite3_exec (db, sql::rollback_import, nullptr, nullptr, nullptr);
      fatal (description);
    }
}

void
import_dictionary (const std::string &path)
{
  std::vector<DictionaryEntry> entries;
  DictionaryText text = read_dictionary_text (path);
  if (const ReadFailure *failure = std::get_if<ReadFailure> (&text))
    print_line (read_failure_message (*failure));
  else
    {
      auto parsed = parse_dictionary (std::get<std::string> (text));
      if (const ParseFailure *failure = std::get_if<ParseFailure> (&parsed))
        fatal ("Failed to parse " + path + " on line " + std::to_string (failure->line) + ". Cannot find '"
               + failure->bracket + "'.");
      std::get<std::string> (text).clear ();
      std::get<std::string> (text).shrink_to_fit ();
      entries = merge_entries (std::move (std::get<std::vector<DictionaryEntry>> (parsed)));
    }
  store_entries (entries);
}

}  // namespace kf
