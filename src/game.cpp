#include "game.hpp"

#include <random>
#include <utility>

#include <glib.h>

#include "fatal.hpp"
#include "i18n.hpp"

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

// The table's own spelling follows the basic romaji (which writes "wo"): zi, di, du.
constexpr VoicedTable voiced_romaji_table = {{
  {"ga", "gi", "gu", "ge", "go"},
  {"za", "zi", "zu", "ze", "zo"},
  {"da", "di", "du", "de", "do"},
  {"ba", "bi", "bu", "be", "bo"},
  {"pa", "pi", "pu", "pe", "po"},
}};

constexpr VoicedTable voiced_hiragana_table = {{
  {"が", "ぎ", "ぐ", "げ", "ご"},
  {"ざ", "じ", "ず", "ぜ", "ぞ"},
  {"だ", "ぢ", "づ", "で", "ど"},
  {"ば", "び", "ぶ", "べ", "ぼ"},
  {"ぱ", "ぴ", "ぷ", "ぺ", "ぽ"},
}};

constexpr VoicedTable voiced_katakana_table = {{
  {"ガ", "ギ", "グ", "ゲ", "ゴ"},
  {"ザ", "ジ", "ズ", "ゼ", "ゾ"},
  {"ダ", "ヂ", "ヅ", "デ", "ド"},
  {"バ", "ビ", "ブ", "ベ", "ボ"},
  {"パ", "ピ", "プ", "ペ", "ポ"},
}};

// No row for ぢゃ, ぢゅ, ぢょ: they are left out of the quiz.
constexpr CombinedTable combined_romaji_table = {{
  {"kya", "kyu", "kyo"},
  {"sya", "syu", "syo"},
  {"tya", "tyu", "tyo"},
  {"nya", "nyu", "nyo"},
  {"hya", "hyu", "hyo"},
  {"mya", "myu", "myo"},
  {"rya", "ryu", "ryo"},
  {"gya", "gyu", "gyo"},
  {"zya", "zyu", "zyo"},
  {"bya", "byu", "byo"},
  {"pya", "pyu", "pyo"},
}};

constexpr CombinedTable combined_hiragana_table = {{
  {"きゃ", "きゅ", "きょ"},
  {"しゃ", "しゅ", "しょ"},
  {"ちゃ", "ちゅ", "ちょ"},
  {"にゃ", "にゅ", "にょ"},
  {"ひゃ", "ひゅ", "ひょ"},
  {"みゃ", "みゅ", "みょ"},
  {"りゃ", "りゅ", "りょ"},
  {"ぎゃ", "ぎゅ", "ぎょ"},
  {"じゃ", "じゅ", "じょ"},
  {"びゃ", "びゅ", "びょ"},
  {"ぴゃ", "ぴゅ", "ぴょ"},
}};

constexpr CombinedTable combined_katakana_table = {{
  {"キャ", "キュ", "キョ"},
  {"シャ", "シュ", "ショ"},
  {"チャ", "チュ", "チョ"},
  {"ニャ", "ニュ", "ニョ"},
  {"ヒャ", "ヒュ", "ヒョ"},
  {"ミャ", "ミュ", "ミョ"},
  {"リャ", "リュ", "リョ"},
  {"ギャ", "ギュ", "ギョ"},
  {"ジャ", "ジュ", "ジョ"},
  {"ビャ", "ビュ", "ビョ"},
  {"ピャ", "ピュ", "ピョ"},
}};

// Where the Hepburn spelling differs from the tables'; every other sign is spelt alike.
struct HepburnSpelling
{
  unsigned row;
  unsigned column;
  std::string_view spelling;
};

constexpr HepburnSpelling hepburn_spellings[] = {
  {2, 1, "shi"},
  {3, 1, "chi"},
  {3, 2, "tsu"},
  {5, 2, "fu"},
  {voiced_first_row + 1, 1, "ji"},
  {voiced_first_row + 2, 1, "ji"},
  {voiced_first_row + 2, 2, "zu"},
  {combined_first_row + 1, 0, "sha"},
  {combined_first_row + 1, 1, "shu"},
  {combined_first_row + 1, 2, "sho"},
  {combined_first_row + 2, 0, "cha"},
  {combined_first_row + 2, 1, "chu"},
  {combined_first_row + 2, 2, "cho"},
  {combined_first_row + 8, 0, "ja"},
  {combined_first_row + 8, 1, "ju"},
  {combined_first_row + 8, 2, "jo"},
};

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

// A sign as the quiz shows it: romaji in Hepburn spelling where that option is on.
KanaSymbol
shown (Alphabet alphabet, KanaSymbol symbol, const QuizOptions &options)
{
  if (alphabet == Alphabet::Romaji && options.is_hepburn_enabled)
    symbol.text = hepburn_spelling (symbol.row, symbol.column);
  return symbol;
}

bool
contains (const std::vector<std::string> &texts, std::string_view text)
{
  for (const std::string &candidate : texts)
    if (candidate == text)
      return true;
  return false;
}

// The code points of a valid UTF-8 text; false for anything else.
bool
decode (std::string_view text, std::u32string &out)
{
  out.clear ();
  const char *p = text.data ();
  const char *end = p + text.size ();
  while (p < end)
    {
      gunichar c = g_utf8_get_char_validated (p, end - p);
      if (c == gunichar (-1) || c == gunichar (-2) || c == 0)
        return false;
      out.push_back (c);
      p = g_utf8_next_char (p);
    }
  return true;
}

std::string
encode (std::u32string_view code_points)
{
  std::string out;
  for (char32_t c : code_points)
    {
      char bytes[6];
      out.append (bytes, g_unichar_to_utf8 (c, bytes));
    }
  return out;
}

// What counts as a blank around an answer: the space, the tab and the ideographic space that a
// Japanese input method types.
bool
is_blank (char32_t c)
{
  return c == U' ' || c == U'\t' || c == U'\u3000';
}

bool
is_hiragana (char32_t c)
{
  return c >= 0x3041 && c <= 0x3096;
}

bool
is_katakana (char32_t c)
{
  return c >= 0x30A1 && c <= 0x30F6;
}

// The small ya, yu, yo of both scripts; each one's large sign is the next code point.
bool
is_small_y (char32_t c)
{
  for (char32_t small : {U'ゃ', U'ゅ', U'ょ', U'ャ', U'ュ', U'ョ'})
    if (c == small)
      return true;
  return false;
}

// A near-miss reason as the correction line ends with it: " (reason)".
std::string
slip (const std::string &reason)
{
  return " (" + reason + ")";
}

std::string
capital_letters_slip (std::string_view typed, const std::vector<std::string> &accepted)
{
  std::string folded (typed);
  bool has_capital = false;
  for (char &c : folded)
    if (c >= 'A' && c <= 'Z')
      {
        c = char (c - 'A' + 'a');
        has_capital = true;
      }
  // Translators: why a wrong kana quiz answer was nearly right, shown in brackets after it.
  return has_capital && contains (accepted, folded) ? slip (_("capital letters")) : "";
}

std::string
blank_slip (const std::u32string &typed, const std::vector<std::string> &accepted)
{
  std::size_t first = 0, last = typed.size ();
  while (first < last && is_blank (typed[first]))
    ++first;
  while (last > first && is_blank (typed[last - 1]))
    --last;
  if (first == 0 && last == typed.size ())
    return "";
  return contains (accepted, encode (std::u32string_view (typed).substr (first, last - first)))
             // Translators: why a wrong kana quiz answer was nearly right, shown in brackets after it.
             ? slip (_("a blank before or after"))
             : "";
}

std::string
full_width_slip (std::u32string typed, const std::vector<std::string> &accepted)
{
  bool has_full_width = false;
  for (char32_t &c : typed)
    if (c >= 0xFF01 && c <= 0xFF5E)
      {
        c -= 0xFEE0;  // to the ASCII character of the same shape
        has_full_width = true;
      }
  // Translators: why a wrong kana quiz answer was nearly right, shown in brackets after it.
  return has_full_width && contains (accepted, encode (typed)) ? slip (_("full-width letters")) : "";
}

std::string
other_script_slip (std::string_view typed, const std::vector<std::string> &accepted)
{
  std::u32string sign;
  for (const std::string &answer : accepted)
    {
      if (!decode (answer, sign) || sign.empty ())
        continue;
      bool all_hiragana = true, all_katakana = true;
      for (char32_t c : sign)
        {
          all_hiragana = all_hiragana && is_hiragana (c);
          all_katakana = all_katakana && is_katakana (c);
        }
      if (!all_hiragana && !all_katakana)
        continue;
      for (char32_t &c : sign)
        c = all_hiragana ? c + 0x60 : c - 0x60;
      if (encode (sign) == typed)
        // Translators: why a wrong kana quiz answer was nearly right, shown in brackets after it.
        return slip (all_hiragana ? _("that is katakana") : _("that is hiragana"));
    }
  return "";
}

std::string
large_for_small_slip (std::string_view typed, const std::vector<std::string> &accepted)
{
  std::u32string sign;
  for (const std::string &answer : accepted)
    {
      if (!decode (answer, sign))
        continue;
      for (std::size_t i = 0; i < sign.size (); ++i)
        {
          if (!is_small_y (sign[i]))
            continue;
          std::u32string large = sign;
          large[i] = sign[i] + 1;
          if (encode (large) == typed)
            // Translators: why a wrong kana quiz answer was nearly right, shown in brackets
            // after it: a large kana typed (the first) where the small one (the second) belongs.
            return slip (format_text (_("a large %s for a small %s"), encode (large.substr (i, 1)).c_str (),
                                      encode (sign.substr (i, 1)).c_str ()));
        }
    }
  return "";
}

// The table of the alphabet, out of its three spellings.
template <typename Table>
const Table &
table_of (Alphabet alphabet, const Table &romaji, const Table &hiragana, const Table &katakana) noexcept
{
  switch (alphabet)
    {
    case Alphabet::Hiragana:
      return hiragana;
    case Alphabet::Katakana:
      return katakana;
    case Alphabet::Romaji:
      break;
    }
  return romaji;
}

}  // namespace

const KanaTable &
kana_table (Alphabet alphabet) noexcept
{
  return table_of (alphabet, romaji_table, hiragana_table, katakana_table);
}

const VoicedTable &
voiced_table (Alphabet alphabet) noexcept
{
  return table_of (alphabet, voiced_romaji_table, voiced_hiragana_table, voiced_katakana_table);
}

const CombinedTable &
combined_table (Alphabet alphabet) noexcept
{
  return table_of (alphabet, combined_romaji_table, combined_hiragana_table, combined_katakana_table);
}

std::string_view
sign_at (Alphabet alphabet, unsigned row, unsigned column) noexcept
{
  if (row < voiced_first_row)
    return column < kana_columns ? kana_table (alphabet)[row][column] : std::string_view ();
  if (row < combined_first_row)
    return column < kana_columns ? voiced_table (alphabet)[row - voiced_first_row][column]
                                 : std::string_view ();
  if (row < combined_first_row + combined_rows && column < combined_columns)
    return combined_table (alphabet)[row - combined_first_row][column];
  return {};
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
  constexpr Alphabet alphabets[] = {Alphabet::Romaji, Alphabet::Hiragana, Alphabet::Katakana};
  for (Alphabet alphabet : alphabets)
    for (const auto &row : kana_table (alphabet))
      for (std::string_view cell : row)
        if (cell == text)
          return alphabet;
  // The added signs are never empty and never equal to a basic one, so the basic answers
  // above stand as they were.
  for (Alphabet alphabet : alphabets)
    {
      for (const auto &row : voiced_table (alphabet))
        for (std::string_view cell : row)
          if (cell == text)
            return alphabet;
      for (const auto &row : combined_table (alphabet))
        for (std::string_view cell : row)
          if (cell == text)
            return alphabet;
    }
  return Alphabet::Romaji;
}

std::string_view
hepburn_spelling (unsigned row, unsigned column) noexcept
{
  for (const HepburnSpelling &hepburn : hepburn_spellings)
    if (hepburn.row == row && hepburn.column == column)
      return hepburn.spelling;
  return sign_at (Alphabet::Romaji, row, column);
}

std::vector<KanaSymbol>
enabled_signs (Alphabet alphabet, const QuizOptions &options)
{
  std::vector<KanaSymbol> signs;
  auto add = [&] (unsigned row, unsigned column) {
    std::string_view cell = sign_at (alphabet, row, column);
    if (!cell.empty ())
      signs.push_back (shown (alphabet, KanaSymbol {std::string (cell), row, column}, options));
  };
  for (unsigned row = 0; row < kana_rows; ++row)
    for (unsigned column = 0; column < kana_columns; ++column)
      add (row, column);
  if (options.is_dakuten_enabled)
    for (unsigned row = 0; row < voiced_rows; ++row)
      for (unsigned column = 0; column < kana_columns; ++column)
        add (voiced_first_row + row, column);
  if (options.is_yoon_enabled)
    {
      unsigned rows = options.is_dakuten_enabled ? combined_rows : combined_voiced_first_row;
      for (unsigned row = 0; row < rows; ++row)
        for (unsigned column = 0; column < combined_columns; ++column)
          add (combined_first_row + row, column);
    }
  return signs;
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

KanaSymbol
random_symbol (Alphabet alphabet, const QuizOptions &options, RandomSource &random)
{
  // The basic draw stays the very same sequence of numbers as long as only the basic signs
  // take part; Hepburn changes how a sign is spelt, not which one comes.
  if (!options.is_dakuten_enabled && !options.is_yoon_enabled)
    return shown (alphabet, random_symbol (alphabet, random), options);
  std::vector<KanaSymbol> signs = enabled_signs (alphabet, options);
  return std::move (signs[random.uniform (0, unsigned (signs.size ()))]);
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
  QuizOptions options;
  options.is_ktr_enabled = is_ktr_enabled;
  options.is_rtk_enabled = is_rtk_enabled;
  options.is_hiragana_enabled = is_hiragana_enabled;
  options.is_katakana_enabled = is_katakana_enabled;
  return random_question (options, random);
}

KanaSymbol
random_question (const QuizOptions &options, RandomSource &random)
{
  // Without kana-to-romaji the quiz still asks something: romaji, even with every option off.
  bool is_kana = options.is_ktr_enabled;
  if (options.is_ktr_enabled && options.is_rtk_enabled)
    is_kana = !random.coin ();
  Alphabet alphabet
      = is_kana ? kana_script (options.is_hiragana_enabled, options.is_katakana_enabled, random)
                : Alphabet::Romaji;
  return random_symbol (alphabet, options, random);
}

KanaSymbol
counterpart (Alphabet alphabet, const KanaSymbol &symbol)
{
  g_assert (symbol.row < combined_first_row + combined_rows
            && symbol.column < (symbol.row < combined_first_row ? kana_columns : combined_columns));
  return KanaSymbol {std::string (sign_at (alphabet, symbol.row, symbol.column)), symbol.row,
                     symbol.column};
}

std::string
question_text (const KanaSymbol &question, Alphabet answer_alphabet)
{
  const char *format = nullptr;
  switch (alphabet_of (question.text))
    {
    case Alphabet::Hiragana:
      // Translators: the kana quiz's question; %s is the kana asked for.
      format = _("Name corresponding romaji for hiragana %s");
      break;
    case Alphabet::Katakana:
      // Translators: the kana quiz's question; %s is the kana asked for.
      format = _("Name corresponding romaji for katakana %s");
      break;
    case Alphabet::Romaji:
      switch (answer_alphabet)
        {
        case Alphabet::Hiragana:
          // Translators: the kana quiz's question; %s is the romaji asked for.
          format = _("Name corresponding hiragana for %s");
          break;
        case Alphabet::Katakana:
          // Translators: the kana quiz's question; %s is the romaji asked for.
          format = _("Name corresponding katakana for %s");
          break;
        case Alphabet::Romaji:
          fatal ("HOW DID YOU GET HERE!?");
        }
      break;
    }
  return format_text (format, question.text.c_str ());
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
  QuizOptions options;
  options.is_ktr_enabled = is_ktr_enabled;
  options.is_rtk_enabled = is_rtk_enabled;
  options.is_hiragana_enabled = is_hiragana_enabled;
  options.is_katakana_enabled = is_katakana_enabled;
  return prepare_question (options, random);
}

PreparedQuestion
prepare_question (const QuizOptions &options, RandomSource &random)
{
  KanaSymbol question = random_question (options, random);
  Alphabet answer_alphabet
      = random_answer_alphabet (options.is_hiragana_enabled, options.is_katakana_enabled, random);
  return complete_question (question, answer_alphabet, options);
}

PreparedQuestion
complete_question (const KanaSymbol &question, Alphabet answer_alphabet,
                   const QuizOptions &options)
{
  PreparedQuestion prepared;
  prepared.question = question;
  prepared.answer_alphabet = answer_alphabet;
  prepared.answer = shown (alphabet_of (question.text) == Alphabet::Romaji ? answer_alphabet
                                                                           : Alphabet::Romaji,
                           expected_answer (question, answer_alphabet), options);
  prepared.question_line = question_text (question, answer_alphabet);

  prepared.accepted.push_back (prepared.answer.text);
  if (options.is_hepburn_enabled)
    {
      if (alphabet_of (question.text) != Alphabet::Romaji)
        {
          std::string table_spelling (sign_at (Alphabet::Romaji, question.row, question.column));
          if (table_spelling != prepared.answer.text)
            prepared.accepted.push_back (std::move (table_spelling));
        }
      else
        // "ji" is じ and ぢ, "zu" ず and づ: every enabled sign spelt as shown is right.
        for (const KanaSymbol &sign : enabled_signs (Alphabet::Romaji, options))
          if (sign.text == question.text
              && (sign.row != question.row || sign.column != question.column))
            prepared.accepted.push_back (counterpart (answer_alphabet, sign).text);
    }
  return prepared;
}

Judgement
judge_answer (const PreparedQuestion &prepared, std::string_view typed)
{
  Judgement judgement;
  judgement.is_right = contains (prepared.accepted, typed);
  if (!judgement.is_right)
    judgement.near_miss = near_miss_reason (typed, prepared.accepted);
  return judgement;
}

std::string
near_miss_reason (std::string_view typed, const std::vector<std::string> &accepted)
{
  std::u32string code_points;
  if (contains (accepted, typed) || !decode (typed, code_points))
    return "";
  for (std::string reason : {capital_letters_slip (typed, accepted),
                             blank_slip (code_points, accepted),
                             full_width_slip (code_points, accepted),
                             other_script_slip (typed, accepted),
                             large_for_small_slip (typed, accepted)})
    if (!reason.empty ())
      return reason;
  return "";
}

std::string
correction_line (const PreparedQuestion &prepared, const Judgement &judgement)
{
  // Translators: the kana quiz's line after a wrong answer; %s is the right answer. A reason
  // in brackets may follow it.
  return format_text (_("Incorrect! It was %s"), prepared.answer.text.c_str ()) + judgement.near_miss;
}

}  // namespace kf
