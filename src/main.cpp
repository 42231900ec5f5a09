// Start-up: the locale and translations, the bundle, the data home and card store, its daily backup, the dictionary, then
// the application.
#include "backup.hpp"
#include "dictionary.hpp"
#include "i18n.hpp"
#include "resources.hpp"
#include "scenes.hpp"
#include "storage.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

namespace {

constexpr const char *application_id = "org.brimvex.kotoba-flashdeck";

// Ends the run like a closed window, so scripts can stop the program cleanly.
gboolean
quit_on_signal (gpointer application) noexcept
{
  g_application_quit (G_APPLICATION (application));
  return G_SOURCE_CONTINUE;
}

int
run_application (int argc, char **argv)
{
  GtkApplication *application = gtk_application_new (application_id, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect (application, "activate", G_CALLBACK (kf::build_scenes), nullptr);
  const guint term_source = g_unix_signal_add (SIGTERM, quit_on_signal, application);
  const guint int_source = g_unix_signal_add (SIGINT, quit_on_signal, application);
  const int status = g_application_run (G_APPLICATION (application), argc, argv);
  g_source_remove (term_source);
  g_source_remove (int_source);
  g_object_unref (application);
  return status;
}

}  // namespace

int
main (int argc, char **argv)
{
  kf::init_translations ();
  kf::register_resources ();
  kf::init_storage ();
  kf::back_up_card_store ();
  kf::import_dictionary ("./dictionary.txt");
  return run_application (argc, argv);
}
