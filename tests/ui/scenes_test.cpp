// The scene windows of an activation and the navigation between them.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "scenes.hpp"
#include "support.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/progress/progress_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "ui/guessing/setup/guessing_setup_scene.hpp"
#include "ui/menu/menu_scene.hpp"
#include "widgets/card_display/card_display.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every test gets an application of its own, so window ids start at 1.
GtkApplication *
new_application ()
{
  // Counted across all tests of the process, so no two applications made here share an id.
  static int count = 0;
  const std::string id = "org.brimvex.kotoba-flashdeck.scenes" + std::to_string (++count);
  GtkApplication *app = gtk_application_new (id.c_str (), G_APPLICATION_NON_UNIQUE);
  // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function with a
  // result. The caller owns the returned reference.
  EXPECT_TRUE (g_application_register (G_APPLICATION (app), nullptr, nullptr));
  return app;
}

GtkWindow *
window (GtkApplication *app, guint id)
{
  return gtk_application_get_window_by_id (app, id);
}

// The ids of the visible windows, in id order.
std::vector<guint>
visible (GtkApplication *app)
{
  std::vector<guint> ids;
  // Twenty is enough for two sets of seven windows, ids 1 to 14. The flag read is GTK's own, set
  // as soon as a window is shown or hidden, so no main loop turn is needed before asking.
  for (guint id = 1; id <= 20; ++id)
    if (GtkWindow *w = window (app, id); w && gtk_widget_get_visible (GTK_WIDGET (w)))
      ids.push_back (id);
  return ids;
}

// The handlers have run when this returns. It also works on a button whose window is hidden, which
// the navigation tests use.
void
click (GtkButton *button)
{
  g_signal_emit_by_name (button, "clicked");
}

// What a window shows of its content: the kana quiz's question line, the card list's words and
// the card quiz's word ("" while it shows the no-cards label).
std::string
question_line (GuessingScene *guessing)
{
  // The question is found by place, not by name: it has to stay the first child of the window's
  // content.
  return gtk_label_get_label (GTK_LABEL (gtk_widget_get_first_child (gtk_window_get_child (GTK_WINDOW (guessing)))));
}

std::string
quiz_word (MemoryCardsGameScene *game)
{
  auto *display = GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (game), KF_TYPE_MEMORY_CARDS_GAME_SCENE,
                                                             "card_display"));
  // Visibility decides, so a word left in a hidden display is not mistaken for a card on show.
  if (!gtk_widget_get_visible (display))
    return "";
  return kf_test::string_property (display, "hieroglyph");
}

// The progress window's line of card counts.
std::string
progress_counts (ProgressScene *progress)
{
  return gtk_label_get_text (GTK_LABEL (gtk_widget_get_template_child (GTK_WIDGET (progress), KF_TYPE_PROGRESS_SCENE,
                                                                       "counts_label")));
}

// All four options are written each time, so none of them carries over from an earlier test.
void
set_quiz_options (bool ktr, bool rtk, bool hiragana, bool katakana)
{
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  g_settings_set_boolean (settings, kf::quiz_key::ktr, ktr);
  g_settings_set_boolean (settings, kf::quiz_key::rtk, rtk);
  g_settings_set_boolean (settings, kf::quiz_key::hiragana, hiragana);
  g_settings_set_boolean (settings, kf::quiz_key::katakana, katakana);
}

class Scenes : public testing::Test
{
protected:
  void SetUp () override
  {
    // Store and options come before build_scenes, because the windows take their first content
    // from them as they are made.
    kf_test::fill_cards ({});
    set_quiz_options (true, false, true, false);
    app = new_application ();
    kf::build_scenes (app, nullptr);
  }
  void TearDown () override
  {
    while (GList *windows = gtk_application_get_windows (app))
      gtk_window_destroy (GTK_WINDOW (windows->data));
    g_object_unref (app);
    kf_test::iterate ();
  }

  // These ids are the order in which build_scenes adds the windows to a fresh application. The
  // accessors mean the first set, even after a second one is built.
  MenuScene *menu () { return KF_MENU_SCENE (window (app, 1)); }
  GuessingSetupScene *guessing_setup () { return KF_GUESSING_SETUP_SCENE (window (app, 2)); }
  GuessingScene *guessing () { return KF_GUESSING_SCENE (window (app, 3)); }
  MemoryCardsSetupScene *cards_setup () { return KF_MEMORY_CARDS_SETUP_SCENE (window (app, 4)); }
  MemoryCardsEditScene *cards_edit () { return KF_MEMORY_CARDS_EDIT_SCENE (window (app, 5)); }
  MemoryCardsGameScene *cards_game () { return KF_MEMORY_CARDS_GAME_SCENE (window (app, 6)); }
  ProgressScene *progress () { return KF_PROGRESS_SCENE (window (app, 7)); }

  GtkApplication *app;
};

TEST_F (Scenes, SevenWindowsInOrderWithOnlyTheMenuShown)
{
  // Ids start at 1 and the array at 0, so window 4 is checked against expected[3].
  struct Expected { GType type; const char *title; };
  const Expected expected[] = {
    { KF_TYPE_MENU_SCENE, "Menu" },
    { KF_TYPE_GUESSING_SETUP_SCENE, "Guessing settings" },
    { KF_TYPE_GUESSING_SCENE, "Guessing" },
    { KF_TYPE_MEMORY_CARDS_SETUP_SCENE, "Memory cards setup" },
    { KF_TYPE_MEMORY_CARDS_EDIT_SCENE, "Memory cards edit" },
    { KF_TYPE_MEMORY_CARDS_GAME_SCENE, "Memory cards game" },
    { KF_TYPE_PROGRESS_SCENE, "Progress" },
  };
  for (guint id = 1; id <= 7; ++id)
    {
      GtkWindow *w = window (app, id);
      ASSERT_NE (w, nullptr) << id;
      EXPECT_EQ (G_OBJECT_TYPE (w), expected[id - 1].type) << id;
      EXPECT_STREQ (gtk_window_get_title (w), expected[id - 1].title);
    }
  // Catches an eighth window, which the loop above would not see.
  EXPECT_EQ (g_list_length (gtk_application_get_windows (app)), 7u);
  EXPECT_EQ (visible (app), std::vector<guint> { 1 });
}

TEST_F (Scenes, EveryNavigationButtonShowsItsWindowAloneAndRefreshesIt)
{
  // The windows were made with an empty store and the kana quiz set to hiragana shown only
  // (SetUp); both change now, so only the refresh on arrival can show what follows.
  kf::make_folders (kf::images_path ());
  kf_test::write_png (kf::images_path () + "cat.png");
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" } });
  set_quiz_options (false, true, false, true);
  // These four checks show that the windows still hold their old content, so a later match can't
  // be left over from their construction.
  ASSERT_TRUE (question_line (guessing ()).starts_with ("Name corresponding romaji for hiragana "));
  ASSERT_EQ (kf_test::listed_words (cards_edit ()), std::vector<std::string> {});
  ASSERT_EQ (quiz_word (cards_game ()), "");
  ASSERT_EQ (progress_counts (progress ()), "Learning: 0 · New: 0 · Young: 0 · Mature: 0");

  struct Row
  {
    const char *what;
    GtkButton *button;
    guint shows;
    std::function<void ()> follow_up;  // checks what the arrival refreshed; empty: nothing to refresh
  };
  // The buttons are clicked in table order, whether or not their window is on screen: the second
  // row clicks in the menu while window 2 is showing. Each target must still end up as the only
  // visible window.
  const Row rows[] = {
    { "menu: hiragana and katakana", menu_scene_get_hiragana_and_katakana (menu ()), 2, {} },
    { "menu: memory cards", menu_scene_get_memory_cards (menu ()), 4, {} },
    { "guessing setup: Start!", guessing_setup_scene_get_start_button (guessing_setup ()), 3,
      [this] {
        // ktr with hiragana gave the "romaji for hiragana" line checked above; rtk with katakana
        // gives this one. Only the beginning is compared; the rest of the line is left open.
        EXPECT_TRUE (question_line (guessing ()).starts_with ("Name corresponding katakana for "))
          << "a new question under the options read again: " << question_line (guessing ());
      } },
    { "guessing setup: go back", guessing_setup_scene_get_back_button (guessing_setup ()), 1, {} },
    { "guessing: go back", guessing_scene_get_back_button (guessing ()), 2, {} },
    { "cards setup: Edit cards", memory_cards_setup_scene_get_edit_button (cards_setup ()), 5,
      [this] {
        EXPECT_EQ (kf_test::listed_words (cards_edit ()), std::vector<std::string> { "猫" })
          << "the list read from the store";
      } },
    { "cards setup: start game", memory_cards_setup_scene_get_start_button (cards_setup ()), 6,
      [this] { EXPECT_EQ (quiz_word (cards_game ()), "猫") << "a card loaded from the store"; } },
    { "cards setup: go back", memory_cards_setup_scene_get_back_button (cards_setup ()), 1, {} },
    { "card list: go back", memory_cards_edit_scene_get_back_button (cards_edit ()), 4, {} },
    { "card quiz: go back", memory_cards_game_scene_get_back_button (cards_game ()), 4, {} },
    { "cards setup: Progress", memory_cards_setup_scene_get_progress_button (cards_setup ()), 7,
      [this] {
        // The single card is counted under both Learning and New, hence two ones.
        EXPECT_EQ (progress_counts (progress ()), "Learning: 1 · New: 1 · Young: 0 · Mature: 0")
          << "the cards counted again";
      } },
    { "progress: go back", progress_scene_get_back_button (progress ()), 4, {} },
  };
  for (const Row &row : rows)
    {
      SCOPED_TRACE (row.what);
      click (row.button);
      EXPECT_EQ (visible (app), std::vector<guint> { row.shows });
      // Calling an empty std::function throws, so rows without a check are skipped.
      if (row.follow_up)
        row.follow_up ();
    }
  struct Label { GtkButton *button; const char *label; };
  for (auto [button, label] : { Label { guessing_setup_scene_get_start_button (guessing_setup ()), "Start!" },
                                Label { memory_cards_setup_scene_get_edit_button (cards_setup ()), "Edit cards" },
                                Label { memory_cards_setup_scene_get_start_button (cards_setup ()), "start game" },
                                Label { memory_cards_setup_scene_get_progress_button (cards_setup ()), "Progress" },
                                Label { progress_scene_get_back_button (progress ()), "go back" },
                                Label { memory_cards_game_scene_get_back_button (cards_game ()), "go back" } })
    EXPECT_STREQ (gtk_button_get_label (button), label);
}

TEST_F (Scenes, SecondActivationBuildsASecondSetThatLeadsToTheFirst)
{
  // Moves the first set off its menu, so the menu visible after the second build can only be the
  // new one, window 8.
  click (menu_scene_get_memory_cards (menu ()));
  kf::build_scenes (app, nullptr);
  EXPECT_EQ (g_list_length (gtk_application_get_windows (app)), 14u);
  ASSERT_TRUE (KF_IS_MENU_SCENE (window (app, 8)));
  EXPECT_TRUE (KF_IS_PROGRESS_SCENE (window (app, 14)));
  EXPECT_EQ (visible (app), (std::vector<guint> { 4, 8 })) << "the second menu is presented";

  // The second menu leads to window 2, not to window 9 of its own set, as the targets are the ids
  // of the first set. Going back from window 9 likewise shows window 1 and not 8.
  click (menu_scene_get_hiragana_and_katakana (KF_MENU_SCENE (window (app, 8))));
  EXPECT_EQ (visible (app), std::vector<guint> { 2 });
  click (guessing_setup_scene_get_back_button (KF_GUESSING_SETUP_SCENE (window (app, 9))));
  EXPECT_EQ (visible (app), std::vector<guint> { 1 });
}

// What the card list held when its window was mapped (the X server shows a window from then on,
// unpainted until its first frame), and what that first frame showed: the words of the rows on
// screen, read when it has been painted.
struct FirstFrame
{
  GtkWidget *list = nullptr;
  // Both flags go from false to true once; they keep later maps and frames from overwriting what
  // the first ones recorded.
  bool mapped = false;
  bool painted = false;
  std::vector<std::string> listed_at_map;
  std::vector<std::string> words;
};

std::vector<std::string>
words_on_screen (MemoryCardsEditScene *list)
{
  std::vector<std::string> words;
  GtkWidget *view = GTK_WIDGET (memory_cards_edit_scene_get_list_view (list));
  // Each child of the list view holds its row as first child. Children without a card row, and
  // rows that aren't mapped, are passed over, so a row kept but not on screen is not counted.
  for (GtkWidget *item = gtk_widget_get_first_child (view); item; item = gtk_widget_get_next_sibling (item))
    if (GtkWidget *row = gtk_widget_get_first_child (item); row && KF_IS_CARD_ENTRY (row) && gtk_widget_get_mapped (row))
      words.push_back (kf_test::string_property (row, "hieroglyph"));
  // Sorted by bytes so that the order of the list does not matter: 犬 (E7 8A AC) comes before 猫 (E7
  // 8C AB), as in the test's expected words.
  std::sort (words.begin (), words.end ());
  return words;
}

void
on_first_paint (GdkFrameClock *, gpointer data) noexcept
{
  auto *frame = static_cast<FirstFrame *> (data);
  // The after-paint signal comes with every frame the clock paints, and only the first after the
  // map is wanted.
  if (!frame->mapped || frame->painted)
    return;
  frame->painted = true;
  frame->words = words_on_screen (KF_MEMORY_CARDS_EDIT_SCENE (frame->list));
}

void
on_list_map (GtkWidget *list, gpointer data) noexcept
{
  auto *frame = static_cast<FirstFrame *> (data);
  if (frame->mapped)
    return;
  frame->mapped = true;
  frame->listed_at_map = kf_test::listed_words (KF_MEMORY_CARDS_EDIT_SCENE (list));
  std::sort (frame->listed_at_map.begin (), frame->listed_at_map.end ());
  // The frame clock exists only once the widget is realized, which is so by the time it is mapped;
  // hence the connection is made here and not in the test.
  g_signal_connect (gtk_widget_get_frame_clock (list), "after-paint", G_CALLBACK (on_first_paint), frame);
}

// The list window is never on screen without its rows: the store is read before the window is
// mapped, which leaves the unpainted window only the time to lay out and paint its first frame,
// and that frame shows the cards; at the first arrival and at one after the window was hidden,
// with the store as it is at that arrival.
TEST_F (Scenes, TheCardListsFirstFrameHasItsRows)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", {} } });
  click (menu_scene_get_memory_cards (menu ()));
  // The first pass opens the list with one card. The second opens it with the card added at the
  // end of the first, while the window was hidden.
  for (const std::vector<std::string> &expected : { std::vector<std::string> { "猫" },
                                                    std::vector<std::string> { "犬", "猫" } })
    {
      SCOPED_TRACE (expected.size ());
      // The handlers hold this local's address, so both are disconnected before the pass ends.
      FirstFrame frame;
      frame.list = GTK_WIDGET (cards_edit ());
      const gulong mapping = g_signal_connect (cards_edit (), "map", G_CALLBACK (on_list_map), &frame);
      click (memory_cards_setup_scene_get_edit_button (cards_setup ()));
      // Painting happens on a later turn of the main loop, after the click has returned.
      EXPECT_TRUE (kf_test::iterate_until ([&frame] { return frame.painted; }, "the card list's first frame"));
      g_signal_handler_disconnect (cards_edit (), mapping);
      // The id of this handler was not kept by on_list_map, so it is found again by function and
      // data.
      g_signal_handlers_disconnect_by_func (gtk_widget_get_frame_clock (GTK_WIDGET (cards_edit ())),
                                            reinterpret_cast<gpointer> (on_first_paint), &frame);
      EXPECT_EQ (frame.listed_at_map, expected) << "the cards were read before the window was mapped";
      EXPECT_EQ (frame.words, expected);
      click (memory_cards_edit_scene_get_back_button (cards_edit ()));
      kf_test::add_cards ({ { "犬", "いぬ", "dog", "0", {} } });
    }
}

TEST (ScenesDeathTest, SwitchingToAMissingWindowIsFatal)
{
  GtkApplication *app = new_application ();
  // EXPECT_EXIT runs the switch in a child process and matches the text against what it wrote to
  // stderr. The application has no windows at all, so 42 is missing; the parent's copy survives
  // and is released below.
  EXPECT_EXIT (kf::switch_scene (app, 42), testing::ExitedWithCode (1), "no scene window with the id 42");
  g_object_unref (app);
}

// Closing any of the seven windows ends the application's run with status 0.
TEST (SceneClosing, AnyWindowQuitsTheRun)
{
  // Each window gets an application of its own, because a run ends with the first close.
  for (guint id = 1; id <= 7; ++id)
    {
      GtkApplication *app = new_application ();
      // Static so that the lambdas can read it without a capture: GLib takes plain function
      // pointers. The value is assigned separately, as an initializer would run only in the first
      // pass.
      static guint closing;
      closing = id;
      g_signal_connect (app, "activate", G_CALLBACK (kf::build_scenes), nullptr);
      // Handlers run in connection order, so the windows are built by now. The close waits for an
      // idle callback, so that it arrives in the running main loop, after activation.
      g_signal_connect (app, "activate", G_CALLBACK (+[] (GtkApplication *a, gpointer) noexcept {
        // What the window manager's close button does; hidden windows are asked directly.
        g_idle_add_once ([] (gpointer a) noexcept {
          gboolean handled = FALSE;
          g_signal_emit_by_name (window (GTK_APPLICATION (a), closing), "close-request", &handled);
        }, a);
      }), nullptr);
      // Blocks until the application quits. The windows keep it running, so a close handler that
      // did not quit would leave the test hanging here.
      const int status = g_application_run (G_APPLICATION (app), 0, nullptr);
      EXPECT_EQ (status, 0) << "closing window " << id;
      GtkWindow *closed = window (app, id);
      EXPECT_NE (closed, nullptr) << "the window itself is not destroyed by its close request";
      while (GList *windows = gtk_application_get_windows (app))
        gtk_window_destroy (GTK_WINDOW (windows->data));
      g_object_unref (app);
    }
}

}  // namespace
