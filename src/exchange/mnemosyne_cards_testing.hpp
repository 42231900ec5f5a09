// What only the tests call: the reader with bounds small enough to reach in a test.
#pragma once

#include "exchange/mnemosyne_cards.hpp"

#include <cstdint>

namespace kf::exchange {

struct PackageLimits
{
  // Everything the package expands to, all entries together.
  std::uint64_t max_expanded = std::uint64_t{ 4 } << 30;
  // Beyond `ratio_from` expanded bytes, at most `max_ratio` times the package's own size.
  std::uint64_t ratio_from = std::uint64_t{ 64 } << 20;
  std::uint64_t max_ratio = 100;
};

std::variant<ReadSummary, ExchangeError> read_mnemosyne_cards (const std::string &path,
                                                               const std::string &scratch_folder,
                                                               const EachCard &each,
                                                               const PackageLimits &limits);

}  // namespace kf::exchange
