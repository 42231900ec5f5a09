// The options that widen the kana quiz: the voiced and combined signs and which options let them
// in, uniform draws over them, the basic draws untouched while they are off, Hepburn spelling,
// the right-answer line and the reasons given for near misses.
#include "game.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kf::Alphabet;
using kf::KanaSymbol;
using kf::QuizOptions;

// Labels for failure messages. The order of the names has to follow the values of the enumerators;
// the remainder keeps the index inside the array.
const char *
name_of (Alphabet alphabet)
{
  constexpr const char *names[] = {"Romaji", "Hiragana", "Katakana"};
  return names[static_cast<unsigned> (alphabet) % 3];
}

// The code points of a text made only of three-byte UTF-8 sequences (all kana are), else empty.
std::u32string
code_points (std::string_view text)
{
  std::u32string result;
  // A length that is not a multiple of three cannot be made of three-byte sequences. From here on
  // i + 1 and i + 2 stay inside the text.
  if (text.size () % 3 != 0)
    return {};
  for (std::size_t i = 0; i < text.size (); i += 3)
    {
      // char may be signed, so the bytes are made unsigned before they are masked and widened.
      auto b0 = static_cast<unsigned char> (text[i]);
      auto b1 = static_cast<unsigned char> (text[i + 1]);
      auto b2 = static_cast<unsigned char> (text[i + 2]);
      // The first byte must look like 1110xxxx and the two after it like 10xxxxxx; one misfit
      // makes the whole result empty, not just that sign.
      if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
        return {};
      // Four, six and six payload bits are joined. For が the bytes E3 81 8C give 0x3000, 0x40 and
      // 0x0C, together 0x304C.
      result.push_back ((char32_t (b0 & 0x0F) << 12) | (char32_t (b1 & 0x3F) << 6)
                        | char32_t (b2 & 0x3F));
    }
  return result;
}

// Options for the tests below: hiragana with is_ktr_enabled, which in the PrepareQuestion cases
// gives a hiragana question answered in romaji. The flags not set here keep the defaults of
// QuizOptions.
QuizOptions
with_signs (bool dakuten, bool yoon, bool hepburn = false)
{
  QuizOptions options;
  options.is_ktr_enabled = true;
  options.is_hiragana_enabled = true;
  options.is_dakuten_enabled = dakuten;
  options.is_yoon_enabled = yoon;
  options.is_hepburn_enabled = hepburn;
  return options;
}

// --- The signs, as this test knows them ---

struct VoicedRow
{
  // Both arrays run over the same five columns, in the order a, i, u, e, o. The romaji is the
  // table's spelling, not Hepburn.
  std::array<const char *, 5> romaji;
  std::array<char32_t, 5> hiragana;
};

// The hiragana are written out because their code points do not run evenly: the ga row goes up by
// 2, the ba row by 3, and from di to du it is 3 where its neighbours differ by 2. The order of the
// rows must be that of the rows from kf::voiced_first_row on.
constexpr VoicedRow voiced_rows[] = {
  {{"ga", "gi", "gu", "ge", "go"}, {0x304C, 0x304E, 0x3050, 0x3052, 0x3054}},
  {{"za", "zi", "zu", "ze", "zo"}, {0x3056, 0x3058, 0x305A, 0x305C, 0x305E}},
  {{"da", "di", "du", "de", "do"}, {0x3060, 0x3062, 0x3065, 0x3067, 0x3069}},
  {{"ba", "bi", "bu", "be", "bo"}, {0x3070, 0x3073, 0x3076, 0x3079, 0x307C}},
  {{"pa", "pi", "pu", "pe", "po"}, {0x3071, 0x3074, 0x3077, 0x307A, 0x307D}},
};

// A combined sign: the i-column sign of its row, then a small ya, yu or yo.
struct CombinedRow
{
  // Goes in front of "ya", "yu" or "yo" to make the table's romaji, so "s" gives "sya".
  const char *consonant;
  char32_t i_sign;
  // True for the rows built on a voiced sign; they are let in only when the voiced signs are
  // enabled as well.
  bool needs_voiced;
};

// Eleven rows of three make 33 signs: 21 from the seven plain rows and 12 from the four voiced
// ones. There is no row for d. The order must be that of the rows from kf::combined_first_row on.
constexpr CombinedRow combined_rows[] = {
  {"k", 0x304D, false}, {"s", 0x3057, false}, {"t", 0x3061, false}, {"n", 0x306B, false},
  {"h", 0x3072, false}, {"m", 0x307F, false}, {"r", 0x308A, false}, {"g", 0x304E, true},
  {"z", 0x3058, true},  {"b", 0x3073, true},  {"p", 0x3074, true},
};
// Runs parallel to small_y: the same index gives the romaji ending and the small kana.
constexpr std::array<const char *, 3> y_vowels = {"ya", "yu", "yo"};
constexpr std::array<char32_t, 3> small_y = {0x3083, 0x3085, 0x3087};

TEST (VoicedSigns, TwentyFiveInBothScriptsWithTheTablesSpelling)
{
  unsigned count = 0;
  for (unsigned row = 0; row < std::size (voiced_rows); ++row)
    for (unsigned column = 0; column < 5; ++column)
      {
        // The voiced signs continue the row numbers of the sign table, so row 0 here is row
        // voiced_first_row there.
        const unsigned at = kf::voiced_first_row + row;
        SCOPED_TRACE (voiced_rows[row].romaji[column]);
        const char32_t hiragana = voiced_rows[row].hiragana[column];
        EXPECT_EQ (kf::sign_at (Alphabet::Romaji, at, column), voiced_rows[row].romaji[column]);
        EXPECT_EQ (code_points (kf::sign_at (Alphabet::Hiragana, at, column)),
                   std::u32string (1, hiragana));
        // A katakana lies 0x60 above its hiragana, which is why no second list is needed: が 0x304C
        // gives ガ 0x30AC.
        EXPECT_EQ (code_points (kf::sign_at (Alphabet::Katakana, at, column)),
                   std::u32string (1, hiragana + 0x60));
        ++count;
      }
  // Guards the test's own list: a row lost from voiced_rows would otherwise just go unchecked.
  EXPECT_EQ (count, 25u);
}

TEST (CombinedSigns, ThirtyThreeInBothScriptsAsTwoCodePoints)
{
  unsigned count = 0;
  for (unsigned row = 0; row < std::size (combined_rows); ++row)
    for (unsigned column = 0; column < 3; ++column)
      {
        const CombinedRow &combined = combined_rows[row];
        const unsigned at = kf::combined_first_row + row;
        // The expected text is put together from its parts, as "k" and "ya" make "kya".
        const std::string romaji = std::string (combined.consonant) + y_vowels[column];
        SCOPED_TRACE (romaji);
        EXPECT_EQ (kf::sign_at (Alphabet::Romaji, at, column), romaji);
        EXPECT_EQ (code_points (kf::sign_at (Alphabet::Hiragana, at, column)),
                   (std::u32string {combined.i_sign, small_y[column]}));
        // The offset of 0x60 applies to both code points: 0x304D and 0x3083 for きゃ become 0x30AD
        // and 0x30E3 for キャ.
        EXPECT_EQ (code_points (kf::sign_at (Alphabet::Katakana, at, column)),
                   (std::u32string {combined.i_sign + 0x60, small_y[column] + 0x60}));
        // alphabet_of has to know the two-sign text as a whole. For a text it finds in no table it
        // answers Romaji, which the checks after the loop rely on.
        EXPECT_EQ (kf::alphabet_of (kf::sign_at (Alphabet::Hiragana, at, column)),
                   Alphabet::Hiragana);
        EXPECT_EQ (kf::alphabet_of (kf::sign_at (Alphabet::Katakana, at, column)),
                   Alphabet::Katakana);
        ++count;
      }
  EXPECT_EQ (count, 33u);
  // ぢゃ, ぢゅ, ぢょ are in no table.
  for (const char *left_out : {"ぢゃ", "ぢゅ", "ぢょ", "ヂャ", "dya"})
    EXPECT_EQ (kf::alphabet_of (left_out), Alphabet::Romaji) << left_out;
}

// --- Which signs the options let in ---

std::set<std::string>
texts_of (const std::vector<KanaSymbol> &signs)
{
  // Equal texts fall together in the set, so a size smaller than the list's gives away a sign
  // listed twice.
  std::set<std::string> texts;
  for (const KanaSymbol &sign : signs)
    texts.insert (sign.text);
  return texts;
}

TEST (EnabledSigns, EachOptionSetLetsInItsSignsAndNoOthers)
{
  struct Case
  {
    bool dakuten, yoon;
    std::size_t count;
  };
  // There are 46 basic signs. The voiced ones add 25, which makes 71; the combined ones alone add
  // 21, which makes 67; with both on it is 46 + 25 + 33 = 104, because the 12 combined signs on
  // voiced rows come in too.
  constexpr Case cases[] = {{false, false, 46}, {true, false, 71}, {false, true, 67}, {true, true, 104}};
  for (const Case &c : cases)
    for (Alphabet alphabet : {Alphabet::Romaji, Alphabet::Hiragana, Alphabet::Katakana})
      {
        SCOPED_TRACE (testing::Message () << name_of (alphabet) << " voiced " << c.dakuten
                                          << " combined " << c.yoon);
        const std::vector<KanaSymbol> signs = kf::enabled_signs (alphabet, with_signs (c.dakuten, c.yoon));
        // Has to stop the test on a mismatch, since the grid loop below indexes into the list
        // without checking its end.
        ASSERT_EQ (signs.size (), c.count);
        const std::set<std::string> texts = texts_of (signs);
        EXPECT_EQ (texts.size (), c.count) << "a sign twice";

        // The basic signs always, in grid order, first.
        std::size_t next = 0;
        // Walks the grid row by row and skips its empty cells. next counts the filled ones, so the
        // list must begin with exactly these signs, each with its row and column.
        for (unsigned row = 0; row < kf::kana_rows; ++row)
          for (unsigned column = 0; column < kf::kana_columns; ++column)
            {
              std::string_view cell = kf::kana_table (alphabet)[row][column];
              if (!cell.empty ())
                {
                  EXPECT_EQ (signs[next++], (KanaSymbol {std::string (cell), row, column}));
                }
            }
        // Membership is checked in both directions: an enabled sign must be there once and a
        // disabled one must be missing.
        for (unsigned row = 0; row < std::size (voiced_rows); ++row)
          for (unsigned column = 0; column < 5; ++column)
            EXPECT_EQ (texts.count (std::string (kf::sign_at (alphabet, kf::voiced_first_row + row, column))),
                       c.dakuten ? 1u : 0u);
        for (unsigned row = 0; row < std::size (combined_rows); ++row)
          for (unsigned column = 0; column < 3; ++column)
            EXPECT_EQ (texts.count (std::string (kf::sign_at (alphabet, kf::combined_first_row + row, column))),
                       c.yoon && (c.dakuten || !combined_rows[row].needs_voiced) ? 1u : 0u);
        // The row and column of a sign must lead back to its own text; other tests use them to
        // find the same sign in another script.
        for (const KanaSymbol &sign : signs)
          EXPECT_EQ (sign.text, kf::sign_at (alphabet, sign.row, sign.column));
      }
}

TEST (EnabledSigns, HepburnSpellsTheRomajiAsShown)
{
  const std::vector<KanaSymbol> signs = kf::enabled_signs (Alphabet::Romaji, with_signs (true, true, true));
  // A map with counts and not a set, because two different cells may be spelt alike with Hepburn
  // on.
  std::map<std::string, unsigned> spelt;
  for (const KanaSymbol &sign : signs)
    ++spelt[sign.text];
  // The index operator adds an entry of 0 for a spelling that is missing, which then fails the
  // comparison with 1.
  for (const char *hepburn : {"shi", "chi", "tsu", "fu", "sha", "shu", "sho", "cha", "chu", "cho", "ja", "ju", "jo"})
    EXPECT_EQ (spelt[hepburn], 1u) << hepburn;
  EXPECT_EQ (spelt["ji"], 2u);  // じ and ぢ
  EXPECT_EQ (spelt["zu"], 2u);  // ず and づ
  // Asks with count, which adds nothing to the map. "zu" is left out of this list because it is
  // the Hepburn spelling as well as the table's.
  for (const char *table : {"si", "ti", "tu", "hu", "zi", "di", "du", "sya", "tyo", "zya"})
    EXPECT_EQ (spelt.count (table), 0u) << table;
}

// --- Drawing ---

TEST (RandomSymbol, EveryEnabledSignComesAboutEquallyOften)
{
  // The expected count for each sign, so 104 signs take 104000 draws per alphabet.
  constexpr unsigned draws_per_sign = 1000;
  for (Alphabet alphabet : {Alphabet::Romaji, Alphabet::Hiragana, Alphabet::Katakana})
    {
      SCOPED_TRACE (name_of (alphabet));
      const QuizOptions options = with_signs (true, true, true);
      const std::size_t signs = kf::enabled_signs (alphabet, options).size ();
      ASSERT_EQ (signs, 104u);
      // Counted by cell and not by text: in romaji "ji" and "zu" each stand for two cells and
      // would look twice as frequent.
      std::map<std::pair<unsigned, unsigned>, unsigned> counts;
      for (unsigned i = 0; i < signs * draws_per_sign; ++i)
        {
          KanaSymbol sign = kf::random_symbol (alphabet, options);
          ASSERT_FALSE (sign.text.empty ());
          ++counts[{sign.row, sign.column}];
        }
      // A sign that was not drawn has no entry and would add nothing to the sum below, so it has
      // to be caught here.
      ASSERT_EQ (counts.size (), signs);
      // Chi-square with 103 degrees of freedom: mean 103, deviation 14.4; 200 is far out of
      // reach by chance, while leaving out or doubling a few signs goes past it.
      double chi_square = 0;
      for (const auto &[cell, count] : counts)
        {
          // A sign drawn 1100 times adds 100 * 100 / 1000 = 10 to the sum; one drawn twice as
          // often as it should be adds 1000 and breaks the limit alone.
          double difference = double (count) - draws_per_sign;
          chi_square += difference * difference / draws_per_sign;
        }
      EXPECT_LT (chi_square, 200.0);
    }
}

// Hands out the scripted numbers and writes down the draws asked for.
class ScriptedSource final : public kf::RandomSource
{
public:
  // The numbers are used up from front to back, by uniform and coin alike.
  explicit ScriptedSource (std::vector<unsigned> script) : script_ (std::move (script)) {}

  unsigned
  uniform (unsigned lo, unsigned hi_exclusive) override
  {
    // Kept as text, such as "uniform[0,71)", so a test can compare both the kind of draw and its
    // range.
    calls.push_back ("uniform[" + std::to_string (lo) + "," + std::to_string (hi_exclusive) + ")");
    // The scripted number goes out as it is, without a check against the range, so the script must
    // suit the draws it is meant for.
    return next ();
  }

  bool
  coin () override
  {
    calls.push_back ("coin");
    // Zero in the script is false, and anything else is true.
    return next () != 0;
  }

  std::vector<std::string> calls;

private:
  unsigned
  next ()
  {
    if (position_ == script_.size ())
      {
        // Too many draws mark the test as failed but still get a 0, so the code under test can run
        // to its end.
        ADD_FAILURE () << "a draw beyond the script";
        return 0;
      }
    return script_[position_++];
  }

  std::vector<unsigned> script_;
  std::size_t position_ = 0;
};

// Always lands on し's cell (row 2, column 1); the coins come from a script, and every draw is
// written down.
class SiCellSource final : public kf::RandomSource
{
public:
  // The list of coins must not be empty, because coin() takes a remainder by its size.
  explicit SiCellSource (std::vector<bool> coins) : coins_ (std::move (coins)) {}

  unsigned
  uniform (unsigned lo, unsigned hi_exclusive) override
  {
    calls.push_back ("uniform[" + std::to_string (lo) + "," + std::to_string (hi_exclusive) + ")");
    // The draws are told apart by their upper end: a range that ends at kana_rows is taken for the
    // row and gets 2, any other gets 1.
    return hi_exclusive == kf::kana_rows ? 2 : 1;
  }

  bool
  coin () override
  {
    calls.push_back ("coin");
    // Starts again from the front when the list is used up, so {false, true} alternates for as
    // long as coins are asked for.
    return coins_.at (position_++ % coins_.size ());
  }

  std::vector<std::string> calls;

private:
  std::vector<bool> coins_;
  std::size_t position_ = 0;
};

TEST (PrepareQuestion, HepburnAndTheRightAnswerLineDrawNothingOfTheirOwn)
{
  // For every setting of the four basic options and every fall of the coins, the two options
  // that change only spelling and feedback ask for the same draws and give the same sign.
  for (unsigned bits = 0; bits < 16; ++bits)
    for (const std::vector<bool> &coins : {std::vector<bool> {false}, {true}, {false, true}, {true, false}})
      {
        // The four bits of the counter stand for the four options: 10 is binary 1010 and turns on
        // is_ktr_enabled and is_hiragana_enabled. The value 0 has them all off, and a question
        // must come out then too.
        QuizOptions basic;
        basic.is_ktr_enabled = bits & 8;
        basic.is_rtk_enabled = bits & 4;
        basic.is_hiragana_enabled = bits & 2;
        basic.is_katakana_enabled = bits & 1;
        QuizOptions spelt = basic;
        spelt.is_hepburn_enabled = true;
        spelt.is_correction_enabled = true;
        SCOPED_TRACE (testing::Message () << "basic options " << bits << ", first coin " << coins.front ());

        // Two sources with the same coins, so both calls start from the same state and their lists
        // of draws can be compared.
        SiCellSource plain_random (coins), spelt_random (coins);
        // The overload with four separate flags serves as the yardstick; the one with QuizOptions
        // must ask for the same draws in the same order.
        const kf::PreparedQuestion plain = kf::prepare_question (basic.is_ktr_enabled, basic.is_rtk_enabled,
                                                                 basic.is_hiragana_enabled,
                                                                 basic.is_katakana_enabled, plain_random);
        const kf::PreparedQuestion hepburn = kf::prepare_question (spelt, spelt_random);
        EXPECT_EQ (spelt_random.calls, plain_random.calls);
        EXPECT_EQ (plain.accepted, (std::vector<std::string> {plain.answer.text}));
        EXPECT_EQ (hepburn.answer_alphabet, plain.answer_alphabet);
        // The texts expected below belong to this cell, so the test stops if the question came
        // from another.
        ASSERT_EQ (hepburn.question.row, 2u);
        ASSERT_EQ (hepburn.question.column, 1u);
        // Tells the two directions apart. Hepburn changes the question when romaji is shown, and
        // the answer when a kana is shown.
        if (kf::alphabet_of (plain.question.text) == Alphabet::Romaji)
          {
            EXPECT_EQ (plain.question.text, "si");
            EXPECT_EQ (hepburn.question.text, "shi");
            // The line ends with the sign asked about, so cutting off the two letters of "si" and
            // adding "shi" gives the expected text.
            EXPECT_EQ (hepburn.question_line, plain.question_line.substr (0, plain.question_line.size () - 2) + "shi");
            EXPECT_EQ (hepburn.answer, plain.answer);
          }
        else
          {
            EXPECT_EQ (hepburn.question, plain.question);
            EXPECT_EQ (hepburn.question_line, plain.question_line);
            EXPECT_EQ (plain.answer.text, "si");
            EXPECT_EQ (hepburn.answer.text, "shi");
            // The spelling on show comes first and the table's second; with Hepburn off the list
            // has one entry.
            EXPECT_EQ (hepburn.accepted, (std::vector<std::string> {"shi", "si"}));
          }
      }
}

TEST (PrepareQuestion, WithVoicedOrCombinedKanaOneIndexPicksTheSign)
{
  struct Case
  {
    bool dakuten, yoon;
    // Position in the list of enabled signs: 0 to 45 are basic. With both options on, 46 to 70 are
    // voiced and 71 to 103 combined; with the voiced ones off, the combined ones move down to 46
    // to 66.
    unsigned index;
    const char *call;
    const char *question;
    const char *line;
  };
  // The cases take the edges of those ranges, so an offset wrong by one shows as a different sign.
  const Case cases[] = {
    {true, false, 0, "uniform[0,71)", "あ", "Name corresponding romaji for hiragana あ"},
    {true, false, 46, "uniform[0,71)", "が", "Name corresponding romaji for hiragana が"},
    {true, false, 70, "uniform[0,71)", "ぽ", "Name corresponding romaji for hiragana ぽ"},
    {false, true, 46, "uniform[0,67)", "きゃ", "Name corresponding romaji for hiragana きゃ"},
    {false, true, 66, "uniform[0,67)", "りょ", "Name corresponding romaji for hiragana りょ"},
    {true, true, 71, "uniform[0,104)", "きゃ", "Name corresponding romaji for hiragana きゃ"},
    {true, true, 103, "uniform[0,104)", "ぴょ", "Name corresponding romaji for hiragana ぴょ"},
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.question);
      // The script holds a single number, so a second draw for a row, a column or a coin would
      // fail the test.
      ScriptedSource random ({c.index});
      const kf::PreparedQuestion prepared = kf::prepare_question (with_signs (c.dakuten, c.yoon), random);
      EXPECT_EQ (random.calls, (std::vector<std::string> {c.call}));
      EXPECT_EQ (prepared.question.text, c.question);
      EXPECT_EQ (prepared.question_line, c.line);
      // The answer has to come from the cell of the question, here in the table's spelling because
      // Hepburn is off.
      EXPECT_EQ (prepared.answer.text, kf::sign_at (Alphabet::Romaji, prepared.question.row, prepared.question.column));
    }
}

// --- Judging ---

// The sign of the script with this text, among everything the options can enable.
KanaSymbol
sign (Alphabet alphabet, std::string_view text, const QuizOptions &options)
{
  // The signs are switched on for the lookup alone, so a sign can be found even if the caller's
  // options leave it out. The Hepburn setting is kept, since it decides how romaji texts read.
  QuizOptions everything = options;
  everything.is_dakuten_enabled = everything.is_yoon_enabled = true;
  // The first match is returned. That is enough for kana, whose texts differ; with Hepburn on,
  // "ji" and "zu" fit two cells, so the callers look up by kana.
  for (const KanaSymbol &candidate : kf::enabled_signs (alphabet, everything))
    if (candidate.text == text)
      return candidate;
  ADD_FAILURE () << "no sign " << text;
  return {};
}

// The sign of another script at the same cell, as the options show it.
KanaSymbol
same_cell (Alphabet alphabet, const KanaSymbol &of, const QuizOptions &options)
{
  QuizOptions everything = options;
  everything.is_dakuten_enabled = everything.is_yoon_enabled = true;
  // Compares row and column only, since the scripts share their cells: for じ the romaji at the
  // same place is "zi", or "ji" with Hepburn on.
  for (const KanaSymbol &candidate : kf::enabled_signs (alphabet, everything))
    if (candidate.row == of.row && candidate.column == of.column)
      return candidate;
  ADD_FAILURE () << "no sign at " << of.row << ", " << of.column;
  return {};
}

TEST (Judging, HepburnTakesBothSpellingsAndOffOnlyTheTables)
{
  struct Case
  {
    const char *kana;
    const char *table;
    const char *hepburn;
  };
  // Every sign whose Hepburn spelling differs, in both scripts, then a few that are spelt alike.
  constexpr Case cases[] = {
    {"し", "si", "shi"},   {"ち", "ti", "chi"},   {"つ", "tu", "tsu"},  {"ふ", "hu", "fu"},
    {"じ", "zi", "ji"},    {"ぢ", "di", "ji"},    {"づ", "du", "zu"},   {"しゃ", "sya", "sha"},
    {"しゅ", "syu", "shu"}, {"ちょ", "tyo", "cho"}, {"じゃ", "zya", "ja"}, {"ジュ", "zyu", "ju"},
    {"シ", "si", "shi"},   {"か", "ka", "ka"},    {"ず", "zu", "zu"},   {"きゃ", "kya", "kya"},
    {"しょ", "syo", "sho"}, {"ちゃ", "tya", "cha"}, {"ちゅ", "tyu", "chu"}, {"じゅ", "zyu", "ju"},
    {"じょ", "zyo", "jo"},  {"チ", "ti", "chi"},   {"ツ", "tu", "tsu"},  {"フ", "hu", "fu"},
    {"ジ", "zi", "ji"},    {"ヂ", "di", "ji"},    {"ヅ", "du", "zu"},   {"シャ", "sya", "sha"},
    {"シュ", "syu", "shu"}, {"ショ", "syo", "sho"}, {"チャ", "tya", "cha"}, {"チュ", "tyu", "chu"},
    {"チョ", "tyo", "cho"}, {"ジャ", "zya", "ja"},  {"ジョ", "zyo", "jo"}, {"ス", "su", "su"},
  };
  // Gathers the kana whose two spellings differ. The loop at the end needs the full set, so a sign
  // missing from the table above makes that loop fail.
  std::set<std::string> spelt_otherwise;
  for (const Case &c : cases)
    {
      // One side is made a string_view because comparing two const char pointers would compare
      // addresses and not letters.
      if (c.table != std::string_view (c.hepburn))
        spelt_otherwise.insert (c.kana);
      for (bool hepburn : {false, true})
        {
          SCOPED_TRACE (testing::Message () << c.kana << (hepburn ? " with" : " without") << " Hepburn");
          const QuizOptions options = with_signs (true, true, hepburn);
          const Alphabet script = kf::alphabet_of (c.kana);
          // complete_question takes a sign already chosen, so no random source is involved. For a
          // kana question the answer is romaji although the kana's own script is passed here.
          const kf::PreparedQuestion prepared
              = kf::complete_question (sign (script, c.kana, options), script, options);
          EXPECT_EQ (prepared.answer.text, hepburn ? c.hepburn : c.table);
          // The table's spelling is right under both settings; the Hepburn one is right with
          // Hepburn on, or where the two are the same, as "ka" for か.
          EXPECT_TRUE (kf::judge_answer (prepared, c.table).is_right);
          EXPECT_EQ (kf::judge_answer (prepared, c.hepburn).is_right, hepburn || c.table == std::string_view (c.hepburn));
          EXPECT_FALSE (kf::judge_answer (prepared, "").is_right);
        }
    }
  // No other sign is shown otherwise with Hepburn on.
  const QuizOptions plain = with_signs (true, true, false), spelt = with_signs (true, true, true);
  // Checks both ways over all the enabled kana: the answer must change with Hepburn for those in
  // spelt_otherwise and stay the same for the rest.
  for (Alphabet script : {Alphabet::Hiragana, Alphabet::Katakana})
    for (const KanaSymbol &kana : kf::enabled_signs (script, spelt))
      EXPECT_EQ (kf::complete_question (kana, script, spelt).answer.text
                     != kf::complete_question (kana, script, plain).answer.text,
                 spelt_otherwise.count (kana.text) == 1)
          << kana.text;
}

TEST (Judging, ARomajiQuestionTakesEveryKanaSpeltAsShown)
{
  struct Case
  {
    const char *shown;     // the romaji on show
    const char *drawn;     // the hiragana whose cell was drawn
    Alphabet script;
    // The first entry is the sign of the drawn cell, which is the one named as the answer; further
    // entries are other kana that read the same.
    std::vector<std::string> right;
    std::vector<std::string> wrong;
  };
  // With Hepburn on, "ji" is shown for both じ and ぢ and "zu" for both ず and づ, so either kana is
  // right whichever cell was drawn. The same sign in the other script stays wrong.
  const Case cases[] = {
    {"ji", "じ", Alphabet::Hiragana, {"じ", "ぢ"}, {"ず", "ジ", "ぢゃ"}},
    {"ji", "ぢ", Alphabet::Hiragana, {"ぢ", "じ"}, {"づ"}},
    {"ji", "じ", Alphabet::Katakana, {"ジ", "ヂ"}, {"じ", "ぢ"}},
    {"zu", "ず", Alphabet::Hiragana, {"ず", "づ"}, {"じ"}},
    {"zu", "づ", Alphabet::Katakana, {"ヅ", "ズ"}, {"づ"}},
    {"ja", "じゃ", Alphabet::Hiragana, {"じゃ"}, {"ぢゃ", "じや"}},
    {"shi", "し", Alphabet::Hiragana, {"し"}, {"じ", "シ"}},
    // Without Hepburn the table's spelling names one sign.
    {"zi", "じ", Alphabet::Hiragana, {"じ"}, {"ぢ"}},
    {"du", "づ", Alphabet::Hiragana, {"づ"}, {"ず"}},
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.shown << " drawn at " << c.drawn << " in " << name_of (c.script));
      // Hepburn is on except for the two cases that show a table spelling, "zi" and "du", which do
      // not occur with it on.
      QuizOptions options = with_signs (true, true, std::string_view (c.shown) != "zi" && std::string_view (c.shown) != "du");
      options.is_ktr_enabled = false;
      // Goes from the drawn hiragana to its cell and from there to the romaji. Looking up "ji"
      // directly would find the first of its two cells and miss the cases drawn at ぢ.
      const KanaSymbol romaji = same_cell (Alphabet::Romaji, sign (Alphabet::Hiragana, c.drawn, options), options);
      ASSERT_EQ (romaji.text, c.shown);
      const kf::PreparedQuestion prepared = kf::complete_question (romaji, c.script, options);
      EXPECT_EQ (prepared.question_line, std::string ("Name corresponding ") + (c.script == Alphabet::Hiragana ? "hiragana" : "katakana") + " for " + c.shown);
      // Though several kana may be accepted, the answer named is the one from the drawn cell.
      EXPECT_EQ (prepared.answer.text, c.right.front ());
      for (const std::string &right : c.right)
        EXPECT_TRUE (kf::judge_answer (prepared, right).is_right) << right;
      for (const std::string &wrong : c.wrong)
        EXPECT_FALSE (kf::judge_answer (prepared, wrong).is_right) << wrong;
    }
}

TEST (CorrectionLine, NamesTheAnswerAsShownInBothDirections)
{
  struct Case
  {
    Alphabet question_script;
    const char *question;  // for a romaji question, the hiragana of its cell
    Alphabet answer_script;
    bool hepburn;
    const char *typed;
    const char *line;
  };
  // The line consists of a fixed beginning, the answer as shown and, for a near miss, the reason
  // in brackets. Typing "ｔｕ" for つ with Hepburn on is close to the table's "tu", yet the line
  // still names "tsu".
  const Case cases[] = {
    {Alphabet::Hiragana, "し", Alphabet::Romaji, false, "xx", "Incorrect! It was si"},
    {Alphabet::Hiragana, "し", Alphabet::Romaji, true, "xx", "Incorrect! It was shi"},
    {Alphabet::Katakana, "キャ", Alphabet::Romaji, false, "KYA", "Incorrect! It was kya (capital letters)"},
    {Alphabet::Hiragana, "つ", Alphabet::Romaji, true, " tsu", "Incorrect! It was tsu (a blank before or after)"},
    {Alphabet::Hiragana, "つ", Alphabet::Romaji, true, "ｔｕ", "Incorrect! It was tsu (full-width letters)"},
    {Alphabet::Romaji, "きゃ", Alphabet::Katakana, false, "", "Incorrect! It was キャ"},
    {Alphabet::Romaji, "きゃ", Alphabet::Hiragana, false, "きや", "Incorrect! It was きゃ (a large や for a small ゃ)"},
    {Alphabet::Romaji, "し", Alphabet::Hiragana, true, "シ", "Incorrect! It was し (that is katakana)"},
    {Alphabet::Romaji, "ぢ", Alphabet::Katakana, true, "じ", "Incorrect! It was ヂ (that is hiragana)"},
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.question << " typed \"" << c.typed << '"');
      QuizOptions options = with_signs (true, true, c.hepburn);
      options.is_correction_enabled = true;
      // A kana question comes back from same_cell unchanged, while for a romaji question the kana
      // in the case only points out the cell.
      const KanaSymbol question
          = same_cell (c.question_script, sign (kf::alphabet_of (c.question), c.question, options), options);
      const kf::PreparedQuestion prepared = kf::complete_question (question, c.answer_script, options);
      const kf::Judgement judgement = kf::judge_answer (prepared, c.typed);
      EXPECT_FALSE (judgement.is_right);
      EXPECT_EQ (kf::correction_line (prepared, judgement), c.line);
    }
}

TEST (NearMiss, OneSlipGetsItsReasonAndAnythingElseNone)
{
  struct Case
  {
    // The answers taken as right, in the order in which complete_question lists them.
    std::vector<std::string> accepted;
    const char *typed;
    const char *reason;
  };
  // A reason is given when undoing one kind of slip turns the typed text into an accepted one. "
  // si" passes with its blank removed; "SI " would need two repairs and gets none. Several blanks
  // count as one slip, and tabs and the wide blank U+3000 are blanks, but a line break is not.
  const Case cases[] = {
    {{"si"}, "SI", " (capital letters)"},
    {{"si"}, "Si", " (capital letters)"},
    {{"shi", "si"}, "SHI", " (capital letters)"},
    {{"shi", "si"}, "SI", " (capital letters)"},
    {{"si"}, " si", " (a blank before or after)"},
    {{"si"}, "si ", " (a blank before or after)"},
    {{"si"}, "  si\t", " (a blank before or after)"},
    {{"si"}, "\u3000si", " (a blank before or after)"},
    {{"し"}, "し ", " (a blank before or after)"},
    // With Hepburn on, the table's spelling comes second and is tried too.
    {{"shi", "si"}, " si", " (a blank before or after)"},
    {{"shi", "si"}, "si\u3000", " (a blank before or after)"},
    {{"tsu", "tu"}, "\ttu ", " (a blank before or after)"},
    {{"shi", "si"}, " shi", " (a blank before or after)"},
    {{"shi", "si"}, "ｓｉ", " (full-width letters)"},
    {{"じ", "ぢ"}, "ぢ ", " (a blank before or after)"},
    {{"si"}, "ｓｉ", " (full-width letters)"},
    {{"si"}, "ｓi", " (full-width letters)"},
    {{"kya"}, "ｋｙａ", " (full-width letters)"},
    {{"し"}, "シ", " (that is katakana)"},
    {{"シ"}, "し", " (that is hiragana)"},
    {{"きゃ"}, "キャ", " (that is katakana)"},
    {{"じ", "ぢ"}, "ヂ", " (that is katakana)"},
    {{"きゃ"}, "きや", " (a large や for a small ゃ)"},
    {{"きゅ"}, "きゆ", " (a large ゆ for a small ゅ)"},
    {{"ショ"}, "シヨ", " (a large ヨ for a small ョ)"},
    // Right, simply wrong, two slips at once, or a slip that is not on the list: no reason.
    {{"si"}, "si", ""},
    {{"si"}, "su", ""},
    {{"si"}, "", ""},
    {{"si"}, "SI ", ""},
    {{"si"}, "ＳＩ", ""},
    {{"si"}, "s i", ""},
    {{"si"}, "si\n", ""},
    {{"si"}, "   ", ""},
    {{"ka"}, "KI", ""},
    {{"か"}, "KA", ""},
    {{"し"}, "ｼ", ""},   // a half-width katakana
    {{"きゃ"}, "キや", ""},
    {{"きゃ"}, "きャ", ""},
    {{"や"}, "ゃ", ""},  // a small sign for a large one
    {{"きゃ"}, "き", ""},
    {{"si"}, "\xE3\x81", ""},  // not UTF-8
  };
  for (const Case &c : cases)
    EXPECT_EQ (kf::near_miss_reason (c.typed, c.accepted), c.reason) << "typed \"" << c.typed << '"';
}

TEST (NearMiss, JudgingKeepsTheVerdictWrong)
{
  // Basic signs with Hepburn off, so "si" is the one accepted answer.
  const QuizOptions options = with_signs (false, false, false);
  const kf::PreparedQuestion prepared = kf::complete_question (sign (Alphabet::Hiragana, "し", options),
                                                               Alphabet::Romaji, options);
  const kf::Judgement judgement = kf::judge_answer (prepared, "SI");
  // A near miss explains the mistake but must not turn it into a right answer.
  EXPECT_FALSE (judgement.is_right);
  EXPECT_EQ (judgement.near_miss, " (capital letters)");
  // A right answer carries no reason.
  EXPECT_EQ (kf::judge_answer (prepared, "si").near_miss, "");
}

}  // namespace
