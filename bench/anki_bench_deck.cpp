/*
 * Turns a benchmark's command line into deck sizes, then builds a made-up Anki package in memory
 * from them. The two steps share only the options struct, and nothing is kept between calls. The
 * same options therefore give the same pixels and note texts in either layout, so timings of the
 * layouts compare like with like.
 */
#include "anki_bench_deck.hpp"

#include "test_pictures.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace kf_bench {
namespace {

[[noreturn]] void
usage (const char *program)
{
  std::fprintf (stderr, "usage: %s [--notes N] [--pictures P] [--runs R]\n", program);
  std::exit (2);
}

std::uint64_t
number_argument (const char *text, const char *program)
{
  std::uint64_t value = 0;
  const std::string_view view (text);
  const auto [end, error] = std::from_chars (view.data (), view.data () + view.size (), value);
  // Parsing stops at the first non-digit, so "12x" fails the end test; empty, negative and
  // overflowing text sets the error. Zero is refused too: no runs would leave no times to take a
  // median of.
  if (error != std::errc () || end != view.data () + view.size () || value == 0)
    usage (program);
  return value;
}

}  // namespace

AnkiDeckOptions
parse_anki_deck_options (int argc, char **argv, const char *program)
{
  AnkiDeckOptions options;
  for (int i = 1; i < argc; ++i)
    {
      const std::string_view option (argv[i]);
      // Every option takes a value, so this one test keeps each argv[++i] below in range.
      if (i + 1 >= argc)
        usage (program);
      if (option == "--notes")
        options.notes = number_argument (argv[++i], program);
      else if (option == "--pictures")
        options.pictures = number_argument (argv[++i], program);
      else if (option == "--runs")
        options.runs = number_argument (argv[++i], program);
      else
        usage (program);
    }
  return options;
}

kf_test::AnkiTestPackage
anki_bench_deck (const AnkiDeckOptions &options, kf_test::AnkiLayout layout, bool tag_learning)
{
  // The constant seed repeats the same pixels on every call.
  std::mt19937 random (7);
  const auto japanese = kf_test::japanese_note_type ();
  kf_test::AnkiTestPackage package;
  package.layout = layout;
  package.types = { japanese };
  for (std::uint64_t p = 0; p < options.pictures; ++p)
    {
      // A small picture whose bytes do not compress (one row of random grey pixels): the import
      // stores only what decodes.
      std::string pixels;
      for (int i = 0; i < 4096; ++i)
        pixels += static_cast<char> (random () & 0xff);
      package.media.push_back ({ "picture" + std::to_string (p) + ".png", kf_test::png (pixels) });
    }
  // 10000 notes and 2000 pictures give 5: notes 0, 5, 10 show pictures 0, 1, 2. With more pictures
  // than notes the quotient is 0, and the outer max keeps the divisions by it below valid.
  const std::uint64_t every = std::max<std::uint64_t> (1, options.notes / std::max<std::uint64_t> (1, options.pictures));
  for (std::uint64_t n = 0; n < options.notes; ++n)
    {
      // Rounding down can leave notes over: 10 notes and 4 pictures give a step of 2, and note 8
      // would want picture 4, which the bound refuses.
      const std::uint64_t p = n / every;
      const std::string picture = n % every == 0 && p < options.pictures
                                    ? "<img src=\"picture" + std::to_string (p) + ".png\">" : "";
      package.notes.push_back ({ japanese.id,
                                 { "言葉[ことば]" + std::to_string (n), "", "<div>word " + std::to_string (n) + "</div><div>term</div>",
                                   picture },
                                 tag_learning && n % 3 == 0 ? "learning" : "" });
    }
  return package;
}

}  // namespace kf_bench
