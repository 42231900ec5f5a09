// The kana quiz's vocabulary and its question generator: the 46 basic kana in romaji, hiragana
// and katakana, the voiced and combined kana that options add, and the stateless functions the
// quiz window calls to pick a question, find its expected answer, word the question line and
// judge what was typed. No windows, no settings store: the quiz options come in as one struct
// (or, for the four basic ones, as plain booleans), and randomness from a source the caller
// may replace.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

enum class Alphabet : unsigned { Romaji = 0, Hiragana = 1, Katakana = 2 };

// Rows: the vowels, then k, s, t, n, h, m, y, r, w, then the syllabic n. Columns: a, i, u, e, o.
// The same nine cells are empty in all three tables.
inline constexpr unsigned kana_rows = 11;
inline constexpr unsigned kana_columns = 5;
using KanaTable = std::array<std::array<std::string_view, kana_columns>, kana_rows>;

// The constant table of one script.
const KanaTable &kana_table (Alphabet alphabet) noexcept;

// The signs the options add, numbered after the basic grid so that a row and a column still
// name one sign in every script. Voiced rows g, z, d, b, p (columns a, i, u, e, o), all filled.
inline constexpr unsigned voiced_first_row = kana_rows;
inline constexpr unsigned voiced_rows = 5;
using VoicedTable = std::array<std::array<std::string_view, kana_columns>, voiced_rows>;
const VoicedTable &voiced_table (Alphabet alphabet) noexcept;

// Combined rows k, s, t, n, h, m, r, then the voiced g, z, b, p; columns ya, yu, yo. A cell is
// the sign of the row's i column followed by a small ya, yu or yo: two code points.
inline constexpr unsigned combined_first_row = voiced_first_row + voiced_rows;
inline constexpr unsigned combined_rows = 11;
inline constexpr unsigned combined_columns = 3;
// The first of the combined rows that need the voiced kana too (g).
inline constexpr unsigned combined_voiced_first_row = 7;
using CombinedTable = std::array<std::array<std::string_view, combined_columns>, combined_rows>;
const CombinedTable &combined_table (Alphabet alphabet) noexcept;

// The sign of any table at a row and column numbered as above; empty for an empty cell or a
// position outside every table.
std::string_view sign_at (Alphabet alphabet, unsigned row, unsigned column) noexcept;

// The quiz options, as the settings store holds them. The first four choose directions and
// scripts; the others widen the quiz, and with all four of them off it is the basic one.
struct QuizOptions
{
  bool is_ktr_enabled = false;
  bool is_rtk_enabled = false;
  bool is_hiragana_enabled = false;
  bool is_katakana_enabled = false;
  bool is_dakuten_enabled = false;     // voiced kana join the quiz
  bool is_yoon_enabled = false;        // combined kana join the quiz
  bool is_hepburn_enabled = false;     // romaji shown in Hepburn; either spelling is right
  bool is_correction_enabled = false;  // the right answer is shown after a mistake
};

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

// The script whose table holds exactly this text (romaji first, then hiragana, then katakana;
// the basic tables before the voiced and combined ones); Romaji for a text no table holds. The
// empty text matches an empty romaji cell.
Alphabet alphabet_of (std::string_view text) noexcept;

// The Hepburn spelling of the sign at a row and column: shi, chi, tsu, fu, ji, zu, sha, cha,
// ja and their columns; every other sign is spelt as in the romaji tables.
std::string_view hepburn_spelling (unsigned row, unsigned column) noexcept;

// Every sign of the script that the options let into the quiz, the 46 basic ones first, then
// the voiced, then the combined ones, each in grid order. Romaji are spelt as shown to the user
// (Hepburn where that option is on).
std::vector<KanaSymbol> enabled_signs (Alphabet alphabet, const QuizOptions &options);

// A uniformly random filled cell: row in [0, 11) then column in [0, 5), both drawn again after an
// empty cell, so that the signs of the short rows are not favoured.
KanaSymbol random_symbol (Alphabet alphabet, RandomSource &random = thread_random_source ());

// A uniformly random sign of enabled_signs. Without voiced and combined kana the draw is the
// basic one above, row and column; with either it is one index into the enabled signs.
KanaSymbol random_symbol (Alphabet alphabet, const QuizOptions &options,
                          RandomSource &random = thread_random_source ());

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
KanaSymbol random_question (const QuizOptions &options,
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
  KanaSymbol answer;  // as shown to the user after a mistake
  std::string question_line;
  // Every text that counts as right, `answer` first: with Hepburn on, a kana question takes
  // both spellings and a romaji question every enabled kana spelt as shown.
  std::vector<std::string> accepted;
};

// One whole question, drawn in the window's order: random_question, then random_answer_alphabet
// (drawn also for a kana question), then the expected answer and the question line.
PreparedQuestion prepare_question (bool is_ktr_enabled, bool is_rtk_enabled,
                                   bool is_hiragana_enabled, bool is_katakana_enabled,
                                   RandomSource &random = thread_random_source ());
PreparedQuestion prepare_question (const QuizOptions &options,
                                   RandomSource &random = thread_random_source ());

// The part of prepare_question that draws nothing: the expected answer, the question line and
// the accepted texts of a question already drawn.
PreparedQuestion complete_question (const KanaSymbol &question, Alphabet answer_alphabet,
                                    const QuizOptions &options);

// A typed answer judged: right when it equals an accepted text byte for byte. A wrong one that
// would be right but for one slip carries the reason, as the right-answer line adds it:
// " (capital letters)", " (a blank before or after)", " (full-width letters)",
// " (that is katakana)", " (that is hiragana)", " (a large ゆ for a small ゅ)"; else "".
struct Judgement
{
  bool is_right = false;
  std::string near_miss;
};
Judgement judge_answer (const PreparedQuestion &prepared, std::string_view typed);

// The reason a wrong text would have been right, tried against each accepted text in turn;
// "" for a text that is right or simply wrong.
std::string near_miss_reason (std::string_view typed, const std::vector<std::string> &accepted);

// The line shown after a wrong answer: "Incorrect! It was " and the expected answer, then the
// near miss's reason, if any.
std::string correction_line (const PreparedQuestion &prepared, const Judgement &judgement);

}  // namespace kf
