// The bundle: every template at its path, compressed, naming its class and parent; the
// template-child check.
#include "support.hpp"
#include "ui/menu/menu_scene.hpp"
#include "toolkit/template_check.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// One bundled template and what its opening tag must say. The path is relative to the bundle's
// prefix; klass and parent are compared as text with the XML, so they must be spelled exactly as
// there.
struct Template
{
  const char *path;
  const char *klass;
  const char *parent;
};

// A template added to the bundle needs a row here: the test walks these rows, so one without a row
// goes unchecked unless it adds a new top-level directory.
constexpr Template templates[] = {
  { "menu/ui.xml", "MenuScene", "GtkApplicationWindow" },
  { "guessing/setup/ui.xml", "GuessingSetupScene", "GtkApplicationWindow" },
  { "guessing/game/ui.xml", "GuessingScene", "GtkApplicationWindow" },
  { "cards/setup/ui.xml", "MemoryCardsSetupScene", "GtkApplicationWindow" },
  { "cards/edit/ui.xml", "MemoryCardsEditScene", "GtkApplicationWindow" },
  { "cards/new/ui.xml", "MemoryCardsNewScene", "GtkApplicationWindow" },
  { "cards/game/ui.xml", "MemoryCardsGameScene", "GtkApplicationWindow" },
  { "cards/progress/ui.xml", "ProgressScene", "GtkApplicationWindow" },
  { "cards/anki_import/ui.xml", "AnkiImportWindow", "GtkApplicationWindow" },
  { "widgets/card_entry/template.ui.xml", "CardEntry", "GtkWidget" },
  { "widgets/card_display/template.ui.xml", "CardDisplay", "GtkWidget" },
  { "widgets/labled_switch/template.ui.xml", "LabledSwitch", "GtkWidget" },
};

TEST (Bundle, HoldsEveryTemplateCompressedWithItsClassAndParent)
{
  const std::string prefix = "/org/brimvex/kotoba-flashdeck/";
  for (const Template &t : templates)
    {
      SCOPED_TRACE (t.path);
      const std::string path = prefix + t.path;
      guint32 flags = 0;
      gsize size = 0;
      // Reads only the entry's metadata. A missing path ends the whole test, so the rows after it
      // are not checked in that run.
      ASSERT_TRUE (g_resources_get_info (path.c_str (), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr));
      EXPECT_TRUE (flags & G_RESOURCE_FLAGS_COMPRESSED);

      // The lookup returns the data already decompressed, so the searches below see plain XML even
      // though the entry is stored compressed.
      g_autoptr (GBytes) bytes = g_resources_lookup_data (path.c_str (), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      ASSERT_NE (bytes, nullptr);
      const std::string xml (static_cast<const char *> (g_bytes_get_data (bytes, nullptr)), g_bytes_get_size (bytes));
      // Attribute order and spacing count: the first row needs <template class="MenuScene"
      // parent="GtkApplicationWindow"> exactly.
      EXPECT_NE (xml.find (std::string ("<template class=\"") + t.klass + "\" parent=\"" + t.parent + "\">"),
                 std::string::npos);
      // Not preprocessed: the indentation is kept.
      EXPECT_NE (xml.find ("\n  <template"), std::string::npos);
    }
  // Lists direct children only, so the twelve paths collapse into four directory names.
  g_auto (GStrv) children = g_resources_enumerate_children (prefix.c_str (), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  EXPECT_EQ (g_strv_length (children), 4u) << "menu/, guessing/, cards/ and widgets/ only";
}

TEST (Bundle, MenuSceneBuildsFromItsTemplate)
{
  MenuScene *menu = menu_scene_new (kf_test::application ());
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (menu)), "Menu");
  EXPECT_STREQ (gtk_button_get_label (menu_scene_get_hiragana_and_katakana (menu)), "Practice hiragana and katakana");
  EXPECT_STREQ (gtk_button_get_label (menu_scene_get_memory_cards (menu)), "Practice vocabulary with memory cards");
  EXPECT_TRUE (gtk_widget_has_css_class (GTK_WIDGET (menu_scene_get_memory_cards (menu)), "memory_cards"));
  // An id of 0 would mean that the window had not joined an application.
  EXPECT_EQ (gtk_application_window_get_id (GTK_APPLICATION_WINDOW (menu)), 1u);
  kf_test::destroy_windows ();
}

TEST (TemplateCheckDeathTest, NamesTheChildAndBothClasses)
{
  // No parent takes these widgets, so the test sinks their floating references and releases them
  // itself at the end.
  GtkWidget *owner = gtk_label_new ("");
  g_object_ref_sink (owner);
  GtkWidget *child = gtk_label_new ("");
  g_object_ref_sink (child);
  // The check runs in a child process, so its exit leaves this test running; the text is a pattern
  // matched against stderr.
  EXPECT_EXIT (kf::check_template_child (owner, "start_button", child, GTK_TYPE_BUTTON),
               testing::ExitedWithCode (1), "Template child 'start_button' of GtkLabel must be a GtkButton, but the template gives GtkLabel");
  EXPECT_EXIT (kf::check_template_child (owner, "start_button", nullptr, GTK_TYPE_BUTTON),
               testing::ExitedWithCode (1), "'start_button' .* gives nothing");
  // This call runs in the test's own process, where a refusal would end the whole program.
  kf::check_template_child (owner, "label", child, GTK_TYPE_WIDGET);  // a subclass passes
  g_object_unref (child);
  g_object_unref (owner);
}

}  // namespace
