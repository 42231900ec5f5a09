// The card list with a photo on every card: 200 cards, each with a distinct 12-megapixel JPEG,
// against the same list with the pictures' files missing, in one run.
//
// Each arrival at the list (load_cards with no search text, then show_cards) is timed until the
// first frame of the shown window that holds the new list has been painted, then until every
// row shows its picture (or, with the files missing, its missing-image icon). The resident
// memory is read once every picture is shown. A second arrival in the same process must find
// every picture in the cache: no decode, and every picture in its first frame.
//
// A first arrival happens once in a process, so each is a process of its own (this program
// started again with --run), alternating between the two stores; the targets are judged on the
// medians.
//
// Run on a release build under a display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- build-release/bench/card-pictures-bench
//   card-pictures-bench [--cards N] [--runs R] [--photos DIR]
// The photos take a while to make; --photos keeps them in DIR for the next run.
#include "bench_build.hpp"
#include "bench_stats.hpp"
#include "bench_frames.hpp"
#include "bench_memory.hpp"
#include "bench_runs.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "resources.hpp"
#include "storage.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/edit/memory_cards_edit_scene_testing.hpp"
#include "widgets/card_entry/card_entry.hpp"
#include "widgets/card_entry/card_entry_testing.hpp"
#include "widgets/picture_loader/picture_loader.hpp"
#include "widgets/picture_loader/picture_loader_testing.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double first_frame_target = 1.5;     // with photos / with the files missing
constexpr double memory_target_mb = 200.0;     // resident, with photos less with the files missing
constexpr int photo_width = 4000, photo_height = 3000;  // 12 megapixels
constexpr int photo_quality = 90;

struct Options
{
  long cards = 200;
  long runs = 5;
  std::string photos;  // a folder of their own when empty
  bool run = false;    // one measuring process, started by the parent
};

[[noreturn]] void
usage ()
{
  std::fprintf (stderr, "usage: card-pictures-bench [--cards N] [--runs R] [--photos DIR]\n");
  std::exit (2);
}

[[noreturn]] void
die (const std::string &message)
{
  std::fprintf (stderr, "card-pictures-bench: %s\n", message.c_str ());
  std::exit (1);
}

long
number_argument (const char *text)
{
  long value = 0;
  const std::string_view view (text);
  const auto [end, error] = std::from_chars (view.data (), view.data () + view.size (), value);
  if (error != std::errc () || end != view.data () + view.size () || value < 1)
    usage ();
  return value;
}

double
ms (gint64 microseconds)
{
  return microseconds / 1000.0;
}

using kf_bench::median;

const char *
verdict (bool pass)
{
  return pass ? "PASS" : "FAIL";
}

std::string
photo_name (long index)
{
  return "photo" + std::to_string (index) + ".jpg";
}

// ---- the photos ----

// Smooth shapes with some grain, different for every index: a JPEG of about the size and
// detail a phone's photo has, not a flat colour that decodes in no time.
void
write_photo (const std::string &path, long index)
{
  g_autoptr (GdkPixbuf) pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, photo_width, photo_height);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  const int stride = gdk_pixbuf_get_rowstride (pixbuf);
  const int n = static_cast<int> (index);
  guint32 noise = 2654435761u * static_cast<guint32> (n + 1);
  for (int y = 0; y < photo_height; y++)
    for (int x = 0; x < photo_width; x++)
      {
        noise = noise * 1664525u + 1013904223u;
        const int grain = static_cast<int> (noise >> 28) - 8;
        guchar *px = pixels + static_cast<std::size_t> (y) * stride + static_cast<std::size_t> (x) * 3;
        px[0] = static_cast<guchar> (std::clamp (((x + n * 97) / 16 ^ y / 24) % 200 + grain + 30, 0, 255));
        px[1] = static_cast<guchar> (std::clamp ((y * 255 / photo_height + n * 13) % 256 + grain, 0, 255));
        px[2] = static_cast<guchar> (std::clamp (((x * y) / (4000 + n)) % 220 + grain + 20, 0, 255));
      }
  const std::string temporary = path + ".part";
  g_autoptr (GError) error = nullptr;
  const std::string quality = std::to_string (photo_quality);
  if (!gdk_pixbuf_save (pixbuf, temporary.c_str (), "jpeg", &error, "quality", quality.c_str (), nullptr))
    die ("cannot write " + temporary + ": " + error->message);
  fs::rename (temporary, path);
}

// Makes the photos that the folder lacks, on all cores; their total size in MB.
double
ensure_photos (const std::string &folder, long count)
{
  fs::create_directories (folder);
  std::atomic<long> next { 0 };
  const unsigned threads = std::max (1u, std::thread::hardware_concurrency ());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; t++)
    workers.emplace_back ([&] {
      for (long i = next++; i < count; i = next++)
        if (!fs::exists (folder + "/" + photo_name (i)))
          write_photo (folder + "/" + photo_name (i), i);
    });
  for (std::thread &worker : workers)
    worker.join ();
  double bytes = 0;
  for (long i = 0; i < count; i++)
    bytes += static_cast<double> (fs::file_size (folder + "/" + photo_name (i)));
  return bytes / (1024 * 1024);
}

void
exec (sqlite3 *db, const std::string &sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    die (sql + ": " + (error ? error : "?"));
}

// One card per photo, each being learnt.
void
fill_store (long cards)
{
  kf::Connection db = kf::open_card_database ();
  exec (db.get (), "WITH RECURSIVE n (i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     + std::to_string (cards - 1)
                     + ") INSERT INTO cards (imagename, hieroglyph, reading, translation, is_learning) "
                       "SELECT 'photo' || i || '.jpg', '写真' || i, 'しゃしん' || i, 'photo number ' || i, 1 FROM n");
}

// ---- one run: a process of its own ----

struct Rows
{
  int bound = 0;     // row widgets bound to a card
  int pictures = 0;  // of those, showing a texture
  int icons = 0;     // showing the missing-image icon
};

Rows
rows_on_show (MemoryCardsEditScene *scene)
{
  Rows rows;
  GtkListView *list = memory_cards_edit_scene_get_list_view (scene);
  for (GtkWidget *item = gtk_widget_get_first_child (GTK_WIDGET (list)); item; item = gtk_widget_get_next_sibling (item))
    {
      GtkWidget *row = gtk_widget_get_first_child (item);
      if (!KF_IS_CARD_ENTRY (row))
        continue;
      g_autofree char *word = nullptr;
      g_object_get (row, "hieroglyph", &word, nullptr);
      if (word == nullptr || word[0] == '\0')
        continue;
      rows.bound++;
      GtkImage *image = card_entry_get_image (KF_CARD_ENTRY (row));
      if (gtk_image_get_storage_type (image) == GTK_IMAGE_PAINTABLE)
        rows.pictures++;
      else if (gtk_image_get_storage_type (image) == GTK_IMAGE_ICON_NAME)
        rows.icons++;
    }
  return rows;
}

// Runs the main loop until the next frame of the window has been painted.
void
wait_for_frame (GtkWidget *window, kf_bench::FrameTimes &frames)
{
  frames.waiting = true;
  gtk_widget_queue_draw (window);
  kf_bench::wait_for_paint (frames, "card-pictures-bench");
}

struct Arrival
{
  double first_frame_ms = 0;  // from the start of load_cards to the end of the first frame
  double all_shown_ms = 0;    // to the end of the first frame with every picture or icon
  Rows in_first_frame;
  Rows in_the_end;
  std::uint64_t decodes = 0;  // started during the arrival
};

Arrival
arrive (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames)
{
  Arrival arrival;
  const std::uint64_t decodes = kf::picture_loader_stats ().decodes;
  const gint64 start = g_get_monotonic_time ();
  memory_cards_edit_scene_load_cards (scene, nullptr);
  memory_cards_edit_scene_show_cards (scene);
  wait_for_frame (GTK_WIDGET (scene), frames);
  arrival.first_frame_ms = ms (frames.painted_at - start);
  arrival.in_first_frame = rows_on_show (scene);
  kf_bench::wait_until ([] { return kf::picture_loader_stats ().pending == 0; }, "every picture decoded and shown",
                        "card-pictures-bench");
  wait_for_frame (GTK_WIDGET (scene), frames);
  arrival.all_shown_ms = ms (frames.painted_at - start);
  arrival.in_the_end = rows_on_show (scene);
  arrival.decodes = kf::picture_loader_stats ().decodes - decodes;
  return arrival;
}

struct RunFigures
{
  double first_frame_ms = 0, all_shown_ms = 0, second_frame_ms = 0;
  double rss_before = 0, rss_shown = 0, hwm = 0, rss_second = 0;
  double bound = 0, pictures = 0, icons = 0, second_pictures_first_frame = 0, second_decodes = 0,
         first_decodes = 0, cached_mb = 0;
};

using kf_bench::figures_tag;

int
measure_run ()
{
  kf_bench::FrameTimes frames;
  MemoryCardsEditScene *scene = kf_bench::open_card_list (frames, "card-pictures-bench");
  if (scene == nullptr)
    return 77;

  RunFigures f;
  f.rss_before = kf_bench::status_mb ("VmRSS");
  const Arrival first = arrive (scene, frames);
  kf_bench::settle (GTK_WIDGET (scene), "card-pictures-bench");
  f.rss_shown = kf_bench::status_mb ("VmRSS");
  f.hwm = kf_bench::status_mb ("VmHWM");
  f.cached_mb = static_cast<double> (kf::picture_loader_stats ().cached_bytes) / (1024 * 1024);

  const Arrival second = arrive (scene, frames);
  kf_bench::settle (GTK_WIDGET (scene), "card-pictures-bench");
  f.rss_second = kf_bench::status_mb ("VmRSS");

  f.first_frame_ms = first.first_frame_ms;
  f.all_shown_ms = first.all_shown_ms;
  f.second_frame_ms = second.first_frame_ms;
  f.bound = first.in_the_end.bound;
  f.pictures = first.in_the_end.pictures;
  f.icons = first.in_the_end.icons;
  f.first_decodes = static_cast<double> (first.decodes);
  f.second_pictures_first_frame = second.in_first_frame.pictures;
  f.second_decodes = static_cast<double> (second.decodes);
  std::printf ("  first frame: %d rows bound, %d pictures and %d icons on show\n", first.in_first_frame.bound,
               first.in_first_frame.pictures, first.in_first_frame.icons);
  std::printf ("%s %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.0f %.0f %.0f %.0f %.0f %.0f %.3f\n", figures_tag,
               f.first_frame_ms, f.all_shown_ms, f.second_frame_ms, f.rss_before, f.rss_shown, f.hwm, f.rss_second,
               f.bound, f.pictures, f.icons, f.second_pictures_first_frame, f.second_decodes, f.first_decodes,
               f.cached_mb);
  GtkApplication *application = gtk_window_get_application (GTK_WINDOW (scene));
  gtk_window_destroy (GTK_WINDOW (scene));
  g_object_unref (application);  // the reference open_card_list made it with
  return 0;
}

// Starts this program again on the store in `home`; 77 when there is no display.
int
start_run (const std::string &home, RunFigures &f)
{
  std::string out;
  if (kf_bench::run_again ({}, home.c_str (), out, "card-pictures-bench") == 77)
    return 77;
  if (std::sscanf (out.c_str (), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &f.first_frame_ms,
                   &f.all_shown_ms, &f.second_frame_ms, &f.rss_before, &f.rss_shown, &f.hwm, &f.rss_second, &f.bound,
                   &f.pictures, &f.icons, &f.second_pictures_first_frame, &f.second_decodes, &f.first_decodes,
                   &f.cached_mb)
      != 14)
    die ("unexpected figures: " + out);
  return 0;
}

std::vector<double>
column (const std::vector<RunFigures> &runs, double RunFigures::*field)
{
  std::vector<double> values;
  for (const RunFigures &run : runs)
    values.push_back (run.*field);
  return values;
}

// A data home with the store, and with the photos as its image store folder or with none.
std::string
make_home (const std::string &root, const char *name, long cards, const std::string *photos)
{
  const std::string home = root + "/" + name;
  fs::create_directories (home);
  setenv ("HOME", home.c_str (), 1);
  kf::init_storage ();
  fill_store (cards);
  if (photos != nullptr)
    {
      // The folder's files are regular files: the link is only the folder's.
      std::string images = kf::images_path ();
      images.pop_back ();
      fs::create_symlink (fs::absolute (*photos), images);
    }
  return home;
}

void
report_case (const char *title, const std::vector<RunFigures> &runs)
{
  std::printf ("%s\n", title);
  std::printf ("  first frame with the rows        %8.1f ms\n", median (column (runs, &RunFigures::first_frame_ms)));
  std::printf ("  every picture or icon shown      %8.1f ms (%0.f decodes, %.0f rows: %.0f pictures, %.0f icons)\n",
               median (column (runs, &RunFigures::all_shown_ms)), median (column (runs, &RunFigures::first_decodes)),
               median (column (runs, &RunFigures::bound)), median (column (runs, &RunFigures::pictures)),
               median (column (runs, &RunFigures::icons)));
  std::printf ("  resident before the arrival      %8.1f MB, once all is shown %.1f MB (highest %.1f), after a second "
               "arrival %.1f MB\n",
               median (column (runs, &RunFigures::rss_before)), median (column (runs, &RunFigures::rss_shown)),
               median (column (runs, &RunFigures::hwm)), median (column (runs, &RunFigures::rss_second)));
  std::printf ("  textures in the cache            %8.1f MB\n", median (column (runs, &RunFigures::cached_mb)));
  std::printf ("  second arrival, first frame      %8.1f ms: %.0f pictures in it, %.0f decodes\n",
               median (column (runs, &RunFigures::second_frame_ms)),
               median (column (runs, &RunFigures::second_pictures_first_frame)),
               median (column (runs, &RunFigures::second_decodes)));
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
      else if (arg == "--runs" && has_value)
        options.runs = number_argument (argv[++i]);
      else if (arg == "--photos" && has_value)
        options.photos = argv[++i];
      else if (arg == "--run")
        options.run = true;
      else
        usage ();
    }
  if (options.run)
    return measure_run ();

  char folder[] = "/tmp/kf-card-pictures-bench-XXXXXX";
  if (mkdtemp (folder) == nullptr)
    die ("cannot create a work folder in /tmp");
  const std::string photos = options.photos.empty () ? std::string (folder) + "/photos" : options.photos;

  std::printf ("Card pictures benchmark (%s build)\n", KF_BUILDTYPE);
  kf_bench::warn_unless_release ();
  const gint64 making = g_get_monotonic_time ();
  const double photo_mb = ensure_photos (photos, options.cards);
  std::printf ("  %ld cards, each with a distinct %dx%d JPEG (quality %d), %.0f MB in all, ready in %.0f ms\n",
               options.cards, photo_width, photo_height, photo_quality, photo_mb, ms (g_get_monotonic_time () - making));
  const std::string with_photos = make_home (folder, "with-photos", options.cards, &photos);
  const std::string without = make_home (folder, "files-missing", options.cards, nullptr);
  std::printf ("  %ld runs of each store, alternating, each a process of its own: a first arrival, every picture\n"
               "  shown, then a second arrival\n\n", options.runs);
  std::fflush (stdout);

  std::vector<RunFigures> photo_runs, missing_runs;
  for (long r = 0; r < options.runs; r++)
    for (const bool photo : { true, false })
      {
        std::printf ("run %ld, %s\n", r + 1, photo ? "with photos" : "with the files missing");
        RunFigures figures;
        if (start_run (photo ? with_photos : without, figures) == 77)
          {
            std::fprintf (stderr, "card-pictures-bench: no display\n");
            fs::remove_all (folder);
            return 77;
          }
        std::printf ("  first frame %.1f ms, all shown %.1f ms, resident %.1f MB, second arrival %.1f ms with %.0f "
                     "pictures and %.0f decodes\n",
                     figures.first_frame_ms, figures.all_shown_ms, figures.rss_shown, figures.second_frame_ms,
                     figures.second_pictures_first_frame, figures.second_decodes);
        std::fflush (stdout);
        (photo ? photo_runs : missing_runs).push_back (figures);
      }

  std::printf ("\nmedians of %ld runs\n", options.runs);
  report_case ("with photos", photo_runs);
  report_case ("with the files missing", missing_runs);

  const double frame_ratio = median (column (photo_runs, &RunFigures::first_frame_ms))
                             / median (column (missing_runs, &RunFigures::first_frame_ms));
  const double memory_difference = median (column (photo_runs, &RunFigures::rss_shown))
                                    - median (column (missing_runs, &RunFigures::rss_shown));
  const double pictures = median (column (photo_runs, &RunFigures::pictures));
  const bool all_pictures = pictures == median (column (photo_runs, &RunFigures::bound))
                            && median (column (missing_runs, &RunFigures::icons))
                                 == median (column (missing_runs, &RunFigures::bound));
  const bool from_cache = median (column (photo_runs, &RunFigures::second_decodes)) == 0
                          && median (column (photo_runs, &RunFigures::second_pictures_first_frame)) == pictures;
  const bool frame_pass = frame_ratio <= first_frame_target;
  const bool memory_pass = memory_difference <= memory_target_mb;

  std::printf ("\ntargets\n");
  std::printf ("  first frame, photos / files missing   %6.2f x   target <= %.1f x    %s\n", frame_ratio,
               first_frame_target, verdict (frame_pass));
  std::printf ("  resident once shown, photos - missing %+6.1f MB  target <= %.0f MB   %s\n", memory_difference,
               memory_target_mb, verdict (memory_pass));
  std::printf ("  every row shows its picture or icon   %s\n", verdict (all_pictures));
  std::printf ("  second arrival from the cache         %.0f of %.0f pictures in its first frame, %.0f decodes   %s\n",
               median (column (photo_runs, &RunFigures::second_pictures_first_frame)), pictures,
               median (column (photo_runs, &RunFigures::second_decodes)), verdict (from_cache));
  const bool all_pass = frame_pass && memory_pass && all_pictures && from_cache;
  std::printf ("\n%s\n", all_pass ? "all targets met" : "a target was missed");
  fs::remove_all (std::string (folder) + "/with-photos");
  fs::remove_all (std::string (folder) + "/files-missing");
  if (options.photos.empty ())
    fs::remove_all (folder);
  else
    fs::remove (folder);
  return all_pass ? 0 : 1;
}
