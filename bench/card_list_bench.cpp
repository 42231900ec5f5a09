// The card list on a large store: the arrival at the list (load_cards with no search text, then
// show_cards) until the first frame of the shown window that holds the new list has been
// painted, against the bare select_all_cards read in the same process, and the resident memory
// the arrivals add.
//
// "Painted" is the frame clock's "after-paint": GTK has laid out the window, snapshotted it and
// rendered the frame into the window's surface. With the cairo renderer under X that is the
// drawing itself; the X server showing it is not waited for.
//
// Run on a release build under a display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- build-release/bench/card-list-bench
//   card-list-bench [--cards N] [--store DB-FILE] [--arrivals K] [--floor-runs R]
#include "dictionary_generator.hpp"

#include "data_paths.hpp"
#include "db.hpp"
#include "dictionary.hpp"
#include "resources.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#ifndef KF_BUILDTYPE
#define KF_BUILDTYPE "unknown"
#endif

namespace {

namespace fs = std::filesystem;

constexpr double arrival_target = 5.0;          // first arrival / floor
constexpr double first_growth_target_mb = 150.0;  // resident memory added by the first arrival
constexpr double later_growth_target = 0.10;    // after the last arrival / after the first, less one

// The made-up store: one card in picture_every has one of a few stored pictures, one in
// learning_every is being learnt, one in null_flag_every has the NULL flag the editor leaves.
constexpr int picture_every = 40;
constexpr int learning_every = 7;
constexpr int null_flag_every = 101;
constexpr int picture_count = 4;
constexpr int picture_side = 256;

struct Options
{
  long cards = 200'000;
  std::string store;  // made up when empty
  long arrivals = 10;  // after the first
  long floor_runs = 7;
};

[[noreturn]] void
usage ()
{
  std::fprintf (stderr, "usage: card-list-bench [--cards N] [--store DB-FILE] [--arrivals K] [--floor-runs R]\n");
  std::exit (2);
}

long
number_argument (const char *text)
{
  long value = 0;
  const std::string_view view (text);
  const auto [end, error] = std::from_chars (view.data (), view.data () + view.size (), value);
  if (error != std::errc () || end != view.data () + view.size () || value <= 0)
    usage ();
  return value;
}

double
ms (gint64 microseconds)
{
  return microseconds / 1000.0;
}

double
median (std::vector<double> values)
{
  std::sort (values.begin (), values.end ());
  const std::size_t n = values.size ();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string
join (const std::vector<double> &values)
{
  std::string text;
  for (double v : values)
    {
      char buffer[32];
      std::snprintf (buffer, sizeof buffer, "%s%.1f", text.empty () ? "" : " ", v);
      text += buffer;
    }
  return text;
}

const char *
verdict (bool pass)
{
  return pass ? "PASS" : "FAIL";
}

[[noreturn]] void
die (const std::string &message)
{
  std::fprintf (stderr, "card-list-bench: %s\n", message.c_str ());
  std::exit (1);
}

void
exec (sqlite3 *db, const std::string &sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    die (sql + ": " + (error ? error : "?"));
}

double
resident_mb ()
{
  std::ifstream statm ("/proc/self/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident))
    die ("cannot read /proc/self/statm");
  return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// ---- the store ----

// The words of the import benchmark's dictionary, imported as the program imports them, then
// some pictures and learning flags as the card editor and the list's switches leave them.
void
make_store (long cards)
{
  std::vector<kf::DictionaryEntry> entries;
  for (std::size_t lines = static_cast<std::size_t> (cards) + cards / 10 + 16; entries.size () < static_cast<std::size_t> (cards);
       lines *= 2)
    {
      std::ostringstream text;
      kf::bench::write_dictionary (text, lines, 1);
      auto parsed = kf::parse_dictionary (text.str ());
      entries = kf::merge_entries (std::get<std::vector<kf::DictionaryEntry>> (std::move (parsed)));
    }
  entries.resize (static_cast<std::size_t> (cards));
  kf::store_entries (entries);

  kf::Connection connection = kf::open_card_database ();
  sqlite3 *db = connection.get ();
  exec (db, "BEGIN");
  exec (db, "UPDATE cards SET is_learning = TRUE WHERE id % " + std::to_string (learning_every) + " = 0");
  exec (db, "UPDATE cards SET is_learning = NULL WHERE id % " + std::to_string (null_flag_every) + " = 0");
  exec (db, "UPDATE cards SET imagename = 'picture' || (id / " + std::to_string (picture_every) + " % "
              + std::to_string (picture_count) + ") || '.png' WHERE id % " + std::to_string (picture_every) + " = 1");
  exec (db, "COMMIT");

  kf::make_folders (kf::images_path ());
  for (int p = 0; p < picture_count; p++)
    {
      // A gradient, so the file is a real compressed picture rather than a flat colour.
      g_autoptr (GdkPixbuf) pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, picture_side, picture_side);
      guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
      const int stride = gdk_pixbuf_get_rowstride (pixbuf);
      for (int y = 0; y < picture_side; y++)
        for (int x = 0; x < picture_side; x++)
          {
            guchar *px = pixels + y * stride + x * 3;
            px[0] = static_cast<guchar> (x ^ (y * (p + 1)));
            px[1] = static_cast<guchar> (y + p * 60);
            px[2] = static_cast<guchar> ((x * y) >> 8);
          }
      const std::string path = kf::images_path () + "picture" + std::to_string (p) + ".png";
      g_autoptr (GError) error = nullptr;
      if (!gdk_pixbuf_save (pixbuf, path.c_str (), "png", &error, nullptr))
        die ("cannot write " + path + ": " + error->message);
    }
}

struct StoreShape
{
  long cards = 0, pictures = 0, learning = 0, null_flags = 0;
  double megabytes = 0;
};

StoreShape
describe_store ()
{
  kf::Connection connection = kf::open_card_database ();
  kf::Statement count = kf::prepare (connection.get (),
                                     "SELECT count(*), count(imagename), count(*) FILTER (WHERE is_learning), "
                                     "count(*) FILTER (WHERE is_learning IS NULL) FROM cards");
  if (sqlite3_step (count.get ()) != SQLITE_ROW)
    kf::fail (connection.get ());
  StoreShape shape;
  shape.cards = static_cast<long> (sqlite3_column_int64 (count.get (), 0));
  shape.pictures = static_cast<long> (sqlite3_column_int64 (count.get (), 1));
  shape.learning = static_cast<long> (sqlite3_column_int64 (count.get (), 2));
  shape.null_flags = static_cast<long> (sqlite3_column_int64 (count.get (), 3));
  shape.megabytes = static_cast<double> (fs::file_size (kf::database_path ())) / (1024 * 1024);
  return shape;
}

// ---- the floor: the list's own statement on a connection of its own, every row read ----

struct FloorRead
{
  long rows = 0;
  std::size_t bytes = 0;  // kept, so that the reads of the columns cannot be left out
};

FloorRead
bare_query ()
{
  FloorRead read;
  kf::Connection db = kf::open_card_database ();
  kf::select_all_cards (db.get (), nullptr, [&] (const kf::CardRow &row) {
    read.rows++;
    read.bytes += row.imagename.value_or ("").size () + row.hieroglyph.value_or ("").size ()
                  + row.reading.value_or ("").size () + row.translation.value_or ("").size ()
                  + static_cast<std::size_t> (row.is_learning.value_or (0));
  });
  return read;
}

// ---- the window ----

struct Frames
{
  bool waiting = false;
  gint64 laid_out_at = 0;
  gint64 painted_at = 0;
};

// Connected after GTK's own handler of the phase, so the time is that of its end.
void
on_layout (GdkFrameClock *, gpointer data) noexcept
{
  auto *frames = static_cast<Frames *> (data);
  if (frames->waiting)
    frames->laid_out_at = g_get_monotonic_time ();
}

void
on_after_paint (GdkFrameClock *, gpointer data) noexcept
{
  auto *frames = static_cast<Frames *> (data);
  if (frames->waiting)
    {
      frames->painted_at = g_get_monotonic_time ();
      frames->waiting = false;
    }
}

// Runs the main loop for a while, so that nothing left from before (a teardown put off until
// after a frame, an idle handler) is timed with the next arrival.
void
settle (gint64 microseconds)
{
  const gint64 end = g_get_monotonic_time () + microseconds;
  while (g_get_monotonic_time () < end)
    if (!g_main_context_iteration (nullptr, FALSE))
      g_usleep (1000);
}

struct Arrival
{
  double load_ms, show_ms, layout_ms, paint_ms;
  double frame_ms;  // from the start of load_cards to the end of the frame
};

Arrival
arrive (MemoryCardsEditScene *scene, Frames &frames)
{
  const gint64 start = g_get_monotonic_time ();
  memory_cards_edit_scene_load_cards (scene, nullptr);
  const gint64 loaded = g_get_monotonic_time ();
  memory_cards_edit_scene_show_cards (scene);
  const gint64 shown = g_get_monotonic_time ();
  // Replacing the list queues a relayout; the explicit redraw makes sure the frame paints.
  // Nothing ran the main loop since load_cards began, so the next paint is of the new list.
  frames.waiting = true;
  frames.laid_out_at = 0;
  gtk_widget_queue_draw (GTK_WIDGET (scene));
  while (frames.waiting)
    g_main_context_iteration (nullptr, TRUE);
  if (frames.laid_out_at == 0)
    die ("the frame after show_cards had no layout phase");
  return { ms (loaded - start), ms (shown - loaded), ms (frames.laid_out_at - shown),
           ms (frames.painted_at - frames.laid_out_at), ms (frames.painted_at - start) };
}

// The rows the list view made for the frame, and the word of the first one: evidence that the
// painted frame showed the cards and not the empty list it replaced.
struct RowsOnShow
{
  int rows = 0;
  std::string first_word;
  guint items = 0;
};

RowsOnShow
rows_on_show (MemoryCardsEditScene *scene)
{
  RowsOnShow shown;
  GtkListView *list = memory_cards_edit_scene_get_list_view (scene);
  GtkSelectionModel *model = gtk_list_view_get_model (list);
  shown.items = g_list_model_get_n_items (G_LIST_MODEL (model));
  for (GtkWidget *item = gtk_widget_get_first_child (GTK_WIDGET (list)); item; item = gtk_widget_get_next_sibling (item))
    {
      GtkWidget *row = gtk_widget_get_first_child (item);
      if (row == nullptr || !gtk_widget_get_mapped (row))
        continue;
      g_autofree char *word = nullptr;
      g_object_get (row, "hieroglyph", &word, nullptr);
      if (word == nullptr || word[0] == '\0')
        continue;
      if (shown.rows++ == 0)
        shown.first_word = word;
    }
  return shown;
}

}  // namespace

int
main (int argc, char **argv)
{
  Options options;
  for (int i = 1; i < argc; ++i)
    {
      const std::string_view arg (argv[i]);
      const bool has_value = i + 1 < argc;
      if (arg == "--cards" && has_value)
        options.cards = number_argument (argv[++i]);
      else if (arg == "--store" && has_value)
        options.store = argv[++i];
      else if (arg == "--arrivals" && has_value)
        options.arrivals = number_argument (argv[++i]);
      else if (arg == "--floor-runs" && has_value)
        options.floor_runs = number_argument (argv[++i]);
      else
        usage ();
    }
  if (!options.store.empty ())
    {
      options.store = fs::absolute (options.store);
      if (!fs::is_regular_file (options.store))
        die ("no store at " + options.store);
    }
  setenv ("GSK_RENDERER", "cairo", 0);  // no GL under Xvfb

  char folder[] = "/tmp/kf-card-list-bench-XXXXXX";
  if (mkdtemp (folder) == nullptr || chdir (folder) != 0)
    die ("cannot create a work folder in /tmp");
  setenv ("HOME", folder, 1);
  kf::register_resources ();
  kf::init_storage ();
  if (!gtk_init_check ())
    {
      std::fprintf (stderr, "card-list-bench: no display\n");
      fs::remove_all (folder);
      return 77;
    }

  std::printf ("Card list benchmark (%s build)\n", KF_BUILDTYPE);
  if (std::string_view (KF_BUILDTYPE) != "release")
    std::printf ("  warning: not a release build; set one up with meson setup build-release --buildtype=release\n");
  const gint64 filling = g_get_monotonic_time ();
  std::string origin;
  if (options.store.empty ())
    {
      make_store (options.cards);
      origin = "the import benchmark's words (seed 1) through store_entries, then pictures and flags";
    }
  else
    {
      // A copy, so that the given store is never written to; a missing picture shows as none.
      fs::copy_file (options.store, kf::database_path (), fs::copy_options::overwrite_existing);
      kf::init_storage ();  // the word index, as start-up leaves it
      origin = "a copy of " + options.store;
    }
  const StoreShape shape = describe_store ();
  std::printf ("  store: %ld cards (%s), %.1f MB, ready in %.0f ms\n", shape.cards, origin.c_str (), shape.megabytes,
               ms (g_get_monotonic_time () - filling));
  std::printf ("         %ld with a picture name, %ld learning, %ld with a NULL flag\n", shape.pictures, shape.learning,
               shape.null_flags);

  // No blinking cursor: its frames would only add noise.
  g_object_set (gtk_settings_get_default (), "gtk-cursor-blink", FALSE, nullptr);
  GtkApplication *application = gtk_application_new ("org.brimvex.kotoba-flashdeck.bench", G_APPLICATION_NON_UNIQUE);
  g_autoptr (GError) error = nullptr;
  if (!g_application_register (G_APPLICATION (application), nullptr, &error))
    die (std::string ("cannot register the application: ") + error->message);
  MemoryCardsEditScene *scene = memory_cards_edit_scene_new (application);
  gtk_window_present (GTK_WINDOW (scene));
  while (!gtk_widget_get_mapped (GTK_WIDGET (scene)))
    g_main_context_iteration (nullptr, TRUE);
  Frames frames;
  GdkFrameClock *clock = gtk_widget_get_frame_clock (GTK_WIDGET (scene));
  g_signal_connect_after (clock, "layout", G_CALLBACK (on_layout), &frames);
  g_signal_connect (clock, "after-paint", G_CALLBACK (on_after_paint), &frames);
  settle (200000);

  // The floor, after one untimed read that warms the file cache and the library.
  const FloorRead read = bare_query ();
  if (read.rows != shape.cards)
    die ("the bare query read " + std::to_string (read.rows) + " rows of " + std::to_string (shape.cards));
  std::vector<double> floor_runs;
  for (long run = 0; run < options.floor_runs; run++)
    {
      const gint64 start = g_get_monotonic_time ();
      const FloorRead again = bare_query ();
      floor_runs.push_back (ms (g_get_monotonic_time () - start));
      if (again.bytes != read.bytes)
        die ("the bare query read different rows the second time");
    }
  const double floor = median (floor_runs);
  std::printf ("  floor: open_card_database + select_all_cards reading the five columns of every row, %ld runs\n\n",
               options.floor_runs);
  settle (100000);

  // The first arrival: the window was shown with the empty list its construction builds.
  const double rss_before = resident_mb ();
  const Arrival first = arrive (scene, frames);
  const RowsOnShow shown = rows_on_show (scene);
  settle (300000);  // what the frame put off (the old list's teardown) happens before the reading
  const double rss_first = resident_mb ();
  if (shown.items != static_cast<guint> (shape.cards) || shown.rows == 0)
    die ("the list on show has " + std::to_string (shown.items) + " items and " + std::to_string (shown.rows)
         + " rows bound");

  std::vector<double> later_frames, later_loads, later_shows, later_layouts, later_paints, rss_after;
  double rss_peak = rss_first;
  for (long a = 0; a < options.arrivals; a++)
    {
      const Arrival later = arrive (scene, frames);
      settle (300000);
      later_frames.push_back (later.frame_ms);
      later_loads.push_back (later.load_ms);
      later_shows.push_back (later.show_ms);
      later_layouts.push_back (later.layout_ms);
      later_paints.push_back (later.paint_ms);
      rss_after.push_back (resident_mb ());
      rss_peak = std::max (rss_peak, rss_after.back ());
    }
  const double rss_last = rss_after.empty () ? rss_first : rss_after.back ();

  const double ratio = first.frame_ms / floor;
  const double first_growth = rss_first - rss_before;
  const double later_growth = rss_last / rss_first - 1.0;
  const bool arrival_pass = ratio <= arrival_target;
  const bool first_growth_pass = first_growth < first_growth_target_mb;
  const bool later_growth_pass = later_growth < later_growth_target;

  std::printf ("bare select_all_cards (floor)     median %8.1f ms   runs: %s\n", floor, join (floor_runs).c_str ());
  std::printf ("first arrival, to the frame       %15.1f ms   (load_cards %.1f, show_cards %.1f, to the end of layout %.1f, "
               "paint %.1f)\n", first.frame_ms, first.load_ms, first.show_ms, first.layout_ms, first.paint_ms);
  std::printf ("  the frame: %u items in the list, %d rows bound and mapped, the first \"%s\"\n", shown.items,
               shown.rows, shown.first_word.c_str ());
  std::printf ("  ratio arrival / floor %.2f           target <= %.1f   %s\n", ratio, arrival_target,
               verdict (arrival_pass));
  if (!later_frames.empty ())
    {
      std::printf ("later arrivals, to the frame      median %8.1f ms   (load_cards %.1f, show_cards %.1f, layout %.1f, "
                   "paint %.1f), ratio %.2f\n", median (later_frames), median (later_loads), median (later_shows),
                   median (later_layouts), median (later_paints), median (later_frames) / floor);
      std::printf ("  every one, ms: %s\n", join (later_frames).c_str ());
    }
  std::printf ("\nresident memory (VmRSS from /proc/self/statm)\n");
  std::printf ("  before the first arrival %8.1f MB\n", rss_before);
  std::printf ("  after the first arrival  %8.1f MB: growth %.1f MB   target < %.0f MB   %s\n", rss_first, first_growth,
               first_growth_target_mb, verdict (first_growth_pass));
  std::printf ("  after %ld more arrivals   %8.1f MB: %+.1f%% of the size after the first (highest %.1f MB)   "
               "target < +%.0f%%   %s\n",
               options.arrivals, rss_last, later_growth * 100, rss_peak, later_growth_target * 100,
               verdict (later_growth_pass));
  std::printf ("  after each, MB: %s\n", join (rss_after).c_str ());
  if (first_growth > 0)
    std::printf ("  the later growth is %.0f%% of the first arrival's growth\n",
                 (rss_last - rss_first) / first_growth * 100);

  const bool all_pass = arrival_pass && first_growth_pass && later_growth_pass;
  std::printf ("\n%s\n", all_pass ? "all targets met" : "a target was missed");

  gtk_window_destroy (GTK_WINDOW (scene));
  g_object_unref (application);
  fs::remove_all (folder);
  return all_pass ? 0 : 1;
}
