#include "scenes.hpp"

#include "fatal.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/progress/progress_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/setup/guessing_setup_scene.hpp"
#include "ui/menu/menu_scene.hpp"

#include <string>

namespace kf {
namespace {

// The refresh the target of a navigation button needs.
using FollowUp = void (*) (GtkWindow *target) noexcept;

// When a navigation button refreshes its target: once the target is shown, or before, when
// the target shown empty first would paint a frame that is empty or, for a long list, none
// for a long time (its first frame lays out everything that it shows).
enum class Refresh
{
  after_showing,
  before_showing,
};

// Held by one button's handler: references to the application and the window it refreshes.
struct Navigation
{
  GtkApplication *application;
  SceneId id;
  GtkWindow *target;
  FollowUp follow_up;
  Refresh refresh;
};

void
free_navigation (gpointer data, GClosure *) noexcept
{
  auto *navigation = static_cast<Navigation *> (data);
  g_object_unref (navigation->application);
  g_clear_object (&navigation->target);
  delete navigation;
}

// The time of the input event the widget is handling, or GDK_CURRENT_TIME outside one: a
// click carries its release event, while a key or an assistive technology activates a button
// from a timeout after the event, or without any.
guint32
current_event_time (GtkWidget *widget) noexcept
{
  g_autoptr (GListModel) controllers = gtk_widget_observe_controllers (widget);
  for (guint i = 0; i < g_list_model_get_n_items (controllers); ++i)
    {
      g_autoptr (GtkEventController) controller = GTK_EVENT_CONTROLLER (g_list_model_get_item (controllers, i));
      if (const guint32 stamp = gtk_event_controller_get_current_event_time (controller))
        return stamp;
    }
  return GDK_CURRENT_TIME;
}

void
on_navigation_clicked (GtkButton *button, gpointer data) noexcept
{
  auto *navigation = static_cast<Navigation *> (data);
  if (navigation->follow_up && navigation->refresh == Refresh::before_showing)
    navigation->follow_up (navigation->target);
  switch_scene (navigation->application, navigation->id, current_event_time (GTK_WIDGET (button)));
  if (navigation->follow_up && navigation->refresh == Refresh::after_showing)
    navigation->follow_up (navigation->target);
}

void
connect_navigation (GtkButton *button, GtkApplication *application, SceneId id, gpointer target = nullptr,
                    FollowUp follow_up = nullptr, Refresh refresh = Refresh::after_showing)
{
  auto *navigation = new Navigation { GTK_APPLICATION (g_object_ref (application)), id,
                                      target ? GTK_WINDOW (g_object_ref (target)) : nullptr, follow_up, refresh };
  g_signal_connect_data (button, "clicked", G_CALLBACK (on_navigation_clicked), navigation, free_navigation,
                         G_CONNECT_DEFAULT);
}

// Quits the application instead of letting the window close itself.
gboolean
on_close_request (GtkWindow *, gpointer application) noexcept
{
  g_application_quit (G_APPLICATION (application));
  return TRUE;
}

void
connect_close (GtkApplication *application, gpointer window)
{
  g_signal_connect_object (window, "close-request", G_CALLBACK (on_close_request), application, G_CONNECT_DEFAULT);
}

// Arrival at the kana quiz: the options read again, then a new question.
void
start_kana_quiz (GtkWindow *target) noexcept
{
  guessing_scene_reload_settings (KF_GUESSING_SCENE (target));
  guessing_scene_new_question (KF_GUESSING_SCENE (target));
}

// Arrival at the card list: every card, read again from the store, before the window is
// shown, so that the first frame it paints has its rows.
void
list_all_cards (GtkWindow *target) noexcept
{
  memory_cards_edit_scene_load_cards (KF_MEMORY_CARDS_EDIT_SCENE (target), nullptr);
  memory_cards_edit_scene_show_cards (KF_MEMORY_CARDS_EDIT_SCENE (target));
}

// Arrival at the card quiz: a new random card.
void
load_random_card (GtkWindow *target) noexcept
{
  memory_cards_game_scene_load_random_card (KF_MEMORY_CARDS_GAME_SCENE (target));
}

// Arrival at the progress window: everything counted again, answers given since the last visit
// included.
void
count_progress (GtkWindow *target) noexcept
{
  progress_scene_load (KF_PROGRESS_SCENE (target));
}

}  // namespace

// The target is on screen before anything else goes: hiding first would leave the desktop
// without a window of the program for a moment, and a window manager would hand the focus to
// another program in it. Presenting, rather than only showing, asks for the focus with the
// time of the user's event, so that focus-stealing prevention lets the new window in front.
void
switch_scene (GtkApplication *application, SceneId id, guint32 event_time) noexcept
{
  GtkWindow *target = gtk_application_get_window_by_id (application, id);
  if (target == nullptr)
    fatal ("There is no scene window with the id " + std::to_string (id));
  gtk_window_present_with_time (target, event_time);
  // Presenting can reorder the application's list (it is kept most recently focused first).
  GList *windows = g_list_copy (gtk_application_get_windows (application));
  for (GList *item = windows; item != nullptr; item = item->next)
    if (item->data != target)
      gtk_widget_set_visible (GTK_WIDGET (item->data), FALSE);
  g_list_free (windows);
}

void
build_scenes (GtkApplication *application, gpointer) noexcept
{
  MenuScene *menu = menu_scene_new (application);
  GuessingSetupScene *guessing_setup = guessing_setup_scene_new (application);
  GuessingScene *guessing = guessing_scene_new (application);
  MemoryCardsSetupScene *cards_setup = memory_cards_setup_scene_new (application);
  MemoryCardsEditScene *cards_edit = memory_cards_edit_scene_new (application);
  MemoryCardsGameScene *cards_game = memory_cards_game_scene_new (application);
  ProgressScene *progress = progress_scene_new (application);

  // Buttons lead to windows by id, and the ids are those of the first activation's windows: a
  // second activation (the program started again while it runs) builds a second set of
  // windows, whose buttons lead into the first set.
  connect_navigation (menu_scene_get_hiragana_and_katakana (menu), application, scene::guessing_setup);
  connect_navigation (menu_scene_get_memory_cards (menu), application, scene::memory_cards_setup);
  connect_navigation (guessing_setup_scene_get_start_button (guessing_setup), application, scene::guessing, guessing,
                      start_kana_quiz);
  connect_navigation (guessing_setup_scene_get_back_button (guessing_setup), application, scene::menu);
  connect_navigation (guessing_scene_get_back_button (guessing), application, scene::guessing_setup);
  connect_navigation (memory_cards_setup_scene_get_edit_button (cards_setup), application, scene::memory_cards_edit,
                      cards_edit, list_all_cards, Refresh::before_showing);
  connect_navigation (memory_cards_setup_scene_get_start_button (cards_setup), application, scene::memory_cards_game,
                      cards_game, load_random_card);
  connect_navigation (memory_cards_setup_scene_get_back_button (cards_setup), application, scene::menu);
  connect_navigation (memory_cards_setup_scene_get_progress_button (cards_setup), application, scene::progress,
                      progress, count_progress);
  connect_navigation (memory_cards_edit_scene_get_back_button (cards_edit), application, scene::memory_cards_setup);
  connect_navigation (memory_cards_game_scene_get_back_button (cards_game), application, scene::memory_cards_setup);
  connect_navigation (progress_scene_get_back_button (progress), application, scene::memory_cards_setup);

  for (gpointer window : { static_cast<gpointer> (menu), static_cast<gpointer> (guessing_setup),
                           static_cast<gpointer> (guessing), static_cast<gpointer> (cards_setup),
                           static_cast<gpointer> (cards_edit), static_cast<gpointer> (cards_game),
                           static_cast<gpointer> (progress) })
    connect_close (application, window);

  gtk_window_present (GTK_WINDOW (menu));
}

}  // namespace kf
