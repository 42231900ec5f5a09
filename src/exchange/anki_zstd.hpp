// The zstd streams of a newer Anki package (its collection, its media list and every media
// file), expanded with Debian's libzstd, streaming, within the package's expansion budget.
#pragma once

#include "exchange/anki_budget.hpp"
#include "exchange/exchange_card.hpp"
#include "exchange/work_watch.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kf::exchange {

// Expands the file at from into a new file at to (which must not exist). what names the
// stream in the message ("collection.anki21b"). A truncated or corrupt stream, or one that
// would take more than the budget, is an error; the partial output is removed. The watch is
// told the part of the input read, and looked at after every piece written.
std::optional<ExchangeError> zstd_expand_file (const std::string &from, const std::string &to,
                                               ExpansionBudget &budget, std::string_view what,
                                               const WorkWatch &watch = {});

// The same for a small stream held in memory.
std::variant<std::string, ExchangeError> zstd_expand (std::string_view compressed, ExpansionBudget &budget,
                                                      std::string_view what);

}  // namespace kf::exchange
