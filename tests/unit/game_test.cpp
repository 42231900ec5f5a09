/*
 * Checks the rules of a kana quiz: the sign tables, the lookups and expected answers, the wording
 * of questions, the random draws and the score line. Most tests walk a table of cases and compare
 * whole values or whole lines of text. Where chance is involved, a scripted source stands in for
 * the generator and records each request, so a test fixes both the numbers drawn and the order in
 * which they are asked for. The list of filled cells is a second copy of the grid, used to check
 * the tables and to judge how evenly signs are drawn. The score cases run twice, the second time
 * under a locale with a decimal comma that a guard takes back afterwards.
 */
#include "game.hpp"
#include "quiz_score.hpp"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kf {

// Readable failure messages.
void
PrintTo (Alphabet alphabet, std::ostream *out)
{
  // The names stand in the order of the enumerators. The remainder keeps a value outside the enum
  // within the array: 4 would print as Hiragana instead of reading past the end.
  constexpr const char *names[] = {"Romaji", "Hiragana", "Katakana"};
  *out << names[static_cast<unsigned> (alphabet) % 3];
}

// GoogleTest finds PrintTo through the namespace of its argument, so these overloads have to stay
// in kf and not in the unnamed namespace below.
void
PrintTo (const KanaSymbol &symbol, std::ostream *out)
{
  *out << '"' << symbol.text << "\" at " << symbol.row << ", " << symbol.column;
}

// The same "correct|incorrect" form as in the score line, so 3 right and 1 wrong shows as 3|1.
void
PrintTo (const QuizScore &score, std::ostream *out)
{
  *out << score.correct << '|' << score.incorrect;
}

}  // namespace kf

namespace {

using kf::Alphabet;
using kf::KanaSymbol;

// The loops over scripts run through this list, so a script missing here would go untested without
// any failure.
constexpr std::array all_alphabets = {Alphabet::Romaji, Alphabet::Hiragana, Alphabet::Katakana};

// Goes through the PrintTo overload above, so traces and failure messages use the same names.
std::string
name_of (Alphabet alphabet)
{
  return testing::PrintToString (alphabet);
}

// The code point of a text that is exactly one three-byte UTF-8 sequence, else 0.
char32_t
single_code_point (std::string_view text)
{
  // Measured in bytes: romaji such as "ka" and empty cells give 0 here, which no filled cell
  // expects.
  if (text.size () != 3)
    return 0;
  auto b0 = static_cast<unsigned char> (text[0]);
  auto b1 = static_cast<unsigned char> (text[1]);
  auto b2 = static_cast<unsigned char> (text[2]);
  // The first byte must have the form 1110xxxx and the other two 10xxxxxx; three plain letters
  // fail this.
  if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
    return 0;
  // Joins 4, 6 and 6 payload bits. For か, the bytes E3 81 8B give 0x3000 + 0x40 + 0x0B = 0x304B.
  return (char32_t (b0 & 0x0F) << 12) | (char32_t (b1 & 0x3F) << 6) | char32_t (b2 & 0x3F);
}

// Hands out the scripted numbers in order and writes down which draws were asked for:
// "row" for [0, 11), "column" for [0, 5), "coin" for a coin (scripted 1 is true).
class ScriptedSource final : public kf::RandomSource
{
public:
  explicit ScriptedSource (std::vector<unsigned> script) : script_ (std::move (script)) {}

  // Records the request before it takes a number, so even a draw beyond the end of the script
  // appears in calls.
  unsigned
  uniform (unsigned lo, unsigned hi_exclusive) override
  {
    // 11 and 5 are the numbers of rows and columns in the grid. Other bounds are written out in
    // full, so an unexpected range can be read directly from the failed comparison.
    if (lo == 0 && hi_exclusive == 11)
      calls.push_back ("row");
    else if (lo == 0 && hi_exclusive == 5)
      calls.push_back ("column");
    else
      calls.push_back ("uniform[" + std::to_string (lo) + "," + std::to_string (hi_exclusive)
                       + ")");
    unsigned value = next ();
    // Guards the script itself: a number that the requested range could not produce fails the
    // test. The checks do not stop it, and the value is still returned.
    EXPECT_GE (value, lo);
    EXPECT_LT (value, hi_exclusive);
    return value;
  }

  // Takes its number from the same script as uniform, so coins and cell draws share one sequence.
  bool
  coin () override
  {
    calls.push_back ("coin");
    return next () != 0;
  }

  // Tells a test whether all scripted numbers were taken; false means that the code drew less
  // often than expected.
  bool
  used_up () const
  {
    return position_ == script_.size ();
  }

  // One list for both kinds of draw, as the order between coins and cell draws is part of what the
  // tests fix.
  std::vector<std::string> calls;

private:
  unsigned
  next ()
  {
    if (position_ == script_.size ())
      {
        // Marks the test as failed without leaving this function, which has to return a number in
        // any case.
        ADD_FAILURE () << "a draw beyond the script";
        return 0;  // (0, 0) is a filled cell, so a drawing loop still ends
      }
    return script_[position_++];
  }

  std::vector<unsigned> script_;
  // Index of the next number to hand out. It stops at the size of the script, so the access in
  // next () stays within bounds.
  std::size_t position_ = 0;
};

// --- The tables ---

struct Cell
{
  unsigned row;
  unsigned column;
  // The spelling follows the grid's pattern, so the cells hold "si", "ti", "tu" and "hu" and not
  // "shi", "chi", "tsu" and "fu".
  const char *romaji;
  // Both scripts are given as code points, so the expectation does not depend on how a literal in
  // the source is encoded.
  char32_t hiragana;
  char32_t katakana;
};

// Columns run a, i, u, e, o, and the cells are listed row by row. Cells without a sign are left
// out, so row 7 has only columns 0, 2 and 4, and row 10 only "n".
constexpr Cell filled_cells[] = {
  {0, 0, "a", 0x3042, 0x30A2},   {0, 1, "i", 0x3044, 0x30A4},   {0, 2, "u", 0x3046, 0x30A6},
  {0, 3, "e", 0x3048, 0x30A8},   {0, 4, "o", 0x304A, 0x30AA},   {1, 0, "ka", 0x304B, 0x30AB},
  {1, 1, "ki", 0x304D, 0x30AD},  {1, 2, "ku", 0x304F, 0x30AF},  {1, 3, "ke", 0x3051, 0x30B1},
  {1, 4, "ko", 0x3053, 0x30B3},  {2, 0, "sa", 0x3055, 0x30B5},  {2, 1, "si", 0x3057, 0x30B7},
  {2, 2, "su", 0x3059, 0x30B9},  {2, 3, "se", 0x305B, 0x30BB},  {2, 4, "so", 0x305D, 0x30BD},
  {3, 0, "ta", 0x305F, 0x30BF},  {3, 1, "ti", 0x3061, 0x30C1},  {3, 2, "tu", 0x3064, 0x30C4},
  {3, 3, "te", 0x3066, 0x30C6},  {3, 4, "to", 0x3068, 0x30C8},  {4, 0, "na", 0x306A, 0x30CA},
  {4, 1, "ni", 0x306B, 0x30CB},  {4, 2, "nu", 0x306C, 0x30CC},  {4, 3, "ne", 0x306D, 0x30CD},
  {4, 4, "no", 0x306E, 0x30CE},  {5, 0, "ha", 0x306F, 0x30CF},  {5, 1, "hi", 0x3072, 0x30D2},
  {5, 2, "hu", 0x3075, 0x30D5},  {5, 3, "he", 0x3078, 0x30D8},  {5, 4, "ho", 0x307B, 0x30DB},
  {6, 0, "ma", 0x307E, 0x30DE},  {6, 1, "mi", 0x307F, 0x30DF},  {6, 2, "mu", 0x3080, 0x30E0},
  {6, 3, "me", 0x3081, 0x30E1},  {6, 4, "mo", 0x3082, 0x30E2},  {7, 0, "ya", 0x3084, 0x30E4},
  {7, 2, "yu", 0x3086, 0x30E6},  {7, 4, "yo", 0x3088, 0x30E8},  {8, 0, "ra", 0x3089, 0x30E9},
  {8, 1, "ri", 0x308A, 0x30EA},  {8, 2, "ru", 0x308B, 0x30EB},  {8, 3, "re", 0x308C, 0x30EC},
  {8, 4, "ro", 0x308D, 0x30ED},  {9, 0, "wa", 0x308F, 0x30EF},  {9, 4, "wo", 0x3092, 0x30F2},
  {10, 0, "n", 0x3093, 0x30F3},
};

// The rest of the grid: 11 rows of 5 make 55 cells, 46 filled and these 9.
constexpr std::pair<unsigned, unsigned> empty_cells[] = {
  {7, 1}, {7, 3}, {9, 1}, {9, 2}, {9, 3}, {10, 1}, {10, 2}, {10, 3}, {10, 4},
};

TEST (KanaTables, HoldTheFortySixSignsInGridOrder)
{
  // Catches a line lost from the list itself, which the loop below could not notice.
  ASSERT_EQ (std::size (filled_cells), 46u);
  for (const Cell &cell : filled_cells)
    {
      SCOPED_TRACE (testing::Message () << "row " << cell.row << " column " << cell.column);
      EXPECT_EQ (kf::kana_table (Alphabet::Romaji)[cell.row][cell.column], cell.romaji);
      // A cell with the wrong number of bytes decodes to 0 and therefore fails here as well.
      EXPECT_EQ (single_code_point (kf::kana_table (Alphabet::Hiragana)[cell.row][cell.column]),
                 cell.hiragana);
      EXPECT_EQ (single_code_point (kf::kana_table (Alphabet::Katakana)[cell.row][cell.column]),
                 cell.katakana);
    }
}

TEST (KanaTables, NineCellsAreEmptyInEveryScriptAndNoOthers)
{
  std::set<std::pair<unsigned, unsigned>> empty (std::begin (empty_cells), std::end (empty_cells));
  // A set drops duplicates, so the size of 9 also proves that no cell is listed twice.
  ASSERT_EQ (empty.size (), 9u);
  for (Alphabet alphabet : all_alphabets)
    for (unsigned row = 0; row < kf::kana_rows; ++row)
      for (unsigned column = 0; column < kf::kana_columns; ++column)
        {
          SCOPED_TRACE (testing::Message () << name_of (alphabet) << " row " << row
                                            << " column " << column);
          // Compares two truth values, so it fails both for a sign in a cell that should be empty
          // and for a gap in one that should be filled.
          EXPECT_EQ (kf::kana_table (alphabet)[row][column].empty (),
                     empty.count ({row, column}) == 1);
        }
}

TEST (KanaTables, KatakanaIsHiraganaMovedUpBy0x60InEveryCell)
{
  for (unsigned row = 0; row < kf::kana_rows; ++row)
    for (unsigned column = 0; column < kf::kana_columns; ++column)
      {
        std::string_view hiragana = kf::kana_table (Alphabet::Hiragana)[row][column];
        // There is nothing to decode in an empty cell; that the katakana cell is empty too is
        // checked by the test before.
        if (hiragana.empty ())
          continue;
        SCOPED_TRACE (testing::Message () << "row " << row << " column " << column);
        char32_t code_point = single_code_point (hiragana);
        // Stops at a sign that does not decode, as 0 + 0x60 would be a meaningless expectation.
        ASSERT_NE (code_point, 0u);
        // For example か is 0x304B, and 0x304B + 0x60 = 0x30AB is カ.
        EXPECT_EQ (single_code_point (kf::kana_table (Alphabet::Katakana)[row][column]),
                   code_point + 0x60);
      }
}

// --- Looking texts up ---

TEST (AlphabetOf, FindsTheTableThatHoldsTheExactText)
{
  // A text found in no table counts as romaji, so that result alone does not prove that the text
  // is a valid sign.
  const std::pair<std::string, Alphabet> cases[] = {
    {"", Alphabet::Romaji},          // the empty romaji cells come first
    {"shi", Alphabet::Romaji},       // in no table
    {"ka", Alphabet::Romaji},
    {"n", Alphabet::Romaji},
    {"か", Alphabet::Hiragana},
    {"ん", Alphabet::Hiragana},
    {"カ", Alphabet::Katakana},
    {"ヲ", Alphabet::Katakana},
    {"かa", Alphabet::Romaji},       // a sign followed by more is not a sign
    {"\xE3\x81", Alphabet::Romaji},  // the first two bytes of か
  };
  for (const auto &[text, alphabet] : cases)
    {
      SCOPED_TRACE ("text \"" + text + "\"");
      EXPECT_EQ (kf::alphabet_of (text), alphabet);
    }
}

// The answer script is varied in the inner loop to show that it has no effect once the question is
// a kana.
TEST (ExpectedAnswer, OfAKanaQuestionIsTheRomajiOfItsCellWhateverTheAnswerScript)
{
  const std::pair<KanaSymbol, std::string> cases[] = {
    {{"ち", 3, 1}, "ti"}, {{"つ", 3, 2}, "tu"}, {{"ふ", 5, 2}, "hu"}, {{"を", 9, 4}, "wo"},
    {{"ん", 10, 0}, "n"}, {{"チ", 3, 1}, "ti"}, {{"ヲ", 9, 4}, "wo"}, {{"ン", 10, 0}, "n"},
  };
  for (const auto &[question, romaji] : cases)
    for (Alphabet answer_alphabet : all_alphabets)
      {
        SCOPED_TRACE (question.text + " answered in " + name_of (answer_alphabet));
        // The extra parentheses are needed: the preprocessor does not see braces as grouping and
        // would split the macro's arguments at the commas inside them.
        EXPECT_EQ (kf::expected_answer (question, answer_alphabet),
                   (KanaSymbol {romaji, question.row, question.column}));
      }
}

TEST (ExpectedAnswer, OfARomajiQuestionIsTheSignInTheAnswerScript)
{
  // The same cell with two answer scripts gives two signs, so here the answer script does decide.
  EXPECT_EQ (kf::expected_answer ({"si", 2, 1}, Alphabet::Hiragana), (KanaSymbol {"し", 2, 1}));
  EXPECT_EQ (kf::expected_answer ({"si", 2, 1}, Alphabet::Katakana), (KanaSymbol {"シ", 2, 1}));
  // counterpart takes the wanted script first and the symbol second, the other way round from
  // expected_answer.
  EXPECT_EQ (kf::counterpart (Alphabet::Katakana, {"wo", 9, 4}), (KanaSymbol {"ヲ", 9, 4}));
}

TEST (ExpectedAnswerDeathTest, OfARomajiQuestionInRomajiEndsTheProcess)
{
  // EXPECT_EXIT runs the call in a child process, so its exit does not end the test run. The last
  // argument is a regular expression matched against the error output, hence the escaped question
  // mark.
  EXPECT_EXIT (kf::expected_answer ({"si", 2, 1}, Alphabet::Romaji),
               testing::ExitedWithCode (1), "HOW DID YOU GET HERE\\?!");
}

TEST (QuestionText, PrefixFollowsTheQuestionScriptThenTheAnswerScript)
{
  struct Case
  {
    const char *text;
    unsigned row, column;
    Alphabet answer_alphabet;
    const char *line;
  };
  // The first four cases pair a kana question with different answer scripts and expect the same
  // wording. Only a romaji question names the answer script, and it shows the text without a
  // script name before it.
  const Case cases[] = {
    {"し", 2, 1, Alphabet::Romaji, "Name corresponding romaji for hiragana し"},
    {"し", 2, 1, Alphabet::Katakana, "Name corresponding romaji for hiragana し"},
    {"カ", 1, 0, Alphabet::Hiragana, "Name corresponding romaji for katakana カ"},
    {"カ", 1, 0, Alphabet::Romaji, "Name corresponding romaji for katakana カ"},
    {"si", 2, 1, Alphabet::Hiragana, "Name corresponding hiragana for si"},
    {"n", 10, 0, Alphabet::Katakana, "Name corresponding katakana for n"},
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::string (c.text) + " answered in " + name_of (c.answer_alphabet));
      EXPECT_EQ (kf::question_text ({c.text, c.row, c.column}, c.answer_alphabet), c.line);
    }
}

TEST (QuestionTextDeathTest, RomajiQuestionInRomajiEndsTheProcess)
{
  // The message ends in "!?" here and in "?!" for expected_answer, so the test also tells which of
  // the two functions ended the process.
  EXPECT_EXIT (kf::question_text ({"si", 2, 1}, Alphabet::Romaji), testing::ExitedWithCode (1),
               "HOW DID YOU GET HERE!\\?");
}

// --- Drawing ---

TEST (RandomSymbol, DrawsRowAndColumnAgainAfterAnEmptyCell)
{
  // (7, 1), (9, 2) and (10, 4) are empty; the row changes between tries, so a generator that
  // kept its row and drew only a new column would ask for other draws and land elsewhere.
  ScriptedSource random ({7, 1, 9, 2, 10, 4, 7, 2});
  // The tries go (7, 1), (9, 2), (10, 4) and then (7, 2), the first of them that holds a sign.
  EXPECT_EQ (kf::random_symbol (Alphabet::Hiragana, random), (KanaSymbol {"ゆ", 7, 2}));
  EXPECT_EQ (random.calls, (std::vector<std::string> {"row", "column", "row", "column", "row",
                                                      "column", "row", "column"}));
  EXPECT_TRUE (random.used_up ());
}

TEST (RandomSymbol, EverySignComesAboutEquallyOftenAndNoEmptyCell)
{
  constexpr unsigned draws_per_sign = 2000;
  // 46 signs at 2000 each make 92,000 draws for each script.
  constexpr unsigned draws = 46 * draws_per_sign;
  for (Alphabet alphabet : all_alphabets)
    {
      SCOPED_TRACE (name_of (alphabet));
      unsigned counts[kf::kana_rows][kf::kana_columns] = {};
      for (unsigned i = 0; i < draws; ++i)
        {
          // Called without a source, so this uses the default generator and the counts differ from
          // run to run.
          KanaSymbol symbol = kf::random_symbol (alphabet);
          // These have to be fatal checks, because row and column index the counts array further
          // down.
          ASSERT_LT (symbol.row, kf::kana_rows);
          ASSERT_LT (symbol.column, kf::kana_columns);
          ASSERT_FALSE (symbol.text.empty ());
          ASSERT_EQ (symbol.text, kf::kana_table (alphabet)[symbol.row][symbol.column]);
          ++counts[symbol.row][symbol.column];
        }
      // Chi-square with 45 degrees of freedom has mean 45 and deviation 9.5; 150 is out of
      // reach by chance, while favouring the short rows lands in the thousands.
      double chi_square = 0;
      for (const Cell &cell : filled_cells)
        {
          double difference = double (counts[cell.row][cell.column]) - draws_per_sign;
          // The squared distance from the expected 2000, divided by 2000: a sign drawn 2100 times
          // adds 5. Were the row chosen once and kept, "n" alone would come up about 8364 times
          // and add some 20,000.
          chi_square += difference * difference / draws_per_sign;
        }
      EXPECT_LT (chi_square, 150.0);
    }
}

// One combination of settings with the numbers to feed in, the draws these should cause and the
// complete prepared question.
struct QuestionCase
{
  bool is_ktr_enabled;
  bool is_rtk_enabled;
  bool is_hiragana_enabled;
  bool is_katakana_enabled;
  // Coins and cell numbers in the order in which they are drawn: {1, 4, 4, 0} with coin_cell_coin
  // is a coin of 1, the cell (4, 4) and a coin of 0.
  std::vector<unsigned> script;
  std::vector<std::string> calls;
  std::string question;
  // Set for kana questions too, although the answer itself is then romaji.
  Alphabet answer_alphabet;
  std::string answer;
  std::string line;
};

// Coins: the direction coin's true is a romaji question; a script coin's true is hiragana.
const std::vector<std::string> cell_only = {"row", "column"};
// The last coin picks the answer script and is drawn only when both kana scripts are on.
const std::vector<std::string> cell_then_coin = {"row", "column", "coin"};
// With both directions on the leading coin picks the direction; in RandomQuestion below it picks
// the script.
const std::vector<std::string> coin_then_cell = {"coin", "row", "column"};
// The first coin is the direction when both directions are on, and the question's script when only
// kana questions are. The last one is the answer script.
const std::vector<std::string> coin_cell_coin = {"coin", "row", "column", "coin"};
// Both directions and both scripts are on, and the direction coin chose a kana question, which
// needs a script coin of its own.
const std::vector<std::string> two_coins_cell_coin = {"coin", "coin", "row", "column", "coin"};

// The entries copy the vectors above while the program starts, so those must stay defined before
// this array. As an example, {0, 1, 1, 3, 1} with all settings on reads: 0 for a kana question, 1
// for hiragana, the cell (1, 3), which is け, and 1 for hiragana as the answer script, even though
// the answer shown is "ke".
const QuestionCase question_cases[] = {
  // Kana-to-romaji off: romaji questions, whatever the other direction says.
  {false, false, false, false, {2, 1}, cell_only, "si", Alphabet::Katakana, "シ",
   "Name corresponding katakana for si"},
  {false, false, false, true, {3, 1}, cell_only, "ti", Alphabet::Katakana, "チ",
   "Name corresponding katakana for ti"},
  {false, false, true, false, {3, 2}, cell_only, "tu", Alphabet::Hiragana, "つ",
   "Name corresponding hiragana for tu"},
  {false, false, true, true, {5, 2, 1}, cell_then_coin, "hu", Alphabet::Hiragana, "ふ",
   "Name corresponding hiragana for hu"},
  {false, false, true, true, {5, 2, 0}, cell_then_coin, "hu", Alphabet::Katakana, "フ",
   "Name corresponding katakana for hu"},
  {false, true, false, false, {9, 4}, cell_only, "wo", Alphabet::Katakana, "ヲ",
   "Name corresponding katakana for wo"},
  {false, true, false, true, {10, 0}, cell_only, "n", Alphabet::Katakana, "ン",
   "Name corresponding katakana for n"},
  {false, true, true, false, {0, 0}, cell_only, "a", Alphabet::Hiragana, "あ",
   "Name corresponding hiragana for a"},
  {false, true, true, true, {1, 0, 0}, cell_then_coin, "ka", Alphabet::Katakana, "カ",
   "Name corresponding katakana for ka"},
  // Kana-to-romaji only: kana questions; the answer script is still drawn by its rule.
  {true, false, false, false, {2, 1}, cell_only, "シ", Alphabet::Katakana, "si",
   "Name corresponding romaji for katakana シ"},
  {true, false, false, true, {7, 4}, cell_only, "ヨ", Alphabet::Katakana, "yo",
   "Name corresponding romaji for katakana ヨ"},
  {true, false, true, false, {7, 2}, cell_only, "ゆ", Alphabet::Hiragana, "yu",
   "Name corresponding romaji for hiragana ゆ"},
  {true, false, true, true, {1, 4, 4, 0}, coin_cell_coin, "の", Alphabet::Katakana, "no",
   "Name corresponding romaji for hiragana の"},
  {true, false, true, true, {0, 6, 1, 1}, coin_cell_coin, "ミ", Alphabet::Hiragana, "mi",
   "Name corresponding romaji for katakana ミ"},
  // Both directions: the direction coin comes first.
  {true, true, false, false, {1, 8, 0}, coin_then_cell, "ra", Alphabet::Katakana, "ラ",
   "Name corresponding katakana for ra"},
  {true, true, false, false, {0, 8, 1}, coin_then_cell, "リ", Alphabet::Katakana, "ri",
   "Name corresponding romaji for katakana リ"},
  {true, true, false, true, {0, 6, 3}, coin_then_cell, "メ", Alphabet::Katakana, "me",
   "Name corresponding romaji for katakana メ"},
  {true, true, true, false, {1, 4, 1}, coin_then_cell, "ni", Alphabet::Hiragana, "に",
   "Name corresponding hiragana for ni"},
  {true, true, true, false, {0, 4, 2}, coin_then_cell, "ぬ", Alphabet::Hiragana, "nu",
   "Name corresponding romaji for hiragana ぬ"},
  {true, true, true, true, {1, 1, 1, 0}, coin_cell_coin, "ki", Alphabet::Katakana, "キ",
   "Name corresponding katakana for ki"},
  {true, true, true, true, {0, 1, 1, 3, 1}, two_coins_cell_coin, "け", Alphabet::Hiragana, "ke",
   "Name corresponding romaji for hiragana け"},
  {true, true, true, true, {0, 0, 5, 4, 0}, two_coins_cell_coin, "ホ", Alphabet::Katakana, "ho",
   "Name corresponding romaji for katakana ホ"},
  // Empty cells inside a whole question: only the cell draws repeat, the coins do not.
  {true, true, true, true, {0, 1, 7, 1, 7, 3, 9, 0, 1},
   {"coin", "coin", "row", "column", "row", "column", "row", "column", "coin"}, "わ",
   Alphabet::Hiragana, "wa", "Name corresponding romaji for hiragana わ"},
};

TEST (PrepareQuestion, DrawsInTheWindowsOrderForEverySetting)
{
  std::set<unsigned> settings_seen;
  for (const QuestionCase &c : question_cases)
    {
      SCOPED_TRACE (testing::Message ()
                    << "ktr " << c.is_ktr_enabled << " rtk " << c.is_rtk_enabled << " hiragana "
                    << c.is_hiragana_enabled << " katakana " << c.is_katakana_enabled
                    << " question " << c.question);
      // Packs the four switches into one number from 0 to 15: on, off, on, on gives 8 + 0 + 2 + 1
      // = 11.
      settings_seen.insert (c.is_ktr_enabled * 8 + c.is_rtk_enabled * 4
                            + c.is_hiragana_enabled * 2 + c.is_katakana_enabled);
      ScriptedSource random (c.script);
      kf::PreparedQuestion prepared
          = kf::prepare_question (c.is_ktr_enabled, c.is_rtk_enabled, c.is_hiragana_enabled,
                                  c.is_katakana_enabled, random);
      // Checked together with used_up (): the list shows the kinds of draw and their order, and
      // the other that no scripted number was left over.
      EXPECT_EQ (random.calls, c.calls);
      EXPECT_TRUE (random.used_up ());
      EXPECT_EQ (prepared.question.text, c.question);
      EXPECT_EQ (prepared.answer_alphabet, c.answer_alphabet);
      EXPECT_EQ (prepared.answer.text, c.answer);
      // Question and answer have to come from the same cell, whichever scripts they are written
      // in.
      EXPECT_EQ (prepared.answer.row, prepared.question.row);
      EXPECT_EQ (prepared.answer.column, prepared.question.column);
      EXPECT_EQ (prepared.question_line, c.line);
    }
  // Sixteen different numbers mean that no combination of the four switches is missing from the
  // table.
  EXPECT_EQ (settings_seen.size (), 16u);
}

TEST (RandomQuestion, DrawsOnlyTheQuestionNotTheAnswerScript)
{
  // Both kana settings on and kana-to-romaji only: the script coin, then the cell; no answer
  // coin, which is random_answer_alphabet's own.
  ScriptedSource random ({1, 2, 1});
  // The 1 picks hiragana and (2, 1) is し. Had the answer script been drawn too, the script would
  // have run out and failed the test.
  EXPECT_EQ (kf::random_question (true, false, true, true, random), (KanaSymbol {"し", 2, 1}));
  EXPECT_EQ (random.calls, coin_then_cell);
  EXPECT_TRUE (random.used_up ());

  // A source with a single 0: the coin is false, which stands for katakana.
  ScriptedSource answer_coin ({0});
  EXPECT_EQ (kf::random_answer_alphabet (true, true, answer_coin), Alphabet::Katakana);
  EXPECT_EQ (answer_coin.calls, (std::vector<std::string> {"coin"}));
}

TEST (PrepareQuestion, WithTheThreadsGeneratorFollowsTheSettings)
{
  // All off: romaji questions answered in katakana. Kana-to-romaji alone with no script on:
  // katakana questions.
  for (int i = 0; i < 200; ++i)
    {
      // Only properties that hold for each possible draw are checked, as the numbers are not under
      // the test's control here.
      kf::PreparedQuestion all_off = kf::prepare_question (false, false, false, false);
      ASSERT_EQ (kf::alphabet_of (all_off.question.text), Alphabet::Romaji);
      ASSERT_EQ (kf::alphabet_of (all_off.answer.text), Alphabet::Katakana);
      ASSERT_EQ (all_off.question_line, "Name corresponding katakana for " + all_off.question.text);

      kf::PreparedQuestion katakana = kf::prepare_question (true, false, false, false);
      ASSERT_EQ (kf::alphabet_of (katakana.question.text), Alphabet::Katakana);
      // The wording is rebuilt from the question that was drawn, so the comparison fits whichever
      // sign came up.
      ASSERT_EQ (katakana.question_line,
                 "Name corresponding romaji for katakana " + katakana.question.text);
    }
}

// --- The score line ---

struct ScoreCase
{
  std::uint32_t correct;
  std::uint32_t incorrect;
  std::string line;
};

// 4294967295, the highest value that a counter can hold.
constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max ();

// With no answers there is no percentage, as there is nothing to divide by. The ties are exact: 1
// of 32 is 3.125 and goes down to 3.12, while 3 of 32 is 9.375 and goes up to 9.38. In the last
// case a 32-bit sum would wrap to 0.
const ScoreCase score_cases[] = {
  {0, 0, "Correct|Incorrect: 0|0"},
  {1, 0, "Correct|Incorrect: 1|0 (100.00%)"},
  {0, 1, "Correct|Incorrect: 0|1 (0.00%)"},
  {2, 1, "Correct|Incorrect: 2|1 (66.67%)"},
  {3, 1, "Correct|Incorrect: 3|1 (75.00%)"},
  {1, 7, "Correct|Incorrect: 1|7 (12.50%)"},
  // Exact ties go to the even digit.
  {1, 31, "Correct|Incorrect: 1|31 (3.12%)"},
  {3, 29, "Correct|Incorrect: 3|29 (9.38%)"},
  {5, 27, "Correct|Incorrect: 5|27 (15.62%)"},
  {7, 25, "Correct|Incorrect: 7|25 (21.88%)"},
  {1, 159, "Correct|Incorrect: 1|159 (0.62%)"},
  // The sum of the counters does not wrap around.
  {most, most, "Correct|Incorrect: 4294967295|4294967295 (50.00%)"},
  {1, most, "Correct|Incorrect: 1|4294967295 (0.00%)"},
};

// Shared by the plain test and the one with the decimal comma, so both expect exactly the same
// lines.
void
expect_score_lines ()
{
  for (const ScoreCase &c : score_cases)
    EXPECT_EQ (kf::score_line ({c.correct, c.incorrect}), c.line);
}

TEST (ScoreLine, CountsAndPercentageWithTwoDecimals)
{
  expect_score_lines ();
}

TEST (ScoreLine, CountsEachAnswerOnItsOwnSide)
{
  kf::QuizScore score;
  // Three right answers and one wrong one, so swapped counters would give 1|3.
  for (bool is_right : {true, false, true, true})
    score.count (is_right);
  EXPECT_EQ (score, (kf::QuizScore {3, 1}));
  EXPECT_EQ (kf::score_line (score), "Correct|Incorrect: 3|1 (75.00%)");
}

// Puts back the "C" locale however the test ends.
struct LocaleGuard
{
  // Both are reset, as C++ streams follow the global C++ locale while printf follows the C one.
  // Otherwise later tests in the same process would inherit the comma.
  ~LocaleGuard ()
  {
    std::locale::global (std::locale::classic ());
    std::setlocale (LC_ALL, "C");
  }
};

TEST (ScoreLine, ReadsTheSameUnderADecimalCommaLocale)
{
  // Created before the first change, so the locale is also put back when the test returns early
  // through a skip or a failed assertion.
  LocaleGuard guard;
  // A null result means that the locale is not available, so the test is skipped rather than
  // failed on such a machine.
  if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP () << "the de_DE.UTF-8 locale is not installed (localedef -i de_DE -f UTF-8 "
                     "de_DE.UTF-8)";
  try
    {
      // Throws std::runtime_error for a name the library does not know, which is why a skip
      // follows here as well.
      std::locale::global (std::locale ("de_DE.UTF-8"));
    }
  catch (const std::runtime_error &)
    {
      GTEST_SKIP () << "the C++ library does not know the de_DE.UTF-8 locale";
    }
  // Without a comma here the locale would prove nothing.
  char printed[16];
  std::snprintf (printed, sizeof printed, "%.2f", 75.0);
  // Fatal, because with a decimal point here the comparisons that follow would pass without
  // testing anything new.
  ASSERT_STREQ (printed, "75,00");

  expect_score_lines ();
}

}  // namespace
