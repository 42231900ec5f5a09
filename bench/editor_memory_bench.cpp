// The card editor's lifetime in resident memory: a card with a 4000 x 3000 picture is edited
// through its row's editor, Done pressed, again and again; the resident memory is read after
// the first edit and after the fiftieth. An editor that outlived its closing would keep its
// decoded picture (48 MB at 4 bytes a pixel) each time.
//
// Run on a release build under a display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- build-release/bench/editor-memory-bench [EDITS]
#include "data_paths.hpp"
#include "db.hpp"
#include "resources.hpp"
#include "storage.hpp"
#include "ui/cards/edit/card_row_actions.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/edit/memory_cards_edit_scene_testing.hpp"
#include "ui/cards/new/memory_cards_new_scene.hpp"

#include "bench_frames.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int width = 4000;
constexpr int height = 3000;
constexpr const char *bench_name = "editor-memory-bench";

[[noreturn]] void
die (const std::string &message)
{
  std::fprintf (stderr, "%s: %s\n", bench_name, message.c_str ());
  std::exit (1);
}

double
resident_mb ()
{
  std::ifstream status ("/proc/self/status");
  std::string line;
  while (std::getline (status, line))
    if (line.starts_with ("VmRSS:"))
      return std::strtod (line.c_str () + 6, nullptr) / 1024.0;
  die ("no VmRSS in /proc/self/status");
}

// A picture that compresses as a photograph does not matter here: the decoded texture is what
// an outliving editor would keep, and its size depends only on the pixels' count.
void
write_picture (const std::string &path)
{
  g_autoptr (GdkPixbuf) pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  const int stride = gdk_pixbuf_get_rowstride (pixbuf);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      {
        guchar *p = pixels + y * stride + x * 3;
        p[0] = static_cast<guchar> (x * 255 / width);
        p[1] = static_cast<guchar> (y * 255 / height);
        p[2] = static_cast<guchar> ((x ^ y) & 0xff);
      }
  g_autoptr (GError) error = nullptr;
  if (!gdk_pixbuf_save (pixbuf, path.c_str (), "png", &error, "compression", "1", nullptr))
    die (error->message);
}

CardItem *
first_item (MemoryCardsEditScene *list)
{
  GListModel *model = G_LIST_MODEL (gtk_list_view_get_model (memory_cards_edit_scene_get_list_view (list)));
  g_autoptr (GObject) item = G_OBJECT (g_list_model_get_item (model, 0));
  return KF_CARD_ITEM (item);  // the model keeps it
}

MemoryCardsNewScene *
open_editor (GtkApplication *app)
{
  for (GList *window = gtk_application_get_windows (app); window; window = window->next)
    if (KF_IS_MEMORY_CARDS_NEW_SCENE (window->data))
      return KF_MEMORY_CARDS_NEW_SCENE (window->data);
  return nullptr;
}

// One edit as a user makes it: "edit" on the row, the editor painted, Done.
void
edit_once (GtkApplication *app, MemoryCardsEditScene *list)
{
  kf::edit_entry (list, first_item (list));
  MemoryCardsNewScene *editor = open_editor (app);
  if (editor == nullptr)
    die ("no editor opened");
  // The editor shows itself once its picture is decoded.
  kf_bench::wait_until ([editor] { return gtk_widget_get_mapped (GTK_WIDGET (editor)); }, "the editor on screen",
                        bench_name);
  kf_bench::settle (GTK_WIDGET (editor), bench_name);
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  kf_bench::settle (GTK_WIDGET (list), bench_name);
}

}  // namespace

int
main (int argc, char **argv)
{
  const int edits = argc > 1 ? std::atoi (argv[1]) : 50;
  if (edits < 1)
    die ("the number of edits must be at least 1");

  char folder[] = "/tmp/kf-editor-bench-XXXXXX";
  if (mkdtemp (folder) == nullptr || chdir (folder) != 0)
    die ("no temporary folder");
  setenv ("HOME", folder, 1);
  kf::register_resources ();
  kf::init_storage ();
  if (!gtk_init_check ())
    {
      std::fprintf (stderr, "editor-memory-bench: no display\n");
      return 77;
    }

  kf::make_folders (kf::images_path ());
  write_picture (kf::images_path () + "big.png");
  {
    kf::Connection db = kf::open_card_database ();
    if (sqlite3_exec (db.get (),
                      "INSERT INTO cards (hieroglyph, reading, translation, is_learning, imagename) "
                      "VALUES ('絵', 'え', 'picture', 1, 'big.png')",
                      nullptr, nullptr, nullptr)
        != SQLITE_OK)
      die (sqlite3_errmsg (db.get ()));
  }

  GtkApplication *app = gtk_application_new ("org.brimvex.kotoba-flashdeck.bench", G_APPLICATION_NON_UNIQUE);
  g_autoptr (GError) error = nullptr;
  if (!g_application_register (G_APPLICATION (app), nullptr, &error))
    die (error->message);
  MemoryCardsEditScene *list = memory_cards_edit_scene_new (app);
  gtk_window_present (GTK_WINDOW (list));
  memory_cards_edit_scene_load_cards (list, nullptr);
  memory_cards_edit_scene_show_cards (list);
  kf_bench::settle (GTK_WIDGET (list), bench_name);
  malloc_trim (0);
  const double before = resident_mb ();

  edit_once (app, list);
  malloc_trim (0);
  const double after_one = resident_mb ();
  for (int i = 1; i < edits; i++)
    edit_once (app, list);
  malloc_trim (0);
  const double after_all = resident_mb ();

  std::printf ("picture %d x %d; resident memory (VmRSS after malloc_trim)\n", width, height);
  std::printf ("  before the first edit: %.1f MB\n", before);
  std::printf ("  after 1 edit:          %.1f MB\n", after_one);
  std::printf ("  after %d edits:        %.1f MB\n", edits, after_all);
  std::printf ("  growth from edit 1 to edit %d: %.1f MB (%.2f x the memory after 1 edit)\n", edits,
               after_all - after_one, after_all / after_one);

  gtk_window_destroy (GTK_WINDOW (list));
  kf_bench::settle (nullptr, bench_name);
  std::filesystem::remove_all (folder);
  return 0;
}
