// Reads a card file of separated text (tab, comma or semicolon; the form spreadsheets, our own
// export and decks' text exports write), streamed: the file is never held whole, so its size
// is bounded only by the disk.
#pragma once

#include "exchange/exchange_card.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace kf::exchange {

// Told how many bytes of how many have been read, after every block; returning false stops the
// reading (a cancel), as EachCard's false does.
using ByteProgress = std::function<bool (std::uint64_t done, std::uint64_t total)>;

// The longest line (or quoted record) taken; a longer one refuses the whole file.
inline constexpr std::size_t max_record_bytes = 1 << 20;
// How many skipped lines a summary keeps with their reasons.
inline constexpr std::size_t kept_skipped_lines = 5;

// Each card goes to `each` as soon as its line is read. A picture named by the card (an
// <img src> in a field, or the picture column) is given as a path: relative names are looked
// up beside the file, then in the folder "NAME-pictures" beside it, where our export puts them.
// Only a file inside the file's folder or a folder below it is given; a name that leads
// elsewhere (absolute, through "..", or through a link) is refused in the card's
// picture_problem.
std::variant<ReadSummary, ExchangeError> read_text_cards (const std::string &path, const EachCard &each,
                                                          const ByteProgress &progress = {});

}  // namespace kf::exchange
