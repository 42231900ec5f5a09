// Puts the cards a file reader produces into the card store without losing any of the
// learner's own data: a new word becomes a card; a word already there keeps its reading and
// translation, gets the file's picture only when it has none, and is switched to learning when
// the file says so (a flag is never switched off). Everything happens in one transaction on a
// connection of its own, so that it can run off the main thread, and a failed or cancelled
// import leaves the store, pictures included, as it was.
#pragma once

#include "exchange/exchange_card.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

namespace kf::exchange {

struct MergeTarget
{
  std::string database_path;
  std::string images_folder;
};

struct MergeSummary
{
  std::uint64_t added = 0;
  std::uint64_t already_there = 0;
  std::uint64_t got_picture = 0;  // of those already there
  std::uint64_t skipped_count = 0;
  std::vector<SkippedLine> first_skipped;
  // Cards kept without the picture they name: missing, or not a picture.
  std::uint64_t bad_pictures = 0;
  std::vector<SkippedLine> first_bad_pictures;
};

// Reads a whole file, handing each card over; the merge's own callback stops it on a cancel.
using CardSource = std::function<std::variant<ReadSummary, ExchangeError> (const EachCard &each)>;

// Told of every card once it is in the store, within the merge's transaction, with the card's
// id there: what else the file brings for it is written on db. The reason when that fails,
// which fails the whole import.
using CardMerged = std::function<std::optional<std::string> (sqlite3 *db, std::int64_t card_id, const ExchangeCard &card)>;

// The error "Cancelled" once `cancelled` returns true (asked before every card).
std::variant<MergeSummary, ExchangeError> merge_cards (const MergeTarget &target, const CardSource &source,
                                                       const std::function<bool ()> &cancelled,
                                                       const CardMerged &merged = {});

// "1,943", or as the locale groups digits ("1.943" in German).
std::string with_thousands (std::uint64_t number);

// What a file is made of, for the count of those skipped: lines of a text file, notes of an
// Anki package, cards of a Mnemosyne one.
enum class SkippedUnit { line, note, card };

// "Imported 1,943 cards: 1,200 new, 743 already there (600 got a picture). 3 lines skipped.",
// in the language of the messages,
// then one line for each of the first skipped lines and unusable pictures
// ("line 12: only one field"); "notes" and "note 12" for an Anki package's notes, "cards" and
// "card 12" for a Mnemosyne package's cards.
std::string summary_text (const MergeSummary &summary, SkippedUnit unit = SkippedUnit::line);

}  // namespace kf::exchange
