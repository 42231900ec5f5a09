// The dictionary import in its two halves, in one run on a release build.
//
// Reading the file: a bare read of its bytes, and the program's own read, parse and merge,
// timed apart, so that a slower parser shows in its own figure and not inside a ratio.
//
// Storing the parsed entries, the program's store_entries against its floor, both handed the
// same entries: the floor is the least work storing has to do, in one transaction into a store
// that already has the table and its word index: the known words read once, and each entry
// whose word is not among them through one prepared import_dictionary_word statement, reset,
// bound and stepped again. Into the filled store, where every word is known, both therefore
// insert nothing. Every entry through the statement without reading the known words first is
// timed as well, as the plain alternative, and judged against nothing.
//
// Each storing runs into a fresh HOME, the order alternating between repetitions; medians with
// the lowest and highest run, and the ratios against the targets, are printed. The import's
// peak memory is measured in a child process of its own.
//
//   import-bench [--lines N] [--runs R] [--seed S] [--dictionary FILE] [--keep]
//   import-bench --peak FILE --home DIR     (the child: prints "rss_kb hwm_kb")

#include "bench_build.hpp"
#include "bench_stats.hpp"
#include "dictionary_generator.hpp"

#include "db.hpp"
#include "dictionary.hpp"
#include "fatal.hpp"
#include "storage.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <malloc.h>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double first_import_target = 1.2;      // store_entries / floor, into an empty store
constexpr double repeated_import_target = 1.10;  // store_entries / floor, into the filled store
constexpr double peak_memory_target_mb = 150.0;

struct Options
{
  std::uint64_t lines = 200'000;
  std::uint64_t runs = 5;
  std::uint64_t seed = 1;
  std::string dictionary;  // generated into the work folder when empty
  bool keep = false;       // keep the work folder, for a look at the stores afterwards
};

[[noreturn]] void
usage ()
{
  std::fprintf (stderr, "usage: import-bench [--lines N] [--runs R] [--seed S] [--dictionary FILE] [--keep]\n");
  std::exit (2);
}

std::uint64_t
number_argument (const char *text)
{
  std::uint64_t value = 0;
  const std::string_view view (text);
  const auto [end, error] = std::from_chars (view.data (), view.data () + view.size (), value);
  if (error != std::errc () || end != view.data () + view.size () || value == 0)
    usage ();
  return value;
}

// ---- reading, and the ways of storing ----

std::vector<kf::DictionaryEntry>
read_and_merge (const std::string &path)
{
  kf::DictionaryText text = kf::read_dictionary_text (path);
  const std::string *content = std::get_if<std::string> (&text);
  if (!content)
    kf::fatal ("import-bench: cannot read " + path);
  auto parsed = kf::parse_dictionary (*content);
  auto *entries = std::get_if<std::vector<kf::DictionaryEntry>> (&parsed);
  if (!entries)
    kf::fatal ("import-bench: " + path + " does not parse");
  return kf::merge_entries (std::move (*entries));
}

std::size_t
read_bytes (const std::string &path)
{
  kf::DictionaryText text = kf::read_dictionary_text (path);
  const std::string *content = std::get_if<std::string> (&text);
  if (!content)
    kf::fatal ("import-bench: cannot read " + path);
  return content->size ();
}

using Entries = std::vector<kf::DictionaryEntry>;

void
insert_each (sqlite3 *db, sqlite3_stmt *st, const kf::DictionaryEntry &entry)
{
  sqlite3_reset (st);
  if (sqlite3_bind_text (st, 1, entry.word.data (), static_cast<int> (entry.word.size ()), SQLITE_STATIC) != SQLITE_OK
      || sqlite3_bind_text (st, 2, entry.reading.data (), static_cast<int> (entry.reading.size ()), SQLITE_STATIC) != SQLITE_OK
      || sqlite3_bind_text (st, 3, entry.translation.data (), static_cast<int> (entry.translation.size ()), SQLITE_STATIC) != SQLITE_OK
      || sqlite3_step (st) != SQLITE_DONE)
    kf::fail (db);
}

// The floor: the known words once, then only the others through the statement.
void
floor_store (const Entries &entries)
{
  kf::Connection connection = kf::open_card_database ();
  sqlite3 *db = connection.get ();
  kf::run_change (db, kf::sql::begin_import, {});
  std::unordered_set<std::string_view> known;
  std::vector<std::string> known_storage;
  {
    kf::Statement words = kf::prepare (db, kf::sql::select_all_words);
    int rc;
    while ((rc = sqlite3_step (words.get ())) == SQLITE_ROW)
      known_storage.emplace_back (reinterpret_cast<const char *> (sqlite3_column_text (words.get (), 0)),
                                  static_cast<std::size_t> (sqlite3_column_bytes (words.get (), 0)));
    if (rc != SQLITE_DONE)
      kf::fail (db);
    known.insert (known_storage.begin (), known_storage.end ());
  }
  kf::Statement insert = kf::prepare (db, kf::sql::import_dictionary_word);
  for (const kf::DictionaryEntry &entry : entries)
    if (!known.contains (entry.word))
      insert_each (db, insert.get (), entry);
  insert.reset ();
  if (sqlite3_exec (db, kf::sql::commit_import, nullptr, nullptr, nullptr) != SQLITE_OK)
    kf::fail (db);
}

// The plain alternative: every entry through the statement, which itself ignores a known word.
void
every_entry_store (const Entries &entries)
{
  kf::Connection connection = kf::open_card_database ();
  sqlite3 *db = connection.get ();
  kf::run_change (db, kf::sql::begin_import, {});
  kf::Statement insert = kf::prepare (db, kf::sql::import_dictionary_word);
  for (const kf::DictionaryEntry &entry : entries)
    insert_each (db, insert.get (), entry);
  insert.reset ();
  if (sqlite3_exec (db, kf::sql::commit_import, nullptr, nullptr, nullptr) != SQLITE_OK)
    kf::fail (db);
}

void
program_store (const Entries &entries)
{
  kf::store_entries (entries);
}

// ---- stores ----

class WorkFolder
{
public:
  WorkFolder ()
  {
    std::string pattern = std::string (g_get_tmp_dir ()) + "/kf-import-bench-XXXXXX";
    if (!mkdtemp (pattern.data ()))
      kf::fatal ("import-bench: cannot create a folder in " + std::string (g_get_tmp_dir ()));
    path_ = pattern;
  }
  ~WorkFolder ()
  {
    if (!keep_)
      {
        std::error_code ignored;
        fs::remove_all (path_, ignored);
      }
  }
  WorkFolder (const WorkFolder &) = delete;
  WorkFolder &operator= (const WorkFolder &) = delete;

  const fs::path &path () const { return path_; }
  void keep () { keep_ = true; }

  // A new HOME in which start-up has run: the data home, the table and the word index exist.
  fs::path fresh_home ()
  {
    const fs::path home = path_ / ("home-" + std::to_string (++homes_));
    fs::create_directory (home);
    setenv ("HOME", home.c_str (), 1);
    kf::init_storage ();
    return home;
  }

  void discard (const fs::path &home)
  {
    if (!keep_)
      fs::remove_all (home);
  }

private:
  fs::path path_;
  bool keep_ = false;
  unsigned homes_ = 0;
};

std::int64_t
count_cards ()
{
  kf::Connection connection = kf::open_card_database ();
  kf::Statement count = kf::prepare (connection.get (), "SELECT count(*) FROM cards");
  if (sqlite3_step (count.get ()) != SQLITE_ROW)
    kf::fail (connection.get ());
  return sqlite3_column_int64 (count.get (), 0);
}

// A digest of every row, so that each import is checked to leave the table the floor leaves.
std::string
table_digest ()
{
  kf::Connection connection = kf::open_card_database ();
  kf::Statement rows = kf::prepare (connection.get (),
                                    "SELECT id, imagename, hieroglyph, reading, translation, is_learning "
                                    "FROM cards ORDER BY id");
  g_autoptr (GChecksum) checksum = g_checksum_new (G_CHECKSUM_SHA256);
  sqlite3_stmt *st = rows.get ();
  int rc;
  while ((rc = sqlite3_step (st)) == SQLITE_ROW)
    for (int column = 0; column < 6; ++column)
      {
        // The type keeps NULL apart from empty text; the length keeps the fields apart.
        const unsigned char type = static_cast<unsigned char> (sqlite3_column_type (st, column));
        const unsigned char *bytes = sqlite3_column_text (st, column);
        const int size = sqlite3_column_bytes (st, column);
        g_checksum_update (checksum, &type, 1);
        g_checksum_update (checksum, reinterpret_cast<const guchar *> (&size), sizeof size);
        if (bytes)
          g_checksum_update (checksum, bytes, size);
      }
  if (rc != SQLITE_DONE)
    kf::fail (connection.get ());
  return g_checksum_get_string (checksum);
}

// ---- timing ----

enum class Store { empty, filled };
using Storing = void (*) (const Entries &);

double
ms_since (Clock::time_point start)
{
  return std::chrono::duration<double, std::milli> (Clock::now () - start).count ();
}

struct Measurer
{
  WorkFolder &work;
  const Entries &entries;
  std::int64_t distinct_words;
  std::string expected_table;  // the digest after the first floor storing into an empty store

  // Milliseconds of one storing into a fresh store; the filled store is filled by the floor
  // first, which leaves the same table as the program's import would.
  double time (Storing storing, Store store)
  {
    const fs::path home = work.fresh_home ();
    if (store == Store::filled)
      floor_store (entries);
    // Every storing starts with the heap handed back, as in a new process.
    malloc_trim (0);
    const Clock::time_point start = Clock::now ();
    storing (entries);
    const Clock::time_point end = Clock::now ();
    const std::string table = table_digest ();
    if (expected_table.empty ())
      {
        if (count_cards () != distinct_words)
          kf::fatal ("import-bench: the floor did not add one card per distinct word");
        expected_table = table;
      }
    else if (table != expected_table)
      kf::fatal ("import-bench: an import left a table that differs from the floor's");
    work.discard (home);
    return std::chrono::duration<double, std::milli> (end - start).count ();
  }
};

using kf_bench::median;

// "median (lowest to highest)", in milliseconds.
std::string
with_spread (const std::vector<double> &values)
{
  char buffer[96];
  std::snprintf (buffer, sizeof buffer, "%9.1f (%.1f to %.1f)", median (values),
                 *std::min_element (values.begin (), values.end ()), *std::max_element (values.begin (), values.end ()));
  return buffer;
}

std::string
join_ms (const std::vector<double> &values)
{
  std::string text;
  for (double v : values)
    {
      char buffer[32];
      std::snprintf (buffer, sizeof buffer, "%s%.1f", text.empty () ? "" : " ", v);
      text += buffer;
    }
  return text;
}

const char *
verdict (bool pass)
{
  return pass ? "PASS" : "FAIL";
}

// ---- peak memory, in a child that does nothing but start-up's storage and the import ----

long
status_kb (const char *field)
{
  std::ifstream status ("/proc/self/status");
  std::string line;
  const std::string prefix = std::string (field) + ":";
  while (std::getline (status, line))
    if (line.starts_with (prefix))
      return std::strtol (line.c_str () + prefix.size (), nullptr, 10);
  return -1;
}

int
peak_child (const std::string &dictionary, const std::string &home)
{
  setenv ("HOME", home.c_str (), 1);
  kf::init_storage ();
  const long rss_before = status_kb ("VmRSS");
  // Writing 5 to clear_refs restarts the high-water mark from the current size.
  {
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
  }
  kf::import_dictionary (dictionary);
  std::printf ("%ld %ld\n", rss_before, status_kb ("VmHWM"));
  return 0;
}

struct Peak
{
  double before_mb;
  double peak_mb;
};

Peak
measure_peak (WorkFolder &work, const std::string &dictionary, Store store)
{
  const fs::path home = work.fresh_home ();
  if (store == Store::filled)
    floor_store (read_and_merge (dictionary));

  const std::string self = fs::read_symlink ("/proc/self/exe");
  const char *argv[] = { self.c_str (), "--peak", dictionary.c_str (), "--home", home.c_str (), nullptr };
  g_autofree char *out = nullptr;
  g_autoptr (GError) error = nullptr;
  int status = 0;
  if (!g_spawn_sync (nullptr, const_cast<char **> (argv), nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr,
                     &out, nullptr, &status, &error)
      || !g_spawn_check_wait_status (status, &error))
    kf::fatal (std::string ("import-bench: the peak-memory child failed: ") + error->message);
  long before_kb = 0, peak_kb = 0;
  if (std::sscanf (out, "%ld %ld", &before_kb, &peak_kb) != 2)
    kf::fatal (std::string ("import-bench: unexpected output of the peak-memory child: ") + out);
  work.discard (home);
  return { before_kb / 1024.0, peak_kb / 1024.0 };
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc == 5 && std::string_view (argv[1]) == "--peak" && std::string_view (argv[3]) == "--home")
    return peak_child (argv[2], argv[4]);

  Options options;
  for (int i = 1; i < argc; ++i)
    {
      const std::string_view arg (argv[i]);
      const bool has_value = i + 1 < argc;
      if (arg == "--lines" && has_value)
        options.lines = number_argument (argv[++i]);
      else if (arg == "--runs" && has_value)
        options.runs = number_argument (argv[++i]);
      else if (arg == "--seed" && has_value)
        options.seed = number_argument (argv[++i]);
      else if (arg == "--dictionary" && has_value)
        options.dictionary = argv[++i];
      else if (arg == "--keep")
        options.keep = true;
      else
        usage ();
    }

  WorkFolder work;
  if (options.keep)
    work.keep ();

  std::string dictionary = options.dictionary;
  std::string origin;
  if (dictionary.empty ())
    {
      dictionary = work.path () / "dictionary.txt";
      std::ofstream file (dictionary, std::ios::binary);
      const kf::bench::DictionaryShape shape = kf::bench::write_dictionary (file, options.lines, options.seed);
      file.close ();
      if (!file)
        kf::fatal ("import-bench: cannot write " + dictionary);
      origin = "generated with seed " + std::to_string (options.seed) + ", "
               + std::to_string (shape.repeated_lines) + " lines repeat an earlier word";
    }
  else
    {
      dictionary = fs::absolute (dictionary);
      origin = "given";
    }
  const std::size_t lines = [&] {
    auto parsed = kf::parse_dictionary (std::get<std::string> (kf::read_dictionary_text (dictionary)));
    return std::get<std::vector<kf::DictionaryEntry>> (parsed).size ();
  }();
  const std::int64_t distinct_words = static_cast<std::int64_t> (read_and_merge (dictionary).size ());

  std::printf ("Dictionary import benchmark (%s build)\n", KF_BUILDTYPE);
  kf_bench::warn_unless_release ();
  std::printf ("  dictionary: %s (%s)\n  %zu lines, %lld distinct words, %.1f MB\n", dictionary.c_str (),
               origin.c_str (), lines, static_cast<long long> (distinct_words),
               static_cast<double> (fs::file_size (dictionary)) / (1024 * 1024));
  std::printf ("  stores in %s, %llu runs, the order of floor and import alternating;\n"
               "  every import checked to leave the same table\n\n", work.path ().c_str (),
               static_cast<unsigned long long> (options.runs));
  std::fflush (stdout);

  // Reading: the bytes alone, then the program's read, parse and merge, which storing shares.
  std::vector<double> read_ms, parse_ms;
  for (std::uint64_t run = 0; run <= options.runs; ++run)
    {
      Clock::time_point start = Clock::now ();
      read_bytes (dictionary);
      const double read = ms_since (start);
      start = Clock::now ();
      const Entries merged = read_and_merge (dictionary);
      const double parse = ms_since (start);
      if (run > 0)  // the first round warms the file cache and the allocator
        {
          read_ms.push_back (read);
          parse_ms.push_back (parse);
        }
    }
  const Entries entries = read_and_merge (dictionary);

  Measurer measurer { work, entries, distinct_words, {} };
  // One untimed round warms the allocator and the library's lazy bindings; its first storing,
  // the floor's into an empty store, gives the table every storing must leave.
  for (Store store : { Store::empty, Store::filled })
    {
      measurer.time (floor_store, store);
      measurer.time (program_store, store);
      measurer.time (every_entry_store, store);
    }

  std::vector<double> floor_ms[2], program_ms[2], every_ms[2];
  for (std::uint64_t run = 0; run < options.runs; ++run)
    for (Store store : { Store::empty, Store::filled })
      {
        const int s = static_cast<int> (store);
        if (run % 2 == 0)
          {
            floor_ms[s].push_back (measurer.time (floor_store, store));
            program_ms[s].push_back (measurer.time (program_store, store));
            every_ms[s].push_back (measurer.time (every_entry_store, store));
          }
        else
          {
            every_ms[s].push_back (measurer.time (every_entry_store, store));
            program_ms[s].push_back (measurer.time (program_store, store));
            floor_ms[s].push_back (measurer.time (floor_store, store));
          }
      }

  std::printf ("reading the file, ms: median (lowest to highest run)\n");
  std::printf ("  %-46s %s\n", "the bytes alone (read_dictionary_text)", with_spread (read_ms).c_str ());
  std::printf ("  %-46s %s\n", "read, parse and merge (the program's own)", with_spread (parse_ms).c_str ());
  std::printf ("  parse and merge take %.2f x the bare read\n\n", median (parse_ms) / median (read_ms));

  bool all_pass = true;
  const char *names[2] = { "into an empty store", "into the filled store" };
  const double targets[2] = { first_import_target, repeated_import_target };
  std::printf ("storing the parsed entries, ms: median (lowest to highest run)\n");
  for (int s = 0; s < 2; ++s)
    {
      const double ratio = median (program_ms[s]) / median (floor_ms[s]);
      const bool pass = ratio <= targets[s];
      all_pass = all_pass && pass;
      std::printf ("  %s\n", names[s]);
      std::printf ("    %-44s %s\n", "floor (known words read, the others inserted)", with_spread (floor_ms[s]).c_str ());
      std::printf ("    %-44s %s\n", "the program's store_entries", with_spread (program_ms[s]).c_str ());
      std::printf ("    %-44s %s\n", "every entry through the statement (not judged)", with_spread (every_ms[s]).c_str ());
      std::printf ("    store_entries / floor %.2f, target <= %.2f: %s\n", ratio, targets[s], verdict (pass));
    }
  std::printf ("\nevery run, ms:\n  read: %s\n  read, parse and merge: %s\n", join_ms (read_ms).c_str (),
               join_ms (parse_ms).c_str ());
  for (int s = 0; s < 2; ++s)
    std::printf ("  %s\n    floor:         %s\n    store_entries: %s\n    every entry:   %s\n", names[s],
                 join_ms (floor_ms[s]).c_str (), join_ms (program_ms[s]).c_str (), join_ms (every_ms[s]).c_str ());

  std::printf ("\npeak memory of the import alone (VmHWM of a child that runs start-up's storage and the import):\n");
  for (Store store : { Store::empty, Store::filled })
    {
      const Peak peak = measure_peak (work, dictionary, store);
      const bool pass = peak.peak_mb < peak_memory_target_mb;
      all_pass = all_pass && pass;
      std::printf ("  %-22s %7.1f MB (%.1f MB before the import, %.1f MB growth)   < %.0f MB  %s\n",
                   names[static_cast<int> (store)], peak.peak_mb, peak.before_mb, peak.peak_mb - peak.before_mb,
                   peak_memory_target_mb, verdict (pass));
    }
  std::printf ("\n%s\n", all_pass ? "all targets met" : "a target was missed");
  return all_pass ? 0 : 1;
}
