// The dictionary text file merged into the card store at every start. Each non-empty line holds
// (word)[reading]{translation}, the fields in any order.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kf {

struct DictionaryEntry
{
  std::string word;
  std::string reading;
  std::string translation;

  bool operator== (const DictionaryEntry &) const = default;
};

// Why a line could not be parsed: its number (from 0) and the bracket it lacks.
struct ParseFailure
{
  std::size_t line;
  char bracket;

  bool operator== (const ParseFailure &) const = default;
};

// The whole file as read, or the reason it could not be.
enum class ReadFailure { not_found, permission_denied, other };
using DictionaryText = std::variant<std::string, ReadFailure>;

DictionaryText read_dictionary_text (const std::string &path);

// The notice printed for a file that could not be read; the program goes on without it.
std::string_view read_failure_message (ReadFailure failure);

// Cuts the text into lines at LF (a CR stays in its line) and parses every non-empty line.
// A line in which a bracket is missing, or a closing bracket comes before its opening one,
// gives the failure naming that bracket.
std::variant<std::vector<DictionaryEntry>, ParseFailure> parse_dictionary (std::string_view text);

// One entry per distinct word, in the order of first appearance, with the first reading and
// every translation joined by ";" in file order.
std::vector<DictionaryEntry> merge_entries (std::vector<DictionaryEntry> entries);

// Adds to the card store, in one transaction, the merged words that no card has.
void store_entries (const std::vector<DictionaryEntry> &entries);

// Reads, parses, merges and stores; notices go to standard output, failures are fatal.
void import_dictionary (const std::string &path);

}  // namespace kf
