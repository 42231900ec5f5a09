// LabledSwitch: the text beside the switch, and `active` flowing one way, towards the switch.
#include "property_notify.hpp"
#include "support.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// A widget owned by the test; created first and given its properties afterwards, as the
// owner's template does.
struct Switch
{
  LabledSwitch *widget = KF_LABLED_SWITCH (g_object_ref_sink (g_object_new (KF_TYPE_LABLED_SWITCH, nullptr)));
  ~Switch () { g_object_unref (widget); }

  GtkSwitch *inner () const { return labled_switch_get_switch (widget); }
  // The label child, found as the widget's only GtkLabel child.
  GtkLabel *
  shown_label () const
  {
    for (GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (widget)); child;
         child = gtk_widget_get_next_sibling (child))
      if (GTK_IS_LABEL (child))
        return GTK_LABEL (child);
    return nullptr;
  }
  bool
  active () const
  {
    gboolean value = TRUE;
    g_object_get (widget, "active", &value, nullptr);
    return value;
  }
  std::string
  label () const
  {
    g_autofree char *text = nullptr;
    g_object_get (widget, "label", &text, nullptr);
    return text ? text : "<null>";
  }
};

TEST (LabledSwitch, StartsOffWithAnEmptyLabel)
{
  Switch s;
  EXPECT_EQ (s.label (), "");
  EXPECT_FALSE (s.active ());
  EXPECT_FALSE (gtk_switch_get_active (s.inner ()));
  ASSERT_NE (s.shown_label (), nullptr);
  EXPECT_STREQ (gtk_label_get_label (s.shown_label ()), "");
}

TEST (LabledSwitch, SwitchStandsLeftOfTheText)
{
  Switch s;
  GtkWidget *first = gtk_widget_get_first_child (GTK_WIDGET (s.widget));
  EXPECT_EQ (first, GTK_WIDGET (s.inner ()));
  EXPECT_EQ (gtk_widget_get_next_sibling (first), GTK_WIDGET (s.shown_label ()));
  auto *layout = gtk_widget_get_layout_manager (GTK_WIDGET (s.widget));
  ASSERT_TRUE (GTK_IS_BOX_LAYOUT (layout));
  EXPECT_EQ (gtk_orientable_get_orientation (GTK_ORIENTABLE (layout)), GTK_ORIENTATION_HORIZONTAL);
}

TEST (LabledSwitch, TextGivenByATemplateShowsBesideTheSwitch)
{
  // The way the settings window creates its switches: by class name, with the label set.
  g_autoptr (GtkBuilder) builder = gtk_builder_new_from_string (
      "<interface><object class=\"LabledSwitch\" id=\"s\">"
      "<property name=\"label\">Enable hiragana?</property></object></interface>",
      -1);
  auto *widget = KF_LABLED_SWITCH (gtk_builder_get_object (builder, "s"));
  ASSERT_NE (widget, nullptr);
  g_object_ref_sink (widget);
  GtkWidget *label = gtk_widget_get_next_sibling (GTK_WIDGET (labled_switch_get_switch (widget)));
  ASSERT_TRUE (GTK_IS_LABEL (label));
  EXPECT_STREQ (gtk_label_get_label (GTK_LABEL (label)), "Enable hiragana?");
  EXPECT_FALSE (gtk_switch_get_active (labled_switch_get_switch (widget)));
  g_object_unref (widget);
}

TEST (LabledSwitch, LabelSetLaterReplacesTheShownText)
{
  Switch s;
  g_object_set (s.widget, "label", "Enable katakana?", nullptr);
  EXPECT_STREQ (gtk_label_get_label (s.shown_label ()), "Enable katakana?");
  g_object_set (s.widget, "label", "Enable romaji to kana?", nullptr);
  EXPECT_STREQ (gtk_label_get_label (s.shown_label ()), "Enable romaji to kana?");
  EXPECT_EQ (s.label (), "Enable romaji to kana?");
}

TEST (LabledSwitch, ActiveTurnsTheSwitchButAFlipByHandDoesNotComeBack)
{
  Switch s;
  g_object_set (s.widget, "active", TRUE, nullptr);
  EXPECT_TRUE (gtk_switch_get_active (s.inner ()));

  // A click on the switch is its activation; without animations it toggles at once.
  g_object_set (gtk_settings_get_default (), "gtk-enable-animations", FALSE, nullptr);
  gtk_widget_activate (GTK_WIDGET (s.inner ()));
  EXPECT_FALSE (gtk_switch_get_active (s.inner ()));
  EXPECT_TRUE (s.active ());

  g_object_set (s.widget, "active", FALSE, nullptr);
  EXPECT_FALSE (gtk_switch_get_active (s.inner ()));
  gtk_widget_activate (GTK_WIDGET (s.inner ()));
  EXPECT_TRUE (gtk_switch_get_active (s.inner ()));
  EXPECT_FALSE (s.active ());

  // Setting `active` again still reaches the switch after the hand flips.
  g_object_set (s.widget, "active", TRUE, nullptr);
  g_object_set (s.widget, "active", FALSE, nullptr);
  EXPECT_FALSE (gtk_switch_get_active (s.inner ()));
}

TEST (LabledSwitch, EverySetNotifies)
{
  Switch s;
  int notified = 0;
  g_signal_connect_swapped (s.widget, "notify::active", G_CALLBACK (+[] (int *count) noexcept { ++*count; }),
                            &notified);
  g_object_set (s.widget, "active", FALSE, nullptr);
  g_object_set (s.widget, "active", FALSE, nullptr);
  EXPECT_EQ (notified, 2);
}

// The label notifies only when it changes; `active` on every set, so that a set puts back a
// switch flipped by hand.
TEST (LabledSwitch, LabelNotifiesOnlyOnAChangeAndActiveOnEverySet)
{
  const kf_test::NotifyCase cases[] = {
    {"label", "Enable hiragana?", "Enable katakana?", 0},
    {"active", true, false, 1},
  };
  for (const auto &c : cases)
    {
      Switch s;
      kf_test::expect_notifies (s.widget, c);
    }
}

}  // namespace
