// The setup window's import and export: the choosers the buttons open, the summary shown, and
// the progress bar with its Cancel while the work runs on its worker thread.
#include "support.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene_testing.hpp"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds the worker at its first progress report until the test lets it go on.
class Gate
{
public:
  void hold ()
  {
    std::unique_lock lock (mutex_);
    reached_ = true;
    // The guard: a test that never opens the gate fails on its own wait, not here.
    changed_.wait_for (lock, std::chrono::seconds (60), [this] { return open_; });
  }
  bool reached ()
  {
    std::lock_guard lock (mutex_);
    return reached_;
  }
  void open ()
  {
    {
      std::lock_guard lock (mutex_);
      open_ = true;
    }
    changed_.notify_all ();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

std::string
label_text (GtkLabel *label)
{
  return gtk_label_get_text (label);
}

GtkWindow *
toplevel_titled (const char *title)
{
  GListModel *toplevels = gtk_window_get_toplevels ();
  for (guint i = 0; i < g_list_model_get_n_items (toplevels); ++i)
    {
      g_autoptr (GtkWindow) window = GTK_WINDOW (g_list_model_get_item (toplevels, i));
      if (gtk_widget_get_visible (GTK_WIDGET (window)) && g_strcmp0 (gtk_window_get_title (window), title) == 0)
        return window;
    }
  return nullptr;
}

class CardFiles : public testing::Test
{
protected:
  void SetUp () override
  {
    kf_test::fill_cards ({ { "水", "みず", "water", "0", "" } });
    window = memory_cards_setup_scene_new (kf_test::application ());
    gtk_window_present (GTK_WINDOW (window));
  }
  // A failed check may leave the worker held: it is let go before the window waits for it.
  void TearDown () override
  {
    gate.open ();
    kf_test::destroy_windows ();
  }

  std::string write_lines (const std::string &name, int count)
  {
    const std::string path = kf_test::home () + "/" + name;
    std::ofstream out (path);
    for (int i = 0; i < count; ++i)
      out << "word" << i << "\treading" << i << "\ttranslation " << i << "\n";
    return path;
  }

  bool working () { return memory_cards_setup_scene_is_working (window); }
  std::string summary () { return label_text (memory_cards_setup_scene_get_summary_label (window)); }

  Gate gate;
  MemoryCardsSetupScene *window = nullptr;
};

TEST_F (CardFiles, CancelDuringAnImportLeavesTheStoreAsItWas)
{
  const std::string path = write_lines ("many.tsv", 20000);
  memory_cards_setup_scene_set_progress_delay (window, 0);
  memory_cards_setup_scene_set_work_hook (window, [this] { gate.hold (); });
  memory_cards_setup_scene_import_file (window, path.c_str ());

  GtkWidget *progress = memory_cards_setup_scene_get_progress_row (window);
  ASSERT_TRUE (kf_test::iterate_until ([&] { return gate.reached () && gtk_widget_get_visible (progress); },
                                       "the progress bar, with the worker holding its transaction"));
  // The window draws while the worker holds the store; the buttons that use the store wait.
  EXPECT_TRUE (kf_test::next_frame (GTK_WIDGET (window)));
  EXPECT_FALSE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_edit_button (window))));
  EXPECT_FALSE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (memory_cards_setup_scene_get_cancel_button (window))));

  g_signal_emit_by_name (memory_cards_setup_scene_get_cancel_button (window), "clicked");
  gate.open ();
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the cancelled import's end"));
  EXPECT_EQ (summary (), "Import cancelled: the cards are as they were.");
  EXPECT_FALSE (gtk_widget_get_visible (progress));
  EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_edit_button (window))));
  EXPECT_EQ (kf_test::query_column ("SELECT hieroglyph || is_learning FROM cards"), std::vector<std::string> { "水0" });

  // The same file again, not cancelled.
  memory_cards_setup_scene_set_work_hook (window, {});
  memory_cards_setup_scene_import_file (window, path.c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the import's end"));
  EXPECT_EQ (summary (), "Imported 20,000 cards: 20,000 new, 0 already there (0 got a picture). 0 lines skipped.");
  EXPECT_EQ (kf_test::query_column ("SELECT COUNT(*) FROM cards WHERE is_learning = 1"), std::vector<std::string> { "20000" });
}

TEST_F (CardFiles, ExportWritesTheFileAndShowsWhatItDid)
{
  const std::string path = kf_test::home () + "/out.tsv";
  memory_cards_setup_scene_export_file (window, path.c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the export's end"));
  EXPECT_EQ (summary (), "Exported 1 card (0 with a picture) to out.tsv.");
  std::ifstream in (path);
  std::string line;
  std::getline (in, line);
  EXPECT_EQ (line, "水\tみず\twater");

  memory_cards_setup_scene_import_file (window, (kf_test::home () + "/nothing.tsv").c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the failed import's end"));
  EXPECT_EQ (summary (), "Could not open nothing.tsv: No such file or directory");
}

// Without a desktop portal the native chooser is GTK's own dialog, which the test can read.
TEST_F (CardFiles, TheButtonsOpenChoosersWithTheFormats)
{
  g_signal_emit_by_name (memory_cards_setup_scene_get_export_button (window), "clicked");
  GtkWindow *chooser = nullptr;
  ASSERT_TRUE (kf_test::iterate_until ([&] { return (chooser = toplevel_titled ("Export cards")) != nullptr; },
                                       "the export chooser"));
  ASSERT_TRUE (GTK_IS_FILE_CHOOSER (chooser));
  g_autofree char *name = gtk_file_chooser_get_current_name (GTK_FILE_CHOOSER (chooser));
  EXPECT_STREQ (name, "cards.tsv");
  g_autoptr (GListModel) filters = gtk_file_chooser_get_filters (GTK_FILE_CHOOSER (chooser));
  std::vector<std::string> names;
  for (guint i = 0; i < g_list_model_get_n_items (filters); ++i)
    {
      g_autoptr (GtkFileFilter) filter = GTK_FILE_FILTER (g_list_model_get_item (filters, i));
      names.push_back (gtk_file_filter_get_name (filter));
    }
  EXPECT_EQ (names, (std::vector<std::string> { "Tab-separated text (.tsv)", "Anki text (.txt)", "Mnemosyne cards (.cards)" }));
  gtk_dialog_response (GTK_DIALOG (chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE (kf_test::iterate_until ([&] { return toplevel_titled ("Export cards") == nullptr; }, "the chooser gone"));
  EXPECT_FALSE (working ()) << "nothing chosen, nothing done";

  g_signal_emit_by_name (memory_cards_setup_scene_get_import_button (window), "clicked");
  ASSERT_TRUE (kf_test::iterate_until ([&] { return (chooser = toplevel_titled ("Import cards")) != nullptr; },
                                       "the import chooser"));
  EXPECT_EQ (gtk_file_chooser_get_action (GTK_FILE_CHOOSER (chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_dialog_response (GTK_DIALOG (chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE (kf_test::iterate_until ([&] { return toplevel_titled ("Import cards") == nullptr; }, "the chooser gone"));
}

}  // namespace
