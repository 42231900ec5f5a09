// A card as the exchange formats carry it, between a file and the card store: what every reader
// of a card file produces and every writer of one consumes. Knows nothing of the store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kf::exchange {

struct ExchangeCard
{
  std::string word;
  std::string reading;
  std::string translation;
  // Writing: the stored picture's full path, empty for none. Reading: the full path of the
  // picture file the card names (inside a scratch folder for a package), empty for none; it
  // may be missing or not a picture, which the merge finds out and counts.
  std::string picture;
  // Tagged "learning" in the file; only meaningful when the file uses that tag on some card.
  bool learning = false;
  // Where the card starts in the file: its 1-based line, or its number among the cards or
  // notes of a package.
  std::uint64_t line = 0;
  // Reading: the picture's name as the file gives it, for messages, when the path's own file
  // name is another (a package's pictures are unpacked under names of our own).
  std::string picture_name {};
  // Reading: why the picture the card names is not taken, when the reader knows it already (a
  // name outside the file's folder, one the package lacks); the picture path is then empty.
  // The merge counts it as it counts a picture that is missing or no picture.
  std::string picture_problem {};
};

// A part of the file that did not become a card, and why ("only one field").
struct SkippedLine
{
  std::uint64_t line = 0;
  std::string why;
};

// What reading a whole file found besides its cards.
struct ReadSummary
{
  // The tag "learning" tells every card's flag: some card carries it, or the file says so (as
  // our own exports do), so that a card without it is not being learnt.
  bool uses_learning_tag = false;
  std::uint64_t skipped_count = 0;
  std::vector<SkippedLine> first_skipped;  // the first few, in file order
};

// Why a file could not be read or written at all: a message for a person, naming the file's
// line or entry where there is one ("line 7 is not UTF-8").
struct ExchangeError
{
  std::string message;
};

// A reader hands every card to this; returning false stops the reading (a cancel), after
// which the reader returns an ExchangeError whose message is "Cancelled".
using EachCard = std::function<bool (const ExchangeCard &)>;
// A writer pulls its cards from this until it returns false; the provider sets the card.
using NextCard = std::function<bool (ExchangeCard &)>;

}  // namespace kf::exchange
