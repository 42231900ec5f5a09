// The Progress window on a large store: 200,000 cards, 20,000 of them with a schedule, and a
// million reviews over the past year, with scheduling on so that the window shows the year's
// calendar and the days in a row. The arrival (progress_scene_load: every count read from the
// store and put on the labels, charts and calendar) until the frame that shows it has been
// painted, against the bare read_progress and read_review_year in the same process; then the
// same through the navigation, from a click on "Progress" in the card setup (the window shown,
// the other hidden, everything read) until the frame is painted. Target: an arrival median within 100 ms.
//
// Run on a release build under a display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- build-release/bench/progress-bench [arrivals]
#include "bench_build.hpp"
#include "bench_frames.hpp"
#include "bench_stats.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "resources.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/review_year.hpp"
#include "scenes.hpp"
#include "schedule/schedule_store.hpp"
#include "storage.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/cards/progress/progress_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int card_count = 200000;
constexpr int schedule_count = 20000;
constexpr int review_count = 1000000;
constexpr int review_days = 365;
constexpr double arrival_target_ms = 100.0;

double
ms (gint64 microseconds)
{
  return microseconds / 1000.0;
}

void
exec (sqlite3 *db, const std::string &sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    {
      std::fprintf (stderr, "%s: %s\n", sql.c_str (), error ? error : "?");
      std::exit (1);
    }
}

// Every fourth card being learnt (ids 1, 5, 9, …), the first 20,000 of those with a schedule (a third of them
// mature), due from a week ago to two months ahead; the reviews spread evenly over the past year
// and over the scheduled cards, mostly reviews of due cards, one in eight answered wrong. Every
// card has a picture, so that the quiz can ask them all and the window counts them all.
void
fill_store (gint64 now_ms)
{
  kf::Connection db = kf::open_card_database ();
  exec (db.get (), "BEGIN");
  exec (db.get (), "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       + std::to_string (card_count - 1) + ") "
                       "INSERT INTO cards (hieroglyph, reading, translation, is_learning, imagename) "
                       "SELECT '単語' || i, 'たんご' || i, 'word number ' || i, i % 4 = 0, 'picture' || i || '.png' "
                       "FROM n");
  // The tables with every index the program gives them, so that the counting runs on what a
  // store of the card quiz's answers holds.
  kf::create_schedule_tables (db.get ());
  const std::string day = "86400000";
  exec (db.get (), "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       + std::to_string (schedule_count - 1) + ") "
                       "INSERT INTO schedule SELECT id, CASE WHEN k % 10 = 0 THEN 1 ELSE 2 END, 0, "
                       + std::to_string (now_ms) + " + (k % 67 - 7) * " + day + ", 5.0, 5.0, "
                       "CASE WHEN k % 3 = 0 THEN 40 ELSE k % 20 END, 10, 1, " + std::to_string (now_ms) + " "
                       "FROM (SELECT i AS k, 1 + 4 * i AS id FROM n)");
  exec (db.get (), "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       + std::to_string (review_count - 1) + ") "
                       "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                       "scheduled_days, stability, difficulty) "
                       "SELECT 1 + 4 * ((i * 7919) % " + std::to_string (schedule_count) + "), "
                       + std::to_string (now_ms) + " - " + std::to_string (review_days) + " * " + day + " + i * ("
                       + std::to_string (review_days) + " * " + day + " / " + std::to_string (review_count) + "), "
                       "CASE WHEN i % 8 = 0 THEN 1 ELSE 3 END, CASE WHEN i % 5 = 0 THEN 1 ELSE 2 END, 3, 5, 5.0, 5.0 "
                       "FROM n");
  exec (db.get (), "COMMIT");
}

std::string
spread (std::vector<double> values)
{
  std::sort (values.begin (), values.end ());
  char text[80];
  std::snprintf (text, sizeof text, "(lowest %.1f, highest %.1f)", values.front (), values.back ());
  return text;
}

}  // namespace

int
main (int argc, char **argv)
{
  const int arrivals = argc > 1 ? std::clamp (std::atoi (argv[1]), 1, 10000) : 25;
  setenv ("GSK_RENDERER", "cairo", 0);  // no GL under Xvfb
  // The card setup binds its switches: never to the user's own settings store.
  setenv ("GSETTINGS_BACKEND", "memory", 1);
  setenv ("GSETTINGS_SCHEMA_DIR", KF_SCHEMA_DIR, 0);
  char folder[] = "/tmp/kf-progress-bench-XXXXXX";
  if (mkdtemp (folder) == nullptr || chdir (folder) != 0)
    return 1;
  setenv ("HOME", folder, 1);
  kf::register_resources ();
  kf::init_storage ();
  if (!gtk_init_check ())
    {
      std::fprintf (stderr, "no display\n");
      std::filesystem::remove_all (folder);
      return 77;
    }

  GDateTime *now = g_date_time_new_now_local ();
  const gint64 filling = g_get_monotonic_time ();
  fill_store (g_date_time_to_unix (now) * 1000);
  std::printf ("progress-bench (%s build): %d cards, %d schedules, %d reviews over %d days (filled in %.0f ms)\n",
               KF_BUILDTYPE, card_count, schedule_count, review_count, review_days,
               ms (g_get_monotonic_time () - filling));

  std::vector<double> bare;
  kf::Progress progress;
  for (int i = 0; i < arrivals; ++i)
    {
      const gint64 start = g_get_monotonic_time ();
      kf::Connection db = kf::open_card_database ();
      progress = kf::read_progress (db.get (), now, {});
      bare.push_back (ms (g_get_monotonic_time () - start));
    }
  std::vector<double> bare_year;
  kf::ReviewYear year;
  for (int i = 0; i < arrivals; ++i)
    {
      const gint64 start = g_get_monotonic_time ();
      kf::Connection db = kf::open_card_database ();
      year = kf::read_review_year (db.get (), now);
      bare_year.push_back (ms (g_get_monotonic_time () - start));
    }
  std::uint64_t in_year = 0;
  for (const std::uint32_t day : year.reviews)
    in_year += day;
  std::uint32_t month = 0;
  for (const kf::DayAnswers &day : progress.answers)
    month += day.right + day.wrong;
  std::printf ("counted: %llu learning (%llu new, %llu young, %llu mature), %u answers in 30 days, %u due today\n",
               static_cast<unsigned long long> (progress.cards.learning),
               static_cast<unsigned long long> (progress.cards.fresh),
               static_cast<unsigned long long> (progress.cards.young),
               static_cast<unsigned long long> (progress.cards.mature), month, progress.due[0]);

  std::printf ("the year: %llu reviews, %u days in a row (longest %u)\n", static_cast<unsigned long long> (in_year),
               year.streak, year.longest);

  {
    g_autoptr (GSettings) settings = kf::open_quiz_settings ();
    g_settings_set_boolean (settings, kf::card_quiz_key::scheduling, TRUE);
  }
  g_object_set (gtk_settings_get_default (), "gtk-cursor-blink", FALSE, nullptr);
  GtkApplication *application = gtk_application_new ("org.brimvex.kotoba-flashdeck.bench", G_APPLICATION_NON_UNIQUE);
  g_autoptr (GError) error = nullptr;
  if (!g_application_register (G_APPLICATION (application), nullptr, &error))
    {
      std::fprintf (stderr, "cannot register the application: %s\n", error->message);
      return 1;
    }
  GtkApplication *const first_application = application;
  ProgressScene *scene = progress_scene_new (application);
  gtk_window_present (GTK_WINDOW (scene));
  kf_bench::wait_until ([scene] { return gtk_widget_get_mapped (GTK_WIDGET (scene)); }, "the window mapped",
                        "progress-bench");
  kf_bench::FrameTimes frames;
  kf_bench::watch_frames (GTK_WIDGET (scene), frames);
  kf_bench::settle (GTK_WIDGET (scene), "progress-bench");

  std::vector<double> loads, arrivals_ms;
  for (int i = 0; i < arrivals; ++i)
    {
      const gint64 start = g_get_monotonic_time ();
      progress_scene_load (scene);
      const gint64 loaded = g_get_monotonic_time ();
      // The new numbers queue a redraw; the explicit one makes sure the frame paints.
      frames.waiting = true;
      gtk_widget_queue_draw (GTK_WIDGET (scene));
      kf_bench::wait_for_paint (frames, "progress-bench");
      loads.push_back (ms (loaded - start));
      arrivals_ms.push_back (ms (frames.painted_at - start));
      kf_bench::settle (GTK_WIDGET (scene), "progress-bench");
    }

  // The figures count only with the calendar painted among the rest.
  if (!gtk_widget_get_mapped (GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_PROGRESS_SCENE,
                                                                          "calendar"))))
    {
      std::fprintf (stderr, "progress-bench: the calendar is not shown\n");
      return 1;
    }
  gtk_window_destroy (GTK_WINDOW (scene));

  // The same through the windows the program builds, in an application of their own so that
  // their ids are those of the first activation: a click on "Progress", after the card setup.
  GtkApplication *navigation = gtk_application_new ("org.brimvex.kotoba-flashdeck.bench-navigation",
                                                    G_APPLICATION_NON_UNIQUE);
  if (!g_application_register (G_APPLICATION (navigation), nullptr, &error))
    {
      std::fprintf (stderr, "cannot register the application: %s\n", error->message);
      return 1;
    }
  application = navigation;
  kf::build_scenes (application, nullptr);
  auto *setup = KF_MEMORY_CARDS_SETUP_SCENE (gtk_application_get_window_by_id (application, kf::scene::memory_cards_setup));
  auto *shown = GTK_WIDGET (gtk_application_get_window_by_id (application, kf::scene::progress));
  kf::switch_scene (application, kf::scene::progress);
  kf_bench::wait_until ([shown] { return gtk_widget_get_mapped (shown); }, "the progress window mapped", "progress-bench");
  kf_bench::FrameTimes shown_frames;
  kf_bench::watch_frames (shown, shown_frames);
  std::vector<double> clicks;
  for (int i = 0; i < arrivals; ++i)
    {
      kf::switch_scene (application, kf::scene::memory_cards_setup);
      kf_bench::settle (GTK_WIDGET (setup), "progress-bench");
      shown_frames.waiting = true;
      const gint64 start = g_get_monotonic_time ();
      g_signal_emit_by_name (memory_cards_setup_scene_get_progress_button (setup), "clicked");
      kf_bench::wait_for_paint (shown_frames, "progress-bench");
      clicks.push_back (ms (shown_frames.painted_at - start));
    }

  const double arrival = std::max (kf_bench::median (arrivals_ms), kf_bench::median (clicks));
  std::printf ("medians of %d arrivals\n", arrivals);
  std::printf ("  read_progress alone             %8.1f ms %s\n", kf_bench::median (bare), spread (bare).c_str ());
  std::printf ("  read_review_year alone          %8.1f ms %s\n", kf_bench::median (bare_year),
               spread (bare_year).c_str ());
  std::printf ("  progress_scene_load             %8.1f ms %s\n", kf_bench::median (loads), spread (loads).c_str ());
  std::printf ("  arrival until painted           %8.1f ms %s\n", kf_bench::median (arrivals_ms),
               spread (arrivals_ms).c_str ());
  std::printf ("  click on Progress until painted %8.1f ms %s\n", kf_bench::median (clicks), spread (clicks).c_str ());
  std::printf ("target: both medians within %.0f ms: %s\n", arrival_target_ms,
               arrival <= arrival_target_ms ? "met" : "NOT met");

  while (GList *windows = gtk_application_get_windows (navigation))
    gtk_window_destroy (GTK_WINDOW (windows->data));
  g_object_unref (navigation);
  g_object_unref (first_application);
  g_date_time_unref (now);
  std::filesystem::remove_all (folder);
  return arrival <= arrival_target_ms ? 0 : 1;
}
