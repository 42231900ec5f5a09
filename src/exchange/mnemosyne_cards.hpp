// Mnemosyne 2's ".cards" package: a zip holding "cards.xml" (the cards as its log entries), a
// "METADATA" file and the picture files the cards name. One Vocabulary fact a card (f = word,
// p_1 = reading, m_1 = translation), the picture as `<img src="NAME">` at the end of m_1.
#pragma once

#include "exchange/exchange_card.hpp"
#include "exchange/work_watch.hpp"

#include <optional>
#include <string>
#include <variant>

namespace kf::exchange {

// Writes every card `next` gives into a package at `path`, as new, unlearnt cards; cards being
// learnt get the tag "learning". Written beside `path` under a temporary name and renamed at
// the end, so a failed export leaves `path` as it was.
std::optional<ExchangeError> write_mnemosyne_cards (const std::string &path, const NextCard &next);

// Reads a package: its Vocabulary, front-to-back and both-ways facts become cards, the first
// picture a fact names is extracted into `scratch_folder` (an empty folder the caller removes).
// The whole package is read and checked before the first card is handed to `each`, so a broken
// one hands over nothing. The watch follows the unpacking (see MnemosynePackage).
std::variant<ReadSummary, ExchangeError> read_mnemosyne_cards (const std::string &path,
                                                               const std::string &scratch_folder,
                                                               const EachCard &each, const WorkWatch &watch = {});

}  // namespace kf::exchange
