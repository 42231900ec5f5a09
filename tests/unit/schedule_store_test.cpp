// The scheduler's tables in a real card store: made by the first review and by nothing else,
// the schedule and its log row written together, a schedule that follows its card through the
// editor's rewrite, the learning switch, a dictionary import and a delete, and the reads of the
// next card using the indexes; the grading buttons' preview against what the answer stores, and
// an answer taken back.
#include "backup.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "dictionary.hpp"
#include "schedule/answer_preview.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/progress_text.hpp"
#include "schedule/schedule_queries.hpp"
#include "schedule/schedule_store.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "store_fixture.hpp"
#include "test_cards.hpp"

namespace {

using kf_test::exec;
using kf_test::rows;

constexpr std::int64_t t0 = 1772355600000;  // 2026-03-01 09:00 UTC
constexpr const char *schema_query = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";
constexpr const char *orphans_query =
  "SELECT (SELECT count(*) FROM schedule WHERE card_id NOT IN (SELECT id FROM cards)), "
  "(SELECT count(*) FROM review_log WHERE card_id NOT IN (SELECT id FROM cards))";

class ScheduleStore : public testing::Test
{
protected:
  void SetUp () override
  {
    db = kf::open_card_database ();
    exec (db.get (), "DROP TRIGGER IF EXISTS schedule_follows_card; DROP TABLE IF EXISTS schedule; "
                     "DROP TABLE IF EXISTS review_log; DELETE FROM cards; DELETE FROM sqlite_sequence;");
    // Learning with a picture, learning without one, not learning.
    kf_test::add_cards (db.get (), { { "猫", "ねこ", "cat", "1", "cat.png" },
                                     { "犬", "いぬ", "dog", "1", {} },
                                     { "鳥", "とり", "bird", "0", "bird.png" },
                                     { "魚", "さかな", "fish", "1", "fish.png" } });
  }

  std::int64_t id_of (const char *word)
  {
    const auto found = rows (db.get (), std::string ("SELECT id FROM cards WHERE hieroglyph = '") + word + "'");
    EXPECT_EQ (found.size (), 1u) << word;
    return found.empty () ? -1 : std::stoll (found[0]);
  }

  bool answer (std::int64_t card_id, std::int64_t at, kf::Rating rating)
  {
    const kf::CardSchedule before = kf::read_schedule (db.get (), card_id).value_or (kf::CardSchedule {});
    const kf::Review review = kf::FsrsScheduler ().review (before, card_id, at, rating);
    return kf::record_review (db.get (), card_id, at, rating, review);
  }

  std::vector<std::string> ids_of_new (bool meaning_prompt)
  {
    std::vector<std::string> words;
    for (std::int64_t id : kf::read_queue (db.get (), t0, { .meaning_prompt = meaning_prompt }).new_ids)
      kf::read_queue_card (db.get (), id, [&] (std::int64_t, const kf::CardRow &row) {
        words.emplace_back (*row.hieroglyph);
      });
    std::sort (words.begin (), words.end ());
    return words;
  }

  kf::Connection db;
};

TEST_F (ScheduleStore, ReadsOnAStoreNeverScheduledLeaveItAsItWas)
{
  const auto schema = rows (db.get (), schema_query);
  for (const std::string &row : schema)
    EXPECT_TRUE (row.find ("|cards|") != std::string::npos || row.rfind ("table|sqlite_sequence|", 0) == 0) << row;

  const kf::QueueReads reads = kf::read_queue (db.get (), t0, {});
  EXPECT_EQ (reads.due_count, 0);
  EXPECT_EQ (reads.earliest_due, std::nullopt);
  EXPECT_EQ (kf::count_new_reviews_since (db.get (), 0), 0);
  EXPECT_EQ (kf::read_schedule (db.get (), id_of ("猫")), std::nullopt);
  EXPECT_EQ (ids_of_new (false), (std::vector<std::string> { "猫", "魚" }));
  EXPECT_EQ (ids_of_new (true), (std::vector<std::string> { "犬", "猫", "魚" }));
  EXPECT_FALSE (kf::has_schedule_tables (db.get ()));
  EXPECT_EQ (rows (db.get (), schema_query), schema);
}

TEST_F (ScheduleStore, AReviewWritesTheScheduleAndOneLogRowTogether)
{
  const std::int64_t cat = id_of ("猫");
  ASSERT_TRUE (answer (cat, t0, kf::Rating::good));
  EXPECT_TRUE (kf::has_schedule_tables (db.get ()));
  EXPECT_EQ (rows (db.get (), "SELECT card_id, state, step, due, reps, lapses, last_review FROM schedule"),
             (std::vector<std::string> { std::to_string (cat) + "|1|1|" + std::to_string (t0 + 10 * kf::ms_per_minute)
                                         + "|1|0|" + std::to_string (t0) }));
  ASSERT_TRUE (answer (cat, t0 + 10 * kf::ms_per_minute, kf::Rating::good));
  ASSERT_TRUE (answer (cat, t0 + 3 * kf::ms_per_day, kf::Rating::again));
  const kf::CardSchedule now = *kf::read_schedule (db.get (), cat);
  EXPECT_EQ (now.state, kf::CardState::relearning);
  EXPECT_EQ (now.reps, 3);
  EXPECT_EQ (now.lapses, 1);
  // One row a review: when, how it was rated, the state before it, and the schedule after it.
  const auto log = rows (db.get (), "SELECT card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days, "
                                    "printf('%.8f|%.8f', stability, difficulty) FROM review_log ORDER BY id");
  ASSERT_EQ (log.size (), 3u);
  const std::string id = std::to_string (cat) + "|";
  EXPECT_EQ (log[0], id + std::to_string (t0) + "|3|0|0|0|2.30650000|2.11810397");
  EXPECT_EQ (log[1], id + std::to_string (t0 + 10 * kf::ms_per_minute) + "|3|1|0|2|2.30650000|2.11121424");
  EXPECT_EQ (log[2].substr (0, log[2].rfind ('|', log[2].rfind ('|') - 1)),
             id + std::to_string (t0 + 3 * kf::ms_per_day) + "|1|2|3|0");
  EXPECT_EQ (rows (db.get (), "SELECT printf('%.8f|%.8f', stability, difficulty) FROM schedule"),
             (std::vector<std::string> { log[2].substr (log[2].rfind ('|', log[2].rfind ('|') - 1) + 1) }));

  // A card deleted while it was asked: nothing written for it.
  const std::int64_t fish = id_of ("魚");
  kf::delete_card (db.get (), "魚");
  EXPECT_FALSE (answer (fish, t0, kf::Rating::good));
  EXPECT_EQ (rows (db.get (), "SELECT count(*) FROM review_log"), (std::vector<std::string> { "3" }));
  EXPECT_EQ (rows (db.get (), orphans_query), (std::vector<std::string> { "0|0" }));
}

TEST_F (ScheduleStore, TheScheduleFollowsItsCard)
{
  const std::int64_t cat = id_of ("猫");
  const std::int64_t fish = id_of ("魚");
  ASSERT_TRUE (answer (cat, t0, kf::Rating::good));
  ASSERT_TRUE (answer (fish, t0, kf::Rating::again));
  const kf::CardSchedule cat_schedule = *kf::read_schedule (db.get (), cat);

  // The editor's rewrite under the same word, the learning switch off and on, a dictionary
  // import that knows the word and brings others: all keep the card's id and its schedule.
  kf::upsert_card (db.get (), "猫", "ねこ", "cat, a small feline");
  kf::set_learning (db.get (), false, "猫");
  kf::set_learning (db.get (), true, "猫");
  kf::store_entries ({ { "猫", "ねこ", "cat" }, { "馬", "うま", "horse" } });
  EXPECT_EQ (id_of ("猫"), cat);
  EXPECT_EQ (kf::read_schedule (db.get (), cat), cat_schedule);
  EXPECT_EQ (rows (db.get (), "SELECT count(*) FROM review_log WHERE card_id = " + std::to_string (cat)),
             (std::vector<std::string> { "1" }));

  // A delete, here from another connection, takes the schedule and the reviews with it.
  {
    kf::Connection other = kf::open_card_database ();
    kf::delete_card (other.get (), "魚");
  }
  EXPECT_EQ (kf::read_schedule (db.get (), fish), std::nullopt);
  EXPECT_EQ (rows (db.get (), orphans_query), (std::vector<std::string> { "0|0" }));
  EXPECT_EQ (rows (db.get (), "SELECT card_id FROM schedule"), (std::vector<std::string> { std::to_string (cat) }));
}

TEST_F (ScheduleStore, TheDailyBackupHoldsTheSchedulesAndTheLog)
{
  ASSERT_TRUE (answer (id_of ("猫"), t0, kf::Rating::good));
  ASSERT_TRUE (answer (id_of ("魚"), t0, kf::Rating::again));
  const std::string folder = kf::data_home_path () + "/schedule-backups";
  std::filesystem::remove_all (folder);
  std::filesystem::create_directories (folder);
  const auto done = kf::back_up_if_due (kf::database_path (), folder, [] { return t0 / 1000; });
  ASSERT_TRUE (std::holds_alternative<kf::BackupOutcome> (done));
  ASSERT_EQ (std::get<kf::BackupOutcome> (done), kf::BackupOutcome::written);
  const auto copy = kf::open_card_database_at (folder + "/" + kf::backup_name (t0 / 1000));
  for (const char *table : { "SELECT * FROM schedule ORDER BY card_id", "SELECT * FROM review_log ORDER BY id" })
    EXPECT_EQ (rows (copy.get (), table), rows (db.get (), table)) << table;
  EXPECT_EQ (rows (copy.get (), "SELECT count(*) FROM review_log"), (std::vector<std::string> { "2" }));
  std::filesystem::remove_all (folder);
}

TEST_F (ScheduleStore, TheNextCardReadsAskOnlyCandidatesEarliestDueFirst)
{
  const std::int64_t cat = id_of ("猫");
  const std::int64_t dog = id_of ("犬");
  const std::int64_t bird = id_of ("鳥");
  ASSERT_TRUE (answer (cat, t0, kf::Rating::good));         // due t0 + 10 min
  ASSERT_TRUE (answer (dog, t0, kf::Rating::again));        // due t0 + 1 min, no picture
  ASSERT_TRUE (answer (bird, t0 - 60000, kf::Rating::again));  // due t0, not learning
  const auto earliest = [&] (bool meaning) {
    const kf::QueueReads reads = kf::read_queue (db.get (), t0, { .meaning_prompt = meaning });
    return std::make_pair (reads.earliest_card_id, reads.earliest_due.value_or (-1));
  };
  EXPECT_EQ (earliest (false), std::make_pair (cat, t0 + 10 * kf::ms_per_minute));
  EXPECT_EQ (earliest (true), std::make_pair (dog, t0 + kf::ms_per_minute));
  const auto due_at = [&] (std::int64_t now, bool meaning) {
    return kf::read_queue (db.get (), now, { .meaning_prompt = meaning }).due_count;
  };
  EXPECT_EQ (due_at (t0, true), 0);
  EXPECT_EQ (due_at (t0 + kf::ms_per_minute, true), 1);
  EXPECT_EQ (due_at (t0 + kf::ms_per_minute, false), 0);
  EXPECT_EQ (due_at (t0 + 10 * kf::ms_per_minute, true), 2);
  EXPECT_EQ (ids_of_new (true), (std::vector<std::string> { "魚" }));

  // Only first reviews count against the day's allowance, from the day's start on.
  ASSERT_TRUE (answer (cat, t0 + 10 * kf::ms_per_minute, kf::Rating::good));
  EXPECT_EQ (kf::count_new_reviews_since (db.get (), t0 - 60000), 3);
  EXPECT_EQ (kf::count_new_reviews_since (db.get (), t0), 2);
  EXPECT_EQ (kf::count_new_reviews_since (db.get (), t0 + 1), 0);
}

// A schedule the scheduler could not have written (another program's, or a damaged page) would
// give its next answer a stability or difficulty that is not a number, which the NOT NULL columns
// refuse: the card is a new card's again, said in one line, and its next answer starts it over.
TEST_F (ScheduleStore, ADamagedScheduleIsTakenForANewCards)
{
  const struct
  {
    const char *what;
    const char *set;  // the row's damage, as SQL
    bool damaged;
  } cases[] = {
    { "infinite stability", "stability = 9e999", true },
    { "stability minus infinity", "stability = -9e999", true },
    { "negative stability", "stability = -2.5", true },
    { "zero stability (NULL and text read as 0)", "stability = 'NaN'", true },
    { "infinite difficulty", "difficulty = 9e999", true },
    { "negative difficulty", "difficulty = -3", true },
    { "difficulty above FSRS's 10", "difficulty = 11", true },
    { "an unknown state", "state = 7", true },
    { "a step before the first", "step = -5", true },
    { "the smallest stability and the extremes of difficulty are sound", "stability = 0.001, difficulty = 10", false },
    { "the easiest difficulty", "difficulty = 1, stability = 36500", false },
  };
  kf::create_schedule_tables (db.get ());
  const std::int64_t cat = id_of ("猫");
  const std::int64_t graduated = t0 + 10 * kf::ms_per_minute;
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      // Out of its steps, due in two days: an answer then works from its memory.
      const auto damage = [&] {
        exec (db.get (), "DELETE FROM schedule; DELETE FROM review_log");
        ASSERT_TRUE (answer (cat, t0, kf::Rating::good));
        ASSERT_TRUE (answer (cat, graduated, kf::Rating::good));
        exec (db.get (), std::string ("UPDATE schedule SET ") + c.set);
      };
      damage ();
      const auto stored = rows (db.get (), "SELECT * FROM schedule");
      testing::internal::CaptureStdout ();
      const std::optional<kf::CardSchedule> read = kf::read_schedule (db.get (), cat);
      const std::string said = testing::internal::GetCapturedStdout ();
      if (!c.damaged)
        {
          EXPECT_NE (read, std::nullopt);
          EXPECT_EQ (said, "");
          continue;
        }
      if (read)
        {
          ADD_FAILURE () << "read as a schedule: stability " << read->stability << ", difficulty " << read->difficulty
                         << ", state " << static_cast<int> (read->state) << ", step " << read->step;
          continue;
        }
      EXPECT_EQ (std::count (said.begin (), said.end (), '\n'), 1) << said;
      EXPECT_NE (said.find ("card " + std::to_string (cat)), std::string::npos) << said;
      // The queue reads only its due time, the Progress window its state and interval: the Due
      // line and the charts go on as the row says until its next answer, and nothing is written.
      EXPECT_EQ (kf::read_queue (db.get (), t0 + 3 * kf::ms_per_day, {}).earliest_card_id, cat);
      g_autoptr (GDateTime) later = g_date_time_new_from_unix_utc ((t0 + 3 * kf::ms_per_day) / 1000);
      const kf::Progress progress = kf::read_progress (db.get (), later, {});
      EXPECT_EQ (kf::card_counts_line (progress.cards), "Learning: 2 · New: 1 · Young: 1 · Mature: 0");
      EXPECT_EQ (progress.due[0], 1u);
      EXPECT_EQ (rows (db.get (), "SELECT * FROM schedule"), stored);

      // Again and Good the same day (short-term memory) and on the day it falls due.
      for (const std::int64_t at : { graduated + kf::ms_per_minute, t0 + 2 * kf::ms_per_day })
        for (const kf::Rating rating : { kf::Rating::again, kf::Rating::good })
          {
            damage ();
            testing::internal::CaptureStdout ();
            EXPECT_TRUE (answer (cat, at, rating));
            testing::internal::GetCapturedStdout ();
            EXPECT_EQ (kf::read_schedule (db.get (), cat), kf::FsrsScheduler ().review ({}, cat, at, rating).after);
            EXPECT_EQ (rows (db.get (), "SELECT state_before, rating FROM review_log ORDER BY id DESC LIMIT 1"),
                       (std::vector<std::string> { "0|" + std::to_string (static_cast<int> (rating)) }));
          }
    }
}

TEST_F (ScheduleStore, TheNextCardIsFoundThroughTheIndexes)
{
  kf::create_schedule_tables (db.get ());
  const auto plan = [&] (const char *statement) {
    std::string joined;
    for (const std::string &row : rows (db.get (), std::string ("EXPLAIN QUERY PLAN ") + statement))
      joined += row + "\n";
    return joined;
  };
  // The schedule's id is its row id, so the due index covers what the reads need of it, in the
  // order they need; the candidates come in the table's own order, unsorted.
  const std::string due = plan (kf::sql::select_schedules_by_due);
  EXPECT_NE (due.find ("SCAN schedule USING COVERING INDEX schedule_due"), std::string::npos) << due;
  EXPECT_EQ (due.find ("TEMP B-TREE"), std::string::npos) << due;
  const std::string candidates = plan (kf::sql::select_candidate_ids.c_str ());
  EXPECT_EQ (candidates.find ("TEMP B-TREE"), std::string::npos) << candidates;
  const std::string today = plan (kf::sql::count_new_reviews);
  EXPECT_NE (today.find ("USING COVERING INDEX review_log_first (state_before=? AND reviewed_at>?)"),
             std::string::npos) << today;
  const std::string cleanup = plan ("DELETE FROM review_log WHERE card_id = 1");
  EXPECT_NE (cleanup.find ("USING INDEX review_log_card (card_id=?)"), std::string::npos) << cleanup;
}

// Every row of both tables, each column with its type, reals to the last bit.
std::vector<std::string>
tables_as_stored (sqlite3 *db)
{
  const auto column = [] (const char *name) {
    return std::string ("typeof(") + name + ") || ':' || CASE typeof(" + name + ") WHEN 'real' THEN printf('%!.17g', "
           + name + ") ELSE " + name + " END";
  };
  std::string schedule = "SELECT 'schedule'";
  for (const char *name : {"card_id", "state", "step", "due", "stability", "difficulty", "scheduled_days", "reps",
                           "lapses", "last_review"})
    schedule += ", " + column (name);
  std::string log = "SELECT 'log'";
  for (const char *name : {"id", "card_id", "reviewed_at", "rating", "state_before", "elapsed_days", "scheduled_days",
                           "stability", "difficulty"})
    log += ", " + column (name);
  auto found = rows (db, schedule + " FROM schedule ORDER BY card_id");
  for (std::string &row : rows (db, log + " FROM review_log ORDER BY id"))
    found.push_back (std::move (row));
  return found;
}

// A card's state, reached by the answers that lead there: the time of each, its rating, and
// when the card is then shown (after the last answer's due time, or this long after it).
struct CardHistory
{
  const char *name;
  kf::CardState state;
  int step;
  std::vector<std::pair<std::int64_t, kf::Rating>> answers;
  std::int64_t shown_after_due;
};

const CardHistory card_histories[] = {
  {"new", kf::CardState::new_card, 0, {}, 0},
  {"first learning step", kf::CardState::learning, 0, {{t0, kf::Rating::again}}, 0},
  {"second learning step", kf::CardState::learning, 1, {{t0, kf::Rating::good}}, 0},
  {"review, when due",
   kf::CardState::review,
   0,
   {{t0, kf::Rating::good}, {t0 + 10 * kf::ms_per_minute, kf::Rating::good}},
   0},
  {"relearning",
   kf::CardState::relearning,
   0,
   {{t0, kf::Rating::good},
    {t0 + 10 * kf::ms_per_minute, kf::Rating::good},
    {t0 + 3 * kf::ms_per_day, kf::Rating::again}},
   0},
  {"review, 40 days overdue",
   kf::CardState::review,
   0,
   {{t0, kf::Rating::good},
    {t0 + 10 * kf::ms_per_minute, kf::Rating::good},
    {t0 + 2 * kf::ms_per_day, kf::Rating::easy}},
   40 * kf::ms_per_day},
  {"review, answered early the same day",
   kf::CardState::review,
   0,
   {{t0, kf::Rating::good}, {t0 + 10 * kf::ms_per_minute, kf::Rating::good}},
   -2 * kf::ms_per_day + kf::ms_per_minute},
};

class Answered : public ScheduleStore
{
protected:
  // The card 猫 brought to `history`'s state on fresh tables (the dog beside it, answered once,
  // so that a row of another card is there to stay as it is); the time it is shown.
  std::int64_t bring_to (const CardHistory &history)
  {
    exec (db.get (), "DROP TABLE IF EXISTS schedule; DROP TABLE IF EXISTS review_log;");
    EXPECT_TRUE (answer (id_of ("犬"), t0 - kf::ms_per_day, kf::Rating::good));
    const std::int64_t cat = id_of ("猫");
    for (const auto &[at, rating] : history.answers)
      EXPECT_TRUE (answer (cat, at, rating));
    const std::optional<kf::CardSchedule> before = kf::read_schedule (db.get (), cat);
    EXPECT_EQ (before.value_or (kf::CardSchedule{}).state, history.state);
    EXPECT_EQ (before.value_or (kf::CardSchedule{}).step, history.step);
    return before ? before->due + history.shown_after_due : t0;
  }
};

TEST_F (Answered, EachButtonsPreviewIsWhatItsAnswerStores)
{
  const std::int64_t cat = id_of ("猫");
  for (const CardHistory &history : card_histories)
    for (const kf::Rating rating : kf::every_rating)
      {
        SCOPED_TRACE (std::string (history.name) + ", rating " + std::to_string (static_cast<int> (rating)));
        const std::int64_t now = bring_to (history);
        const kf::AnswerPreview preview
          = kf::preview_answers (kf::FsrsScheduler (), kf::read_schedule (db.get (), cat), cat, now);
        // The quiz's own answer, read from the store afresh when the button is pressed.
        ASSERT_TRUE (answer (cat, now, rating));
        const kf::Review &shown = preview.of (rating);
        EXPECT_EQ (kf::read_schedule (db.get (), cat), shown.after);
        EXPECT_EQ (shown.after.due - now, preview.wait (rating));
        EXPECT_GE (preview.wait (rating), kf::ms_per_minute);
        EXPECT_EQ (rows (db.get (), "SELECT rating, state_before, elapsed_days, scheduled_days FROM review_log "
                                    "ORDER BY id DESC LIMIT 1"),
                   (std::vector<std::string>{std::to_string (static_cast<int> (rating)) + "|"
                                             + std::to_string (static_cast<int> (history.state)) + "|"
                                             + std::to_string (shown.elapsed_days) + "|"
                                             + std::to_string (shown.after.scheduled_days)}));
        kf::Statement log
          = kf::prepare (db.get (), "SELECT stability, difficulty FROM review_log ORDER BY id DESC LIMIT 1");
        ASSERT_EQ (sqlite3_step (log.get ()), SQLITE_ROW);
        EXPECT_EQ (sqlite3_column_double (log.get (), 0), shown.after.stability);
        EXPECT_EQ (sqlite3_column_double (log.get (), 1), shown.after.difficulty);
      }
}

TEST_F (Answered, AnAnswerUndoneLeavesBothTablesAsTheyWere)
{
  const std::int64_t cat = id_of ("猫");
  for (const CardHistory &history : card_histories)
    for (const kf::Rating rating : kf::every_rating)
      {
        SCOPED_TRACE (std::string (history.name) + ", rating " + std::to_string (static_cast<int> (rating)));
        const std::int64_t now = bring_to (history);
        const auto before = tables_as_stored (db.get ());
        const kf::Review review
          = kf::answer_review (kf::FsrsScheduler (), kf::read_schedule (db.get (), cat), cat, now, rating);
        const std::optional<kf::ReviewUndo> undo = kf::record_undoable_review (db.get (), cat, now, rating, review);
        ASSERT_TRUE (undo);
        EXPECT_EQ (kf::read_schedule (db.get (), cat), review.after);
        EXPECT_NE (tables_as_stored (db.get ()), before);
        EXPECT_EQ (kf::undo_review (db.get (), *undo), kf::UndoOutcome::undone);
        EXPECT_EQ (tables_as_stored (db.get ()), before);
      }
}

// A row the scheduler would not have written, and would not read (a text where a number goes),
// comes back as it was, type and all; so does a stability that only 17 digits tell apart.
TEST_F (Answered, AnUndoPutsBackARowOfAnyValue)
{
  const std::int64_t cat = id_of ("猫");
  for (const char *set : {"stability = 'NaN', step = 1.5", "stability = 0.1 + 0.2, due = due + 1"})
    {
      SCOPED_TRACE (set);
      bring_to (card_histories[3]);
      exec (db.get (), std::string ("UPDATE schedule SET ") + set + " WHERE card_id = " + std::to_string (cat));
      const auto before = tables_as_stored (db.get ());
      testing::internal::CaptureStdout ();
      const std::optional<kf::CardSchedule> read = kf::read_schedule (db.get (), cat);
      testing::internal::GetCapturedStdout ();
      const kf::Review review
        = kf::answer_review (kf::FsrsScheduler (), read, cat, t0 + 5 * kf::ms_per_day, kf::Rating::good);
      const auto undo = kf::record_undoable_review (db.get (), cat, t0 + 5 * kf::ms_per_day, kf::Rating::good, review);
      ASSERT_TRUE (undo);
      ASSERT_EQ (kf::undo_review (db.get (), *undo), kf::UndoOutcome::undone);
      EXPECT_EQ (tables_as_stored (db.get ()), before);
    }
}

TEST_F (Answered, UndosInTurnGoBackAnswerByAnswer)
{
  const std::int64_t cat = id_of ("猫");
  const std::int64_t fish = id_of ("魚");
  bring_to (card_histories[0]);
  std::vector<std::vector<std::string>> states{tables_as_stored (db.get ())};
  std::vector<kf::ReviewUndo> undos;
  const std::pair<std::int64_t, kf::Rating> answers[] = {
    {cat, kf::Rating::hard}, {fish, kf::Rating::good},  {cat, kf::Rating::good},
    {cat, kf::Rating::easy}, {fish, kf::Rating::again}, {cat, kf::Rating::again},
  };
  std::int64_t at = t0;
  for (const auto &[card, rating] : answers)
    {
      at += 7 * kf::ms_per_minute;
      const kf::Review review
        = kf::answer_review (kf::FsrsScheduler (), kf::read_schedule (db.get (), card), card, at, rating);
      undos.push_back (*kf::record_undoable_review (db.get (), card, at, rating, review));
      states.push_back (tables_as_stored (db.get ()));
    }
  while (!undos.empty ())
    {
      SCOPED_TRACE (undos.size ());
      EXPECT_EQ (kf::undo_review (db.get (), undos.back ()), kf::UndoOutcome::undone);
      undos.pop_back ();
      states.pop_back ();
      EXPECT_EQ (tables_as_stored (db.get ()), states.back ());
    }
}

TEST_F (Answered, AnUndoThatWouldDropAnotherAnswerOrFindsNoneWritesNothing)
{
  const std::int64_t cat = id_of ("猫");
  const std::int64_t fish = id_of ("魚");
  bring_to (card_histories[2]);
  const auto answer_undoably = [&] (std::int64_t card, std::int64_t at) {
    const kf::Review review
      = kf::answer_review (kf::FsrsScheduler (), kf::read_schedule (db.get (), card), card, at, kf::Rating::good);
    return *kf::record_undoable_review (db.get (), card, at, kf::Rating::good, review);
  };

  // Answered again since, here by another connection: that answer stays.
  const kf::ReviewUndo first = answer_undoably (cat, t0 + 10 * kf::ms_per_minute);
  {
    kf::Connection other = kf::open_card_database ();
    const kf::Review review = kf::FsrsScheduler ().review (*kf::read_schedule (other.get (), cat), cat,
                                                           t0 + kf::ms_per_day, kf::Rating::again);
    ASSERT_TRUE (kf::record_review (other.get (), cat, t0 + kf::ms_per_day, kf::Rating::again, review));
  }
  auto stored = tables_as_stored (db.get ());
  EXPECT_EQ (kf::undo_review (db.get (), first), kf::UndoOutcome::superseded);
  EXPECT_EQ (tables_as_stored (db.get ()), stored);

  // The card deleted since: its rows went with it, and nothing comes back, nor does a row of the
  // fish answered meanwhile go.
  const kf::ReviewUndo gone = answer_undoably (cat, t0 + 2 * kf::ms_per_day);
  answer_undoably (fish, t0 + 2 * kf::ms_per_day);
  kf::delete_card (db.get (), "猫");
  stored = tables_as_stored (db.get ());
  EXPECT_EQ (kf::undo_review (db.get (), gone), kf::UndoOutcome::gone);
  EXPECT_EQ (kf::undo_review (db.get (), first), kf::UndoOutcome::gone);
  EXPECT_EQ (tables_as_stored (db.get ()), stored);
  EXPECT_EQ (rows (db.get (), orphans_query), (std::vector<std::string>{"0|0"}));
  EXPECT_EQ (kf::read_schedule (db.get (), cat), std::nullopt);
}

}  // namespace

int
main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  testing::AddGlobalTestEnvironment (new kf_test::StoreEnvironment);
  return RUN_ALL_TESTS ();
}
