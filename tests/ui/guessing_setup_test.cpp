// The quiz settings window: each switch shows its key and writes it back, through the inner
// switch of its LabledSwitch. The settings live in the memory backend of this process.
#include "support.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "ui/guessing/setup/guessing_setup_scene.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Ties a settings key to the label of its switch. The position in the table below is also the
// position in each list of four values that the fixture takes or returns.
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
};

class GuessingSetup : public testing::Test
{
protected:
  // The fixture owns this reference and gives it back in TearDown.
  GSettings *settings = kf::open_quiz_settings ();  // "elsewhere": a settings object of its own
  GuessingSetupScene *window = nullptr;

  // A click on a switch is its activation; without animations it toggles at once rather than
  // at the end of an animation that an unmapped window never plays.
  void
  SetUp () override
  {
    // The default settings object is shared by the whole process, so animations stay off after the
    // test too.
    g_object_set (gtk_settings_get_default (), "gtk-enable-animations", FALSE, nullptr);
  }

  // Takes at least four values, in the order of the rows. They are stored before the window is
  // created, so its first state has to come from reading the store and not from a later change.
  void
  open_window (std::vector<bool> values)
  {
    for (size_t i = 0; i < 4; ++i)
      g_settings_set_boolean (settings, rows[i].key, values[i]);
    window = guessing_setup_scene_new (kf_test::application ());
  }

  // The window's switches in the order the window shows them.
  std::vector<LabledSwitch *>
  switches () const
  {
    std::vector<LabledSwitch *> found;
    // Looks only at direct children of the window's content and skips those of other types, such
    // as the buttons. A switch placed inside a further container would not be found.
    GtkWidget *content = gtk_window_get_child (GTK_WINDOW (window));
    for (GtkWidget *child = gtk_widget_get_first_child (content); child; child = gtk_widget_get_next_sibling (child))
      if (KF_IS_LABLED_SWITCH (child))
        found.push_back (KF_LABLED_SWITCH (child));
    return found;
  }

  // Reads the inner GtkSwitch, the part a user sees, and not the property of the LabledSwitch
  // around it.
  std::vector<bool>
  shown () const
  {
    std::vector<bool> values;
    for (LabledSwitch *s : switches ())
      values.push_back (gtk_switch_get_active (labled_switch_get_switch (s)));
    return values;
  }

  // Reads through the fixture's own settings object, so a value seen here has left the window.
  std::vector<bool>
  stored () const
  {
    std::vector<bool> values;
    for (const Row &row : rows)
      values.push_back (g_settings_get_boolean (settings, row.key));
    return values;
  }

  void
  TearDown () override
  {
    kf_test::destroy_windows ();
    g_object_unref (settings);
  }
};

TEST_F (GuessingSetup, ShowsTitleSwitchesAndButtons)
{
  open_window ({ false, false, false, false });
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (window)), "Guessing settings");
  const auto found = switches ();
  // Fatal, because the loop indexes the list up to 3.
  ASSERT_EQ (found.size (), 4u);
  for (size_t i = 0; i < 4; ++i)
    {
      g_autofree char *label = nullptr;
      g_object_get (found[i], "label", &label, nullptr);
      EXPECT_STREQ (label, rows[i].label);
    }
  EXPECT_STREQ (gtk_button_get_label (guessing_setup_scene_get_start_button (window)), "Start!");
  EXPECT_STREQ (gtk_button_get_label (guessing_setup_scene_get_back_button (window)), "go back");
}

TEST_F (GuessingSetup, EachSwitchShowsItsOwnKeyAtOnce)
{
  // For the second key the rounds are off, on, off, off and then on, off, on, on. A switch bound
  // to another key, or stuck at one value, differs in at least one of them.
  for (size_t on = 0; on < 4; ++on)
    {
      SCOPED_TRACE (rows[on].key);
      std::vector<bool> values (4, false);
      values[on] = true;
      open_window (values);
      EXPECT_EQ (shown (), values);
      kf_test::destroy_windows ();

      std::vector<bool> inverse (4, true);
      inverse[on] = false;
      open_window (inverse);
      EXPECT_EQ (shown (), inverse);
      kf_test::destroy_windows ();
    }
}

TEST_F (GuessingSetup, SwitchesFollowKeysChangedElsewhere)
{
  open_window ({ false, false, false, false });
  g_settings_set_boolean (settings, "is-katakana-enabled", TRUE);
  g_settings_set_boolean (settings, "is-rtk-enabled", TRUE);
  // Lets the main loop deliver pending changes before the switches are read.
  kf_test::iterate ();
  EXPECT_EQ (shown (), (std::vector<bool> { false, true, false, true }));

  // Hidden windows keep following the store.
  gtk_widget_set_visible (GTK_WIDGET (window), FALSE);
  g_settings_set_boolean (settings, "is-katakana-enabled", FALSE);
  g_settings_set_boolean (settings, "is-hiragana-enabled", TRUE);
  kf_test::iterate ();
  EXPECT_EQ (shown (), (std::vector<bool> { true, false, false, true }));
}

TEST_F (GuessingSetup, FlippingASwitchWritesItsKeyAtOnce)
{
  open_window ({ false, false, false, false });
  const auto found = switches ();
  ASSERT_EQ (found.size (), 4u);
  // Grows by one switch per round, so each comparison also shows that the other keys kept their
  // values. No main loop runs in between: the write must be done when the activation returns.
  std::vector<bool> expected (4, false);
  for (size_t i = 0; i < 4; ++i)
    {
      SCOPED_TRACE (rows[i].key);
      gtk_widget_activate (GTK_WIDGET (labled_switch_get_switch (found[i])));
      expected[i] = true;
      EXPECT_EQ (stored (), expected);
    }
  // Flips one switch back, which covers writing false as well.
  gtk_widget_activate (GTK_WIDGET (labled_switch_get_switch (found[1])));
  expected[1] = false;
  EXPECT_EQ (stored (), expected);
}

TEST_F (GuessingSetup, TheLabledSwitchOwnActiveIsNotBound)
{
  open_window ({ true, true, true, true });
  const auto found = switches ();
  ASSERT_EQ (found.size (), 4u);
  // One key is changed in the store and one by a click, so changes run both ways while the outer
  // property is watched.
  g_settings_set_boolean (settings, "is-ktr-enabled", FALSE);
  gtk_widget_activate (GTK_WIDGET (labled_switch_get_switch (found[0])));
  kf_test::iterate ();
  EXPECT_EQ (stored (), (std::vector<bool> { false, true, false, true }));
  for (LabledSwitch *s : found)
    {
      // Starts as TRUE so that a read which wrote nothing would fail. Two keys are still on at
      // this point, so a bound property would be TRUE for their switches.
      gboolean active = TRUE;
      g_object_get (s, "active", &active, nullptr);
      EXPECT_FALSE (active) << "the store reached the LabledSwitch's own property";
    }
}

}  // namespace
