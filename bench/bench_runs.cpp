/*
 * Splits a benchmark between a parent and child processes. run_again starts the same executable
 * with --run and cuts the child's output at the figures tag, while open_card_list gives a run a
 * mapped, settled window to measure. Exit status 77 tells the parent that there was no display.
 */
#include "bench_runs.hpp"

#include "resources.hpp"
#include "storage.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>
#include <sys/wait.h>

namespace kf_bench {
namespace {

[[noreturn]] void
die (const char *bench, const std::string &message)
{
  std::fprintf (stderr, "%s: %s\n", bench, message.c_str ());
  std::exit (1);
}

}  // namespace

MemoryCardsEditScene *
open_card_list (FrameTimes &frames, const char *bench)
{
  // The final 0 keeps a renderer already chosen in the environment.
  setenv ("GSK_RENDERER", "cairo", 0);  // no GL under Xvfb
  kf::register_resources ();
  kf::init_storage ();
  if (!gtk_init_check ())
    return nullptr;

  // No blinking cursor: its frames would only add noise.
  g_object_set (gtk_settings_get_default (), "gtk-cursor-blink", FALSE, nullptr);
  // Non-unique, so a run never hands over to an instance that is already running.
  GtkApplication *application = gtk_application_new ("org.brimvex.kotoba-flashdeck.bench", G_APPLICATION_NON_UNIQUE);
  g_autoptr (GError) error = nullptr;
  // Registering runs the application's startup, which has to come before a window is added to it.
  if (!g_application_register (G_APPLICATION (application), nullptr, &error))
    die (bench, std::string ("cannot register the application: ") + error->message);
  MemoryCardsEditScene *scene = memory_cards_edit_scene_new (application);
  gtk_window_present (GTK_WINDOW (scene));
  wait_until ([scene] { return gtk_widget_get_mapped (GTK_WIDGET (scene)); }, "the card list mapped", bench);
  watch_frames (GTK_WIDGET (scene), frames);
  settle (GTK_WIDGET (scene), bench);
  return scene;
}

int
run_again (const std::vector<std::string> &arguments, const char *home, std::string &figures, const char *bench)
{
  // The resolved path is absolute, so it still starts this program after a change of working
  // folder.
  const std::string self = std::filesystem::read_symlink ("/proc/self/exe");
  std::vector<char *> argv{ const_cast<char *> (self.c_str ()), const_cast<char *> ("--run") };
  for (const std::string &argument : arguments)
    argv.push_back (const_cast<char *> (argument.c_str ()));
  argv.push_back (nullptr);
  // A null environment makes the child inherit the parent's, including a HOME set earlier.
  g_auto (GStrv) env = home != nullptr ? g_environ_setenv (g_get_environ (), "HOME", home, TRUE) : nullptr;
  g_autofree char *out = nullptr;
  g_autoptr (GError) error = nullptr;
  int status = 0;
  if (!g_spawn_sync (home, argv.data (), env, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, &out, nullptr, &status,
                     &error))
    die (bench, std::string ("cannot start a run: ") + error->message);
  // Tested before the general status check, which would report 77 as a failure like other non-zero
  // exits.
  if (WIFEXITED (status) && WEXITSTATUS (status) == 77)
    return 77;
  if (!g_spawn_check_wait_status (status, &error))
    die (bench, std::string ("a run failed: ") + error->message);
  const char *line = std::strstr (out, figures_tag);
  if (line == nullptr)
    die (bench, std::string ("a run printed no figures: ") + out);
  std::fwrite (out, 1, static_cast<std::size_t> (line - out), stdout);
  figures = line + std::strlen (figures_tag);
  return 0;
}

}  // namespace kf_bench
