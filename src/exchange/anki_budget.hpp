// How many bytes reading one package may still write out: every entry copied out of the zip
// and every zstd stream expanded takes from the same budget, so that neither a zip bomb nor a
// zstd bomb fills the disk.
#pragma once

#include <cstdint>
#include <string>

namespace kf::exchange {

struct ExpansionBudget
{
  std::uint64_t left = 0;
  // Said when the budget runs out: which bound it was, for a person.
  std::string bound;

  bool take (std::uint64_t bytes)
  {
    if (bytes > left)
      {
        left = 0;
        return false;
      }
    left -= bytes;
    return true;
  }
};

}  // namespace kf::exchange
