// The card list on a large store: the arrival at the list (load_cards with no search text, then
// show_cards) until the first frame of the shown window that holds the new list has been
// painted, against the bare select_all_cards read in the same process, and the resident memory
// that the first arrival and ten more add. Then what the user does on the list, each to the
// painted frame that shows its result: a learning switch, a delete, an edit's Done, a search
// for one card and one for every card (against that search's bare read), an arrival after
// another program changed the store, and how long the window shown by the navigation stays
// unpainted. Exits 1 when a target is missed.
//
// "Painted" is the frame clock's "after-paint": GTK has laid out the window, snapshotted it and
// rendered the frame into the window's surface. With the cairo renderer under X that is the
// drawing itself; the X server showing it is not waited for.
//
// A first arrival happens once in a process, so each run is a process of its own (this program
// started again with --run), all on the same store; the targets are judged on the medians.
//
// Run on a release build under a display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- build-release/bench/card-list-bench
//   card-list-bench [--cards N] [--store DB-FILE] [--arrivals K] [--runs R] [--floor-runs F] [--actions A]
//
// On a shared machine the times move a lot from run to run; instruction counts do not. These
// count the instructions of the first arrival, and of three floor reads (one warming up, one
// before the arrival, one after it):
//   xvfb-run -a dbus-run-session -- valgrind --tool=callgrind --trace-children=yes
//     --toggle-collect='*arrive*' build-release/bench/card-list-bench --runs 1 --arrivals 0
// and the same with --toggle-collect='*bare_query*' and --floor-runs 1 (one command line each).
#include "bench_build.hpp"
#include "bench_stats.hpp"
#include "dictionary_generator.hpp"

#include "bench_frames.hpp"
#include "bench_memory.hpp"
#include "bench_pictures.hpp"
#include "bench_runs.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "dictionary.hpp"
#include "resources.hpp"
#include "storage.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/edit/memory_cards_edit_scene_testing.hpp"
#include "ui/cards/new/memory_cards_new_scene.hpp"
#include "widgets/card_entry/card_entry.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double arrival_target = 2.5;            // first arrival / floor
constexpr double later_arrival_target = 1.5;      // a later arrival / floor
constexpr double first_growth_target_mb = 30.0;   // resident memory added by the first arrival
constexpr double later_growth_target_mb = 2.0;    // after the last arrival less after the first: allocator noise
constexpr double action_target_ms = 100.0;        // a delete, a Done, a switch, a search for one card
constexpr double search_all_target = 2.5;         // a search that lists every card / its bare query
constexpr double unpainted_target_ms = 100.0;     // from the window's map to its first painted frame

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
  long runs = 5;
  long floor_runs = 5;  // before the first arrival, and as many after it
  long actions = 5;     // of each kind: deletes, Done, switches, searches
  bool run = false;     // one measuring process, started by the parent
};

[[noreturn]] void
usage ()
{
  std::fprintf (stderr, "usage: card-list-bench [--cards N] [--store DB-FILE] [--arrivals K] [--runs R] [--floor-runs F] "
                        "[--actions A]\n");
  std::exit (2);
}

long
number_argument (const char *text, long least = 1)
{
  long value = 0;
  const std::string_view view (text);
  const auto [end, error] = std::from_chars (view.data (), view.data () + view.size (), value);
  if (error != std::errc () || end != view.data () + view.size () || value < least)
    usage ();
  return value;
}

double
ms (gint64 microseconds)
{
  return microseconds / 1000.0;
}

using kf_bench::median;

std::string
join (const std::vector<double> &values, const char *format = "%.1f")
{
  std::string text;
  for (double v : values)
    {
      char buffer[32];
      std::snprintf (buffer, sizeof buffer, format, v);
      if (!text.empty ())
        text += ' ';
      text += buffer;
    }
  return text;
}

// The lowest and highest value, to print beside a median: "(lowest 1.0, highest 2.0)".
std::string
spread (const std::vector<double> &values, const char *format = "%.1f")
{
  if (values.empty ())
    return "";
  const auto [lowest, highest] = std::minmax_element (values.begin (), values.end ());
  char low[32], high[32];
  std::snprintf (low, sizeof low, format, *lowest);
  std::snprintf (high, sizeof high, format, *highest);
  return std::string ("(lowest ") + low + ", highest " + high + ")";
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

using kf_bench::status_mb;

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
  if (const std::string error = kf_bench::write_pictures (kf::images_path (), picture_count, picture_side);
      !error.empty ())
    die (error);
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

void
time_floor (const FloorRead &expected, long runs, std::vector<double> &times)
{
  for (long run = 0; run < runs; run++)
    {
      const gint64 start = g_get_monotonic_time ();
      const FloorRead read = bare_query ();
      times.push_back (ms (g_get_monotonic_time () - start));
      if (read.rows != expected.rows || read.bytes != expected.bytes)
        die ("the bare query read different rows");
    }
}

// ---- the window ----

struct Arrival
{
  double load_ms, show_ms, layout_ms, paint_ms;
  double frame_ms;  // from the start of load_cards to the end of the frame
  double rss_loaded, rss_shown, rss_painted;  // MB; reading them takes some microseconds
};

Arrival
arrive (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames)
{
  const gint64 start = g_get_monotonic_time ();
  memory_cards_edit_scene_load_cards (scene, nullptr);
  const gint64 loaded = g_get_monotonic_time ();
  const double rss_loaded = status_mb ("VmRSS");
  memory_cards_edit_scene_show_cards (scene);
  const gint64 shown = g_get_monotonic_time ();
  const double rss_shown = status_mb ("VmRSS");
  // Replacing the list queues a relayout; the explicit redraw makes sure the frame paints.
  // Nothing ran the main loop since load_cards began, so the next paint is of the new list.
  frames.waiting = true;
  frames.laid_out_at = 0;
  gtk_widget_queue_draw (GTK_WIDGET (scene));
  kf_bench::wait_for_paint (frames, "card-list-bench");
  if (frames.laid_out_at == 0)
    die ("the frame after show_cards had no layout phase");
  return { ms (loaded - start),
           ms (shown - loaded),
           ms (frames.laid_out_at - shown),
           ms (frames.painted_at - frames.laid_out_at),
           ms (frames.painted_at - start),
           rss_loaded,
           rss_shown,
           status_mb ("VmRSS") };
}

// What the list view made for the frame: evidence that the painted frame showed the cards and
// not the empty list it replaced.
struct RowsOnShow
{
  guint items = 0;
  int rows = 0;    // row widgets bound to a card
  int mapped = 0;  // of those, on screen
  std::string first_word;
};

RowsOnShow
rows_on_show (MemoryCardsEditScene *scene)
{
  RowsOnShow shown;
  GtkListView *list = memory_cards_edit_scene_get_list_view (scene);
  shown.items = g_list_model_get_n_items (G_LIST_MODEL (gtk_list_view_get_model (list)));
  for (GtkWidget *item = gtk_widget_get_first_child (GTK_WIDGET (list)); item; item = gtk_widget_get_next_sibling (item))
    {
      GtkWidget *row = gtk_widget_get_first_child (item);
      if (row == nullptr)
        continue;
      g_autofree char *word = nullptr;
      g_object_get (row, "hieroglyph", &word, nullptr);
      if (word == nullptr || word[0] == '\0')
        continue;
      shown.rows++;
      if (gtk_widget_get_mapped (row) && shown.mapped++ == 0)
        shown.first_word = word;
    }
  return shown;
}

// ---- the actions on the list: each timed from the user's act to the painted frame after it ----

// The row widgets on screen, top first.
std::vector<GtkWidget *>
rows_on_screen (MemoryCardsEditScene *scene)
{
  GtkListView *list = memory_cards_edit_scene_get_list_view (scene);
  std::vector<std::pair<float, GtkWidget *>> rows;
  for (GtkWidget *item = gtk_widget_get_first_child (GTK_WIDGET (list)); item; item = gtk_widget_get_next_sibling (item))
    {
      GtkWidget *row = gtk_widget_get_first_child (item);
      graphene_point_t at;
      if (row == nullptr || !KF_IS_CARD_ENTRY (row) || !gtk_widget_get_mapped (row)
          || !gtk_widget_compute_point (row, GTK_WIDGET (list), graphene_point_zero (), &at))
        continue;
      rows.emplace_back (at.y, row);
    }
  std::sort (rows.begin (), rows.end (), [] (const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<GtkWidget *> widgets;
  for (const auto &[y, row] : rows)
    widgets.push_back (row);
  if (widgets.empty ())
    die ("no row on screen");
  return widgets;
}

// Runs the act and waits for the frame painted after it; the milliseconds from the act's start.
template <typename Act>
double
time_to_frame (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames, Act act)
{
  const gint64 start = g_get_monotonic_time ();
  act ();
  frames.waiting = true;
  gtk_widget_queue_draw (GTK_WIDGET (scene));
  kf_bench::wait_for_paint (frames, "card-list-bench");
  const double taken = ms (frames.painted_at - start);
  kf_bench::settle (GTK_WIDGET (scene), "card-list-bench");
  return taken;
}

std::string
word_of (GtkWidget *row)
{
  g_autofree char *word = nullptr;
  g_object_get (row, "hieroglyph", &word, nullptr);
  return word ? word : "";
}

// The third row on screen's switch flipped, as a click does.
double
toggle_once (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames)
{
  GtkSwitch *learning = card_entry_get_is_learning_switch (KF_CARD_ENTRY (rows_on_screen (scene).at (2)));
  return time_to_frame (scene, frames, [&] { gtk_switch_set_active (learning, !gtk_switch_get_active (learning)); });
}

// "delete" on the second row on screen; the row after it takes its place.
double
delete_once (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames)
{
  GtkWidget *row = rows_on_screen (scene).at (1);
  const std::string word = word_of (row);
  const guint before = g_list_model_get_n_items (G_LIST_MODEL (gtk_list_view_get_model (memory_cards_edit_scene_get_list_view (scene))));
  const double taken = time_to_frame (scene, frames, [&] { g_signal_emit_by_name (card_entry_get_delete_button (KF_CARD_ENTRY (row)), "clicked"); });
  const guint after = g_list_model_get_n_items (G_LIST_MODEL (gtk_list_view_get_model (memory_cards_edit_scene_get_list_view (scene))));
  if (after + 1 != before || word_of (rows_on_screen (scene).at (1)) == word)
    die ("the delete did not take the row out of the list");
  return taken;
}

MemoryCardsNewScene *
open_editor (MemoryCardsEditScene *scene)
{
  GtkApplication *application = gtk_window_get_application (GTK_WINDOW (scene));
  for (GList *window = gtk_application_get_windows (application); window; window = window->next)
    if (KF_IS_MEMORY_CARDS_NEW_SCENE (window->data))
      return KF_MEMORY_CARDS_NEW_SCENE (window->data);
  return nullptr;
}

// "edit" on the first row on screen, the reading changed in the editor, then its Done: timed
// from Done to the list's frame that shows the new reading.
double
done_once (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames, int n)
{
  GtkWidget *row = rows_on_screen (scene).at (0);
  g_signal_emit_by_name (card_entry_get_edit_button (KF_CARD_ENTRY (row)), "clicked");
  kf_bench::wait_until ([scene] { return open_editor (scene) != nullptr; }, "the card editor", "card-list-bench");
  MemoryCardsNewScene *editor = open_editor (scene);
  kf_bench::wait_until ([editor] { return gtk_widget_get_mapped (GTK_WIDGET (editor)); }, "the card editor shown",
                        "card-list-bench");
  kf_bench::settle (GTK_WIDGET (editor), "card-list-bench");
  const std::string reading = "edited reading " + std::to_string (n);
  gtk_editable_set_text (GTK_EDITABLE (memory_cards_new_scene_get_reading_entry (editor)), reading.c_str ());
  const double taken = time_to_frame (scene, frames, [&] { g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked"); });
  g_autofree char *shown = nullptr;
  g_object_get (rows_on_screen (scene).at (0), "reading", &shown, nullptr);
  if (open_editor (scene) != nullptr || reading != shown)
    die ("the Done did not close the editor and show the edited reading");
  return taken;
}

// Enter in the search field holding the text; the number of items listed.
double
search_once (MemoryCardsEditScene *scene, kf_bench::FrameTimes &frames, const std::string &text, guint &listed)
{
  GtkSearchEntry *entry = memory_cards_edit_scene_get_search_entry (scene);
  gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ());
  const double taken = time_to_frame (scene, frames, [&] { g_signal_emit_by_name (entry, "activate"); });
  listed = g_list_model_get_n_items (G_LIST_MODEL (gtk_list_view_get_model (memory_cards_edit_scene_get_list_view (scene))));
  return taken;
}

// The search's own statement on a connection of its own, every row read.
double
bare_search (const std::string &text, long &rows)
{
  const gint64 start = g_get_monotonic_time ();
  kf::Connection db = kf::open_card_database ();
  rows = 0;
  std::size_t bytes = 0;
  kf::select_all_cards (db.get (), &text, [&] (const kf::CardRow &row) {
    rows++;
    bytes += row.hieroglyph.value_or ("").size () + row.reading.value_or ("").size ()
             + row.translation.value_or ("").size () + row.imagename.value_or ("").size ();
  });
  const double taken = ms (g_get_monotonic_time () - start);
  if (bytes == 0 && rows > 0)
    die ("the bare search read nothing");
  return taken;
}

// A word that only one card's texts contain: the longest word of the store, checked.
std::string
word_of_one_card ()
{
  kf::Connection db = kf::open_card_database ();
  kf::Statement longest = kf::prepare (db.get (), "SELECT hieroglyph FROM cards ORDER BY length(hieroglyph) DESC, id LIMIT 50");
  while (sqlite3_step (longest.get ()) == SQLITE_ROW)
    {
      const std::string word = reinterpret_cast<const char *> (sqlite3_column_text (longest.get (), 0));
      long rows = 0;
      bare_search (word, rows);
      if (rows == 1)
        return word;
    }
  die ("no word in the store is found by a search for one card only");
}

// A change by another program: a card's reading written again on a connection of its own.
void
change_from_outside ()
{
  kf::Connection db = kf::open_card_database ();
  exec (db.get (), "UPDATE cards SET reading = reading || '' WHERE id = (SELECT max(id) FROM cards)");
}

// What the user sees on arriving: the window hidden, then filled and shown as the navigation
// does it (load_cards and show_cards, then switch_scene's present). The time from its map to
// the end of its first painted frame, and whether that frame had rows on screen.
struct Unpainted
{
  double map_to_paint_ms = 0;
  bool rows_in_first_frame = false;
};

struct MapWatch
{
  MemoryCardsEditScene *scene;
  gint64 mapped_at = 0;
  gint64 painted_at = 0;
  bool rows = false;
};

void
on_map (GtkWidget *, gpointer data) noexcept
{
  auto *watch = static_cast<MapWatch *> (data);
  if (watch->mapped_at == 0)
    watch->mapped_at = g_get_monotonic_time ();
}

void
on_first_paint (GdkFrameClock *, gpointer data) noexcept
{
  auto *watch = static_cast<MapWatch *> (data);
  if (watch->mapped_at == 0 || watch->painted_at != 0)
    return;
  watch->painted_at = g_get_monotonic_time ();
  const RowsOnShow shown = rows_on_show (watch->scene);
  watch->rows = shown.items > 0 && shown.mapped > 0;
}

Unpainted
arrive_from_hidden (MemoryCardsEditScene *scene)
{
  gtk_widget_set_visible (GTK_WIDGET (scene), FALSE);
  kf_bench::settle (nullptr, "card-list-bench");
  MapWatch watch { scene };
  const gulong map_handler = g_signal_connect (scene, "map", G_CALLBACK (on_map), &watch);
  memory_cards_edit_scene_load_cards (scene, nullptr);
  memory_cards_edit_scene_show_cards (scene);
  gtk_window_present (GTK_WINDOW (scene));
  GdkFrameClock *clock = gtk_widget_get_frame_clock (GTK_WIDGET (scene));
  const gulong paint_handler = g_signal_connect (clock, "after-paint", G_CALLBACK (on_first_paint), &watch);
  kf_bench::wait_until ([&watch] { return watch.painted_at != 0; }, "the first frame after the map", "card-list-bench");
  g_signal_handler_disconnect (clock, paint_handler);
  g_signal_handler_disconnect (scene, map_handler);
  kf_bench::settle (GTK_WIDGET (scene), "card-list-bench");
  return { ms (watch.painted_at - watch.mapped_at), watch.rows };
}

// ---- one run: a process of its own ----

// The figures of one run, in the order of the line it prints for the parent.
struct RunFigures
{
  double floor_ms = 0, first_ms = 0, load_ms = 0, show_ms = 0, layout_ms = 0, paint_ms = 0, later_ms = 0;
  double rss_before = 0, rss_first = 0, rss_last = 0, hwm_first = 0, hwm_last = 0;
  double rss_loaded = 0, rss_shown = 0, rss_painted = 0;  // during the first arrival
  double toggle_ms = 0, delete_ms = 0, done_ms = 0;         // medians of the run's actions
  double search_one_ms = 0, search_one_floor_ms = 0, search_all_ms = 0, search_all_floor_ms = 0;
  double search_all_rows = 0;
  double outside_ms = 0;  // an arrival after another program changed the store
  double unpainted_ms = 0, rows_in_first_frame = 0;
  double anon_before = 0, anon_first = 0;  // RssAnon: the part of VmRSS that no file backs
};

// The fields in the order of the figures line.
constexpr double RunFigures::*figure_fields[] = {
  &RunFigures::floor_ms, &RunFigures::first_ms, &RunFigures::load_ms, &RunFigures::show_ms, &RunFigures::layout_ms,
  &RunFigures::paint_ms, &RunFigures::later_ms, &RunFigures::rss_before, &RunFigures::rss_first, &RunFigures::rss_last,
  &RunFigures::hwm_first, &RunFigures::hwm_last, &RunFigures::rss_loaded, &RunFigures::rss_shown,
  &RunFigures::rss_painted, &RunFigures::toggle_ms, &RunFigures::delete_ms, &RunFigures::done_ms,
  &RunFigures::search_one_ms, &RunFigures::search_one_floor_ms, &RunFigures::search_all_ms,
  &RunFigures::search_all_floor_ms, &RunFigures::search_all_rows, &RunFigures::outside_ms, &RunFigures::unpainted_ms,
  &RunFigures::rows_in_first_frame, &RunFigures::anon_before, &RunFigures::anon_first,
};

using kf_bench::figures_tag;

int
measure_run (const Options &options)
{
  kf_bench::FrameTimes frames;
  MemoryCardsEditScene *scene = kf_bench::open_card_list (frames, "card-list-bench");
  if (scene == nullptr)
    return 77;

  // One untimed read warms the file cache and the library; the floor is timed on both sides of
  // the first arrival, so that a change of pace of the machine weighs on both alike.
  const FloorRead expected = bare_query ();
  std::vector<double> floor_runs;
  time_floor (expected, options.floor_runs, floor_runs);
  kf_bench::settle (GTK_WIDGET (scene), "card-list-bench");

  // The first arrival: the window was shown with the empty list its construction builds.
  RunFigures f;
  f.rss_before = status_mb ("VmRSS");
  f.anon_before = status_mb ("RssAnon");
  const Arrival first = arrive (scene, frames);
  const RowsOnShow shown = rows_on_show (scene);
  kf_bench::settle (GTK_WIDGET (scene), "card-list-bench");  // what the frame put off happens before the reading
  f.rss_first = status_mb ("VmRSS");
  f.anon_first = status_mb ("RssAnon");
  f.hwm_first = status_mb ("VmHWM");
  if (shown.items != static_cast<guint> (expected.rows) || shown.mapped == 0)
    die ("the list on show has " + std::to_string (shown.items) + " items and " + std::to_string (shown.mapped)
         + " rows on screen");
  time_floor (expected, options.floor_runs, floor_runs);

  std::vector<double> later;
  for (long a = 0; a < options.arrivals; a++)
    {
      later.push_back (arrive (scene, frames).frame_ms);
      kf_bench::settle (GTK_WIDGET (scene), "card-list-bench");
    }
  f.rss_last = status_mb ("VmRSS");
  f.hwm_last = status_mb ("VmHWM");

  f.floor_ms = median (floor_runs);
  f.first_ms = first.frame_ms;
  f.load_ms = first.load_ms;
  f.show_ms = first.show_ms;
  f.layout_ms = first.layout_ms;
  f.paint_ms = first.paint_ms;
  f.rss_loaded = first.rss_loaded;
  f.rss_shown = first.rss_shown;
  f.rss_painted = first.rss_painted;
  f.later_ms = median (later);

  // The actions, each on rows of the list the last arrival showed.
  std::vector<double> toggles, deletes, dones;
  for (long a = 0; a < options.actions; a++)
    toggles.push_back (toggle_once (scene, frames));
  for (long a = 0; a < options.actions; a++)
    deletes.push_back (delete_once (scene, frames));
  for (long a = 0; a < options.actions; a++)
    dones.push_back (done_once (scene, frames, static_cast<int> (a)));
  f.toggle_ms = median (toggles);
  f.delete_ms = median (deletes);
  f.done_ms = median (dones);

  // The window hidden and shown again by the navigation, after another program changed the store.
  change_from_outside ();
  const Unpainted unpainted = arrive_from_hidden (scene);
  f.unpainted_ms = unpainted.map_to_paint_ms;
  f.rows_in_first_frame = unpainted.rows_in_first_frame ? 1 : 0;
  change_from_outside ();
  f.outside_ms = arrive (scene, frames).frame_ms;
  kf_bench::settle (GTK_WIDGET (scene), "card-list-bench");

  const std::string one = word_of_one_card ();
  std::vector<double> one_times, one_floors, all_times, all_floors;
  guint listed = 0;
  long rows = 0;
  for (long a = 0; a < options.actions; a++)
    {
      one_times.push_back (search_once (scene, frames, one, listed));
      if (listed != 1)
        die ("the search for one card listed " + std::to_string (listed));
      one_floors.push_back (bare_search (one, rows));
      all_times.push_back (search_once (scene, frames, "%", listed));
      all_floors.push_back (bare_search ("%", rows));
      if (static_cast<long> (listed) != rows)
        die ("the search for every card listed " + std::to_string (listed) + " of " + std::to_string (rows));
    }
  f.search_one_ms = median (one_times);
  f.search_one_floor_ms = median (one_floors);
  f.search_all_ms = median (all_times);
  f.search_all_floor_ms = median (all_floors);
  f.search_all_rows = static_cast<double> (rows);

  std::printf ("  floor runs, ms: %s\n", join (floor_runs).c_str ());
  std::printf ("  switches, ms: %s; deletes: %s; Done: %s\n", join (toggles).c_str (), join (deletes).c_str (),
               join (dones).c_str ());
  std::printf ("  search for \"%s\" (1 card), ms: %s, bare %s; for \"%%\" (%ld cards): %s, bare %s\n", one.c_str (),
               join (one_times).c_str (), join (one_floors).c_str (), rows, join (all_times).c_str (),
               join (all_floors).c_str ());
  std::printf ("  the first frame: %u items in the list, %d row widgets bound, %d of them on screen, the first \"%s\"\n",
               shown.items, shown.rows, shown.mapped, shown.first_word.c_str ());
  if (!later.empty ())
    std::printf ("  later arrivals, ms: %s\n", join (later).c_str ());
  std::printf ("%s", figures_tag);
  for (double RunFigures::*field : figure_fields)
    std::printf (" %.3f", f.*field);
  std::printf ("\n");

  GtkApplication *application = gtk_window_get_application (GTK_WINDOW (scene));
  gtk_window_destroy (GTK_WINDOW (scene));
  g_object_unref (application);  // the reference open_card_list made it with
  return 0;
}

// Starts this program again on the store in HOME; its figures, or 77 when it has no display.
int
start_run (const Options &options, RunFigures &figures)
{
  std::string out;
  if (kf_bench::run_again ({ "--arrivals", std::to_string (options.arrivals), "--floor-runs",
                             std::to_string (options.floor_runs), "--actions", std::to_string (options.actions) },
                           nullptr, out, "card-list-bench")
      == 77)
    return 77;
  std::istringstream line (out);
  for (double RunFigures::*field : figure_fields)
    if (!(line >> figures.*field))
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

std::vector<double>
ratios (const std::vector<RunFigures> &runs, double RunFigures::*numerator)
{
  std::vector<double> values;
  for (const RunFigures &run : runs)
    values.push_back (run.*numerator / run.floor_ms);
  return values;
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
        options.arrivals = number_argument (argv[++i], 0);
      else if (arg == "--runs" && has_value)
        options.runs = number_argument (argv[++i]);
      else if (arg == "--floor-runs" && has_value)
        options.floor_runs = number_argument (argv[++i]);
      else if (arg == "--actions" && has_value)
        options.actions = number_argument (argv[++i]);
      else if (arg == "--run")
        options.run = true;
      else
        usage ();
    }
  if (options.run)
    return measure_run (options);

  if (!options.store.empty ())
    {
      options.store = fs::absolute (options.store);
      if (!fs::is_regular_file (options.store))
        die ("no store at " + options.store);
    }
  char folder[] = "/tmp/kf-card-list-bench-XXXXXX";
  if (mkdtemp (folder) == nullptr || chdir (folder) != 0)
    die ("cannot create a work folder in /tmp");
  setenv ("HOME", folder, 1);  // the runs inherit it
  kf::init_storage ();

  std::printf ("Card list benchmark (%s build)\n", KF_BUILDTYPE);
  kf_bench::warn_unless_release ();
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
  std::printf ("  %ld runs, each a process of its own: the floor (open_card_database + select_all_cards reading the\n"
               "  five columns of every row) %ld times before the first arrival and %ld times after it, the first\n"
               "  arrival, then %ld more arrivals\n\n",
               options.runs, options.floor_runs, options.floor_runs, options.arrivals);
  std::fflush (stdout);

  std::vector<RunFigures> runs;
  for (long r = 0; r < options.runs; r++)
    {
      std::printf ("run %ld\n", r + 1);
      RunFigures figures;
      if (start_run (options, figures) == 77)
        {
          std::fprintf (stderr, "card-list-bench: no display\n");
          fs::remove_all (folder);
          return 77;
        }
      const RunFigures &f = figures;
      std::printf ("  floor %.1f ms, first arrival %.1f ms (%.2f x): load_cards %.1f, show_cards %.1f, layout %.1f, "
                   "paint %.1f\n", f.floor_ms, f.first_ms, f.first_ms / f.floor_ms, f.load_ms, f.show_ms, f.layout_ms,
                   f.paint_ms);
      std::printf ("  resident %.1f MB before, during the first arrival +%.1f in load_cards, +%.1f in show_cards,\n"
                   "  +%.1f in the frame; %.1f after the first arrival, %.1f after the last\n", f.rss_before,
                   f.rss_loaded - f.rss_before, f.rss_shown - f.rss_loaded, f.rss_painted - f.rss_shown, f.rss_first,
                   f.rss_last);
      std::fflush (stdout);
      runs.push_back (figures);
    }

  const double floor = median (column (runs, &RunFigures::floor_ms));
  const double first = median (column (runs, &RunFigures::first_ms));
  const double ratio = median (ratios (runs, &RunFigures::first_ms));
  std::vector<double> first_growths, later_growths, later_peaks;
  for (const RunFigures &run : runs)
    {
      first_growths.push_back (run.rss_first - run.rss_before);
      later_growths.push_back (run.rss_last / run.rss_first - 1.0);
      later_peaks.push_back (run.hwm_last / run.rss_first - 1.0);
    }
  const double first_growth = median (first_growths);
  const double later_growth = median (later_growths);
  std::vector<double> later_growths_mb;
  for (const RunFigures &run : runs)
    later_growths_mb.push_back (run.rss_last - run.rss_first);
  const double later_growth_mb = median (later_growths_mb);
  const double later_ratio = median (ratios (runs, &RunFigures::later_ms));
  const bool arrival_pass = ratio <= arrival_target;
  const bool later_pass = options.arrivals == 0 || later_ratio <= later_arrival_target;
  const bool first_growth_pass = first_growth <= first_growth_target_mb;
  const bool later_growth_pass = options.arrivals == 0 || later_growth_mb <= later_growth_target_mb;

  // Each median with the lowest and highest run beside it.
  auto phase = [&] (const char *name, double RunFigures::*field) {
    const std::vector<double> values = column (runs, field);
    std::printf ("    %-12s %8.1f ms %s, %.2f x the floor\n", name, median (values), spread (values).c_str (),
                 median (ratios (runs, field)));
  };
  std::printf ("\nmedians of %ld runs\n", options.runs);
  std::printf ("  bare select_all_cards (floor)  %8.1f ms %s\n", floor,
               spread (column (runs, &RunFigures::floor_ms)).c_str ());
  std::printf ("  first arrival, to the frame    %8.1f ms %s\n", first,
               spread (column (runs, &RunFigures::first_ms)).c_str ());
  phase ("load_cards", &RunFigures::load_ms);
  phase ("show_cards", &RunFigures::show_ms);
  phase ("layout", &RunFigures::layout_ms);
  phase ("paint", &RunFigures::paint_ms);
  std::printf ("    ratio of every run: %s\n", join (ratios (runs, &RunFigures::first_ms), "%.2f").c_str ());
  std::printf ("  arrival / floor %.2f %s   target <= %.1f       %s\n", ratio,
               spread (ratios (runs, &RunFigures::first_ms), "%.2f").c_str (), arrival_target, verdict (arrival_pass));
  if (options.arrivals > 0)
    std::printf ("  later arrivals, to the frame   %8.1f ms %s: %.2f x the floor   target <= %.1f   %s\n",
                 median (column (runs, &RunFigures::later_ms)), spread (column (runs, &RunFigures::later_ms)).c_str (),
                 later_ratio, later_arrival_target, verdict (later_pass));
  std::printf ("  an arrival after another program changed the store %8.1f ms %s: %.2f x the floor (no target)\n",
               median (column (runs, &RunFigures::outside_ms)), spread (column (runs, &RunFigures::outside_ms)).c_str (),
               median (ratios (runs, &RunFigures::outside_ms)));

  // Each action's median of the runs' medians, against its target in milliseconds.
  bool actions_pass = true;
  auto action = [&] (const char *name, double RunFigures::*field) {
    const std::vector<double> values = column (runs, field);
    const bool pass = median (values) <= action_target_ms;
    actions_pass = actions_pass && pass;
    std::printf ("  %-31s%8.1f ms %s   target <= %.0f ms   %s\n", name, median (values), spread (values).c_str (),
                 action_target_ms, verdict (pass));
  };
  std::printf ("\nactions, to the frame that shows their result (medians of %ld each per run)\n", options.actions);
  action ("learning switch", &RunFigures::toggle_ms);
  action ("delete of a row", &RunFigures::delete_ms);
  action ("Done of an edit", &RunFigures::done_ms);
  action ("search for one card", &RunFigures::search_one_ms);
  std::printf ("    its bare query               %8.1f ms %s\n", median (column (runs, &RunFigures::search_one_floor_ms)),
               spread (column (runs, &RunFigures::search_one_floor_ms)).c_str ());
  std::vector<double> all_ratios;
  for (const RunFigures &run : runs)
    all_ratios.push_back (run.search_all_ms / run.search_all_floor_ms);
  const double all_ratio = median (all_ratios);
  const bool search_all_pass = all_ratio <= search_all_target;
  std::printf ("  search for every card (%.0f)  %8.1f ms %s, its bare query %.1f ms: %.2f x   target <= %.1f   %s\n",
               median (column (runs, &RunFigures::search_all_rows)), median (column (runs, &RunFigures::search_all_ms)),
               spread (column (runs, &RunFigures::search_all_ms)).c_str (),
               median (column (runs, &RunFigures::search_all_floor_ms)), all_ratio, search_all_target,
               verdict (search_all_pass));

  std::vector<double> rows_first;
  for (const RunFigures &run : runs)
    rows_first.push_back (run.rows_in_first_frame);
  const bool rows_pass = std::all_of (rows_first.begin (), rows_first.end (), [] (double v) { return v > 0; });
  const double unpainted = median (column (runs, &RunFigures::unpainted_ms));
  const bool unpainted_pass = rows_pass && unpainted <= unpainted_target_ms;
  std::printf ("\nthe window filled and then shown, as the navigation does (another program changed the store)\n");
  std::printf ("  from its map to its first painted frame %8.1f ms %s; rows in that frame in %ld of %zu runs   "
               "target <= %.0f ms, rows in every run   %s\n",
               unpainted, spread (column (runs, &RunFigures::unpainted_ms)).c_str (),
               static_cast<long> (std::count_if (rows_first.begin (), rows_first.end (), [] (double v) { return v > 0; })),
               rows_first.size (), unpainted_target_ms, verdict (unpainted_pass));

  std::printf ("\nresident memory (VmRSS, after each arrival's frame, once the window has settled)\n");
  std::printf ("  before the first arrival       %8.1f MB %s\n", median (column (runs, &RunFigures::rss_before)),
               spread (column (runs, &RunFigures::rss_before)).c_str ());
  std::vector<double> in_load, in_show, in_frame;
  for (const RunFigures &run : runs)
    {
      in_load.push_back (run.rss_loaded - run.rss_before);
      in_show.push_back (run.rss_shown - run.rss_loaded);
      in_frame.push_back (run.rss_painted - run.rss_shown);
    }
  std::printf ("    the first arrival adds         %.1f MB %s in load_cards, %.1f %s in show_cards, %.1f %s in the frame\n",
               median (in_load), spread (in_load).c_str (), median (in_show), spread (in_show).c_str (),
               median (in_frame), spread (in_frame).c_str ());
  std::printf ("  after the first arrival        %8.1f MB: growth %.1f MB %s   target <= %.0f MB   %s\n",
               median (column (runs, &RunFigures::rss_first)), first_growth, spread (first_growths).c_str (),
               first_growth_target_mb, verdict (first_growth_pass));
  std::vector<double> anon_growths;
  for (const RunFigures &run : runs)
    anon_growths.push_back (run.anon_first - run.anon_before);
  std::printf ("    of the growth, not backed by a file (RssAnon) %.1f MB %s; the rest is mostly font files read for the first\n"
               "    texts shown\n", median (anon_growths), spread (anon_growths).c_str ());
  if (options.arrivals > 0)
    {
      std::vector<double> later_percent, peak_percent;
      for (double g : later_growths)
        later_percent.push_back (g * 100);
      for (double g : later_peaks)
        peak_percent.push_back (g * 100);
      std::printf ("  after %2ld more arrivals         %8.1f MB: %+.1f MB (%+.1f%%) %s over the size after the first   "
                   "target <= %+.1f MB   %s\n",
                   options.arrivals, median (column (runs, &RunFigures::rss_last)), later_growth_mb, later_growth * 100,
                   spread (later_growths_mb).c_str (), later_growth_target_mb, verdict (later_growth_pass));
      std::printf ("  highest during them (VmHWM)    %8.1f MB: %+.1f%% %s over the size after the first (no target)\n",
                   median (column (runs, &RunFigures::hwm_last)), median (later_peaks) * 100,
                   spread (peak_percent, "%+.1f%%").c_str ());
    }

  const bool all_pass = arrival_pass && later_pass && actions_pass && search_all_pass && unpainted_pass
                        && first_growth_pass && later_growth_pass;
  std::printf ("\n%s\n", all_pass ? "all targets met" : "a target was missed");
  fs::remove_all (folder);
  return all_pass ? 0 : 1;
}
