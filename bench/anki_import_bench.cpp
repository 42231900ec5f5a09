// A whole Anki package import against our own text import of the same cards, in one run on a
// release build: a deck of 10,000 notes with 2,000 pictures, legacy and zstd, imported through
// --import's own path (opened, read, merged into a fresh store with its pictures, one
// transaction), and the same cards as a .tsv with the same pictures beside it. Medians of R
// runs with the lowest and highest; the package's import should take at most twice the text's.
//
//   anki-import-bench [--notes N] [--pictures P] [--runs R]

#include "bench_build.hpp"
#include "anki_bench_deck.hpp"
#include "anki_test_packages.hpp"
#include "bench_stats.hpp"

#include "db.hpp"
#include "exchange/anki_card_reader.hpp"
#include "exchange/card_files.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kf::exchange;

[[noreturn]] void
give_up (const std::string &why)
{
  std::fprintf (stderr, "anki-import-bench: %s\n", why.c_str ());
  std::exit (1);
}

// The cards the package becomes, written as our own export writes a .tsv: the picture in the
// translation field, the files in "NAME-pictures/" beside it.
void
write_same_cards (const std::string &package_path, const std::string &tsv)
{
  auto opened = AnkiPackage::open (package_path, std::filesystem::path (tsv).parent_path ().string () + "/scratch");
  if (auto *failed = std::get_if<ExchangeError> (&opened))
    give_up (failed->message);
  AnkiPackage &package = *std::get<std::unique_ptr<AnkiPackage>> (opened);
  const std::string pictures = pictures_folder_for (tsv);
  std::filesystem::create_directories (pictures);
  const std::string relative = std::filesystem::path (pictures).filename ().string ();
  std::ofstream out (tsv);
  auto read = read_anki_cards (package, preselected_mapping (package.collection ().note_types ()),
                               [&] (const ExchangeCard &card) {
                                 out << card.word << '\t' << card.reading << '\t' << card.translation;
                                 if (!card.picture.empty ())
                                   {
                                     const std::string name = std::filesystem::path (card.picture).filename ().string ();
                                     std::filesystem::copy_file (card.picture, pictures + "/" + name,
                                                                 std::filesystem::copy_options::overwrite_existing);
                                     out << " <img src=\"" << relative << "/" << name << "\">";
                                   }
                                 out << '\n';
                                 return true;
                               });
  if (auto *failed = std::get_if<ExchangeError> (&read))
    give_up (failed->message);
}

// One import into a store of its own, made empty as a first start makes it.
double
import_once (const std::string &file, const std::string &folder, std::string &summary)
{
  std::filesystem::remove_all (folder);
  std::filesystem::create_directories (folder + "/images");
  const StorePaths store { folder + "/cards.db", folder + "/images", folder + "/scratch" };
  {
    kf::Connection db = kf::open_card_database_at (store.database_path);
    kf::create_cards_table (db.get ());
  }
  const std::atomic<bool> never { false };
  const auto start = Clock::now ();
  auto outcome = import_card_file (file, store, {}, never);
  const double seconds = std::chrono::duration<double> (Clock::now () - start).count ();
  if (auto *failed = std::get_if<ExchangeError> (&outcome))
    give_up (failed->message);
  summary = std::get<FileOutcome> (outcome).summary;
  summary.resize (std::min (summary.find ('\n'), summary.size ()));
  return seconds;
}

}  // namespace

int
main (int argc, char **argv)
{
  const kf_bench::AnkiDeckOptions options = kf_bench::parse_anki_deck_options (argc, argv, "anki-import-bench");
  kf_bench::warn_unless_release ();
  g_autofree char *made = g_dir_make_tmp ("kf-anki-import-bench-XXXXXX", nullptr);
  if (made == nullptr)
    return 1;
  const std::string folder = made;
  const std::string legacy = folder + "/deck.apkg", latest = folder + "/collection.colpkg", tsv = folder + "/cards.tsv";
  kf_test::write_anki_package (legacy, kf_bench::anki_bench_deck (options, kf_test::AnkiLayout::anki2, false));
  kf_test::write_anki_package (latest, kf_bench::anki_bench_deck (options, kf_test::AnkiLayout::latest, false));
  write_same_cards (legacy, tsv);

  struct Subject
  {
    const char *name;
    std::string file;
    std::vector<double> seconds;
    std::string summary;
  };
  std::vector<Subject> subjects = { { "text import (.tsv)", tsv, {}, {} },
                                    { "Anki package, legacy (.apkg)", legacy, {}, {} },
                                    { "Anki package, zstd (.colpkg)", latest, {}, {} } };
  // Taken in turns, so that a slower moment of the machine falls on each alike.
  for (std::uint64_t run = 0; run < options.runs; ++run)
    for (Subject &subject : subjects)
      subject.seconds.push_back (import_once (subject.file, folder + "/store", subject.summary));

  std::printf ("%llu notes, %llu pictures; medians of %llu runs\n", static_cast<unsigned long long> (options.notes),
               static_cast<unsigned long long> (options.pictures), static_cast<unsigned long long> (options.runs));
  const double text = kf_bench::median (subjects[0].seconds);
  bool within = true;
  for (Subject &subject : subjects)
    {
      std::sort (subject.seconds.begin (), subject.seconds.end ());
      const double median = kf_bench::median (subject.seconds);
      const double ratio = median / text;
      if (&subject != &subjects[0] && ratio > 2.0)
        within = false;
      std::printf ("  %-30s %8.1f ms  (%.1f .. %.1f)  %.2f x the text  %s\n", subject.name, median * 1000,
                   subject.seconds.front () * 1000, subject.seconds.back () * 1000, ratio, subject.summary.c_str ());
    }
  std::printf ("%s: each package within 2 times the text import\n", within ? "PASS" : "FAIL");
  std::filesystem::remove_all (folder);
  return within ? 0 : 1;
}
