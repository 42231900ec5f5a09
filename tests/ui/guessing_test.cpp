// The kana quiz window: the question shown after construction and after new_question, how
// Enter judges and counts an answer, the trace line, and the options read before each question.
// The expected answer is worked out from the question line and the kana tables, as a user
// who knows the kana would.
#include "game.hpp"
#include "support.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

using kf::Alphabet;

// The order matters for the unnamed initialisers below: { true, false, true, false } turns on kana
// to romaji and hiragana only.
struct Options
{
  bool ktr, rtk, hiragana, katakana;
};

// What a question line asks, and what must be typed.
struct Asked
{
  Alphabet question_alphabet;
  Alphabet answer_alphabet;
  std::string question;
  std::string answer;
  // The cell in the kana tables. It is the same in each alphabet, so a test can look up the same
  // sound in another one.
  unsigned row, column;
};

// Matches the start of the line to learn the two alphabets, searches the rest in the table of the
// question's alphabet, and takes the answer from the same cell of the other table. For "Name
// corresponding katakana for wo" it finds the cell of "wo" in the romaji table and gives ヲ from
// the katakana one.
std::optional<Asked>
read_question_line (std::string_view line)
{
  struct Prefix
  {
    std::string_view text;
    Alphabet question, answer;
  };
  // None of these texts is the beginning of another, so at most one fits a line and their order
  // does not matter.
  constexpr Prefix prefixes[] = {
    { "Name corresponding romaji for hiragana ", Alphabet::Hiragana, Alphabet::Romaji },
    { "Name corresponding romaji for katakana ", Alphabet::Katakana, Alphabet::Romaji },
    { "Name corresponding hiragana for ", Alphabet::Romaji, Alphabet::Hiragana },
    { "Name corresponding katakana for ", Alphabet::Romaji, Alphabet::Katakana },
  };
  for (const Prefix &prefix : prefixes)
    {
      if (!line.starts_with (prefix.text))
        continue;
      const std::string_view asked = line.substr (prefix.text.size ());
      const kf::KanaTable &shown = kf::kana_table (prefix.question);
      // The first matching cell wins, row by row. The test for an empty rest is needed because a
      // line that stops after the prefix would otherwise match any blank cell. The texts are
      // copied, so the result outlives the line.
      for (unsigned row = 0; row < kf::kana_rows; ++row)
        for (unsigned column = 0; column < kf::kana_columns; ++column)
          if (!asked.empty () && shown[row][column] == asked)
            return Asked { prefix.question, prefix.answer, std::string (asked),
                           std::string (kf::kana_table (prefix.answer)[row][column]), row, column };
    }
  // Reached for an unknown beginning and also for a known one followed by text that is not in the
  // table.
  return std::nullopt;
}

class Guessing : public testing::Test
{
protected:
  GSettings *settings = kf::open_quiz_settings ();
  GuessingScene *window = nullptr;

  // Writes all four keys each time, so nothing is left over from earlier options.
  void
  set_options (Options options)
  {
    g_settings_set_boolean (settings, "is-ktr-enabled", options.ktr);
    g_settings_set_boolean (settings, "is-rtk-enabled", options.rtk);
    g_settings_set_boolean (settings, "is-hiragana-enabled", options.hiragana);
    g_settings_set_boolean (settings, "is-katakana-enabled", options.katakana);
  }

  // The options go first because the window draws its first question while it is constructed.
  void
  open_window (Options options)
  {
    set_options (options);
    window = guessing_scene_new (kf_test::application ());
  }

  // The window's children in template order: question, entry, score, back button.
  GtkWidget *
  child (int index) const
  {
    // Index 0 is the first child, and an index past the end gives NULL. The accessors below depend
    // on this order, so a change in the template has to be followed here.
    GtkWidget *widget = gtk_widget_get_first_child (gtk_window_get_child (GTK_WINDOW (window)));
    while (index-- > 0 && widget)
      widget = gtk_widget_get_next_sibling (widget);
    return widget;
  }
  std::string question_line () const { return gtk_label_get_label (GTK_LABEL (child (0))); }
  GtkEntry *entry () const { return GTK_ENTRY (child (1)); }
  std::string score_line () const { return gtk_label_get_label (GTK_LABEL (child (2))); }
  std::string entry_text () const { return gtk_editable_get_text (GTK_EDITABLE (entry ())); }

  // ADD_FAILURE marks the test as failed without leaving it, since a fatal check cannot return
  // from a function with a result. The substitute has empty texts and lets the caller run on.
  Asked
  asked () const
  {
    const std::string line = question_line ();
    std::optional<Asked> result = read_question_line (line);
    if (!result)
      ADD_FAILURE () << "not a question line: \"" << line << '"';
    return result.value_or (Asked { Alphabet::Romaji, Alphabet::Romaji, "", "", 0, 0 });
  }

  // Types the text and presses Enter; gives what the quiz wrote on standard output.
  std::string
  answer (const std::string &typed)
  {
    gtk_editable_set_text (GTK_EDITABLE (entry ()), typed.c_str ());
    // Capturing starts after the text is set and ends when the synchronous signal returns, so the
    // result holds just what the handlers of Enter printed.
    testing::internal::CaptureStdout ();
    g_signal_emit_by_name (entry (), "activate");
    return testing::internal::GetCapturedStdout ();
  }

  void
  TearDown () override
  {
    kf_test::destroy_windows ();
    g_object_unref (settings);
  }
};

TEST (QuestionLine, ReaderUnderstandsEveryKindOfLine)
{
  // The helper above is the oracle of the other tests: check it on known lines.
  const auto si = read_question_line ("Name corresponding romaji for hiragana し");
  // Fatal, since the next line reads through the optional.
  ASSERT_TRUE (si);
  EXPECT_EQ (si->answer, "si");
  const auto wo = read_question_line ("Name corresponding katakana for wo");
  ASSERT_TRUE (wo);
  EXPECT_EQ (wo->answer, "ヲ");
  EXPECT_EQ (wo->question_alphabet, Alphabet::Romaji);
  // Three lines to refuse: one without a known beginning, one with nothing asked, and one with
  // "shi", which the table spells "si".
  EXPECT_FALSE (read_question_line ("There's a question:"));
  EXPECT_FALSE (read_question_line ("Name corresponding hiragana for "));
  EXPECT_FALSE (read_question_line ("Name corresponding hiragana for shi"));
}

// Which kinds of question the four options allow: kana shown (hiragana, katakana), romaji
// shown to be answered in hiragana or katakana.
struct Allowed
{
  Options options;
  // Which kinds may appear under these options. The order is that of Kind, whose values index the
  // array made from these flags.
  bool hiragana_shown, katakana_shown, romaji_to_hiragana, romaji_to_katakana;
};

// Each row allows at least one kind. With ktr off romaji is shown even if rtk is off too, and with
// hiragana off katakana is used even if it is off. That is why the first row, with everything off,
// still asks romaji to katakana.
constexpr Allowed allowed_questions[] = {
  { { false, false, false, false }, false, false, false, true },
  { { true, false, false, false }, false, true, false, false },
  { { true, false, true, false }, true, false, false, false },
  { { false, false, true, false }, false, false, true, false },
  { { false, true, false, true }, false, false, false, true },
  { { true, false, true, true }, true, true, false, false },
  { { true, true, true, false }, true, false, true, false },
  { { true, true, true, true }, true, true, true, true },
};

// The kind of a question, in the order of Allowed's four flags.
enum Kind : unsigned { hiragana_shown, katakana_shown, romaji_to_hiragana, romaji_to_katakana };

// Shown kana is answered in romaji, so the question alphabet alone decides. Shown romaji leaves
// the switch, and the answer alphabet tells the two remaining kinds apart.
Kind
kind_of (const Asked &asked)
{
  switch (asked.question_alphabet)
    {
    case Alphabet::Hiragana: return hiragana_shown;
    case Alphabet::Katakana: return katakana_shown;
    case Alphabet::Romaji: break;
    }
  return asked.answer_alphabet == Alphabet::Hiragana ? romaji_to_hiragana : romaji_to_katakana;
}

TEST_F (Guessing, ConstructionShowsAQuestionAndAnEmptyScore)
{
  open_window ({ true, true, true, true });
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (window)), "Guessing");
  // The label must no longer hold this text once the window has been constructed.
  EXPECT_NE (question_line (), "There's a question:");
  EXPECT_TRUE (read_question_line (question_line ())) << question_line ();
  EXPECT_EQ (score_line (), "Correct|Incorrect: 0|0");
  EXPECT_EQ (entry_text (), "");
  EXPECT_STREQ (gtk_entry_get_placeholder_text (entry ()), "Answer");
  // Also confirms the child order that the fixture's accessors count on.
  EXPECT_EQ (GTK_WIDGET (guessing_scene_get_back_button (window)), child (3));
  EXPECT_STREQ (gtk_button_get_label (guessing_scene_get_back_button (window)), "go back");
}

TEST_F (Guessing, EveryQuestionFollowsTheOptionsReadJustBefore)
{
  open_window ({ true, true, true, true });
  for (const Allowed &allowed : allowed_questions)
    {
      const Options &o = allowed.options;
      SCOPED_TRACE (testing::Message () << "ktr " << o.ktr << " rtk " << o.rtk << " hiragana " << o.hiragana
                                        << " katakana " << o.katakana);
      // The window stays the same through all rows, so the new options can only take effect by
      // being read again for the next question.
      set_options (o);
      // Every allowed kind comes with the same chance, so each must turn up often, and a kind
      // left out would show in the counts; one that is not allowed must never come.
      const bool is_allowed[] = { allowed.hiragana_shown, allowed.katakana_shown, allowed.romaji_to_hiragana,
                                  allowed.romaji_to_katakana };
      constexpr unsigned draws = 200;
      unsigned counts[4] = {};
      for (unsigned i = 0; i < draws; ++i)
        {
          guessing_scene_new_question (window);
          const Kind kind = kind_of (asked ());
          ++counts[kind];
          EXPECT_TRUE (is_allowed[kind]) << question_line ();
        }
      const unsigned kinds = static_cast<unsigned> (std::count (std::begin (is_allowed), std::end (is_allowed), true));
      for (unsigned kind = 0; kind < 4; ++kind)
        {
          if (is_allowed[kind])
            {
              // The bound is a third of the even share. With four kinds 200 / 4 / 3 gives 16 where
              // 50 are expected, and with two it is 33 where 100 are expected. That leaves room
              // for chance but still catches a kind that is missing or rare.
              EXPECT_GE (counts[kind], draws / kinds / 3) << "kind " << kind << " of " << kinds << " allowed kinds";
            }
        }
    }
}

TEST_F (Guessing, TheFirstQuestionFollowsTheOptionsAtConstruction)
{
  // Only kana to romaji, only hiragana.
  for (int i = 0; i < 10; ++i)
    {
      // A single fitting question could be luck, so ten new windows are tried.
      open_window ({ true, false, true, false });
      EXPECT_TRUE (question_line ().starts_with ("Name corresponding romaji for hiragana ")) << question_line ();
      kf_test::destroy_windows ();
    }
}

TEST_F (Guessing, EnterJudgesCountsWritesTheTraceAndMovesOn)
{
  open_window ({ true, true, true, true });

  struct Step
  {
    const char *what;
    bool type_the_answer;  // else type `typed` as given
    const char *typed;
    bool right;
    const char *score;
  };
  // The percentage is the right answers out of all answers with two decimals: 1 of 1, 1 of 2, 2 of
  // 3 (66.67) and 2 of 4. "xyz" is wrong whatever is asked, and an empty text counts as a wrong
  // answer.
  const Step steps[] = {
    { "right", true, "", true, "Correct|Incorrect: 1|0 (100.00%)" },
    { "wrong", false, "xyz", false, "Correct|Incorrect: 1|1 (50.00%)" },
    { "right again", true, "", true, "Correct|Incorrect: 2|1 (66.67%)" },
    { "empty", false, "", false, "Correct|Incorrect: 2|2 (50.00%)" },
  };
  for (const Step &step : steps)
    {
      SCOPED_TRACE (step.what);
      // Has to be read before Enter, which puts the next question in its place. The trace is about
      // the old one.
      const Asked before = asked ();
      const std::string typed = step.type_the_answer ? before.answer : step.typed;
      const std::string trace = answer (typed);
      // For し answered rightly the line is "si <-> si(し)? = true".
      EXPECT_EQ (trace, typed + " <-> " + before.answer + "(" + before.question + ")? = "
                            + (step.right ? "true" : "false") + "\n");
      EXPECT_EQ (score_line (), step.score);
      EXPECT_EQ (entry_text (), "");
      EXPECT_TRUE (read_question_line (question_line ())) << question_line ();
    }
}

TEST_F (Guessing, EmptyAnswerTraceStartsWithTheSeparator)
{
  open_window ({ false, false, false, false });
  const Asked before = asked ();
  const std::string trace = answer ("");
  // Nothing was typed, so the line begins with the blank of the separator. The score then shows
  // that no right answers out of one gives 0.00%.
  EXPECT_TRUE (trace.starts_with (" <-> " + before.answer + "(")) << trace;
  EXPECT_TRUE (trace.ends_with (")? = false\n")) << trace;
  EXPECT_EQ (score_line (), "Correct|Incorrect: 0|1 (0.00%)");
}

TEST_F (Guessing, OnlyTheExactBytesCountAsRight)
{
  // Kana shown: the romaji must match exactly, case and blanks included.
  open_window ({ true, false, true, true });
  for (const char *how : { "upper case", "blank before", "blank after" })
    {
      SCOPED_TRACE (how);
      const Asked before = asked ();
      // Fatal because the changes below need a romaji answer: upper-casing ASCII leaves kana as it
      // is, and the unchanged text would be right.
      ASSERT_NE (before.question_alphabet, Alphabet::Romaji);
      std::string typed = before.answer;
      // Compared as a string_view so that the characters are compared and not the addresses of two
      // literals.
      if (how == std::string_view ("upper case"))
        for (char &c : typed)
          c = g_ascii_toupper (c);
      else if (how == std::string_view ("blank before"))
        typed = " " + typed;
      else
        typed += " ";
      EXPECT_TRUE (answer (typed).ends_with ("? = false\n"));
    }
  EXPECT_EQ (score_line (), "Correct|Incorrect: 0|3 (0.00%)");

  // Romaji shown, to be answered in katakana: the hiragana of the same cell is wrong.
  set_options ({ false, true, false, true });
  // The question on display was drawn under the earlier options, so a new one is needed before
  // reading it.
  guessing_scene_new_question (window);
  const Asked romaji = asked ();
  ASSERT_EQ (romaji.answer_alphabet, Alphabet::Katakana);
  // The same sound in the other kana, taken from the cell the question came from.
  const std::string hiragana (kf::kana_table (Alphabet::Hiragana)[romaji.row][romaji.column]);
  EXPECT_EQ (answer (hiragana), hiragana + " <-> " + romaji.answer + "(" + romaji.question + ")? = false\n");
  EXPECT_EQ (score_line (), "Correct|Incorrect: 0|4 (0.00%)");
}

TEST_F (Guessing, EnterReadsTheOptionsForTheNextQuestion)
{
  open_window ({ true, true, true, true });
  set_options ({ true, false, false, true });  // only katakana shown
  // The first answer still belongs to the question drawn with all options on. The question after
  // it must already be a katakana one, and the ten right answers all count.
  for (int i = 0; i < 10; ++i)
    {
      answer (asked ().answer);
      EXPECT_TRUE (question_line ().starts_with ("Name corresponding romaji for katakana ")) << question_line ();
    }
  EXPECT_EQ (score_line (), "Correct|Incorrect: 10|0 (100.00%)");
}

TEST_F (Guessing, NewQuestionKeepsTheScoreAndTheTypedText)
{
  open_window ({ true, true, true, true });
  answer (asked ().answer);
  // Wrong for any question, which brings the score to 1|1.
  answer ("?");
  gtk_editable_set_text (GTK_EDITABLE (entry ()), "half typ");

  // Start! again, with other options.
  set_options ({ true, false, true, false });
  // The settings are reloaded first and the question drawn second, so the new question follows the
  // new options.
  guessing_scene_reload_settings (window);
  guessing_scene_new_question (window);
  EXPECT_TRUE (question_line ().starts_with ("Name corresponding romaji for hiragana ")) << question_line ();
  EXPECT_EQ (score_line (), "Correct|Incorrect: 1|1 (50.00%)");
  EXPECT_EQ (entry_text (), "half typ");

  gtk_editable_set_text (GTK_EDITABLE (entry ()), asked ().answer.c_str ());
  // The kept score goes on from 1|1, and one more right answer makes it 2 of 3.
  answer (entry_text ());
  EXPECT_EQ (score_line (), "Correct|Incorrect: 2|1 (66.67%)");
}

TEST_F (Guessing, EachWindowKeepsItsOwnScore)
{
  open_window ({ true, true, true, true });
  GuessingScene *first = window;
  answer ("?");
  // The helpers act on whichever window this member points to. The first one stays open and is
  // reached again by pointing back to it.
  window = guessing_scene_new (kf_test::application ());
  EXPECT_EQ (score_line (), "Correct|Incorrect: 0|0");
  answer (asked ().answer);
  EXPECT_EQ (score_line (), "Correct|Incorrect: 1|0 (100.00%)");
  window = first;
  // The right answer given in the second window has not been added here.
  EXPECT_EQ (score_line (), "Correct|Incorrect: 0|1 (0.00%)");
}

}  // namespace
