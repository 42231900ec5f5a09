// The kana quiz's vocabulary and its question generator: the 46 basic kana in romaji, hiragana
// and katakana, and the stateless functions the quiz window calls to pick a question, find its
// expected answer and word the question line. No windows, no settings store: the four quiz
// options come in as plain booleans, and randomness from a source the caller may replace.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kf {

enum class Alphabet : unsigned { Romaji = 0, Hiragana = 1, Katakana = 2 };

// Rows: the vowels, then k, s, t, n, h, m, y, r, w, then the syllabic n. Columns: a, i, u, e, o.
// The same nine cells are empty in all three tables.
inline constexpr unsigned kana_rows = 11;
inline constexpr unsigned kana_columns = 5;
using KanaTable = std::array<std::array<std::string_view, kana_columns>, kana_rows>;

// The constant table of one script.
const KanaTable &kana_table (Alphabet alphabet) noexcept;

// One cell of a table: a copy of its text and where it stands.
struct KanaSymbol
{
  std::string text;
  unsigned row = 0;
  unsigned column = 0;

  bool operator== (const KanaSymbol &) const = default;
};

// Where the question generator gets its randomness. The quiz uses the thread's own generator;
// tests hand in a scripted source to fix the draws.
class RandomSource
{
public:
  virtual ~RandomSource () = default;

  // A uniformly distributed integer in [lo, hi_exclusive); lo < hi_exclusive.
  virtual unsigned uniform (unsigned lo, unsigned hi_exclusive) = 0;

  // true or false, probability 1/2 each.
  virtual bool coin () = 0;
};

// The calling thread's generator: a Mersenne twister seeded from the operating system the first
// time the thread asks for it.
RandomSource &thread_random_source ();

// The script whose table holds exactly this text (romaji first, then hiragana, then katakana);
// Romaji for a text no table holds. The empty text matches an empty romaji cell.
Alphabet alphabet_of (std::string_view text) noexcept;

// A uniformly random filled cell: row in [0, 11) then column in [0, 5), both drawn again after an
// empty cell, so that the signs of the short rows are not favoured.
KanaSymbol random_symbol (Alphabet alphabet, RandomSource &random = thread_random_source ());

// The script of a kana from the two kana settings: Hiragana when only hiragana is on, Katakana
// when only katakana or neither is on, and when both are on one coin (true: Hiragana).
Alphabet random_answer_alphabet (bool is_hiragana_enabled, bool is_katakana_enabled,
                                 RandomSource &random = thread_random_source ());

// A question drawn from the four settings. With kana-to-romaji off the question is a romaji;
// with both directions on a coin decides first (true: romaji); a kana question takes its script
// as random_answer_alphabet does, then the cell is drawn.
KanaSymbol random_question (bool is_ktr_enabled, bool is_rtk_enabled, bool is_hiragana_enabled,
                            bool is_katakana_enabled,
                            RandomSource &random = thread_random_source ());

// The cell of the given script at the symbol's row and column. The symbol comes from a table.
KanaSymbol counterpart (Alphabet alphabet, const KanaSymbol &symbol);

// The question line: a prefix chosen by the question's script (and, for a romaji question, the
// answer script) followed directly by the question's text. A romaji question to be answered in
// romaji is an internal error and ends the process.
std::string question_text (const KanaSymbol &question, Alphabet answer_alphabet);

// What the user must type: the romaji of a kana question, or for a romaji question the sign of
// the same cell in the answer script. A romaji question whose answer script is Romaji is an
// internal error and ends the process.
KanaSymbol expected_answer (const KanaSymbol &question, Alphabet answer_alphabet);

// Everything the quiz window shows and judges for one question.
struct PreparedQuestion
{
  KanaSymbol question;
  Alphabet answer_alphabet = Alphabet::Romaji;
  KanaSymbol answer;
  std::string question_line;
};

// One whole question, drawn in the window's order: random_question, then random_answer_alphabet
// (drawn also for a kana question), then the expected answer and the question line.
PreparedQuestion prepare_question (bool is_ktr_enabled, bool is_rtk_enabled,
                                   bool is_hiragana_enabled, bool is_katakana_enabled,
                                   RandomSource &random = thread_random_source ());

}  // namespace kf
