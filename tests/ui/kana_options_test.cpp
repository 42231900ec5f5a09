// The added kana quiz options in the windows: the settings window's eight switches and their
// keys, the quiz reading the added options before every question, and the right-answer line
// under the entry. The expected answers come from the program's own tables.
#include "game.hpp"
#include "support.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "ui/guessing/setup/guessing_setup_scene.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Row
{
  const char *key;
  const char *label;
};

// Top to bottom, as the window shows them.
constexpr Row rows[] = {
  { "is-hiragana-enabled", "Enable hiragana?" },
  { "is-katakana-enabled", "Enable katakana?" },
  { "is-ktr-enabled", "Enable kana to romaji?" },
  { "is-rtk-enabled", "Enable romaji to kana?" },
  { "is-dakuten-enabled", "Voiced kana (が, ぱ)" },
  { "is-yoon-enabled", "Combined kana (きゃ, しゅ)" },
  { "is-hepburn-enabled", "Hepburn romaji (shi, chi, tsu, fu)" },
  { "is-correction-enabled", "Show the right answer after a mistake" },
};

void
collect_switches (GtkWidget *widget, std::vector<LabledSwitch *> &found)
{
  for (GtkWidget *child = gtk_widget_get_first_child (widget); child; child = gtk_widget_get_next_sibling (child))
    if (KF_IS_LABLED_SWITCH (child))
      found.push_back (KF_LABLED_SWITCH (child));
    else
      collect_switches (child, found);
}

// Every widget under this one, in the order a vertical layout shows them.
void
collect_widgets (GtkWidget *widget, std::vector<GtkWidget *> &found)
{
  for (GtkWidget *child = gtk_widget_get_first_child (widget); child; child = gtk_widget_get_next_sibling (child))
    {
      found.push_back (child);
      collect_widgets (child, found);
    }
}

class KanaOptions : public testing::Test
{
protected:
  GSettings *settings = kf::open_quiz_settings ();

  void
  SetUp () override
  {
    g_object_set (gtk_settings_get_default (), "gtk-enable-animations", FALSE, nullptr);
    for (const Row &row : rows)
      g_settings_reset (settings, row.key);
  }

  void
  set (const char *key, bool value)
  {
    g_settings_set_boolean (settings, key, value);
  }

  void
  TearDown () override
  {
    kf_test::destroy_windows ();
    g_object_unref (settings);
  }
};

TEST_F (KanaOptions, TheSettingsWindowShowsEightSwitchesBoundToTheirKeys)
{
  for (const Row &row : rows)
    set (row.key, false);
  GuessingSetupScene *window = guessing_setup_scene_new (kf_test::application ());
  std::vector<LabledSwitch *> found;
  collect_switches (GTK_WIDGET (window), found);
  ASSERT_EQ (found.size (), std::size (rows));
  for (size_t i = 0; i < found.size (); ++i)
    {
      SCOPED_TRACE (rows[i].key);
      g_autofree char *label = nullptr;
      g_object_get (found[i], "label", &label, nullptr);
      EXPECT_STREQ (label, rows[i].label);
      GtkSwitch *inner = labled_switch_get_switch (found[i]);
      EXPECT_FALSE (gtk_switch_get_active (inner));

      // The key moves the switch ...
      set (rows[i].key, true);
      kf_test::iterate ();
      EXPECT_TRUE (gtk_switch_get_active (inner));
      // ... and a flip writes the key, and only that one.
      gtk_widget_activate (GTK_WIDGET (inner));
      EXPECT_FALSE (g_settings_get_boolean (settings, rows[i].key));
      gtk_widget_activate (GTK_WIDGET (inner));
      EXPECT_TRUE (g_settings_get_boolean (settings, rows[i].key));
      for (size_t other = i + 1; other < std::size (rows); ++other)
        EXPECT_FALSE (g_settings_get_boolean (settings, rows[other].key)) << rows[other].key;
    }
  // The added four come after the four basic ones and before the buttons.
  std::vector<GtkWidget *> order;
  collect_widgets (GTK_WIDGET (window), order);
  auto position = [&] (gpointer widget) { return std::find (order.begin (), order.end (), widget) - order.begin (); };
  EXPECT_LT (position (found[3]), position (found[4]));
  EXPECT_LT (position (found.back ()), position (guessing_setup_scene_get_start_button (window)));
}

// The quiz window and what it shows: question line, entry, score, back button, then the
// right-answer line.
class Quiz : public KanaOptions
{
protected:
  GuessingScene *window = nullptr;

  void
  open_window ()
  {
    window = guessing_scene_new (kf_test::application ());
  }

  GtkWidget *
  content () const
  {
    return gtk_window_get_child (GTK_WINDOW (window));
  }

  std::string
  question_line () const
  {
    return gtk_label_get_label (GTK_LABEL (gtk_widget_get_first_child (content ())));
  }

  GtkEntry *
  entry () const
  {
    return GTK_ENTRY (gtk_widget_get_next_sibling (gtk_widget_get_first_child (content ())));
  }

  GtkLabel *
  correction_label () const
  {
    GtkWidget *back = GTK_WIDGET (guessing_scene_get_back_button (window));
    GtkWidget *after = gtk_widget_get_next_sibling (back);
    return after && GTK_IS_LABEL (after) ? GTK_LABEL (after) : nullptr;
  }

  // The question on show, found in the program's tables with everything enabled.
  kf::KanaSymbol
  shown_sign () const
  {
    constexpr std::string_view prefix = "Name corresponding romaji for hiragana ";
    const std::string line = question_line ();
    EXPECT_TRUE (line.starts_with (prefix)) << line;
    const std::string sign = line.substr (std::min (prefix.size (), line.size ()));
    kf::QuizOptions everything;
    everything.is_dakuten_enabled = everything.is_yoon_enabled = true;
    for (const kf::KanaSymbol &candidate : kf::enabled_signs (kf::Alphabet::Hiragana, everything))
      if (candidate.text == sign)
        return candidate;
    ADD_FAILURE () << "no such sign: " << line;
    return {};
  }

  std::string
  table_romaji () const
  {
    const kf::KanaSymbol sign = shown_sign ();
    return std::string (kf::sign_at (kf::Alphabet::Romaji, sign.row, sign.column));
  }

  std::string
  answer (const std::string &typed)
  {
    gtk_editable_set_text (GTK_EDITABLE (entry ()), typed.c_str ());
    testing::internal::CaptureStdout ();
    g_signal_emit_by_name (entry (), "activate");
    return testing::internal::GetCapturedStdout ();
  }

  // Kana to romaji in hiragana only, so every answer is ASCII.
  void
  hiragana_to_romaji ()
  {
    set ("is-ktr-enabled", true);
    set ("is-rtk-enabled", false);
    set ("is-hiragana-enabled", true);
    set ("is-katakana-enabled", false);
  }
};

TEST_F (Quiz, TheRightAnswerLineShowsAfterAMistakeAndHidesAfterARightAnswer)
{
  hiragana_to_romaji ();
  set ("is-correction-enabled", true);
  open_window ();
  GtkLabel *line = correction_label ();
  ASSERT_NE (line, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (line)));

  std::string expected = table_romaji ();
  answer ("?");
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (line)));
  EXPECT_EQ (std::string (gtk_label_get_label (line)), "Incorrect! It was " + expected);
  EXPECT_FALSE (gtk_label_get_use_markup (line));

  // A near miss says why.
  expected = table_romaji ();
  std::string capitals = expected;
  for (char &c : capitals)
    c = g_ascii_toupper (c);
  EXPECT_TRUE (answer (capitals).ends_with ("? = false\n"));
  EXPECT_EQ (std::string (gtk_label_get_label (line)), "Incorrect! It was " + expected + " (capital letters)");

  answer (table_romaji ());
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (line)));
}

TEST_F (Quiz, WithTheOptionOffTheLineNeverShows)
{
  hiragana_to_romaji ();
  open_window ();
  GtkLabel *line = correction_label ();
  ASSERT_NE (line, nullptr);
  for (const char *typed : { "?", "", "XX" })
    {
      answer (typed);
      EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (line))) << typed;
    }

  // Turned on, then off again before the next start: the line shown goes.
  set ("is-correction-enabled", true);
  answer ("?");
  ASSERT_TRUE (gtk_widget_get_visible (GTK_WIDGET (line)));
  set ("is-correction-enabled", false);
  guessing_scene_new_question (window);
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (line)));
  answer ("?");
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (line)));
}

TEST_F (Quiz, TheAddedOptionsApplyFromTheNextQuestion)
{
  hiragana_to_romaji ();
  open_window ();
  // Off: only the basic signs, one code point each, judged by the table's spelling.
  for (int i = 0; i < 100; ++i)
    {
      guessing_scene_new_question (window);
      EXPECT_LT (shown_sign ().row, kf::kana_rows) << question_line ();
    }

  set ("is-yoon-enabled", true);
  set ("is-hepburn-enabled", true);
  guessing_scene_new_question (window);
  bool combined_seen = false;
  for (int i = 0; i < 400 && !combined_seen; ++i)
    {
      const kf::KanaSymbol sign = shown_sign ();
      combined_seen = sign.row >= kf::combined_first_row;
      EXPECT_FALSE (sign.row >= kf::voiced_first_row && sign.row < kf::combined_first_row) << question_line ();
      const std::string hepburn (kf::hepburn_spelling (sign.row, sign.column));
      const std::string trace = answer (hepburn);
      EXPECT_EQ (trace, hepburn + " <-> " + hepburn + "(" + sign.text + ")? = true\n");
    }
  EXPECT_TRUE (combined_seen) << "no combined sign in 400 questions";
}

}  // namespace
