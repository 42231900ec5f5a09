// A read of the card list kept as records: every card comes back as it was appended, whatever
// the lengths of its texts (the lengths are stored in a variable number of bytes, and a text
// larger than a block gets a block of its own), with NULL texts empty and the flag as the list
// shows it.
#include "card_snapshot.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Input
{
  std::optional<std::string> imagename, hieroglyph, reading, translation;
  std::optional<std::int64_t> learning;
};

kf::CardRow
row_of (const Input &input)
{
  kf::CardRow row;
  auto view = [] (const std::optional<std::string> &text) -> kf::Text {
    return text ? kf::Text (*text) : std::nullopt;
  };
  row.imagename = view (input.imagename);
  row.hieroglyph = view (input.hieroglyph);
  row.reading = view (input.reading);
  row.translation = view (input.translation);
  row.is_learning = input.learning;
  return row;
}

TEST (CardSnapshot, GivesBackEveryCardAsAppendedWhateverTheLengthsOfItsTexts)
{
  const std::string with_nul ("a\0b", 3);
  const std::vector<Input> inputs = {
    { std::nullopt, "猫", "ねこ", "cat", 1 },
    { "", "", "", "", 0 },
    { "p.png", "w", std::string (127, 'r'), std::string (128, 't'), std::nullopt },  // one and two length bytes
    { std::nullopt, std::string (16384, 'h'), with_nul, "x", 7 },                   // three length bytes
    { "big.png", "big", "r", std::string (300000, 'b'), 0 },                         // a block of its own
    { std::nullopt, "after", "the big", "one", 1 },
  };
  kf::CardSnapshot snapshot;
  // Enough cards to fill several blocks.
  for (int round = 0; round < 40; round++)
    for (const Input &input : inputs)
      snapshot.append (row_of (input));

  ASSERT_EQ (snapshot.size (), 40 * inputs.size ());
  for (std::size_t i = 0; i < snapshot.size (); i++)
    {
      const Input &input = inputs[i % inputs.size ()];
      SCOPED_TRACE (i);
      const kf::CardSnapshot::Card card = snapshot.card (i);
      EXPECT_EQ (card.imagename, input.imagename.value_or (""));
      EXPECT_EQ (card.hieroglyph, input.hieroglyph.value_or (""));
      EXPECT_EQ (card.reading, input.reading.value_or (""));
      EXPECT_EQ (card.translation, input.translation.value_or (""));
      EXPECT_EQ (card.learning, input.learning.value_or (0) != 0);
      const kf::CardRow row = snapshot.row (i);
      EXPECT_EQ (row.translation, card.translation);
      EXPECT_EQ (row.is_learning, card.learning ? 1 : 0);
    }

  // The list stores a flag it flipped itself; the texts stay.
  snapshot.set_learning (1, true);
  snapshot.set_learning (0, false);
  EXPECT_TRUE (snapshot.card (1).learning);
  EXPECT_FALSE (snapshot.card (0).learning);
  EXPECT_EQ (snapshot.card (0).translation, "cat");
  EXPECT_EQ (snapshot.card (1).translation, "");
}

}  // namespace
