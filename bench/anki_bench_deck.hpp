// The deck both Anki benchmarks import: its size from the command line, its notes with
// furigana and HTML, a picture every few notes.
#pragma once

#include "anki_test_packages.hpp"

#include <cstdint>

namespace kf_bench {

struct AnkiDeckOptions
{
  std::uint64_t notes = 10'000;
  std::uint64_t pictures = 2'000;
  std::uint64_t runs = 5;
};

// --notes N, --pictures P, --runs R; anything else prints the usage line of `program` and
// exits 2.
AnkiDeckOptions parse_anki_deck_options (int argc, char **argv, const char *program);

// The deck in the given layout; with `tag_learning`, every third note carries the tag "learning".
kf_test::AnkiTestPackage anki_bench_deck (const AnkiDeckOptions &options, kf_test::AnkiLayout layout,
                                          bool tag_learning);

}  // namespace kf_bench
