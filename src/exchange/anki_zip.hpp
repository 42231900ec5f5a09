// The zip around an Anki package, read with Debian's libarchive (its zip reader that trusts the
// central directory, so a truncated file is found out before anything is copied).
#pragma once

#include "exchange/anki_budget.hpp"
#include "exchange/exchange_card.hpp"
#include "exchange/work_watch.hpp"

#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace kf::exchange {

// Whether a package entry is one an Anki reader needs: a collection, "media", "meta", or a
// media file under its number.
bool is_anki_entry_name (std::string_view name);

// Copies the entries is_anki_entry_name accepts into folder, under their own names, and
// returns their names. The whole package is refused when an entry climbs out of its folder
// (an absolute path, a ".." part), is a link, appears twice, cannot be read whole, or would
// take more than the budget; then nothing of it is left in folder. The watch is told the part of
// the package read, and looked at after every block.
std::variant<std::set<std::string>, ExchangeError>
extract_anki_entries (const std::string &package, const std::string &folder, ExpansionBudget &budget,
                      const WorkWatch &watch = {});

}  // namespace kf::exchange
