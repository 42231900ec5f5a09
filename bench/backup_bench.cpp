// The start-up backup against a plain copy of the database file, in one run on a release build.
//
// A store of N cards (generated words, imported as the program imports them) is started up the
// way main does it, storage then backup step then dictionary import (of an empty dictionary, so
// that the backup's share stands out): once when a backup is due, once when the day's backup
// is already there, and once without the backup step at all. In the same run the database
// file is copied plainly, read and written in 1 MiB blocks, with and without an fsync at the
// end (the backup flushes its copy before naming it), and the backup's two main parts are timed
// alone. The order of the cases rotates between repetitions; the medians and their ratios are
// printed against the targets.
//
//   backup-bench [--cards N] [--runs R] [--seed S] [--keep]

#include "bench_build.hpp"
#include "bench_stats.hpp"
#include "dictionary_generator.hpp"

#include "backup.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "dictionary.hpp"
#include "fatal.hpp"
#include "storage.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glib.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double backup_to_copy_target = 2.0;  // (due start - start without the step) / plain copy
constexpr double check_target_ms = 1.0;        // not-due start - start without the step

struct Options
{
  std::uint64_t cards = 200'000;
  std::uint64_t runs = 9;
  std::uint64_t seed = 1;
  bool keep = false;
};

[[noreturn]] void
usage ()
{
  std::fprintf (stderr, "usage: backup-bench [--cards N] [--runs R] [--seed S] [--keep]\n");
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

using kf_bench::median;

const char *
verdict (bool pass)
{
  return pass ? "PASS" : "FAIL";
}

double
milliseconds (const std::function<void ()> &work)
{
  const Clock::time_point start = Clock::now ();
  work ();
  return std::chrono::duration<double, std::milli> (Clock::now () - start).count ();
}

// ---- the store and its starts ----

struct Bench
{
  fs::path work;
  std::string empty_dictionary;
  std::string database;
  std::string backups;

  void start_without_backup ()
  {
    kf::init_storage ();
    kf::import_dictionary (empty_dictionary);
  }

  void start_with_backup ()
  {
    kf::init_storage ();
    kf::back_up_card_store ();
    kf::import_dictionary (empty_dictionary);
  }

  std::size_t backup_count () const
  {
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator (backups))
      count += kf::backup_time (entry.path ().filename ().string ()).has_value ();
    return count;
  }

  void make_backup_due () const
  {
    fs::remove_all (backups);
  }

  void plain_copy (bool flush) const
  {
    const std::string target = (work / "copy.sqlite").string ();
    const int from = open (database.c_str (), O_RDONLY | O_CLOEXEC);
    const int to = open (target.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (from < 0 || to < 0)
      kf::fatal ("backup-bench: cannot open the files of the plain copy");
    std::vector<char> buffer (1 << 20);
    for (ssize_t got; (got = read (from, buffer.data (), buffer.size ())) > 0;)
      if (write (to, buffer.data (), static_cast<std::size_t> (got)) != got)
        kf::fatal ("backup-bench: the plain copy could not be written");
    if (flush && fsync (to) != 0)
      kf::fatal ("backup-bench: fsync of the plain copy failed");
    close (from);
    close (to);
  }

  // The parts of the backup on their own: the page copy through SQLite's backup interface as the
  // backup makes it (no journal, no sync), and the quick check of that copy.
  std::string interface_copy () const
  {
    const std::string target = (work / "interface-copy.sqlite").string ();
    fs::remove (target);
    kf::Connection source = kf::open_card_database_at (database);
    kf::Connection copy = kf::open_card_database_at (target);
    if (sqlite3_exec (copy.get (), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr)
        != SQLITE_OK)
      kf::fail (copy.get ());
    sqlite3_backup *backup = sqlite3_backup_init (copy.get (), "main", source.get (), "main");
    if (backup == nullptr || sqlite3_backup_step (backup, -1) != SQLITE_DONE || sqlite3_backup_finish (backup) != SQLITE_OK)
      kf::fail (copy.get ());
    return target;
  }

  void quick_check (const std::string &path) const
  {
    kf::Connection copy = kf::open_card_database_at (path);
    kf::Statement check = kf::prepare (copy.get (), "PRAGMA quick_check(3)");
    if (sqlite3_step (check.get ()) != SQLITE_ROW
        || std::string_view (reinterpret_cast<const char *> (sqlite3_column_text (check.get (), 0))) != "ok")
      kf::fatal ("backup-bench: the interface's copy fails its quick check");
  }
};

}  // namespace

int
main (int argc, char **argv)
{
  Options options;
  for (int i = 1; i < argc; ++i)
    {
      const std::string_view arg (argv[i]);
      const bool has_value = i + 1 < argc;
      if (arg == "--cards" && has_value)
        options.cards = number_argument (argv[++i]);
      else if (arg == "--runs" && has_value)
        options.runs = number_argument (argv[++i]);
      else if (arg == "--seed" && has_value)
        options.seed = number_argument (argv[++i]);
      else if (arg == "--keep")
        options.keep = true;
      else
        usage ();
    }

  std::string pattern = std::string (g_get_tmp_dir ()) + "/kf-backup-bench-XXXXXX";
  if (!mkdtemp (pattern.data ()))
    kf::fatal ("backup-bench: cannot create a folder in " + std::string (g_get_tmp_dir ()));
  Bench bench;
  bench.work = pattern;
  const fs::path home = bench.work / "home";
  fs::create_directory (home);
  setenv ("HOME", home.c_str (), 1);

  // The store: generated dictionary lines imported until it holds the number of cards asked for.
  const std::string generated = (bench.work / "dictionary.txt").string ();
  {
    std::ofstream file (generated, std::ios::binary);
    // About one line in twenty repeats an earlier word: a tenth more lines give enough words.
    const std::size_t lines = options.cards + options.cards / 10 + 100;
    kf::bench::write_dictionary (file, lines, options.seed);
  }
  bench.empty_dictionary = (bench.work / "empty.txt").string ();
  std::ofstream (bench.empty_dictionary).flush ();
  kf::init_storage ();
  kf::import_dictionary (generated);
  bench.database = kf::database_path ();
  bench.backups = kf::join_path (kf::data_home_path (), kf::backup_folder_name);
  {
    kf::Connection db = kf::open_card_database ();
    const std::string trim = "DELETE FROM cards WHERE id > " + std::to_string (options.cards);
    kf::run_change (db.get (), trim.c_str (), {});
    kf::run_change (db.get (), "UPDATE cards SET is_learning = id % 3 = 0", {});
    kf::run_change (db.get (), "VACUUM", {});
    kf::Statement count = kf::prepare (db.get (), "SELECT count(*) FROM cards");
    if (sqlite3_step (count.get ()) != SQLITE_ROW
        || sqlite3_column_int64 (count.get (), 0) != static_cast<std::int64_t> (options.cards))
      kf::fatal ("backup-bench: the store does not hold the number of cards asked for");
  }
  const double megabytes = static_cast<double> (fs::file_size (bench.database)) / (1024 * 1024);

  std::printf ("Start-up backup benchmark (%s build)\n", KF_BUILDTYPE);
  kf_bench::warn_unless_release ();
  std::printf ("  store: %llu cards, %.1f MB, in %s\n  %llu runs, the order of the cases rotating\n\n",
               static_cast<unsigned long long> (options.cards), megabytes, bench.work.c_str (),
               static_cast<unsigned long long> (options.runs));
  std::fflush (stdout);

  struct Case
  {
    const char *name;
    std::function<void ()> prepare;
    std::function<void ()> run;
    std::function<void ()> check;
    std::vector<double> times;
  };
  auto expect_backups = [&bench] (std::size_t count) {
    return [&bench, count] {
      if (bench.backup_count () != count)
        kf::fatal ("backup-bench: " + std::to_string (bench.backup_count ()) + " backups where "
                   + std::to_string (count) + " were expected");
    };
  };
  std::vector<Case> cases;
  cases.push_back ({ "start, backup due", [&] { bench.make_backup_due (); }, [&] { bench.start_with_backup (); },
                     expect_backups (1), {} });
  cases.push_back ({ "start, backup made today", [&] { if (bench.backup_count () == 0) bench.start_with_backup (); },
                     [&] { bench.start_with_backup (); }, expect_backups (1), {} });
  cases.push_back ({ "start without the backup step", [] {}, [&] { bench.start_without_backup (); }, [] {}, {} });
  cases.push_back ({ "plain copy", [] {}, [&] { bench.plain_copy (false); }, [] {}, {} });
  cases.push_back ({ "plain copy and fsync", [] {}, [&] { bench.plain_copy (true); }, [] {}, {} });
  cases.push_back ({ "  part: backup interface copy", [] {}, [&] { bench.interface_copy (); }, [] {}, {} });
  std::string checked;
  cases.push_back ({ "  part: quick check of a copy", [&] { checked = bench.interface_copy (); },
                     [&] { bench.quick_check (checked); }, [] {}, {} });

  // One untimed round warms the file cache and the library; then each round rotates the order.
  for (Case &c : cases)
    {
      c.prepare ();
      c.run ();
      c.check ();
    }
  for (std::uint64_t round = 0; round < options.runs; ++round)
    for (std::size_t k = 0; k < cases.size (); ++k)
      {
        Case &c = cases[(k + round) % cases.size ()];
        c.prepare ();
        c.times.push_back (milliseconds (c.run));
        c.check ();
      }

  // The check alone, when none is due, many times: a start makes it once.
  const std::int64_t now = g_get_real_time () / G_USEC_PER_SEC;
  constexpr int checks = 2000;
  const double check_total = milliseconds ([&] {
    for (int i = 0; i < checks; ++i)
      kf::back_up_if_due (bench.database, bench.backups, [now] { return now; });
  });

  for (const Case &c : cases)
    std::printf ("  %-30s median %8.2f ms  (min %.2f, max %.2f)\n", c.name, median (c.times),
                 *std::min_element (c.times.begin (), c.times.end ()), *std::max_element (c.times.begin (), c.times.end ()));
  const double due = median (cases[0].times), today = median (cases[1].times), without = median (cases[2].times);
  const double copy = median (cases[3].times), copy_flushed = median (cases[4].times);
  const double backup_cost = due - without;
  std::printf ("\n  backup's cost (due start - start without the step): %.2f ms\n", backup_cost);
  std::printf ("    / plain copy            = %.2f  (target at most %.1f)  %s\n", backup_cost / copy,
               backup_to_copy_target, verdict (backup_cost / copy <= backup_to_copy_target));
  std::printf ("    / plain copy and fsync  = %.2f\n", backup_cost / copy_flushed);
  std::printf ("    its parts / plain copy: interface copy %.2f, quick check %.2f, the rest (fsync, rename, "
               "lock, retention) %.2f\n", median (cases[5].times) / copy, median (cases[6].times) / copy,
               (backup_cost - median (cases[5].times) - median (cases[6].times)) / copy);
  std::printf ("  due start / start without the step = %.2f\n", due / without);
  std::printf ("  the check when none is due: %.1f us alone (%d calls); start made today - start without "
               "the step = %.3f ms  (target under %.1f ms)  %s\n",
               check_total * 1000 / checks, checks, today - without, check_target_ms,
               verdict (check_total / checks < check_target_ms && today - without < check_target_ms));

  if (!options.keep)
    fs::remove_all (bench.work);
  return 0;
}
