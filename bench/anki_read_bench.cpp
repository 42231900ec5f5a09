// The Anki package reader on a deck of 10,000 notes with 2,000 pictures, legacy and zstd, in
// one run on a release build: opening the package (entries copied out, the collection expanded
// and checked, the media list read) and reading every note into a card with its picture copied
// out, timed apart, medians of R runs with the lowest and highest. The reader's half of the
// import only: the merge into the store comes on top of it.
//
//   anki-read-bench [--notes N] [--pictures P] [--runs R]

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

#ifndef KF_BUILDTYPE
#define KF_BUILDTYPE "unknown"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace kf::exchange;

struct Options
{
  std::uint64_t notes = 10'000;
  std::uint64_t pictures = 2'000;
  std::uint64_t runs = 5;
};

[[noreturn]] void
usage ()
{
  std::fprintf (stderr, "usage: anki-read-bench [--notes N] [--pictures P] [--runs R]\n");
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

double
seconds_since (Clock::time_point start)
{
  return std::chrono::duration<double> (Clock::now () - start).count ();
}

kf_test::AnkiTestPackage
deck (const Options &options, kf_test::AnkiLayout layout)
{
  std::mt19937 random (7);
  const auto japanese = kf_test::japanese_note_type ();
  kf_test::AnkiTestPackage package;
  package.layout = layout;
  package.types = { japanese };
  for (std::uint64_t p = 0; p < options.pictures; ++p)
    {
      // A small picture's worth of bytes that do not compress.
      std::string bytes ("\x89PNG\r\n\x1a\n", 8);
      for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char> (random () & 0xff);
      package.media.push_back ({ "picture" + std::to_string (p) + ".png", std::move (bytes) });
    }
  const std::uint64_t every = std::max<std::uint64_t> (1, options.notes / std::max<std::uint64_t> (1, options.pictures));
  for (std::uint64_t n = 0; n < options.notes; ++n)
    {
      const std::uint64_t p = n / every;
      const std::string picture = n % every == 0 && p < options.pictures
                                    ? "<img src=\"picture" + std::to_string (p) + ".png\">" : "";
      package.notes.push_back ({ japanese.id,
                                 { "言葉[ことば]" + std::to_string (n), "", "<div>word " + std::to_string (n) + "</div><div>term</div>",
                                   picture },
                                 n % 3 == 0 ? "learning" : "" });
    }
  return package;
}

void
bench (const Options &options, kf_test::AnkiLayout layout, const char *name, const std::string &folder)
{
  const std::string path = folder + "/deck-" + name + ".apkg";
  kf_test::write_anki_package (path, deck (options, layout));
  struct stat status {};
  stat (path.c_str (), &status);
  std::vector<double> opening, reading;
  std::uint64_t cards = 0, pictures = 0;
  for (std::uint64_t run = 0; run < options.runs; ++run)
    {
      auto start = Clock::now ();
      auto opened = AnkiPackage::open (path);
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
  Options options;
  for (int i = 1; i < argc; ++i)
    {
      const std::string_view option (argv[i]);
      if (i + 1 >= argc)
        usage ();
      if (option == "--notes")
        options.notes = number_argument (argv[++i]);
      else if (option == "--pictures")
        options.pictures = number_argument (argv[++i]);
      else if (option == "--runs")
        options.runs = number_argument (argv[++i]);
      else
        usage ();
    }
  if (std::string_view (KF_BUILDTYPE) != "release")
    std::printf ("(a %s build: figures of a release build only count)\n", KF_BUILDTYPE);
  g_autofree char *folder = g_dir_make_tmp ("kf-anki-bench-XXXXXX", nullptr);
  if (folder == nullptr)
    return 1;
  bench (options, kf_test::AnkiLayout::anki2, "legacy", folder);
  bench (options, kf_test::AnkiLayout::latest, "zstd", folder);
  std::filesystem::remove_all (folder);
  return 0;
}
