#include "scenes.hpp"

#include "fatal.hpp"
#include "ui/menu/menu_scene.hpp"

#include <string>

namespace kf {
namespace {

// Quits the application instead of letting the window close itself.
gboolean
on_close_request (GtkWindow *, gpointer user_data) noexcept
{
  g_application_quit (G_APPLICATION (user_data));
  return TRUE;
}

void
connect_close (GtkApplication *application, gpointer window)
{
  g_signal_connect_object (window, "close-request", G_CALLBACK (on_close_request), application, G_CONNECT_DEFAULT);
}

}  // namespace

void
switch_scene (GtkApplication *application, SceneId id) noexcept
{
  for (GList *item = gtk_application_get_windows (application); item != nullptr; item = item->next)
    gtk_widget_set_visible (GTK_WIDGET (item->data), FALSE);
  GtkWindow *target = gtk_application_get_window_by_id (application, id);
  if (target == nullptr)
    fatal ("There is no scene window with the id " + std::to_string (id));
  gtk_widget_set_visible (GTK_WIDGET (target), TRUE);
}

void
build_scenes (GtkApplication *application, gpointer) noexcept
{
  MenuScene *menu = menu_scene_new (application);
  connect_close (application, menu);
  gtk_window_present (GTK_WINDOW (menu));
}

}  // namespace kf
