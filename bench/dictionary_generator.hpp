// Synthetic dictionaries for the import benchmark: lines (word)[reading]{translation} with
// Japanese words, hiragana readings and English translations, the same text for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kf::bench {

// What a generated dictionary holds, for the figures the benchmark prints.
struct DictionaryShape
{
  std::size_t lines = 0;
  std::size_t repeated_lines = 0;  // lines whose word an earlier line already has
  std::size_t distinct_words = 0;
  std::size_t bytes = 0;
};

// Writes `lines` lines, each ended by a line feed. About one line in twenty repeats the word
// of an earlier line, chosen uniformly, with a reading and translation of its own; every other
// line has a word that no other line has.
DictionaryShape write_dictionary (std::ostream &out, std::size_t lines, std::uint64_t seed);

}  // namespace kf::bench
