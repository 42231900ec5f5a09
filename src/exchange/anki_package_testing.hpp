// A package opened within bounds of the tests' choosing, so that a bomb can be small. The
// source defines it without including this header, which would make the two include each
// other round.
#pragma once

#include "exchange/anki_package.hpp"

namespace kf::exchange {

std::variant<std::unique_ptr<AnkiPackage>, ExchangeError>
open_anki_package (const std::string &path, const std::string &scratch_base, const AnkiLimits &limits,
                   const WorkWatch &watch = {});

}  // namespace kf::exchange
