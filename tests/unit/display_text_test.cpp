#include "display_text.hpp"

#include <glib.h>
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

bool valid_utf8 (const std::string &text)
{
  return g_utf8_validate (text.data (), static_cast<gssize> (text.size ()), nullptr);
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
      const std::string shown = kf::display_text (text);
      EXPECT_EQ (shown, repeat (c.piece, kf::display_text_limit) + "…") << c.piece;
      EXPECT_TRUE (valid_utf8 (shown)) << c.piece;
    }
  // One byte first, so the cut falls after a different number of bytes than characters.
  const std::string mixed = std::string ("a").append (repeat ("眠", kf::display_text_limit));
  EXPECT_EQ (kf::display_text (mixed), std::string ("a").append (repeat ("眠", kf::display_text_limit - 1)).append ("…"));
}

TEST (DisplayText, TheCutKeepsEveryWidthOfCharacterWhole)
{
  // The last character kept and the first one dropped, of one to four bytes; "ÿ" and "み" end
  // in the highest continuation byte, "À", "む" and "😀" in the lowest.
  struct Case { std::string kept; std::string dropped; };
  for (const Case &c : { Case { "a", "é" }, Case { "é", "a" }, Case { "ü", "ñ" },
                         Case { "ÿ", "À" }, Case { "À", "ÿ" }, Case { "み", "a" },
                         Case { "a", "み" }, Case { "む", "み" }, Case { "𠮷", "😀" },
                         Case { "😀", "𠮷" }, Case { "ñ", "𠮷" }, Case { "𠮷", "é" } })
    {
      const std::string before = repeat ("a", kf::display_text_limit - 1);
      const std::string shown = kf::display_text (before + c.kept + c.dropped + "ü");
      EXPECT_EQ (shown, before + c.kept + "…") << c.kept << " | " << c.dropped;
      EXPECT_TRUE (valid_utf8 (shown)) << c.kept << " | " << c.dropped;
      // At the limit exactly, nothing is cut.
      const std::string whole = before + c.dropped;
      EXPECT_EQ (kf::display_text (whole), whole) << c.dropped;
    }
}

TEST (DisplayText, AMegabyteBecomesAThousandCharacters)
{
  const std::string shown = kf::display_text (std::string (1 << 20, 'x'));
  EXPECT_EQ (shown, std::string (kf::display_text_limit, 'x') + "…");
}

}  // namespace
