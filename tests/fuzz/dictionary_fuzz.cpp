// Any bytes as the dictionary text, through parse and merge. Besides the sanitizers' own
// checks, the results are compared with the rules applied a second, plainer way: character by
// character for the lines, and a linear search for the merge.
#include "dictionary.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Feeds the input to kf::parse_dictionary, and the entries it yields on to kf::merge_entries,
// checking each result against a simpler reading written here. reference_parse cuts the text into
// lines and read_line takes one line apart. Both parse results are compared as one Parsed value,
// so a failure must match a failure and entries must match entries. A matching failure ends the
// run, since there is then nothing to merge. reference_merge starts from entries that have already
// passed, so a difference there comes from the merge alone.
const char kf_fuzz::target[] = "dictionary";

namespace {

using kf::DictionaryEntry;
using kf::ParseFailure;
using Parsed = std::variant<std::vector<DictionaryEntry>, ParseFailure>;

// The order carries meaning: field n opens with character 2n and closes with 2n + 1, so ']' at
// index 3 closes field 1.
constexpr std::string_view brackets = "()[]{}";

using kf_fuzz::check;
using kf_fuzz::finding;

// One line: the first position of each bracket character from a single scan, then the
// fields, or the first bracket the line lacks in the order ( ) [ ] { }.
std::variant<DictionaryEntry, char>
read_line (const std::string &line)
{
  std::size_t first[6];
  for (std::size_t &position : first)
    position = std::string::npos;
  for (std::size_t i = 0; i < line.size (); ++i)
    {
      const std::size_t kind = brackets.find (line[i]);
      if (kind != std::string_view::npos && first[kind] == std::string::npos)
        first[kind] = i;
    }
  std::string fields[3];
  for (int field = 0; field < 3; ++field)
    {
      const std::size_t opening = first[2 * field];
      const std::size_t closing = first[2 * field + 1];
      if (opening == std::string::npos)
        return brackets[2 * field];
      // Both positions are the first in the whole line, so a closing bracket that comes too early
      // counts as lacking: ")a(b)" has ')' at 0 and '(' at 2 and gives ')', although another ')'
      // follows.
      if (closing == std::string::npos || closing < opening)
        return brackets[2 * field + 1];
      fields[field] = line.substr (opening + 1, closing - opening - 1);
    }
  return DictionaryEntry { fields[0], fields[1], fields[2] };
}

Parsed
reference_parse (std::string_view text)
{
  std::vector<DictionaryEntry> entries;
  std::string line;
  std::size_t number = 0;
  // The turn at i == text.size () stands in for a final line feed, so a last line without one is
  // still read.
  for (std::size_t i = 0; i <= text.size (); ++i)
    {
      if (i < text.size () && text[i] != '\n')
        {
          line += text[i];
          continue;
        }
      if (!line.empty ())
        {
          auto read = read_line (line);
          if (const char *bracket = std::get_if<char> (&read))
            return ParseFailure { number, *bracket };
          entries.push_back (std::get<DictionaryEntry> (read));
        }
      line.clear ();
      ++number;
    }
  return entries;
}

std::vector<DictionaryEntry>
reference_merge (const std::vector<DictionaryEntry> &entries)
{
  std::vector<DictionaryEntry> merged;
  for (const DictionaryEntry &entry : entries)
    {
      DictionaryEntry *earlier = nullptr;
      // No break is needed, as merged holds a word at most once. The pointer is not used after
      // push_back, which could move the entries.
      for (DictionaryEntry &candidate : merged)
        if (candidate.word == entry.word)
          earlier = &candidate;
      // A repeated word adds only its translation, "a" then "b" giving "a;b"; the first reading
      // stays.
      if (earlier == nullptr)
        merged.push_back (entry);
      else
        earlier->translation += ";" + entry.translation;
    }
  return merged;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size)
{
  const std::string_view text (reinterpret_cast<const char *> (data), size);
  const Parsed parsed = kf::parse_dictionary (text);
  check (parsed == reference_parse (text), "parse differs from the line-by-line reading");

  if (const ParseFailure *failure = std::get_if<ParseFailure> (&parsed))
    {
      check (brackets.find (failure->bracket) != std::string_view::npos, "failure names no bracket");
      return 0;
    }

  const auto &entries = std::get<std::vector<DictionaryEntry>> (parsed);
  // A field ends at the line's first closing bracket of its kind, but may hold its opening one:
  // "((a)" gives the word "(a".
  for (const DictionaryEntry &entry : entries)
    check (entry.word.find_first_of (")\n") == std::string::npos
             && entry.reading.find_first_of ("]\n") == std::string::npos
             && entry.translation.find_first_of ("}\n") == std::string::npos,
           "a field holds its own closing bracket or a line feed");

  const std::vector<DictionaryEntry> merged = kf::merge_entries (entries);
  check (merged == reference_merge (entries), "merge differs from the linear merge");
  for (std::size_t i = 0; i < merged.size (); ++i)
    for (std::size_t j = i + 1; j < merged.size (); ++j)
      check (merged[i].word != merged[j].word, "a word is merged twice");
  return 0;
}
