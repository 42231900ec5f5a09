// make-dictionary N [SEED] > file: writes an N-line synthetic dictionary to standard output.
#include "dictionary_generator.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string_view>

namespace {

// Succeeds only if from_chars consumes the whole text, so "", "-1", "12x" and numbers beyond 64
// bits are refused. A refusal can still change value ("12x" leaves 12 there), so test the result
// before using it.
bool
parse_number (std::string_view text, std::uint64_t &value)
{
  const auto [end, error] = std::from_chars (text.data (), text.data () + text.size (), value);
  return error == std::errc () && end == text.data () + text.size ();
}

}  // namespace

int
main (int argc, char **argv)
{
  std::uint64_t lines = 0;
  std::uint64_t seed = 1;
  // The count is tested first, so argv[1] and argv[2] are parsed only when present.
  if (argc < 2 || argc > 3 || !parse_number (argv[1], lines) || (argc == 3 && !parse_number (argv[2], seed)))
    {
      std::fprintf (stderr, "usage: make-dictionary N [SEED] > file\n"
                            "  N lines (word)[reading]{translation}, about 5%% of them repeating an earlier word;\n"
                            "  the same SEED (default 1) gives the same text\n");
      return 2;
    }
  std::ios::sync_with_stdio (false);
  const kf::bench::DictionaryShape shape = kf::bench::write_dictionary (std::cout, lines, seed);
  // Flushed before the test below, so that an error in writing the last buffered bytes still
  // reaches the exit code.
  std::cout.flush ();
  if (!std::cout)
    {
      std::fprintf (stderr, "make-dictionary: could not write the dictionary\n");
      return 1;
    }
  // Goes to standard error because standard output carries the dictionary.
  std::fprintf (stderr, "%zu lines, %zu repeating an earlier word, %zu distinct words, %zu bytes\n",
                shape.lines, shape.repeated_lines, shape.distinct_words, shape.bytes);
  return 0;
}
