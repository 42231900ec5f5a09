// What only the tests call: the reader with bounds small enough to reach in a test. The source
// defines it without including this header, which would make the two include each other round.
#pragma once

#include "exchange/mnemosyne_cards.hpp"
#include "exchange/mnemosyne_package.hpp"

namespace kf::exchange {

std::variant<ReadSummary, ExchangeError> read_mnemosyne_cards (const std::string &path,
                                                               const std::string &scratch_folder,
                                                               const EachCard &each,
                                                               const PackageLimits &limits,
                                                               const WorkWatch &watch = {});

}  // namespace kf::exchange
