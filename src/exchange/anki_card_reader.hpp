// Notes of an opened Anki package as cards, by a chosen mapping of their fields: what the
// import hands to the merge, and what the import window previews.
#pragma once

#include "exchange/anki_mapping.hpp"
#include "exchange/anki_package.hpp"
#include "exchange/exchange_card.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace kf::exchange {

// How many left-out notes a summary names; the rest are only counted.
inline constexpr std::size_t anki_skipped_named = 5;

// Hands every note of a mapped note type that has a word to each_card, in the order the notes
// were made, its picture copied into the package's scratch folder (ExchangeCard::picture; it
// lives as long as the package). Notes left out are counted in the summary and the first few
// named with their number and why: their note type has no Word field, the note has fewer
// fields than its type, its word is empty. A note tagged "learning" is a card being learnt.
// Returns the error "Cancelled" when each_card returns false.
std::variant<ReadSummary, ExchangeError> read_anki_cards (AnkiPackage &package, const AnkiMapping &mapping,
                                                          const EachCard &each_card);

// The first notes of one note type as they would become cards by its mapping (fewer when the
// type has fewer, none when it has no Word field); notes that would be left out are skipped.
std::variant<std::vector<ExchangeCard>, ExchangeError>
preview_anki_cards (AnkiPackage &package, const AnkiNoteTypeMapping &mapping, std::size_t count);

}  // namespace kf::exchange
