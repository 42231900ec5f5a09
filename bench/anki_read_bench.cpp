// The Anki package reader on a deck of 10,000 notes with 2,000 pictures, legacy and zstd, in
// one run on a release build: opening the package (entries copied out, the collection expanded
// and checked, the media list read) and reading every note into a card with its picture copied
// out, timed apart, medians of R runs with the lowest and highest. The reader's half of the
// import only: the merge into the store comes on top of it.
//
//   anki-read-bench [--notes N] [--pictures P] [--runs R]

#include "bench_build.hpp"
#include "anki_bench_deck.hpp"
#include "anki_test_packages.hpp"
#include "bench_stats.hpp"

#include "exchange/anki_card_reader.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kf::exchange;

double
seconds_since (Clock::time_point start)
{
  return std::chrono::duration<double> (Clock::now () - start).count ();
}

void
bench (const kf_bench::AnkiDeckOptions &options, kf_test::AnkiLayout layout, const char *name, const std::string &folder)
{
  const std::string path = folder + "/deck-" + name + ".apkg";
  kf_test::write_anki_package (path, kf_bench::anki_bench_deck (options, layout, true));
  struct stat status {};
  stat (path.c_str (), &status);
  std::vector<double> opening, reading;
  std::uint64_t cards = 0, pictures = 0;
  for (std::uint64_t run = 0; run < options.runs; ++run)
    {
      auto start = Clock::now ();
      auto opened = AnkiPackage::open (path, folder + "/scratch");
      if (auto *failed = std::get_if<ExchangeError> (&opened))
        {
          std::fprintf (stderr, "anki-read-bench: %s\n", failed->message.c_str ());
          std::exit (1);
        }
      opening.push_back (seconds_since (start));
      AnkiPackage &package = *std::get<std::unique_ptr<AnkiPackage>> (opened);
      cards = pictures = 0;
      start = Clock::now ();
      auto read = read_anki_cards (package, preselected_mapping (package.collection ().note_types ()),
                                   [&] (const ExchangeCard &card) {
                                     ++cards;
                                     struct stat picture {};
                                     if (!card.picture.empty () && stat (card.picture.c_str (), &picture) == 0)
                                       ++pictures;
                                     return true;
                                   });
      reading.push_back (seconds_since (start));
      if (std::holds_alternative<ExchangeError> (read))
        {
          std::fprintf (stderr, "anki-read-bench: %s\n", std::get<ExchangeError> (read).message.c_str ());
          std::exit (1);
        }
    }
  auto line = [] (const char *what, std::vector<double> values) {
    std::sort (values.begin (), values.end ());
    std::printf ("  %-32s %8.1f ms  (%.1f .. %.1f)\n", what, kf_bench::median (values) * 1000,
                 values.front () * 1000, values.back () * 1000);
  };
  std::printf ("%s package, %.1f MB: %llu cards, %llu pictures\n", name, status.st_size / 1e6,
               static_cast<unsigned long long> (cards), static_cast<unsigned long long> (pictures));
  line ("open (copy out, expand, check)", opening);
  line ("read notes into cards", reading);
  std::vector<double> total;
  for (std::size_t i = 0; i < opening.size (); ++i)
    total.push_back (opening[i] + reading[i]);
  line ("the reader in all", total);
}

}  // namespace

int
main (int argc, char **argv)
{
  const kf_bench::AnkiDeckOptions options = kf_bench::parse_anki_deck_options (argc, argv, "anki-read-bench");
  kf_bench::warn_unless_release ();
  g_autofree char *folder = g_dir_make_tmp ("kf-anki-bench-XXXXXX", nullptr);
  if (folder == nullptr)
    return 1;
  bench (options, kf_test::AnkiLayout::anki2, "legacy", folder);
  bench (options, kf_test::AnkiLayout::latest, "zstd", folder);
  std::filesystem::remove_all (folder);
  return 0;
}
