// The package's bounds, lowered by the tests so that a bomb can be small.
#pragma once

#include "exchange/anki_package.hpp"

#include <cstdint>

namespace kf::exchange {

struct AnkiLimits
{
  std::uint64_t most_bytes = std::uint64_t (4) << 30;   // written out in all
  std::uint64_t most_ratio = 100;                       // times the package's size
  std::uint64_t ratio_floor = std::uint64_t (64) << 20;  // below this the ratio is not applied
};

std::variant<std::unique_ptr<AnkiPackage>, ExchangeError>
open_anki_package (const std::string &path, const AnkiLimits &limits);

}  // namespace kf::exchange
