#include "display_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat (const std::string &piece, std::size_t times)
{
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST (DisplayText, ShortTextsStayWhole)
{
  for (const std::string &text : { std::string (), std::string ("sleepy;drowsy"),
                                  repeat ("a", kf::display_text_limit),
                                  repeat ("眠", kf::display_text_limit) })
    EXPECT_EQ (kf::display_text (text), text);
}

TEST (DisplayText, LongTextsAreCutAtACharacterWithAnEllipsis)
{
  struct Case { std::string piece; };
  for (const Case &c : { Case { "a" }, Case { "眠" }, Case { "🀄" } })
    {
      const std::string text = repeat (c.piece, kf::display_text_limit + 1);
      EXPECT_EQ (kf::display_text (text), repeat (c.piece, kf::display_text_limit) + "…") << c.piece;
    }
  // One byte first, so the cut falls after a different number of bytes than characters.
  const std::string mixed = std::string ("a").append (repeat ("眠", kf::display_text_limit));
  EXPECT_EQ (kf::display_text (mixed), std::string ("a").append (repeat ("眠", kf::display_text_limit - 1)).append ("…"));
}

TEST (DisplayText, AMegabyteBecomesAThousandCharacters)
{
  const std::string shown = kf::display_text (std::string (1 << 20, 'x'));
  EXPECT_EQ (shown, std::string (kf::display_text_limit, 'x') + "…");
}

}  // namespace
