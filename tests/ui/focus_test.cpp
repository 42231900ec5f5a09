// Where the keyboard focus is when navigation shows a window: the first control a user needs.
#include "scenes.hpp"
#include "support.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/edit/memory_cards_edit_scene_testing.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/setup/guessing_setup_scene.hpp"
#include "ui/menu/menu_scene.hpp"
#include "widgets/card_display/card_display.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// Gives a registered application whose reference the caller owns. The counter makes each id
// different within the process, and the non-unique flag keeps registration from handing over to a
// running instance. Registration also runs startup, which GTK requires before windows are added.
GtkApplication *
new_application ()
{
  static int count = 0;
  const std::string id = "org.brimvex.kotoba-flashdeck.focus" + std::to_string (++count);
  GtkApplication *app = gtk_application_new (id.c_str (), G_APPLICATION_NON_UNIQUE);
  EXPECT_TRUE (g_application_register (G_APPLICATION (app), nullptr, nullptr));
  return app;
}

// Gives NULL when the application has no window with this id. The cast is not checked at run time,
// so the type must fit the id; the accessors of the fixture below keep the pairs together.
template <typename T>
T *
scene (GtkApplication *app, guint id)
{
  return reinterpret_cast<T *> (gtk_application_get_window_by_id (app, id));
}

GtkWidget *
template_child (gpointer window, GType type, const char *id)
{
  return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (window), type, id));
}

// Emitting the signal runs the handlers but does not move the focus to the button as a real click
// can. Tests that want the focus left there grab it first. The loop is then run so that pending
// work is done before the focus is read.
void
click (GtkButton *button)
{
  g_signal_emit_by_name (button, "clicked");
  kf_test::iterate ();
}

// The focus widget of the window is the widget itself or inside it (an entry focuses its text).
::testing::AssertionResult
has_focus_in (gpointer window, gpointer widget)
{
  // This is the focus widget the window remembers, whether or not the window is the active one on
  // the desktop.
  GtkWidget *focus = gtk_root_get_focus (GTK_ROOT (window));
  // A widget is not its own ancestor, hence the separate comparison. The order of the arguments
  // matters: the focus must lie inside the widget.
  if (focus != nullptr && (focus == widget || gtk_widget_is_ancestor (focus, GTK_WIDGET (widget))))
    return ::testing::AssertionSuccess ();
  return ::testing::AssertionFailure () << "the focus is on " << (focus ? G_OBJECT_TYPE_NAME (focus) : "nothing")
                                        << ", not in " << G_OBJECT_TYPE_NAME (widget);
}

class Focus : public testing::Test
{
protected:
  void SetUp () override
  {
    // Comes before build_scenes because the card quiz picks its first card when its window is
    // created.
    kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" } });
    app = new_application ();
    kf::build_scenes (app, nullptr);
    kf_test::iterate ();
  }
  void TearDown () override
  {
    // Destroying a window takes it out of the application's list, so the list is fetched anew each
    // round and the loop ends when it is empty.
    while (GList *windows = gtk_application_get_windows (app))
      gtk_window_destroy (GTK_WINDOW (windows->data));
    g_object_unref (app);
    kf_test::iterate ();
  }

  // The numbers are the window ids after build_scenes on a new application. A change in the order
  // of creation has to be followed here, since a wrong pair would not be caught by the cast.
  MenuScene *menu () { return scene<MenuScene> (app, 1); }
  GuessingSetupScene *guessing_setup () { return scene<GuessingSetupScene> (app, 2); }
  GuessingScene *guessing () { return scene<GuessingScene> (app, 3); }
  MemoryCardsSetupScene *cards_setup () { return scene<MemoryCardsSetupScene> (app, 4); }
  MemoryCardsEditScene *cards_edit () { return scene<MemoryCardsEditScene> (app, 5); }
  MemoryCardsGameScene *cards_game () { return scene<MemoryCardsGameScene> (app, 6); }
  GtkWidget *quiz_entry () { return template_child (guessing (), KF_TYPE_GUESSING_SCENE, "answer_entry"); }
  // Takes two steps because the game window's template declares the display, while the entry is
  // handed out by the display itself.
  GtkWidget *card_entry ()
  {
    auto *display = template_child (cards_game (), KF_TYPE_MEMORY_CARDS_GAME_SCENE, "card_display");
    return GTK_WIDGET (card_display_get_answer_entry (KF_CARD_DISPLAY (display)));
  }

  GtkApplication *app;
};

// Each arrival, also after the user left the focus on "go back", starts in the entry.
TEST_F (Focus, EveryArrivalStartsInTheEntryOfTheWindow)
{
  // The second visit is the harder one: each window still has its focus on the back button from
  // the first.
  for (int visit = 1; visit <= 2; ++visit)
    {
      click (menu_scene_get_hiragana_and_katakana (menu ()));
      click (guessing_setup_scene_get_start_button (guessing_setup ()));
      EXPECT_TRUE (has_focus_in (guessing (), quiz_entry ())) << "visit " << visit;
      gtk_widget_grab_focus (GTK_WIDGET (guessing_scene_get_back_button (guessing ())));
      click (guessing_scene_get_back_button (guessing ()));
      click (guessing_setup_scene_get_back_button (guessing_setup ()));

      click (menu_scene_get_memory_cards (menu ()));
      click (memory_cards_setup_scene_get_edit_button (cards_setup ()));
      EXPECT_TRUE (has_focus_in (cards_edit (), memory_cards_edit_scene_get_search_entry (cards_edit ())))
        << "visit " << visit;
      gtk_widget_grab_focus (GTK_WIDGET (memory_cards_edit_scene_get_back_button (cards_edit ())));
      click (memory_cards_edit_scene_get_back_button (cards_edit ()));

      click (memory_cards_setup_scene_get_start_button (cards_setup ()));
      EXPECT_TRUE (has_focus_in (cards_game (), card_entry ()))
        << "visit " << visit;
      gtk_widget_grab_focus (GTK_WIDGET (memory_cards_game_scene_get_back_button (cards_game ())));
      click (memory_cards_game_scene_get_back_button (cards_game ()));
      // Ends the round at the menu, where the next one starts.
      click (memory_cards_setup_scene_get_back_button (cards_setup ()));
    }
}

// A text typed before leaving is kept, and is not selected, so typing on does not replace it.
TEST_F (Focus, AHalfTypedAnswerIsNeitherLostNorSelected)
{
  click (menu_scene_get_hiragana_and_katakana (menu ()));
  click (guessing_setup_scene_get_start_button (guessing_setup ()));
  GtkEditable *entry = GTK_EDITABLE (quiz_entry ());
  gtk_editable_set_text (entry, "ka");
  // Goes back only as far as the settings window, so the same quiz window is shown again with the
  // text still in it.
  click (guessing_scene_get_back_button (guessing ()));
  click (guessing_setup_scene_get_start_button (guessing_setup ()));
  ASSERT_TRUE (has_focus_in (guessing (), entry));
  EXPECT_STREQ (gtk_editable_get_text (entry), "ka");
  // True only for a selection that is not empty. Focusing an entry commonly selects its whole
  // text, and the next key would then replace "ka".
  EXPECT_FALSE (gtk_editable_get_selection_bounds (entry, nullptr, nullptr));
}

// The card quiz is shown before it loads its card: the focus follows the state it ends in.
TEST_F (Focus, TheCardQuizFocusFollowsWhetherThereIsACard)
{
  // The window exists since build_scenes, so both widgets can be looked up before navigating and
  // are the same in both states.
  GtkWidget *entry = GTK_WIDGET (card_entry ());
  GtkWidget *back = GTK_WIDGET (memory_cards_game_scene_get_back_button (cards_game ()));
  click (menu_scene_get_memory_cards (menu ()));

  // The window picked a card when it was built. Clearing the flag now means the load on arrival
  // has to replace that card by the no-cards state.
  kf_test::exec_sql ("UPDATE cards SET is_learning = 0");
  click (memory_cards_setup_scene_get_start_button (cards_setup ()));
  // Unlike gtk_widget_get_visible this takes the parents into account, so an entry hidden along
  // with the display around it counts as hidden.
  EXPECT_FALSE (gtk_widget_is_visible (entry));
  EXPECT_TRUE (has_focus_in (cards_game (), back)) << "no card: only going back is left";
  click (memory_cards_game_scene_get_back_button (cards_game ()));

  // Shown still in the no-cards state, then the arrival's load finds a card.
  kf_test::exec_sql ("UPDATE cards SET is_learning = 1");
  click (memory_cards_setup_scene_get_start_button (cards_setup ()));
  EXPECT_TRUE (gtk_widget_is_visible (entry));
  EXPECT_TRUE (has_focus_in (cards_game (), entry));
}

}  // namespace
