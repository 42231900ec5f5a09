// The order in which a screen change maps and unmaps windows, as the X server reports it to
// another client: the target is on screen before the window it replaces goes, so the program
// never has no window on screen in between.
#include "scenes.hpp"
#include "support.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/progress/progress_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/setup/guessing_setup_scene.hpp"
#include "ui/menu/menu_scene.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// After GoogleTest: Xlib defines macros (None, Bool) that its headers use as names.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace {

// A second connection to the display, told of every top-level window that is mapped or unmapped.
class MapWatcher
{
public:
  // A null name opens the display that DISPLAY names. The connection is separate from GDK's, so
  // reading its queue takes no event away from GTK.
  MapWatcher () : display (XOpenDisplay (nullptr))
  {
    // SubstructureNotifyMask on the root window reports changes to its direct children, whichever
    // client made them.
    if (display)
      XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
  }
  ~MapWatcher ()
  {
    if (display)
      XCloseDisplay (display);
  }
  // A copy would close the same connection a second time.
  MapWatcher (const MapWatcher &) = delete;
  MapWatcher &operator= (const MapWatcher &) = delete;

  struct Change
  {
    bool mapped;
    Window window;
  };

  // What the server did since the last call, in its order: GTK's requests are flushed and
  // handled first.
  std::vector<Change> changes ()
  {
    // The order matters: the first sync makes the server finish GTK's requests, and the second
    // returns only once the events they caused are in this queue. False keeps those events; True
    // would throw them away.
    gdk_display_sync (gdk_display_get_default ());
    XSync (display, False);
    std::vector<Change> seen;
    // XNextEvent blocks on an empty queue, so it is called only while something is pending.
    // Creations, moves and other events that the mask also reports are read and dropped.
    while (XPending (display) > 0)
      {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == MapNotify)
          seen.push_back ({ true, event.xmap.window });
        else if (event.type == UnmapNotify)
          seen.push_back ({ false, event.xunmap.window });
      }
    return seen;
  }

  // IsViewable needs the window and all its ancestors mapped. A failed query returns zero and
  // counts as not viewable.
  bool viewable (Window window)
  {
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable;
  }

  // Null when the connection failed. The query methods don't check it; SetUp stops the test first.
  Display *const display;
};

// None until the window has a surface; no map event carries that id, so position then finds
// nothing.
Window
xid (GtkWindow *window)
{
  GdkSurface *surface = gtk_native_get_surface (GTK_NATIVE (window));
  return surface ? gdk_x11_surface_get_xid (surface) : None;
}

// Index of the first matching change, or -1. With { mapped 7, unmapped 3 } the target 7 gives 0
// and the old window 3 gives 1, so 0 < 1 is the wanted order. Since -1 is below every index,
// callers must check the mapped index before comparing.
std::ptrdiff_t
position (const std::vector<MapWatcher::Change> &changes, bool mapped, Window window)
{
  for (std::size_t i = 0; i < changes.size (); ++i)
    if (changes[i].mapped == mapped && changes[i].window == window)
      return static_cast<std::ptrdiff_t> (i);
  return -1;
}

class SceneOrder : public testing::Test
{
protected:
  void SetUp () override
  {
    if (!GDK_IS_X11_DISPLAY (gdk_display_get_default ()))
      GTEST_SKIP () << "needs an X display";
    ASSERT_NE (watcher.display, nullptr);
    // An id of its own for each test: a registered id stays taken on the bus connection.
    static int count = 0;
    const std::string id = "org.brimvex.kotoba-flashdeck.order" + std::to_string (++count);
    app = gtk_application_new (id.c_str (), G_APPLICATION_NON_UNIQUE);
    // Registering runs the application's startup, which has to come before windows are added to
    // it.
    ASSERT_TRUE (g_application_register (G_APPLICATION (app), nullptr, nullptr));
    kf::build_scenes (app, nullptr);
    kf_test::iterate ();
  }
  void TearDown () override
  {
    // GoogleTest calls TearDown even after SetUp skipped or failed, when there may be no
    // application yet.
    if (app == nullptr)
      return;
    // Destroying a window takes it off the application's list, so the head is fetched anew each
    // time instead of walking a list that changes underneath.
    while (GList *windows = gtk_application_get_windows (app))
      gtk_window_destroy (GTK_WINDOW (windows->data));
    g_object_unref (app);
    kf_test::iterate ();
  }

  GtkWindow *window (kf::SceneId id) { return gtk_application_get_window_by_id (app, id); }

  MapWatcher watcher;
  GtkApplication *app = nullptr;
};

TEST_F (SceneOrder, EveryNavigationButtonMapsItsTargetBeforeUnmappingItsWindow)
{
  using namespace kf::scene;
  // Qualified because the local variable is already in scope in its own initializer and hides the
  // constant.
  auto *menu = KF_MENU_SCENE (window (kf::scene::menu));
  auto *setup = KF_GUESSING_SETUP_SCENE (window (guessing_setup));
  auto *quiz = KF_GUESSING_SCENE (window (guessing));
  auto *cards_setup = KF_MEMORY_CARDS_SETUP_SCENE (window (memory_cards_setup));
  auto *cards_edit = KF_MEMORY_CARDS_EDIT_SCENE (window (memory_cards_edit));
  auto *cards_game = KF_MEMORY_CARDS_GAME_SCENE (window (memory_cards_game));
  auto *progress_window = KF_PROGRESS_SCENE (window (progress));
  struct Row
  {
    const char *what;
    kf::SceneId from;
    GtkButton *button;
    kf::SceneId to;
  };
  const Row rows[] = {
    { "menu: hiragana and katakana", kf::scene::menu, menu_scene_get_hiragana_and_katakana (menu), guessing_setup },
    { "menu: memory cards", kf::scene::menu, menu_scene_get_memory_cards (menu), memory_cards_setup },
    { "guessing setup: Start!", guessing_setup, guessing_setup_scene_get_start_button (setup), guessing },
    { "guessing setup: go back", guessing_setup, guessing_setup_scene_get_back_button (setup), kf::scene::menu },
    { "guessing: go back", guessing, guessing_scene_get_back_button (quiz), guessing_setup },
    { "cards setup: Edit cards", memory_cards_setup, memory_cards_setup_scene_get_edit_button (cards_setup),
      memory_cards_edit },
    { "cards setup: start game", memory_cards_setup, memory_cards_setup_scene_get_start_button (cards_setup),
      memory_cards_game },
    { "cards setup: go back", memory_cards_setup, memory_cards_setup_scene_get_back_button (cards_setup),
      kf::scene::menu },
    { "card list: go back", memory_cards_edit, memory_cards_edit_scene_get_back_button (cards_edit),
      memory_cards_setup },
    { "card quiz: go back", memory_cards_game, memory_cards_game_scene_get_back_button (cards_game),
      memory_cards_setup },
    { "cards setup: Progress", memory_cards_setup, memory_cards_setup_scene_get_progress_button (cards_setup),
      progress },
    { "progress: go back", progress, progress_scene_get_back_button (progress_window), memory_cards_setup },
  };
  for (const Row &row : rows)
    {
      // The rows don't form a path: the second starts at the menu although the first ended at the
      // guessing setup. Each one therefore shows its own starting window first.
      kf::switch_scene (app, row.from);
      kf_test::iterate ();
      // Drops the events of that switch, so that only the click's remain.
      watcher.changes ();
      ASSERT_TRUE (watcher.viewable (xid (window (row.from)))) << row.what;

      // The handler runs inside the emission, and the main loop does not turn before the changes
      // are read, so the order seen is the handler's own.
      g_signal_emit_by_name (row.button, "clicked");
      const std::vector<MapWatcher::Change> changes = watcher.changes ();
      // Read after the click, because a target shown for the first time may have had no surface
      // before it.
      const Window from = xid (window (row.from)), to = xid (window (row.to));
      const std::ptrdiff_t mapped = position (changes, true, to), unmapped = position (changes, false, from);
      // Without this check a missing map event, -1, would pass the comparison below.
      ASSERT_GE (mapped, 0) << row.what << ": the target is never mapped";
      ASSERT_GE (unmapped, 0) << row.what << ": the window left is never unmapped";
      EXPECT_LT (mapped, unmapped) << row.what << ": the window left goes before the target is on screen";
      EXPECT_EQ (position (changes, false, to), -1) << row.what << ": the target is unmapped again";

      kf_test::iterate ();
      for (kf::SceneId id = 1; id <= 6; ++id)
        EXPECT_EQ (watcher.viewable (xid (window (id))), id == row.to) << row.what << ", window " << int (id);
    }
}

// A further window of the application, as the card editor is, goes with the rest, and only
// once the target is on screen.
TEST_F (SceneOrder, AFurtherWindowIsUnmappedAfterTheTargetIsMapped)
{
  kf::switch_scene (app, kf::scene::memory_cards_edit);
  // Created with the application, it is on the application's window list without being a scene
  // window.
  GtkWidget *editor = gtk_application_window_new (app);
  gtk_window_present (GTK_WINDOW (editor));
  kf_test::iterate ();
  watcher.changes ();
  ASSERT_TRUE (watcher.viewable (xid (GTK_WINDOW (editor))));

  g_signal_emit_by_name (memory_cards_edit_scene_get_back_button (KF_MEMORY_CARDS_EDIT_SCENE (window (5))), "clicked");
  const std::vector<MapWatcher::Change> changes = watcher.changes ();
  const std::ptrdiff_t mapped = position (changes, true, xid (window (kf::scene::memory_cards_setup)));
  ASSERT_GE (mapped, 0);
  // An unmap that never came gives -1 and fails here too, as mapped is at least 0.
  EXPECT_LT (mapped, position (changes, false, xid (GTK_WINDOW (editor))));
  EXPECT_LT (mapped, position (changes, false, xid (window (kf::scene::memory_cards_edit))));
  EXPECT_FALSE (gtk_widget_get_visible (editor));
}

}  // namespace
