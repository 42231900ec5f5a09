#include "support.hpp"

#include "db.hpp"
#include "i18n.hpp"
#include "resources.hpp"
#include "storage.hpp"
#include "widgets/picture_loader/picture_loader.hpp"
#include "widgets/picture_loader/picture_loader_testing.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kf_test {
namespace {

std::string home_folder;
const char *const shared_home_variable = "KF_UI_TEST_HOME";

int
collect_first_column (void *out, int, char **values, char **)
{
  static_cast<std::vector<std::string> *> (out)->push_back (values[0] ? values[0] : "<null>");
  return 0;
}

// A time limit multiplied by KF_WAIT_SCALE: the sanitizer run is several times slower, and says
// so (tools/hardening.sh).
int
scaled_ms (int timeout_ms)
{
  const char *scale_text = g_getenv ("KF_WAIT_SCALE");
  const gint64 scale = scale_text ? std::clamp<gint64> (g_ascii_strtoll (scale_text, nullptr, 10), 1, 1000) : 1;
  return static_cast<int> (timeout_ms * scale);
}

// Runs the main loop until the condition holds or the time is up; whether it holds.
bool
run_until (const std::function<bool ()> &condition, int timeout_ms)
{
  const gint64 end = g_get_monotonic_time () + gint64 { timeout_ms } * 1000;
  while (!condition ())
    {
      if (g_get_monotonic_time () > end)
        return false;
      g_main_context_iteration (nullptr, FALSE) || (g_usleep (1000), true);
    }
  return true;
}

}  // namespace

GtkApplication *
application ()
{
  static GtkApplication *app = [] {
    auto *created = gtk_application_new ("org.brimvex.kotoba-flashdeck.tests", G_APPLICATION_NON_UNIQUE);
    g_autoptr (GError) error = nullptr;
    if (!g_application_register (G_APPLICATION (created), nullptr, &error))
      ADD_FAILURE () << "cannot register the test application: " << error->message;
    return created;
  }();
  return app;
}

void
iterate ()
{
  while (g_main_context_iteration (nullptr, FALSE))
    ;
}

bool
iterate_until (const std::function<bool ()> &condition, const char *what, int timeout_ms)
{
  timeout_ms = scaled_ms (timeout_ms);
  if (run_until (condition, timeout_ms))
    return true;
  ADD_FAILURE () << "timed out after " << timeout_ms << " ms waiting for " << what;
  return false;
}

bool
next_frame (GtkWidget *widget)
{
  // A tick callback asks the frame clock for frames: the second tick comes only after the
  // frame of the first one was laid out and drawn.
  int ticks = 0;
  const guint id = gtk_widget_add_tick_callback (widget, [] (GtkWidget *, GdkFrameClock *, gpointer data) noexcept -> gboolean {
    ++*static_cast<int *> (data);
    return G_SOURCE_CONTINUE;
  }, &ticks, nullptr);
  const bool drawn = iterate_until ([&] { return ticks >= 2; }, "a whole frame drawn");
  gtk_widget_remove_tick_callback (widget, id);
  return drawn;
}

const std::string &home () { return home_folder; }

void
exec_sql (const std::string &sql)
{
  kf::Connection db = kf::open_card_database ();
  char *error = nullptr;
  if (sqlite3_exec (db.get (), sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    {
      ADD_FAILURE () << sql << ": " << (error ? error : "?");
      sqlite3_free (error);
    }
}

std::vector<std::string>
query_column (const std::string &sql)
{
  kf::Connection db = kf::open_card_database ();
  std::vector<std::string> values;
  char *error = nullptr;
  if (sqlite3_exec (db.get (), sql.c_str (), collect_first_column, &values, &error) != SQLITE_OK)
    {
      ADD_FAILURE () << sql << ": " << (error ? error : "?");
      sqlite3_free (error);
    }
  return values;
}

void
fill_cards (const std::vector<TestCard> &cards)
{
  exec_sql ("DELETE FROM cards");
  add_cards (cards);
}

void
add_cards (const std::vector<TestCard> &cards)
{
  kf::Connection db = kf::open_card_database ();
  add_cards (db.get (), cards);
}

void
write_png (const std::string &path, guint32 rgba)
{
  g_autoptr (GdkPixbuf) pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, TRUE, 8, 8, 8);
  gdk_pixbuf_fill (pixbuf, rgba);
  g_autoptr (GError) error = nullptr;
  if (!gdk_pixbuf_save (pixbuf, path.c_str (), "png", &error, nullptr))
    ADD_FAILURE () << "cannot write " << path << ": " << error->message;
}

void
write_jpeg (const std::string &path, int width, int height, guint32 rgb)
{
  g_autoptr (GdkPixbuf) pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill (pixbuf, rgb << 8 | 0xff);
  g_autoptr (GError) error = nullptr;
  if (!gdk_pixbuf_save (pixbuf, path.c_str (), "jpeg", &error, "quality", "90", nullptr))
    ADD_FAILURE () << "cannot write " << path << ": " << error->message;
}

bool
wait_for_pictures ()
{
  const int timeout_ms = scaled_ms (10000);
  const std::size_t asked = kf::picture_loader_stats ().pending;
  if (!run_until ([] { return kf::picture_loader_stats ().pending == 0; }, timeout_ms))
    {
      ADD_FAILURE () << "timed out after " << timeout_ms << " ms waiting for the " << asked
                     << " picture(s) asked for to be decoded and handed to their widgets: "
                     << kf::picture_loader_stats ().pending << " still on their way";
      return false;
    }
  // What a widget given its picture queued in turn (a resize, a redraw) is dispatched too.
  iterate ();
  return true;
}

void
destroy_windows ()
{
  while (GList *windows = gtk_application_get_windows (application ()))
    gtk_window_destroy (GTK_WINDOW (windows->data));
  iterate ();
}

}  // namespace kf_test

int
main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  GTEST_FLAG_SET (death_test_style, "threadsafe");  // GTK runs threads of its own

  // A death test runs in a new process of this program, which must work on the same HOME as
  // the test that started it: what the test checks after the process died is what the dying
  // process left there. The folder is removed by the program that made it.
  const char *inherited = g_getenv (kf_test::shared_home_variable);
  char folder[] = "/tmp/kf-ui-XXXXXX";
  if (inherited == nullptr && mkdtemp (folder) == nullptr)
    return 1;
  kf_test::home_folder = inherited ? inherited : folder;
  if (chdir (kf_test::home_folder.c_str ()) != 0)
    return 1;
  setenv ("HOME", kf_test::home_folder.c_str (), 1);
  setenv (kf_test::shared_home_variable, kf_test::home_folder.c_str (), 1);

  // The windows speak the language of the test's locale, as the program's do.
  kf::init_translations ();
  kf::register_resources ();
  kf::init_storage ();
  if (!gtk_init_check ())
    return 77;  // no display: skipped

  const int status = RUN_ALL_TESTS ();
  if (inherited == nullptr)
    std::filesystem::remove_all (kf_test::home_folder);
  return status;
}
