// The setup window's import and export: the choosers the buttons open, the summary shown, and
// the progress bar with its Cancel while the work runs on its worker thread; an Anki package
// going through "Import from Anki" first.
#include "anki_test_packages.hpp"
#include "exchange/mnemosyne_cards.hpp"
#include "support.hpp"
#include "test_pictures.hpp"
#include "ui/cards/anki_import/anki_import_window_testing.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene_testing.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include "worker_gate.hpp"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using kf::exchange::AnkiFieldRole;
using kf::exchange::AnkiMapping;

// Holds the worker at its first progress report until the test lets it go on.
using kf_test::Gate;

// Copies the text into a std::string, since GTK keeps ownership of the label's characters and the
// pointer may not outlive the next change of the label.
std::string
label_text (GtkLabel *label)
{
  return gtk_label_get_text (label);
}

// Walks GTK's own list of toplevels and gives the first visible window with exactly this title, or
// nullptr. Hidden windows are passed over, so a chooser counts as gone as soon as it is hidden,
// even if something still holds it. The result is borrowed: callers must not unref it.
GtkWindow *
toplevel_titled (const char *title)
{
  GListModel *toplevels = gtk_window_get_toplevels ();
  for (guint i = 0; i < g_list_model_get_n_items (toplevels); ++i)
    {
      // g_list_model_get_item hands over a new reference, which g_autoptr drops at the end of each
      // turn, also on the return. The returned pointer therefore lives only as long as someone
      // else keeps the window.
      g_autoptr (GtkWindow) window = GTK_WINDOW (g_list_model_get_item (toplevels, i));
      if (gtk_widget_get_visible (GTK_WIDGET (window)) && g_strcmp0 (gtk_window_get_title (window), title) == 0)
        return window;
    }
  return nullptr;
}

// Gives each test a store with the single card 水, whose learning flag is 0, and a setup window
// already presented. Work started through the window runs on a worker, so tests check results only
// after iterating the main loop until working () is false.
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

  // A member and not a local of the test, because the work hook uses it from the worker thread: it
  // must still exist when a failed ASSERT leaves the test early and TearDown opens it.
  Gate gate;
  MemoryCardsSetupScene *window = nullptr;
};

// Holds the import in the middle, cancels it and compares the store, then runs the same file to
// its end. The second run doubles as a check on the first: a card left behind by the cancelled
// import would lower its count of new cards.
TEST_F (CardFiles, CancelDuringAnImportLeavesTheStoreAsItWas)
{
  const std::string path = write_lines ("many.tsv", 20000);
  // Delay and hook are set before the import starts, so that they hold from its first report. With
  // no delay the progress row can show while the worker is still held.
  memory_cards_setup_scene_set_progress_delay (window, 0);
  memory_cards_setup_scene_set_work_hook (window, [this] { gate.hold (); });
  memory_cards_setup_scene_import_file (window, path.c_str ());

  GtkWidget *progress = memory_cards_setup_scene_get_progress_row (window);
  // Both conditions are needed: the gate tells that the worker has stopped inside the import, the
  // row that the main loop has reacted to it. The checks below look at that frozen state.
  ASSERT_TRUE (kf_test::iterate_until ([&] { return gate.reached () && gtk_widget_get_visible (progress); },
                                       "the progress bar, with the worker holding its transaction"));
  // The window draws while the worker holds the store; the buttons that use the store wait.
  EXPECT_TRUE (kf_test::next_frame (GTK_WIDGET (window)));
  EXPECT_FALSE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_edit_button (window))));
  EXPECT_FALSE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (memory_cards_setup_scene_get_cancel_button (window))));

  // The click comes before the gate opens. In the other order the worker could finish the import
  // before it saw the request, and the summary would report imported cards instead.
  g_signal_emit_by_name (memory_cards_setup_scene_get_cancel_button (window), "clicked");
  gate.open ();
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the cancelled import's end"));
  EXPECT_EQ (summary (), "Import cancelled: the cards are as they were.");
  EXPECT_FALSE (gtk_widget_get_visible (progress));
  EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_edit_button (window))));
  // Word and flag are joined, so 水 with flag 0 reads "水0". Comparing the whole column also shows
  // that no row was added.
  EXPECT_EQ (kf_test::query_column ("SELECT hieroglyph || is_learning FROM cards"), std::vector<std::string> { "水0" });

  // The same file again, not cancelled.
  memory_cards_setup_scene_set_work_hook (window, {});
  memory_cards_setup_scene_import_file (window, path.c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the import's end"));
  EXPECT_EQ (summary (), "Imported 20,000 cards: 20,000 new, 0 already there (0 got a picture). 0 lines skipped.");
  // The import marks its cards as learning, and 水 still has flag 0. The store now holds 20,001
  // cards, of which 20,000 are counted here.
  EXPECT_EQ (kf_test::query_column ("SELECT COUNT(*) FROM cards WHERE is_learning = 1"), std::vector<std::string> { "20000" });
}

// Cancels at an earlier stage than the test above: the .cards file is still being unpacked. The
// window has to end in the same state, with the same summary and the buttons usable again.
TEST_F (CardFiles, CancelWhileAMnemosyneFileIsUnpacked)
{
  // One card with a picture of random bytes: the unpacking reads it in many blocks.
  std::string noise (1 << 20, '\0');
  // Random bytes hardly compress, so the 1,048,576 bytes stay about that long in the packed file.
  // A run of equal bytes would shrink to almost nothing and leave little to unpack.
  for (auto &c : noise)
    c = static_cast<char> (g_random_int ());
  const std::string picture = kf_test::home () + "/noise.png";
  // Only the PNG signature at the start is real; the rest is noise and would not decode as a
  // picture.
  kf_test::write_file (picture, std::string ("\x89PNG\r\n\x1a\n", 8) + noise);
  const std::string path = kf_test::home () + "/big.cards";
  bool given = false;
  // The callback fills in the card and answers whether there was one. std::exchange returns the
  // old value of `given`: false on the first call, so the answer is true, and true on the second,
  // so the answer is false and the file ends after one card.
  ASSERT_EQ (kf::exchange::write_mnemosyne_cards (path, [&] (kf::exchange::ExchangeCard &card) {
               card = { "猫", "ねこ", "cat", picture, false, 0 };
               return !std::exchange (given, true);
             }),
             std::nullopt);
  memory_cards_setup_scene_set_progress_delay (window, 0);
  memory_cards_setup_scene_set_work_hook (window, [this] { gate.hold (); });
  memory_cards_setup_scene_import_file (window, path.c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] {
    return gate.reached () && gtk_widget_get_visible (memory_cards_setup_scene_get_progress_row (window));
  }, "the progress bar of the unpacking"));
  // As above, the request must be in place before the held worker goes on.
  g_signal_emit_by_name (memory_cards_setup_scene_get_cancel_button (window), "clicked");
  gate.open ();
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the cancelled import's end"));
  EXPECT_EQ (summary (), "Import cancelled: the cards are as they were.");
  EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
  // Only 水 is listed, so nothing of 猫 reached the store.
  EXPECT_EQ (kf_test::query_column ("SELECT hieroglyph FROM cards"), std::vector<std::string> { "水" });
}

// Exports the one card of the fixture and reads the file back, then imports a path that does not
// exist in the same window, to see that a failure also ends the work and gives its reason. Both
// summaries name the file without its folder.
TEST_F (CardFiles, ExportWritesTheFileAndShowsWhatItDid)
{
  const std::string path = kf_test::home () + "/out.tsv";
  memory_cards_setup_scene_export_file (window, path.c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the export's end"));
  EXPECT_EQ (summary (), "Exported 1 card (0 with a picture) to out.tsv.");
  std::ifstream in (path);
  std::string line;
  std::getline (in, line);
  // The line has word, reading and translation only; the learning flag of the card is not in it.
  // std::getline has already taken off the line end.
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
  // The condition also stores the window it finds, so `chooser` is set once the wait succeeds. The
  // chooser need not be there right after the click, hence the wait.
  ASSERT_TRUE (kf_test::iterate_until ([&] { return (chooser = toplevel_titled ("Export cards")) != nullptr; },
                                       "the export chooser"));
  // Checked before the casts below: they need GTK's own dialog and would be wrong for any other
  // window with this title.
  ASSERT_TRUE (GTK_IS_FILE_CHOOSER (chooser));
  // The name is a newly allocated string, and the filter list and its items come with their own
  // references; the auto macros release them at the end of their scopes.
  g_autofree char *name = gtk_file_chooser_get_current_name (GTK_FILE_CHOOSER (chooser));
  EXPECT_STREQ (name, "cards.tsv");
  g_autoptr (GListModel) filters = gtk_file_chooser_get_filters (GTK_FILE_CHOOSER (chooser));
  std::vector<std::string> names;
  for (guint i = 0; i < g_list_model_get_n_items (filters); ++i)
    {
      g_autoptr (GtkFileFilter) filter = GTK_FILE_FILTER (g_list_model_get_item (filters, i));
      // The name belongs to the filter, so it is copied into the vector before the filter is
      // released at the end of this turn.
      names.push_back (gtk_file_filter_get_name (filter));
    }
  EXPECT_EQ (names, (std::vector<std::string> { "Tab-separated text (.tsv)", "Anki text (.txt)", "Mnemosyne cards (.cards)" }));
  // Answers the dialog as its Cancel button would, without having to find that button.
  gtk_dialog_response (GTK_DIALOG (chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE (kf_test::iterate_until ([&] { return toplevel_titled ("Export cards") == nullptr; }, "the chooser gone"));
  EXPECT_FALSE (working ()) << "nothing chosen, nothing done";

  g_signal_emit_by_name (memory_cards_setup_scene_get_import_button (window), "clicked");
  ASSERT_TRUE (kf_test::iterate_until ([&] { return (chooser = toplevel_titled ("Import cards")) != nullptr; },
                                       "the import chooser"));
  EXPECT_EQ (gtk_file_chooser_get_action (GTK_FILE_CHOOSER (chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  // The first filter, the one shown, lets every kind of file the import reads be chosen.
  g_autoptr (GListModel) import_filters = gtk_file_chooser_get_filters (GTK_FILE_CHOOSER (chooser));
  // The filter is asked directly with a GFileInfo that has only a display name, so the match rests
  // on the file's ending and none of these files has to exist.
  g_autoptr (GtkFilter) shown = GTK_FILTER (g_list_model_get_item (import_filters, 0));
  for (const char *file : { "cards.tsv", "cards.cards", "deck.apkg", "collection.colpkg" })
    {
      g_autoptr (GFileInfo) info = g_file_info_new ();
      g_file_info_set_display_name (info, file);
      EXPECT_TRUE (gtk_filter_match (shown, info)) << file;
    }
  gtk_dialog_response (GTK_DIALOG (chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE (kf_test::iterate_until ([&] { return toplevel_titled ("Import cards") == nullptr; }, "the chooser gone"));
}

// Adds to CardFiles what a package needs: a deck to import, the wait for the mapping window that
// comes between opening and importing, and a supply of gates, since one test may hold the worker
// more than once.
class AnkiPackages : public CardFiles
{
protected:
  // Two notes of the Japanese type, one of them a word already in the store, and a note type
  // without a Word field.
  std::string write_deck (kf_test::AnkiLayout layout, const std::string &name)
  {
    const auto japanese = kf_test::japanese_note_type ();
    const kf_test::AnkiTestNoteType cloze { 7, "Cloze", { "Text", "Extra" } };
    kf_test::AnkiTestPackage deck;
    deck.layout = layout;
    deck.types = { japanese, cloze };
    // The order counts: the Cloze note is second and appears as "note 2" in the summary. The last
    // note has 水 with another reading and meaning than the store, which shows what an import does
    // to a card already there.
    deck.notes = {
      { japanese.id, { "猫", "ねこ", "cat<br>feline", "<img src=\"neko.png\">" }, "" },
      { cloze.id, { "{{c1::x}}", "" }, "" },
      { japanese.id, { "水", "すい", "aqua", "<img src=\"mizu.png\">" }, "" },
    };
    // The names must match the src of the img tags in the notes above, which is how a note refers
    // to its picture.
    deck.media = { { "neko.png", kf_test::png ("neko") }, { "mizu.png", kf_test::png ("mizu") } };
    const std::string path = kf_test::home () + "/" + name;
    kf_test::write_anki_package (path, deck);
    return path;
  }

  // Asks for the window again on each turn, since there is none until the worker has opened the
  // package. Gives nullptr when the wait runs out, even if a window exists but is not visible, so
  // callers check the result before using it.
  AnkiImportWindow *wait_for_mapping_window ()
  {
    AnkiImportWindow *mapping = nullptr;
    const bool shown = kf_test::iterate_until ([&] {
      mapping = memory_cards_setup_scene_get_anki_window (window);
      return mapping != nullptr && gtk_widget_get_visible (GTK_WIDGET (mapping));
    }, "the mapping window");
    return shown ? mapping : nullptr;
  }

  // Opens every gate before the base class destroys the windows: a worker still held at one of
  // them would keep the window waiting for it.
  void TearDown () override
  {
    for (Gate &held : gates)
      held.open ();
    CardFiles::TearDown ();
  }

  // A deque, because emplace_back leaves references to its earlier elements valid. The tests keep
  // such references in local variables and in work hooks, where a growing vector would leave them
  // dangling.
  std::deque<Gate> gates;
};

// Takes one package of each of two layouts through opening, mapping and import, in the same
// window. The worker is held only in the import, so that the state between the mapping window's
// closing and the import's end can be checked.
TEST_F (AnkiPackages, ImportGoesThroughTheMappingWindowToTheSameWorker)
{
  for (auto [layout, name] : { std::pair { kf_test::AnkiLayout::anki2, "deck.apkg" },
                               std::pair { kf_test::AnkiLayout::latest, "collection.colpkg" } })
    {
      SCOPED_TRACE (name);
      // Fills the store afresh for each layout. Otherwise the second pass would find 猫 already
      // there and its summary would differ.
      kf_test::fill_cards ({ { "水", "みず", "water", "0", "" } });
      const std::string path = write_deck (layout, name);
      memory_cards_setup_scene_set_progress_delay (window, 0);
      // Opening a package runs on the worker and calls the hook too. It is cleared here so that
      // the hook of the previous pass does not take part in this opening.
      memory_cards_setup_scene_set_work_hook (window, {});
      memory_cards_setup_scene_import_file (window, path.c_str ());
      AnkiImportWindow *mapping = wait_for_mapping_window ();
      ASSERT_NE (mapping, nullptr);
      // Held from the import's first report on: the opening went by.
      Gate &gate = gates.emplace_back ();
      // This local `gate` hides the fixture's member of the same name. The hook refers to the
      // element in the deque, which outlives this turn of the loop.
      memory_cards_setup_scene_set_work_hook (window, [&gate] { gate.hold (); });
      EXPECT_EQ (gtk_window_get_transient_for (GTK_WINDOW (mapping)), GTK_WINDOW (window));
      // While the learner chooses, nothing else starts.
      EXPECT_FALSE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
      // A changed choice is what the import takes: the meaning left out.
      AnkiMapping chosen = anki_import_window_get_mapping (mapping);
      // The size is asserted first because entry 1 is read next. That entry is the Japanese type,
      // although the deck lists it before Cloze, so the mapping does not follow the deck's order.
      ASSERT_EQ (chosen.size (), 2u);
      ASSERT_EQ (chosen[1].roles, (std::vector { AnkiFieldRole::word, AnkiFieldRole::reading, AnkiFieldRole::meaning,
                                                 AnkiFieldRole::picture }));
      // Type 1, field 2, both counted from 0: the third field of the Japanese type, whose role
      // above is the meaning. The choice made here is why 猫 ends with an empty translation below.
      GtkDropDown *meaning = anki_import_window_get_role_drop_down (mapping, 1, 2);
      ASSERT_NE (meaning, nullptr);
      gtk_drop_down_set_selected (meaning, 4);

      g_signal_emit_by_name (anki_import_window_get_import_button (mapping), "clicked");
      GtkWidget *progress = memory_cards_setup_scene_get_progress_row (window);
      ASSERT_TRUE (kf_test::iterate_until ([&] { return gate.reached () && gtk_widget_get_visible (progress); },
                                           "the progress bar of the package's import"));
      // The mapping window is already given up while the import is still held, so progress and
      // Cancel are those of the setup window.
      EXPECT_EQ (memory_cards_setup_scene_get_anki_window (window), nullptr);
      EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (memory_cards_setup_scene_get_cancel_button (window))));
      gate.open ();
      ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the import's end"));
      // Of the three notes, 猫 is new, 水 was there and gets its picture, and the Cloze note is
      // skipped with its reason on a second line.
      EXPECT_EQ (summary (), "Imported 2 cards: 1 new, 1 already there (1 got a picture). 1 note skipped.\n"
                             "note 2: its note type “Cloze” has no Word field");
      // 水 keeps its reading みず and meaning water against the note's すい and aqua, but its flag goes
      // from 0 to 1. 猫 has nothing between two bars where its meaning was left out.
      EXPECT_EQ (kf_test::query_column ("SELECT hieroglyph || '|' || reading || '|' || translation || '|' || is_learning "
                                        "|| '|' || (imagename IS NOT NULL) FROM cards ORDER BY id"),
                 (std::vector<std::string> { "水|みず|water|1|1", "猫|ねこ||1|1" }));
      EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
    }
}

// Cancels while the package is still being opened, before there is a mapping window. The worker is
// held twice, once to look at the window at work and once to see the bar move, and afterwards the
// scratch folder must hold no leftover copy.
TEST_F (AnkiPackages, CancelWhileAPackageOpensBringsTheButtonsBack)
{
  // A picture of random bytes makes the zip long enough to be read in many blocks.
  kf_test::AnkiTestPackage deck;
  deck.layout = kf_test::AnkiLayout::latest;
  deck.types = { kf_test::basic_note_type () };
  deck.notes = { { kf_test::basic_note_type ().id, { "猫", "cat <img src=\"noise.png\">" }, "" } };
  std::string noise (1 << 20, '\0');
  for (auto &c : noise)
    c = static_cast<char> (g_random_int ());
  deck.media = { { "noise.png", noise } };
  const std::string path = kf_test::home () + "/big.apkg";
  kf_test::write_anki_package (path, deck);
  const std::string scratch = kf_test::home () + "/.config/kotoba-flashdeck/import-scratch";

  // Held at its first report, then at its fourth: the bar shows the opening's way.
  memory_cards_setup_scene_set_progress_delay (window, 0);
  Gate &first = gates.emplace_back ();
  Gate &later = gates.emplace_back ();
  std::atomic<int> reports { 0 };
  memory_cards_setup_scene_set_work_hook (window, [&] {
    // Counts from 1: reports 1 and 4 stop at their gates, while 2, 3 and those after 4 pass
    // straight through, so the bar has reports to move on between the two stops.
    const int report = ++reports;
    if (report == 1)
      first.hold ();
    else if (report == 4)
      later.hold ();
  });
  memory_cards_setup_scene_import_file (window, path.c_str ());
  GtkWidget *progress = memory_cards_setup_scene_get_progress_row (window);
  GtkProgressBar *bar = memory_cards_setup_scene_get_progress_bar (window);
  GtkWidget *cancel = GTK_WIDGET (memory_cards_setup_scene_get_cancel_button (window));
  ASSERT_TRUE (kf_test::iterate_until ([&] { return first.reached () && gtk_widget_get_visible (progress); },
                                       "the progress bar of the package's opening"));
  EXPECT_TRUE (gtk_widget_get_visible (cancel));
  EXPECT_TRUE (gtk_widget_get_sensitive (cancel));
  for (GtkButton *button : { memory_cards_setup_scene_get_edit_button (window), memory_cards_setup_scene_get_start_button (window),
                             memory_cards_setup_scene_get_import_button (window), memory_cards_setup_scene_get_export_button (window) })
    EXPECT_FALSE (gtk_widget_get_sensitive (GTK_WIDGET (button)));
  EXPECT_EQ (memory_cards_setup_scene_get_anki_window (window), nullptr);
  // Read while the worker stands at the first gate, before it is opened, so the value cannot move
  // under the test. Below, the bar only has to be further on than this, which spares the test an
  // exact fraction.
  const double at_first = gtk_progress_bar_get_fraction (bar);
  first.open ();
  ASSERT_TRUE (kf_test::iterate_until ([&] { return later.reached () && gtk_progress_bar_get_fraction (bar) > at_first; },
                                       "the progress bar moving on"));

  // The worker still stands at its fourth report, so the request is there before it can go on to
  // finish the opening.
  g_signal_emit_by_name (cancel, "clicked");
  later.open ();
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the cancelled opening's end"));
  EXPECT_EQ (summary (), "Import cancelled: the cards are as they were.");
  EXPECT_FALSE (gtk_widget_get_visible (progress));
  EXPECT_EQ (memory_cards_setup_scene_get_anki_window (window), nullptr);
  for (GtkButton *button : { memory_cards_setup_scene_get_edit_button (window), memory_cards_setup_scene_get_start_button (window),
                             memory_cards_setup_scene_get_import_button (window), memory_cards_setup_scene_get_export_button (window) })
    EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (button)));
  // A missing folder and an empty one both pass: g_dir_open then gives nullptr, or g_dir_read_name
  // finds no entry and gives nullptr.
  g_autoptr (GDir) left = g_dir_open (scratch.c_str (), 0, nullptr);
  EXPECT_EQ (left != nullptr ? g_dir_read_name (left) : nullptr, nullptr) << "the unpacked copy stayed";

  // Not cancelled, the same package comes to its mapping window.
  memory_cards_setup_scene_set_work_hook (window, {});
  memory_cards_setup_scene_import_file (window, path.c_str ());
  ASSERT_NE (wait_for_mapping_window (), nullptr);
}

// Here no work is running when Cancel is pressed: the package is open and the learner backs out of
// the choice. The store is compared in full with a copy of its rows taken before the import.
TEST_F (AnkiPackages, CancelInTheMappingWindowLeavesEverythingAsItWas)
{
  const std::string path = write_deck (kf_test::AnkiLayout::anki21, "deck.apkg");
  // In SQL a NULL joined with || makes the whole result NULL. COALESCE puts "-" for a missing
  // picture name, so the other columns of such a card are still compared.
  const std::string cards = "SELECT id || hieroglyph || reading || translation || is_learning || COALESCE(imagename, '-') FROM cards";
  const std::vector<std::string> before = kf_test::query_column (cards);
  memory_cards_setup_scene_import_file (window, path.c_str ());
  AnkiImportWindow *mapping = wait_for_mapping_window ();
  ASSERT_NE (mapping, nullptr);
  g_signal_emit_by_name (anki_import_window_get_cancel_button (mapping), "clicked");
  ASSERT_TRUE (kf_test::iterate_until ([&] { return memory_cards_setup_scene_get_anki_window (window) == nullptr; },
                                       "the mapping window gone"));
  EXPECT_FALSE (working ());
  // Unlike a cancel during the work, which leaves a message, this one shows no summary at all.
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (memory_cards_setup_scene_get_summary_label (window))));
  EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
  EXPECT_EQ (kf_test::query_column (cards), before);
}

// The file begins like a zip but holds no archive, so the opening fails on its content and not on
// its name. The failure must end the work without a mapping window, put the reason in the summary
// and make the import button usable again.
TEST_F (AnkiPackages, APackageThatCannotBeReadSaysWhyInTheSummary)
{
  const std::string path = kf_test::home () + "/broken.apkg";
  kf_test::write_file (path, "PK\x03\x04 not really a zip");
  memory_cards_setup_scene_import_file (window, path.c_str ());
  ASSERT_TRUE (kf_test::iterate_until ([&] { return !working (); }, "the package's opening"));
  EXPECT_EQ (memory_cards_setup_scene_get_anki_window (window), nullptr);
  EXPECT_EQ (summary (), "This is not an Anki package (a zip file): Unrecognized archive format");
  EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (memory_cards_setup_scene_get_import_button (window))));
}

}  // namespace
