// The Mnemosyne cards package, written and read, against the bare unzip of the same package
// with libarchive, in one run on a release build: 10,000 cards each with a picture of its own,
// and 250,000 cards without. Each write and read runs in a process of its own, so that its peak
// resident memory is its own; medians of the runs are printed.
//
//   mnemosyne-cards-bench [--runs R] [--keep]

#include "bench_build.hpp"
#include "bench_stats.hpp"

#include "exchange/mnemosyne_cards.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What one child process cost. The time runs from before the fork until the child is reaped, so it
// includes process start and exit.
struct Measure
{
  double seconds = 0;
  double peak_mb = 0;
};

// Runs `work` in a child process: its time and its peak resident memory.
Measure
in_child (const std::function<bool ()> &work)
{
  const auto start = Clock::now ();
  const pid_t pid = fork ();
  // _exit skips the stdio flush, so text the parent had buffered before the fork is not printed a
  // second time by the child.
  if (pid == 0)
    _exit (work () ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
  // largest peak among all children reaped so far.
  wait4 (pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double> (Clock::now () - start).count ();
  if (!WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
      std::fprintf (stderr, "a run failed\n");
      std::exit (1);
    }
  // Linux gives ru_maxrss in kilobytes: 51200 becomes 50.
  return { seconds, static_cast<double> (usage.ru_maxrss) / 1024.0 };
}

// The baseline: each entry is decompressed into the same 64 KB block and dropped, so no time goes
// into writing files.
bool
unzip_to_nowhere (const std::string &path)
{
  archive *a = archive_read_new ();
  archive_read_support_format_zip_seekable (a);
  if (archive_read_open_filename (a, path.c_str (), 64 * 1024) != ARCHIVE_OK)
    return false;
  std::vector<char> block (64 * 1024);
  archive_entry *entry;
  while (archive_read_next_header (a, &entry) == ARCHIVE_OK)
    while (archive_read_data (a, block.data (), block.size ()) > 0)
      ;
  archive_read_free (a);
  return true;
}

// Pictures are made once, outside the timed work. Each run then writes the package anew at the
// same path before reading and unzipping it, so the order of the three children matters.
void
run_case (const std::string &folder, std::uint64_t count, bool pictures, int runs)
{
  const std::string pictures_folder = folder + "/pictures";
  // Needed without pictures too, as it also creates the parent folder that receives the package.
  g_mkdir_with_parents (pictures_folder.c_str (), 0700);
  if (pictures)
    for (std::uint64_t i = 0; i < count; i++)
      {
        // Distinct bytes, about the size of a small JPEG thumbnail.
        std::ofstream out (pictures_folder + "/" + std::to_string (i) + ".jpg", std::ios::binary);
        std::string bytes (2048, '\0');
        for (std::size_t b = 0; b < bytes.size (); b++)
          bytes[b] = static_cast<char> ((i * 131 + b * 7 + (b >> 5) * i) & 0xFF);
        out << bytes;
      }
  const std::string package = folder + "/cards.cards";
  std::vector<double> write_s, read_s, unzip_s, write_mb, read_mb;
  for (int run = 0; run < runs; run++)
    {
      // The child works on its own copy of memory, so only the package on disk and the exit status
      // reach the parent. An empty result from the writer counts as success.
      const Measure w = in_child ([&] {
        std::uint64_t next = 0;
        return !kf::exchange::write_mnemosyne_cards (package, [&] (kf::exchange::ExchangeCard &card) {
          // Returning false ends the supply of cards, after numbers 0 to count - 1.
          if (next == count)
            return false;
          card.word = "単語" + std::to_string (next);
          card.reading = "たんご" + std::to_string (next);
          card.translation = "a word, number " + std::to_string (next);
          card.picture = pictures ? pictures_folder + "/" + std::to_string (next) + ".jpg" : "";
          card.learning = next % 3 == 0;
          next++;
          return true;
        }).has_value ();
      });
      // A new folder for each run, so that a read never meets files left by an earlier one.
      const std::string scratch = folder + "/scratch-" + std::to_string (run);
      g_mkdir_with_parents (scratch.c_str (), 0700);
      const Measure r = in_child ([&] {
        std::uint64_t seen = 0;
        const auto read = kf::exchange::read_mnemosyne_cards (package, scratch, [&] (const kf::exchange::ExchangeCard &) {
          seen++;
          return true;
        });
        // Checked inside the child, since the parent's seen stays 0. A read that delivers too few
        // cards fails the run instead of passing for a fast one.
        return std::holds_alternative<kf::exchange::ReadSummary> (read) && seen == count;
      });
      const Measure u = in_child ([&] { return unzip_to_nowhere (package); });
      write_s.push_back (w.seconds);
      write_mb.push_back (w.peak_mb);
      read_s.push_back (r.seconds);
      read_mb.push_back (r.peak_mb);
      unzip_s.push_back (u.seconds);
      // Quoted because the path goes through a shell. The removal comes after the three
      // measurements and is not timed.
      g_autofree char *quoted = g_shell_quote (scratch.c_str ());
      if (std::system (("rm -rf " + std::string (quoted)).c_str ()) != 0)
        std::exit (1);
    }
  struct stat st {};
  stat (package.c_str (), &st);
  std::printf ("%llu cards %s pictures, package %.1f MB:\n", static_cast<unsigned long long> (count),
               pictures ? "with" : "without", static_cast<double> (st.st_size) / 1e6);
  // The ratio is taken between the two medians, not run by run: a 3 s read and a 1.5 s unzip print
  // 2.0.
  std::printf ("  write %.2f s (peak %.0f MB), read %.2f s (peak %.0f MB), bare unzip %.2f s: read / unzip %.1f\n",
               kf_bench::median (write_s), kf_bench::median (write_mb), kf_bench::median (read_s),
               kf_bench::median (read_mb), kf_bench::median (unzip_s),
               kf_bench::median (read_s) / kf_bench::median (unzip_s));
}

}  // namespace

int
main (int argc, char **argv)
{
  int runs = 3;
  bool keep = false;
  for (int i = 1; i < argc; i++)
    {
      const std::string arg = argv[i];
      // A final --runs with no number falls through to the usage text; a value that is not a
      // number reads as 0 and is raised to 1.
      if (arg == "--runs" && i + 1 < argc)
        runs = std::max (1, std::atoi (argv[++i]));
      else if (arg == "--keep")
        keep = true;
      else
        {
          std::fprintf (stderr, "usage: mnemosyne-cards-bench [--runs R] [--keep]\n");
          return 2;
        }
    }
  g_autofree char *folder = g_dir_make_tmp ("kf-cards-bench-XXXXXX", nullptr);
  std::printf ("mnemosyne cards bench, %s build, median of %d runs\n", KF_BUILDTYPE, runs);
  run_case (std::string (folder) + "/with-pictures", 10'000, true, runs);
  run_case (std::string (folder) + "/without", 250'000, false, runs);
  // What is kept is the packages and pictures; the scratch folders went at the end of each run.
  if (keep)
    std::printf ("kept %s\n", folder);
  else
    {
      g_autofree char *quoted = g_shell_quote (folder);
      return std::system (("rm -rf " + std::string (quoted)).c_str ()) == 0 ? 0 : 1;
    }
  return 0;
}
