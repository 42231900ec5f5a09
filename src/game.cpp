#include "game.hpp"

#include <random>

#include <glib.h>

#include "fatal.hpp"

namespace kf {

namespace {

// One romanisation per sign: si, ti, tu, hu rather than shi, chi, tsu, fu.
constexpr KanaTable romaji_table = {{
  {"a", "i", "u", "e", "o"},
  {"ka", "ki", "ku", "ke", "ko"},
  {"sa", "si", "su", "se", "so"},
  {"ta", "ti", "tu", "te", "to"},
  {"na", "ni", "nu", "ne", "no"},
  {"ha", "hi", "hu", "he", "ho"},
  {"ma", "mi", "mu", "me", "mo"},
  {"ya", "", "yu", "", "yo"},
  {"ra", "ri", "ru", "re", "ro"},
  {"wa", "", "", "", "wo"},
  {"n", "", "", "", ""},
}};

constexpr KanaTable hiragana_table = {{
  {"あ", "い", "う", "え", "お"},
  {"か", "き", "く", "け", "こ"},
  {"さ", "し", "す", "せ", "そ"},
  {"た", "ち", "つ", "て", "と"},
  {"な", "に", "ぬ", "ね", "の"},
  {"は", "ひ", "ふ", "へ", "ほ"},
  {"ま", "み", "む", "め", "も"},
  {"や", "", "ゆ", "", "よ"},
  {"ら", "り", "る", "れ", "ろ"},
  {"わ", "", "", "", "を"},
  {"ん", "", "", "", ""},
}};

// Each sign is the hiragana of its cell moved up by 0x60.
constexpr KanaTable katakana_table = {{
  {"ア", "イ", "ウ", "エ", "オ"},
  {"カ", "キ", "ク", "ケ", "コ"},
  {"サ", "シ", "ス", "セ", "ソ"},
  {"タ", "チ", "ツ", "テ", "ト"},
  {"ナ", "ニ", "ヌ", "ネ", "ノ"},
  {"ハ", "ヒ", "フ", "ヘ", "ホ"},
  {"マ", "ミ", "ム", "メ", "モ"},
  {"ヤ", "", "ユ", "", "ヨ"},
  {"ラ", "リ", "ル", "レ", "ロ"},
  {"ワ", "", "", "", "ヲ"},
  {"ン", "", "", "", ""},
}};

class EngineRandomSource final : public RandomSource
{
public:
  EngineRandomSource () : engine_ (std::random_device {}()) {}

  unsigned
  uniform (unsigned lo, unsigned hi_exclusive) override
  {
    return std::uniform_int_distribution<unsigned> (lo, hi_exclusive - 1) (engine_);
  }

  bool
  coin () override
  {
    return std::bernoulli_distribution (0.5) (engine_);
  }

private:
  std::mt19937 engine_;
};

// The one rule for a kana script, used for kana questions and for answers to romaji ones.
Alphabet
kana_script (bool is_hiragana_enabled, bool is_katakana_enabled, RandomSource &random)
{
  if (is_hiragana_enabled && is_katakana_enabled)
    return random.coin () ? Alphabet::Hiragana : Alphabet::Katakana;
  return is_hiragana_enabled ? Alphabet::Hiragana : Alphabet::Katakana;
}

}  // namespace

const KanaTable &
kana_table (Alphabet alphabet) noexcept
{
  switch (alphabet)
    {
    case Alphabet::Hiragana:
      return hiragana_table;
    case Alphabet::Katakana:
      return katakana_table;
    case Alphabet::Romaji:
      break;
    }
  return romaji_table;
}

RandomSource &
thread_random_source ()
{
  thread_local EngineRandomSource source;
  return source;
}

Alphabet
alphabet_of (std::string_view text) noexcept
{
  for (Alphabet alphabet : {Alphabet::Romaji, Alphabet::Hiragana, Alphabet::Katakana})
    for (const auto &row : kana_table (alphabet))
      for (std::string_view cell : row)
        if (cell == text)
          return alphabet;
  return Alphabet::Romaji;
}

KanaSymbol
random_symbol (Alphabet alphabet, RandomSource &random)
{
  const KanaTable &table = kana_table (alphabet);
  for (;;)
    {
      unsigned row = random.uniform (0, kana_rows);
      unsigned column = random.uniform (0, kana_columns);
      std::string_view cell = table[row][column];
      if (!cell.empty ())
        return KanaSymbol {std::string (cell), row, column};
    }
}

Alphabet
random_answer_alphabet (bool is_hiragana_enabled, bool is_katakana_enabled, RandomSource &random)
{
  return kana_script (is_hiragana_enabled, is_katakana_enabled, random);
}

KanaSymbol
random_question (bool is_ktr_enabled, bool is_rtk_enabled, bool is_hiragana_enabled,
                 bool is_katakana_enabled, RandomSource &random)
{
  // Without kana-to-romaji the quiz still asks something: romaji, even with every option off.
  bool is_kana = is_ktr_enabled;
  if (is_ktr_enabled && is_rtk_enabled)
    is_kana = !random.coin ();
  Alphabet alphabet = is_kana ? kana_script (is_hiragana_enabled, is_katakana_enabled, random)
                              : Alphabet::Romaji;
  return random_symbol (alphabet, random);
}

KanaSymbol
counterpart (Alphabet alphabet, const KanaSymbol &symbol)
{
  g_assert (symbol.row < kana_rows && symbol.column < kana_columns);
  return KanaSymbol {std::string (kana_table (alphabet)[symbol.row][symbol.column]), symbol.row,
                     symbol.column};
}

std::string
question_text (const KanaSymbol &question, Alphabet answer_alphabet)
{
  std::string_view prefix;
  switch (alphabet_of (question.text))
    {
    case Alphabet::Hiragana:
      prefix = "Name corresponding romaji for hiragana ";
      break;
    case Alphabet::Katakana:
      prefix = "Name corresponding romaji for katakana ";
      break;
    case Alphabet::Romaji:
      switch (answer_alphabet)
        {
        case Alphabet::Hiragana:
          prefix = "Name corresponding hiragana for ";
          break;
        case Alphabet::Katakana:
          prefix = "Name corresponding katakana for ";
          break;
        case Alphabet::Romaji:
          fatal ("HOW DID YOU GET HERE!?");
        }
      break;
    }
  std::string line (prefix);
  line += question.text;
  return line;
}

KanaSymbol
expected_answer (const KanaSymbol &question, Alphabet answer_alphabet)
{
  if (alphabet_of (question.text) != Alphabet::Romaji)
    return counterpart (Alphabet::Romaji, question);
  if (answer_alphabet != Alphabet::Hiragana && answer_alphabet != Alphabet::Katakana)
    fatal ("HOW DID YOU GET HERE?!");
  return counterpart (answer_alphabet, question);
}

PreparedQuestion
prepare_question (bool is_ktr_enabled, bool is_rtk_enabled, bool is_hiragana_enabled,
                  bool is_katakana_enabled, RandomSource &random)
{
  PreparedQuestion prepared;
  prepared.question = random_question (is_ktr_enabled, is_rtk_enabled, is_hiragana_enabled,
                                       is_katakana_enabled, random);
  prepared.answer_alphabet
      = random_answer_alphabet (is_hiragana_enabled, is_katakana_enabled, random);
  prepared.answer = expected_answer (prepared.question, prepared.answer_alphabet);
  prepared.question_line = question_text (prepared.question, prepared.answer_alphabet);
  return prepared;
}

}  // namespace kf
