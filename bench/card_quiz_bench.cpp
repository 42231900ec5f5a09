// The card quiz on a large store: the time from Enter in the answer entry until the next card is
// on screen, against the bare select_random_learning_card query, in one run. Then the same with
// an index on is_learning, which start-up does not create today. Then, on the indexed store, the
// meaning prompt on against off: with every learning card holding a picture (the cost of reading
// the options), then with half and with none of them holding one (cards asked by their meaning).
//
// Measured with the accessibility bus on, as every screen-reader user has it: without a session
// bus the bench starts itself again under a private one (dbus-run-session), and it refuses to
// run when GTK's accessibility is off (GTK_A11Y=none) or the accessibility bus does not answer.
// Besides the time to the painted frame it takes the processor time of each answer, from Enter
// until everything the answer set off has run, against that of the bare query.
//
// Run on a release build under a display:
//   xvfb-run -a -s '-screen 0 1280x1024x24' build-release/bench/card-quiz-bench [answers [picture side]]
#include "bench_frames.hpp"
#include "bench_pictures.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "resources.hpp"
#include "storage.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/card_display/card_display.hpp"

#include <algorithm>
#include <glib/gstdio.h>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int card_count = 200000;
constexpr int learning_every = 4;  // 50,000 cards being learnt
constexpr int picture_count = 4;
int picture_side = 512;  // the template's own request; the display asks for 256
constexpr int warm_up = 5;

double
ms (gint64 microseconds)
{
  return microseconds / 1000.0;
}

// The median of a series, with its lowest and highest value beside it.
struct Spread
{
  double median, lowest, highest;
};

Spread
spread (std::vector<double> values)
{
  std::sort (values.begin (), values.end ());
  const std::size_t n = values.size ();
  return { n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front (), values.back () };
}

void
exec (sqlite3 *db, const char *sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
      std::fprintf (stderr, "%s: %s\n", sql, error ? error : "?");
      std::exit (1);
    }
}

// Cards as the dictionary import and the card editor leave them: words without pictures, and
// every fourth card being learnt with one of a few stored pictures.
void
fill_store ()
{
  kf::Connection db = kf::open_card_database ();
  exec (db.get (), "BEGIN");
  const std::string fill =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string (card_count - 1) + ") "
    "INSERT INTO cards (imagename, hieroglyph, reading, translation, is_learning) "
    "SELECT CASE WHEN i % " + std::to_string (learning_every) + " = 0 THEN 'picture' || (i / "
    + std::to_string (learning_every) + " % " + std::to_string (picture_count) + ") || '.png' END, "
    "'単語' || i, 'たんご' || i, 'word number ' || i || ';meaning', i % " + std::to_string (learning_every) + " = 0 FROM n";
  exec (db.get (), fill.c_str ());
  exec (db.get (), "COMMIT");

  kf::make_folders (kf::images_path ());
  if (const std::string error = kf_bench::write_pictures (kf::images_path (), picture_count, picture_side);
      !error.empty ())
    {
      std::fprintf (stderr, "%s\n", error.c_str ());
      std::exit (1);
    }
}

std::string
query_plan (sqlite3 *db)
{
  std::string plan;
  const std::string explain = std::string ("EXPLAIN QUERY PLAN ") + kf::sql::select_random_learning_card;
  kf::Statement statement = kf::prepare (db, explain.c_str ());
  while (sqlite3_step (statement.get ()) == SQLITE_ROW)
    plan += (plan.empty () ? "" : "; ") + std::string (reinterpret_cast<const char *> (sqlite3_column_text (statement.get (), 3)));
  return plan;
}

// The processor time this process (all its threads) has used, in milliseconds.
double
cpu_ms ()
{
  timespec now {};
  clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct Figures
{
  // The window's own overhead: per answer, the frame's time less the bare query's.
  Spread query, handler, frame, overhead;
  // Processor time: of the bare query, and of an answer from Enter until everything it set off
  // (the frame, the picture's decoding, what the accessibility bus is told) is done.
  Spread query_cpu, answer_cpu;
};

// Every answer's times, so that rounds measured apart can be summed up as one.
struct Samples
{
  std::vector<double> query, handler, frame, overhead, query_cpu, answer_cpu;
  Figures medians () const
  {
    return { spread (query), spread (handler), spread (frame), spread (overhead), spread (query_cpu), spread (answer_cpu) };
  }
};

void
measure_into (Samples &samples, MemoryCardsGameScene *scene, kf_bench::FrameTimes &frames, int answers)
{
  auto *display = KF_CARD_DISPLAY (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_MEMORY_CARDS_GAME_SCENE,
                                                                   "card_display"));
  GtkEntry *entry = card_display_get_answer_entry (display);
  kf::Connection db = kf::open_card_database ();
  auto &[query, handler, frame, overhead, query_cpu, answer_cpu] = samples;

  for (int i = -warm_up; i < answers; i++)
    {
      const double query_cpu_start = cpu_ms ();
      gint64 start = g_get_monotonic_time ();
      bool picked = false;
      kf::select_random_learning_card (db.get (), [&] (const kf::CardRow &) { picked = true; });
      const gint64 queried = g_get_monotonic_time ();
      const double query_cpu_ms = cpu_ms () - query_cpu_start;
      if (!picked)
        {
          std::fprintf (stderr, "no learning card in the bench store\n");
          std::exit (1);
        }

      // The card shown, its picture and the typed answer are each on screen before Enter is timed.
      kf_bench::settle (GTK_WIDGET (scene), "card-quiz-bench");
      // Half right, half wrong: a wrong answer also sets and shows the feedback line.
      g_autofree char *word = nullptr;
      g_object_get (display, "hieroglyph", &word, nullptr);
      gtk_editable_set_text (GTK_EDITABLE (entry), i % 2 ? word : "wrong");
      kf_bench::settle (GTK_WIDGET (scene), "card-quiz-bench");

      frames.waiting = true;
      const double answer_cpu_start = cpu_ms ();
      const gint64 entered = g_get_monotonic_time ();
      g_signal_emit_by_name (entry, "activate");
      const gint64 returned = g_get_monotonic_time ();
      kf_bench::wait_for_paint (frames, "card-quiz-bench");
      kf_bench::settle (GTK_WIDGET (scene), "card-quiz-bench");
      const double answer_cpu_ms = cpu_ms () - answer_cpu_start;

      if (i >= 0)
        {
          query.push_back (ms (queried - start));
          handler.push_back (ms (returned - entered));
          frame.push_back (ms (frames.painted_at - entered));
          overhead.push_back (frame.back () - query.back ());
          query_cpu.push_back (query_cpu_ms);
          answer_cpu.push_back (answer_cpu_ms);
        }
    }
}

Figures
measure (MemoryCardsGameScene *scene, kf_bench::FrameTimes &frames, int answers)
{
  Samples samples;
  measure_into (samples, scene, frames, answers);
  return samples.medians ();
}

// How many halves of the learning cards hold their picture: 2, 1 or 0. The pictures are named
// as fill_store names them, so that they can be given back.
void
set_learning_pictures (int halves)
{
  kf::Connection db = kf::open_card_database ();
  exec (db.get (), ("UPDATE cards SET imagename = 'picture' || ((rowid - 1) / " + std::to_string (learning_every)
                    + " % " + std::to_string (picture_count) + ") || '.png' WHERE is_learning").c_str ());
  // The learning rows are 1, 5, 9, ...: every other one of them is 1, 9, 17, ...
  if (halves < 2)
    exec (db.get (), halves == 1 ? "UPDATE cards SET imagename = NULL WHERE is_learning AND rowid % 8 = 1"
                                 : "UPDATE cards SET imagename = NULL WHERE is_learning");
}

// As the setup window's switch sets it; the window reads it before every card.
void
set_meaning_prompt (bool on)
{
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  g_settings_set_boolean (settings, kf::card_quiz_key::meaning_prompt, on);
}

void
print_line (const char *what, const Spread &s)
{
  std::printf ("  %-36s median %7.2f ms (lowest %7.2f, highest %7.2f)\n", what, s.median, s.lowest, s.highest);
}

// Prints the figures; true when the target is met. Only the store as start-up leaves it is
// judged: the other rounds are what-ifs.
bool
report (const char *title, const Figures &f, bool judged = false)
{
  std::printf ("%s\n", title);
  print_line ("bare select_random_learning_card", f.query);
  print_line ("Enter to handler return", f.handler);
  print_line ("Enter to next frame painted", f.frame);
  print_line ("the window's own (frame - query)", f.overhead);
  print_line ("processor time of the bare query", f.query_cpu);
  print_line ("processor time of an answer, settled", f.answer_cpu);
  const bool frame_met = f.frame.median <= 1.5 * f.query.median;
  const bool cpu_met = f.answer_cpu.median <= 1.5 * f.query_cpu.median;
  std::printf ("  ratio frame / query %.2f (target <= 1.50): %s%s\n", f.frame.median / f.query.median,
              frame_met ? "met" : "NOT met", judged ? "" : " (not judged)");
  std::printf ("  ratio processor time answer / query %.2f (target <= 1.50): %s%s\n",
               f.answer_cpu.median / f.query_cpu.median, cpu_met ? "met" : "NOT met", judged ? "" : " (not judged)");
  return frame_met && cpu_met;
}


// The address of the accessibility bus, which GTK finds through the session bus; empty when
// there is none.
std::string
accessibility_bus ()
{
  g_autoptr (GError) error = nullptr;
  g_autoptr (GDBusConnection) session = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);
  if (session == nullptr)
    return "";
  g_autoptr (GVariant) reply
    = g_dbus_connection_call_sync (session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                   G_VARIANT_TYPE ("(s)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  if (reply == nullptr)
    return "";
  const char *address = nullptr;
  g_variant_get (reply, "(&s)", &address);
  return address;
}

}  // namespace

int
main (int argc, char **argv)
{
  // HOME and the runtime folder are the bench's own before the bus starts: the services the
  // bus starts (the accessibility bus among them) keep their files there, not in the user's.
  std::string folder;
  if (const char *own = g_getenv ("KF_BENCH_FOLDER"))
    folder = own;
  else
    {
      char made[] = "/tmp/kf-bench-XXXXXX";
      if (mkdtemp (made) == nullptr)
        return 1;
      folder = made;
      const std::string runtime = folder + "/runtime";
      if (g_mkdir (runtime.c_str (), 0700) != 0)
        return 1;
      setenv ("KF_BENCH_FOLDER", folder.c_str (), 1);
      setenv ("HOME", folder.c_str (), 1);
      setenv ("XDG_RUNTIME_DIR", runtime.c_str (), 1);
    }
  if (chdir (folder.c_str ()) != 0)
    return 1;
  if (g_getenv ("DBUS_SESSION_BUS_ADDRESS") == nullptr && g_getenv ("KF_BENCH_OWN_BUS") == nullptr)
    {
      setenv ("KF_BENCH_OWN_BUS", "1", 1);
      const std::string self = std::filesystem::read_symlink ("/proc/self/exe");
      std::vector<char *> again { const_cast<char *> ("dbus-run-session"), const_cast<char *> ("--"),
                                  const_cast<char *> (self.c_str ()) };
      for (int i = 1; i < argc; i++)
        again.push_back (argv[i]);
      again.push_back (nullptr);
      execvp ("dbus-run-session", again.data ());
      std::fprintf (stderr, "card-quiz-bench: cannot start dbus-run-session for a session bus of its own\n");
      return 1;
    }
  if (const char *a11y = g_getenv ("GTK_A11Y"); a11y != nullptr && std::string (a11y) == "none")
    {
      std::fprintf (stderr, "card-quiz-bench: measures with GTK's accessibility on; GTK_A11Y=none turns it off\n");
      return 1;
    }
  const int answers = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
  if (argc > 2)
    picture_side = std::clamp (std::atoi (argv[2]), 8, 4096);
  setenv ("GSK_RENDERER", "cairo", 0);  // no GL under Xvfb
  // The options are set here: never in the user's own settings store.
  setenv ("GSETTINGS_BACKEND", "memory", 1);
  setenv ("GSETTINGS_SCHEMA_DIR", KF_SCHEMA_DIR, 0);

  setenv ("HOME", folder.c_str (), 1);
  kf::register_resources ();
  kf::init_storage ();
  if (!gtk_init_check ())
    {
      std::fprintf (stderr, "no display\n");
      std::filesystem::remove_all (folder);
      return 77;
    }

  const std::string a11y_bus = accessibility_bus ();
  if (a11y_bus.empty ())
    {
      std::fprintf (stderr, "card-quiz-bench: the accessibility bus does not answer on the session bus\n");
      return 1;
    }
  std::printf ("accessibility bus on: %s\n", a11y_bus.c_str ());
  const gint64 filling = g_get_monotonic_time ();
  fill_store ();
  std::printf ("store: %d cards, %d learning, %d pictures of %dx%d PNG (filled in %.0f ms); %d answers\n",
              card_count, card_count / learning_every, picture_count, picture_side, picture_side,
              ms (g_get_monotonic_time () - filling), answers);

  // No blinking cursor: its frames would only add noise.
  g_object_set (gtk_settings_get_default (), "gtk-cursor-blink", FALSE, nullptr);
  GtkApplication *application = gtk_application_new ("org.brimvex.kotoba-flashdeck.bench", G_APPLICATION_NON_UNIQUE);
  g_autoptr (GError) error = nullptr;
  if (!g_application_register (G_APPLICATION (application), nullptr, &error))
    {
      std::fprintf (stderr, "cannot register the application: %s\n", error->message);
      return 1;
    }
  MemoryCardsGameScene *scene = memory_cards_game_scene_new (application);
  gtk_window_present (GTK_WINDOW (scene));
  kf_bench::wait_until ([scene] { return gtk_widget_get_mapped (GTK_WIDGET (scene)); }, "the card quiz mapped",
                        "card-quiz-bench");
  kf_bench::FrameTimes frames;
  kf_bench::watch_frames (GTK_WIDGET (scene), frames);
  kf_bench::settle (GTK_WIDGET (scene), "card-quiz-bench");

  {
    kf::Connection db = kf::open_card_database ();
    std::printf ("query plan: %s\n", query_plan (db.get ()).c_str ());
  }
  const bool met = report ("without an index on is_learning:", measure (scene, frames, answers), true);

  {
    kf::Connection db = kf::open_card_database ();
    exec (db.get (), "CREATE INDEX IF NOT EXISTS cards_is_learning ON cards (is_learning)");
    std::printf ("query plan: %s\n", query_plan (db.get ()).c_str ());
  }
  report ("with CREATE INDEX IF NOT EXISTS cards_is_learning ON cards (is_learning):",
          measure (scene, frames, answers));

  // The meaning prompt off and on, on the indexed store, in interleaved rounds so that the
  // machine's load drifts over all of them alike.
  enum { off_pictures, on_pictures, on_half, on_none, n_cases };
  const char *titles[n_cases] = { "meaning prompt off, every learning card with a picture (indexed):",
                                  "meaning prompt on, every learning card with a picture (indexed):",
                                  "meaning prompt on, half the learning cards without a picture (indexed):",
                                  "meaning prompt on, no learning card with a picture (indexed):" };
  Samples samples[n_cases];
  const int rounds = 4;
  for (int round = 0; round < rounds; round++)
    for (int c = 0; c < n_cases; c++)
      {
        set_learning_pictures (c == on_half ? 1 : c == on_none ? 0 : 2);
        set_meaning_prompt (c != off_pictures);
        measure_into (samples[c], scene, frames, std::max (1, answers / rounds));
      }
  const Figures off = samples[off_pictures].medians ();
  for (int c = 0; c < n_cases; c++)
    {
      const Figures f = samples[c].medians ();
      report (titles[c], f);
      if (c != off_pictures)
        std::printf ("  ratio to the prompt off with pictures: frame %.2f, handler %.2f\n",
                     f.frame.median / off.frame.median, f.handler.median / off.handler.median);
    }

  gtk_window_destroy (GTK_WINDOW (scene));
  g_object_unref (application);
  std::filesystem::remove_all (folder);
  // A miss is a failure of the run, not only a line in it.
  return met ? 0 : 1;
}
