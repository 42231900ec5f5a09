// The scheduled card quiz on a large store: 200,000 cards, 50,000 being learnt, 20,000 of them
// with a schedule and 200,000 rows of review log. In one run, on a release build, and with no
// display (the window's share is the card quiz bench's):
//   - the next card with scheduling on (next_scheduled_card, the window's whole read: the due and
//     new counts, the day's first reviews, the card due first and the new cards) against the bare
//     select_random_learning_card query of the quiz without scheduling, interleaved, as medians
//     and their ratio (target: at most 1.5);
//   - an answer's write as the window makes it (a connection opened, the schedule read, the
//     scheduler, schedule and log row written in one transaction) as a median (target: under 5 ms);
//   - the four intervals of the grading buttons when a card shows (its schedule read, the four
//     answers worked out, their texts) as a median (target: under 1 ms);
//   - an answer taken back (a connection opened, the schedule row put back and the log row
//     removed in one transaction), after a second answer of the same card, as a median (target:
//     under 5 ms); the store is then as the first answer left it;
//   - a grade and the next card after it (a connection opened, the schedule read, the answer
//     written to be taken back, then next_scheduled_card) against next_scheduled_card alone,
//     interleaved, as medians and their ratio (target: at most 1.5), asked by the word, then both
//     ways once the meaning direction has 20,000 schedules of its own;
//   - the setup window's estimate of a desired retention's cost (a connection opened, the 20,000
//     schedules read, their next 30 days of Good answers worked out at that retention), at
//     retentions from 0.70 to 0.99 in turn, as a median (target: under 100 ms).
//
//   schedule-bench [rounds]
#include "bench_build.hpp"
#include "bench_stats.hpp"

#include "card_quiz.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "schedule/answer_preview.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/interval_text.hpp"
#include "schedule/next_card.hpp"
#include "schedule/review_forecast.hpp"
#include "schedule/schedule_queries.hpp"
#include "schedule/schedule_store.hpp"
#include "storage.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int card_count = 200000;
constexpr int learning_every = 4;       // 50,000 cards being learnt
constexpr int scheduled_cards = 20000;  // of them, with a schedule
constexpr int reviews_per_card = 10;    // 200,000 rows of review log
constexpr double pick_target = 1.5;
constexpr double write_target_ms = 5.0;
constexpr double preview_target_ms = 1.0;
constexpr double undo_target_ms = 5.0;
constexpr double estimate_target_ms = 100.0;
constexpr int warm_up = 5;

double
ms_since (Clock::time_point start)
{
  return std::chrono::duration<double, std::milli> (Clock::now () - start).count ();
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

// The cards as the card quiz bench makes them; then the first 20,000 learning cards with ten
// reviews each, every one answered when it was due or up to three days later, Good three times
// in four and the last one Good, all in the past, so that their due times spread from the past into the future.
void
fill_store (std::int64_t now)
{
  kf::Connection db = kf::open_card_database ();
  exec (db.get (), "BEGIN");
  const std::string fill =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string (card_count - 1) + ") "
    "INSERT INTO cards (imagename, hieroglyph, reading, translation, is_learning) "
    "SELECT CASE WHEN i % " + std::to_string (learning_every) + " = 0 THEN 'picture.png' END, "
    "'単語' || i, 'たんご' || i, 'word number ' || i || ';meaning', i % " + std::to_string (learning_every) + " = 0 FROM n";
  exec (db.get (), fill.c_str ());
  exec (db.get (), "COMMIT");

  kf::create_schedule_tables (db.get ());
  exec (db.get (), "BEGIN");
  const kf::FsrsScheduler scheduler;
  std::mt19937_64 random (1);
  kf::Statement ids = kf::prepare (db.get (), "SELECT id FROM cards WHERE is_learning ORDER BY id LIMIT 20000");
  // The store's own statements, run here in one transaction for the whole history.
  kf::Statement schedule = kf::prepare (db.get (), kf::sql::write_schedule);
  kf::Statement log = kf::prepare (db.get (), kf::sql::write_review_log);
  int cards = 0;
  struct Answer
  {
    std::int64_t at;
    kf::Rating rating;
    kf::Review review;
  };
  while (sqlite3_step (ids.get ()) == SQLITE_ROW)
    {
      const std::int64_t id = sqlite3_column_int64 (ids.get (), 0);
      std::vector<Answer> answers;
      std::int64_t at = 0;
      kf::CardSchedule card;
      for (int r = 0; r < reviews_per_card; r++)
        {
          // The last answer right: a lapse is relearnt within minutes, so few cards wait in it.
          const bool last = r == reviews_per_card - 1;
          const kf::Rating rating = !last && random () % 4 == 0 ? kf::Rating::again : kf::Rating::good;
          answers.push_back ({ at, rating, scheduler.review (card, id, at, rating) });
          card = answers.back ().review.after;
          at = card.due + static_cast<std::int64_t> (random () % (3 * kf::ms_per_day));
        }
      // The whole history moved back so that its last answer is in the past and its due time
      // somewhere between a little before it and its interval and a fifth after it.
      const std::int64_t span = card.due - card.last_review;
      const std::int64_t shift = now - card.last_review - static_cast<std::int64_t> (random () % (span * 6 / 5 + 1));
      for (const Answer &a : answers)
        {
          sqlite3_stmt *l = log.get ();
          sqlite3_reset (l);
          sqlite3_bind_int64 (l, 1, id);
          sqlite3_bind_int64 (l, 2, a.at + shift);
          sqlite3_bind_int (l, 3, static_cast<int> (a.rating));
          sqlite3_bind_int (l, 4, static_cast<int> (a.review.state_before));
          sqlite3_bind_int64 (l, 5, a.review.elapsed_days);
          sqlite3_bind_int64 (l, 6, a.review.after.scheduled_days);
          sqlite3_bind_double (l, 7, a.review.after.stability);
          sqlite3_bind_double (l, 8, a.review.after.difficulty);
          kf::step_change (db.get (), l);
        }
      sqlite3_stmt *s = schedule.get ();
      sqlite3_reset (s);
      const std::int64_t values[] = { id, static_cast<int> (card.state), card.step, card.due + shift };
      for (int k = 0; k < 4; k++)
        sqlite3_bind_int64 (s, k + 1, values[k]);
      sqlite3_bind_double (s, 5, card.stability);
      sqlite3_bind_double (s, 6, card.difficulty);
      sqlite3_bind_int64 (s, 7, card.scheduled_days);
      sqlite3_bind_int64 (s, 8, card.reps);
      sqlite3_bind_int64 (s, 9, card.lapses);
      sqlite3_bind_int64 (s, 10, card.last_review + shift);
      kf::step_change (db.get (), s);
      cards++;
    }
  exec (db.get (), "COMMIT");
  if (cards != scheduled_cards)
    {
      std::fprintf (stderr, "only %d cards scheduled\n", cards);
      std::exit (1);
    }
}

std::int64_t
count (sqlite3 *db, const char *query)
{
  kf::Statement statement = kf::prepare (db, query);
  return sqlite3_step (statement.get ()) == SQLITE_ROW ? sqlite3_column_int64 (statement.get (), 0) : -1;
}

}  // namespace

int
main (int argc, char **argv)
{
  const int rounds = argc > 1 ? std::atoi (argv[1]) : 101;
  std::string home = (std::filesystem::temp_directory_path () / "kf-schedule-bench-XXXXXX").string ();
  if (!mkdtemp (home.data ()))
    return 1;
  setenv ("HOME", home.c_str (), 1);
  kf::init_storage ();

  const std::int64_t now = g_get_real_time () / 1000;
  const auto filling = Clock::now ();
  fill_store (now);
  kf::Connection db = kf::open_card_database ();
  std::printf ("schedule-bench (%s build): %lld cards, %lld learning, %lld with a schedule, %lld review rows, "
               "%lld due now (filled in %.1f s)\n",
               KF_BUILDTYPE, static_cast<long long> (count (db.get (), "SELECT count(*) FROM cards")),
               static_cast<long long> (count (db.get (), "SELECT count(*) FROM cards WHERE is_learning")),
               static_cast<long long> (count (db.get (), "SELECT count(*) FROM schedule")),
               static_cast<long long> (count (db.get (), "SELECT count(*) FROM review_log")),
               static_cast<long long> (count (db.get (), ("SELECT count(*) FROM schedule WHERE due <= "
                                                          + std::to_string (now)).c_str ())),
               ms_since (filling) / 1000);

  kf::CardQuizOptions options;
  options.is_scheduling_enabled = true;
  g_autoptr (GTimeZone) zone = g_time_zone_new_local ();
  std::vector<double> bare, scheduled, write, write_alone, preview, undo;
  std::size_t text_bytes = 0;
  const kf::FsrsScheduler scheduler;
  std::int64_t clock = now;
  for (int i = -warm_up; i < rounds; i++)
    {
      // Turn about, so that neither gains from the other's warm cache.
      bool picked = false;
      std::int64_t card_id = -1;
      double bare_ms = 0, scheduled_ms = 0;
      for (int turn = 0; turn < 2; turn++)
        if ((turn + i) % 2 == 0)
          {
            const auto start = Clock::now ();
            kf::select_random_learning_card (db.get (), [&] (const kf::CardRow &) { picked = true; });
            bare_ms = ms_since (start);
          }
        else
          {
            const auto start = Clock::now ();
            kf::next_scheduled_card (db.get (), clock, zone, options,
                                     [&] (std::int64_t id, const kf::CardRow &) { card_id = id; });
            scheduled_ms = ms_since (start);
          }
      if (!picked || card_id < 0)
        {
          std::fprintf (stderr, "no card picked\n");
          return 1;
        }

      // The buttons' intervals as the card shows.
      const auto showing = Clock::now ();
      const kf::AnswerPreview shown
        = kf::preview_answers (scheduler, kf::read_schedule (db.get (), card_id), card_id, clock);
      for (kf::Rating r : kf::every_rating)
        text_bytes += kf::interval_text (shown.wait (r)).size ();
      const double preview_ms = ms_since (showing);

      // The answer, as the window writes it: half right, half wrong.
      clock += 7000;
      const auto start = Clock::now ();
      kf::Connection answer_db = kf::open_card_database ();
      const auto opened = Clock::now ();
      const kf::CardSchedule before = kf::read_schedule (answer_db.get (), card_id).value_or (kf::CardSchedule {});
      const kf::Rating rating = i % 2 ? kf::Rating::good : kf::Rating::again;
      kf::record_review (answer_db.get (), card_id, clock, rating, scheduler.review (before, card_id, clock, rating));
      const double total = ms_since (start);

      // A second answer, taken back.
      const kf::Rating again_rating = kf::every_rating[static_cast<std::size_t> (i + warm_up) % 4];
      const kf::Review second
        = kf::answer_review (scheduler, kf::read_schedule (db.get (), card_id), card_id, clock + 1000, again_rating);
      const std::optional<kf::ReviewUndo> token
        = kf::record_undoable_review (db.get (), card_id, clock + 1000, again_rating, second);
      const auto undoing = Clock::now ();
      kf::Connection undo_db = kf::open_card_database ();
      if (!token || kf::undo_review (undo_db.get (), *token) != kf::UndoOutcome::undone)
        {
          std::fprintf (stderr, "the answer was not taken back\n");
          return 1;
        }
      const double undo_ms = ms_since (undoing);
      if (i >= 0)
        {
          preview.push_back (preview_ms);
          undo.push_back (undo_ms);
          bare.push_back (bare_ms);
          scheduled.push_back (scheduled_ms);
          write.push_back (total);
          write_alone.push_back (total - std::chrono::duration<double, std::milli> (opened - start).count ());
        }
    }

  const double bare_median = kf_bench::median (bare);
  const double scheduled_median = kf_bench::median (scheduled);
  const double ratio = scheduled_median / bare_median;
  const double write_median = kf_bench::median (write);
  std::printf ("  %d rounds after %d to warm up\n", rounds, warm_up);
  std::printf ("  select_random_learning_card          median %7.2f ms (lowest %.2f, highest %.2f)\n", bare_median,
               *std::min_element (bare.begin (), bare.end ()), *std::max_element (bare.begin (), bare.end ()));
  std::printf ("  next card with scheduling on         median %7.2f ms (lowest %.2f, highest %.2f)\n", scheduled_median,
               *std::min_element (scheduled.begin (), scheduled.end ()),
               *std::max_element (scheduled.begin (), scheduled.end ()));
  std::printf ("  ratio of the medians                 %.2f (target at most %.1f): %s\n", ratio, pick_target,
               ratio <= pick_target ? "met" : "MISSED");
  std::printf ("  an answer's write                    median %7.2f ms (highest %.2f; without opening the "
               "connection %.2f) (target under %.0f ms): %s\n",
               write_median, *std::max_element (write.begin (), write.end ()), kf_bench::median (write_alone),
               write_target_ms, write_median < write_target_ms ? "met" : "MISSED");
  const double preview_median = kf_bench::median (preview);
  const double undo_median = kf_bench::median (undo);
  std::printf ("  the four intervals as a card shows   median %7.3f ms (highest %.3f; %zu bytes of text) "
               "(target under %.0f ms): %s\n",
               preview_median, *std::max_element (preview.begin (), preview.end ()), text_bytes, preview_target_ms,
               preview_median < preview_target_ms ? "met" : "MISSED");
  std::printf ("  an answer taken back                 median %7.2f ms (highest %.2f) (target under %.0f ms): %s\n",
               undo_median, *std::max_element (undo.begin (), undo.end ()), undo_target_ms,
               undo_median < undo_target_ms ? "met" : "MISSED");
  // The estimate as the setup window makes it when the retention changes.
  std::vector<double> estimate;
  const double retentions[] = { 0.70, 0.80, 0.85, 0.90, 0.95, 0.99 };
  std::uint64_t per_day[std::size (retentions)] = {};
  std::size_t estimated_cards = 0;
  for (int i = -warm_up; i < rounds; i++)
    {
      const std::size_t r = static_cast<std::size_t> (i + warm_up) % std::size (retentions);
      const auto start = Clock::now ();
      kf::Connection estimate_db = kf::open_card_database ();
      const std::vector<kf::CardSchedule> cards
        = kf::read_scheduled_cards (estimate_db.get (), kf::quiz_candidates (options));
      g_autoptr (GDateTime) local_now = g_date_time_new_now_local ();
      per_day[r] = kf::reviews_a_day (cards, local_now, retentions[r]);
      if (i >= 0)
        estimate.push_back (ms_since (start));
      estimated_cards = cards.size ();
    }
  const double estimate_median = kf_bench::median (estimate);
  std::printf ("  the cost of a desired retention      median %7.2f ms (highest %.2f; %zu cards) (target under %.0f ms): "
               "%s\n   ",
               estimate_median, *std::max_element (estimate.begin (), estimate.end ()), estimated_cards,
               estimate_target_ms, estimate_median < estimate_target_ms ? "met" : "MISSED");
  for (std::size_t r = 0; r < std::size (retentions); r++)
    std::printf (" %.2f: %llu a day;", retentions[r], static_cast<unsigned long long> (per_day[r]));
  std::printf ("\n");

  bool graded_met = true;
  for (const kf::AskedDirections asked : { kf::AskedDirections::word, kf::AskedDirections::both })
    {
      const bool both = asked == kf::AskedDirections::both;
      if (both)
        {
          // The same cards' reverses, due an hour to two days after their words.
          exec (db.get (), "BEGIN");
          kf::create_schedule_tables (db.get (), kf::CardDirection::meaning);
          exec (db.get (), "INSERT INTO meaning_schedule SELECT card_id, state, step, due + 3600000 * (1 + card_id % 48), "
                           "stability, difficulty, scheduled_days, reps, lapses, last_review FROM schedule");
          exec (db.get (), "COMMIT");
        }
      std::vector<double> alone, graded;
      for (int i = -warm_up; i < rounds; i++)
        {
          double alone_ms = 0, graded_ms = 0;
          std::int64_t card_id = -1;
          kf::CardDirection direction = kf::CardDirection::word;
          const auto pick = [&] {
            card_id = -1;
            kf::next_scheduled_card (db.get (), clock, zone, options, asked,
                                     [&] (std::int64_t id, kf::CardDirection in, const kf::CardRow &) {
                                       card_id = id;
                                       direction = in;
                                     });
          };
          for (int turn = 0; turn < 2; turn++)
            if ((turn + i) % 2 == 0)
              {
                const auto start = Clock::now ();
                pick ();
                alone_ms = ms_since (start);
              }
            else
              {
                if (card_id < 0)
                  pick ();
                clock += 7000;
                const auto start = Clock::now ();
                kf::Connection answer_db = kf::open_card_database ();
                const kf::Rating rating = kf::every_rating[static_cast<std::size_t> (i + warm_up) % 4];
                const kf::Review review = kf::answer_review (
                  scheduler, kf::read_schedule (answer_db.get (), card_id, direction), card_id, clock, rating);
                if (!kf::record_undoable_review (answer_db.get (), card_id, clock, rating, review, direction))
                  {
                    std::fprintf (stderr, "the grade was not written\n");
                    return 1;
                  }
                pick ();
                graded_ms = ms_since (start);
              }
          if (card_id < 0)
            {
              std::fprintf (stderr, "no card picked after a grade\n");
              return 1;
            }
          if (i >= 0)
            {
              alone.push_back (alone_ms);
              graded.push_back (graded_ms);
            }
        }
      const double alone_median = kf_bench::median (alone), graded_median = kf_bench::median (graded);
      const double graded_ratio = graded_median / alone_median;
      graded_met = graded_met && graded_ratio <= pick_target;
      std::printf ("  asked %-4s: the next card alone      median %7.2f ms; a grade and the next card median %7.2f ms; "
                   "ratio %.2f (target at most %.1f): %s\n",
                   both ? "both" : "word", alone_median, graded_median, graded_ratio, pick_target,
                   graded_ratio <= pick_target ? "met" : "MISSED");
    }
  if (!getenv ("KF_BENCH_KEEP")) std::filesystem::remove_all (home); else std::printf ("kept %s\n", home.c_str ());
  return ratio <= pick_target && write_median < write_target_ms && preview_median < preview_target_ms
             && undo_median < undo_target_ms && graded_met && estimate_median < estimate_target_ms
           ? 0
           : 1;
}
