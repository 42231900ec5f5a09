// The review history an Anki package brings: read from its collection's review log (each note's
// first card, in time order, manual reschedulings left out) and replayed through the scheduler
// into a card's schedule and review log, each column as the scheduler's own answers leave it.
#include "anki_test_packages.hpp"
#include "db.hpp"
#include "exchange/anki_history.hpp"
#include "exchange/anki_package.hpp"
#include "schedule/schedule_queries.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <glib.h>

namespace {

using namespace kf::exchange;
using kf::CardSchedule;
using kf::Rating;

// Two tests follow the answers of an Anki package into a card's schedule. The first writes a
// package with a review log, opens it and checks which answers read_anki_history keeps for which
// note. The second hands a list of answers to replay_anki_history on an in-memory database, gives
// the same answers to the scheduler directly, and compares the stored schedule and log with that
// result column by column. Times are in milliseconds, written as offsets from one fixed start.
constexpr std::int64_t day_ms = 86400000;
// A fixed moment rather than the clock's, so that each run replays the same times.
constexpr std::int64_t start = 1700000000000;

// Owns a folder for the length of a test. Declare it before whatever keeps files in it: locals are
// destroyed in reverse order, so an opened package is then closed before its folder goes.
class TemporaryFolder
{
public:
  TemporaryFolder ()
  {
    g_autofree char *made = g_dir_make_tmp ("kf-anki-history-XXXXXX", nullptr);
    path_ = made;
  }
  ~TemporaryFolder ()
  {
    // The overload with an error code does not throw on a file it cannot remove, which would end
    // the program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all (path_, ignored);
  }
  const std::string &path () const { return path_; }

private:
  std::string path_;
};

TEST (AnkiHistory, ReadsEachNotesFirstCardInTimeOrderWithoutReschedulings)
{
  TemporaryFolder folder;
  const auto basic = kf_test::basic_note_type ();
  kf_test::AnkiTestPackage deck;
  deck.layout = kf_test::AnkiLayout::anki21;
  deck.types = { basic };
  // The reviews below name these notes by their place from 0: 0 is 猫, 1 is 犬 and 2 is 鳥.
  deck.notes = { { basic.id, { "猫", "cat" }, "" }, { basic.id, { "犬", "dog" }, "" }, { basic.id, { "鳥", "bird" }, "" } };
  deck.reviews = {
    { 0, start + 3 * day_ms, 3 },   // written before the earlier answer
    { 0, start, 1 },
    { 0, start + day_ms, -4 },      // the reverse card's: its own learning
    { 2, start + 2 * day_ms, 0 },   // a manual rescheduling
    { 2, start + 5 * day_ms, 2 },
  };
  const std::string path = folder.path () + "/deck.apkg";
  kf_test::write_anki_package (path, deck);
  auto opened = AnkiPackage::open (path, folder.path () + "/scratch");
  // gtest evaluates the streamed text only when the assertion fails, so std::get does not throw
  // here on an opened package.
  ASSERT_TRUE (std::holds_alternative<std::unique_ptr<AnkiPackage>> (opened)) << std::get<ExchangeError> (opened).message;
  AnkiHistory history;
  ASSERT_FALSE (read_anki_history (std::get<std::unique_ptr<AnkiPackage>> (opened)->collection (), history));
  // The history is keyed by the note's place counted from 1, so notes 0 and 2 are found at 1 and
  // 3. 犬 has no answers and no entry.
  ASSERT_EQ (history.size (), 2u);
  ASSERT_EQ (history[1].size (), 2u);
  EXPECT_EQ (history[1][0].at, start);
  EXPECT_EQ (history[1][0].rating, Rating::again);
  EXPECT_EQ (history[1][1].at, start + 3 * day_ms);
  EXPECT_EQ (history[1][1].rating, Rating::good);
  // Of the two rows of 鳥 the one with rating 0 is gone, and the other keeps its own time.
  ASSERT_EQ (history[3].size (), 1u);
  EXPECT_EQ (history[3][0].at, start + 5 * day_ms);
  EXPECT_EQ (history[3][0].rating, Rating::hard);
}

// Reads a card's schedule back with the program's own query. The columns are taken by position, so
// their order here must follow that of kf::sql::select_schedule.
CardSchedule
stored_schedule (sqlite3 *db, std::int64_t card_id)
{
  sqlite3_stmt *raw = nullptr;
  EXPECT_EQ (sqlite3_prepare_v2 (db, kf::sql::select_schedule, -1, &raw, nullptr), SQLITE_OK);
  kf::Statement statement (raw);
  sqlite3_bind_int64 (raw, 1, card_id);
  CardSchedule card;
  if (sqlite3_step (raw) != SQLITE_ROW)
    {
      // ADD_FAILURE, because a function that returns a value cannot use ASSERT. The caller goes on
      // with a default schedule.
      ADD_FAILURE () << "no schedule for card " << card_id;
      return card;
    }
  card.state = static_cast<kf::CardState> (sqlite3_column_int (raw, 0));
  card.step = sqlite3_column_int (raw, 1);
  card.due = sqlite3_column_int64 (raw, 2);
  card.stability = sqlite3_column_double (raw, 3);
  card.difficulty = sqlite3_column_double (raw, 4);
  card.scheduled_days = sqlite3_column_int64 (raw, 5);
  card.reps = sqlite3_column_int64 (raw, 6);
  card.lapses = sqlite3_column_int64 (raw, 7);
  card.last_review = sqlite3_column_int64 (raw, 8);
  return card;
}

TEST (AnkiHistory, TheReplayLeavesTheScheduleAndLogTheSchedulerGives)
{
  sqlite3 *raw = nullptr;
  ASSERT_EQ (sqlite3_open (":memory:", &raw), SQLITE_OK);
  kf::Connection connection (raw);
  sqlite3 *db = connection.get ();
  kf::create_cards_table (db);
  ASSERT_EQ (make_schedule_tables (db), std::nullopt);
  ASSERT_EQ (sqlite3_exec (db, "INSERT INTO cards (id, hieroglyph) VALUES (7, '猫'), (8, '犬')", nullptr, nullptr, nullptr),
             SQLITE_OK);

  // Learnt, forgotten, learnt again: every state and both counters move.
  const std::vector<AnkiAnswer> answers = {
    { start, Rating::good },
    { start + 10 * 60000, Rating::good },
    { start + 4 * day_ms, Rating::easy },
    { start + 30 * day_ms, Rating::again },
    { start + 30 * day_ms + 10 * 60000, Rating::hard },
  };
  const kf::FsrsScheduler scheduler;
  bool replayed = false;
  ASSERT_EQ (replay_anki_history (db, 7, answers, scheduler, replayed), std::nullopt);
  EXPECT_TRUE (replayed);

  // The expected values come from the same scheduler, not from written numbers: starting from a
  // new card, the state after one answer is the state before the next. The test therefore holds
  // when the scheduler's parameters change.
  CardSchedule expected;
  std::vector<kf::Review> reviews;
  for (const AnkiAnswer &answer : answers)
    {
      reviews.push_back (scheduler.review (expected, 7, answer.at, answer.rating));
      expected = reviews.back ().after;
    }
  // These three make sure that the comparison can tell columns apart: were due equal to
  // last_review, or lapses 0, a swapped or unwritten column could pass.
  ASSERT_EQ (expected.last_review, answers.back ().at);
  ASSERT_NE (expected.due, expected.last_review);
  ASSERT_GT (expected.lapses, 0);
  const CardSchedule stored = stored_schedule (db, 7);
  EXPECT_EQ (stored.state, expected.state);
  EXPECT_EQ (stored.step, expected.step);
  EXPECT_EQ (stored.due, expected.due);
  // Compared exactly, not nearly: SQLite stores a double in 8 bytes and gives the same value back.
  EXPECT_EQ (stored.stability, expected.stability);
  EXPECT_EQ (stored.difficulty, expected.difficulty);
  EXPECT_EQ (stored.scheduled_days, expected.scheduled_days);
  EXPECT_EQ (stored.reps, expected.reps);
  EXPECT_EQ (stored.lapses, expected.lapses);
  EXPECT_EQ (stored.last_review, expected.last_review);

  sqlite3_stmt *log_raw = nullptr;
  // Ordered by id, the rows are in the order they were written, so row i belongs to answers[i].
  ASSERT_EQ (sqlite3_prepare_v2 (db,
                                 "SELECT card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days,"
                                 " stability, difficulty FROM review_log ORDER BY id",
                                 -1, &log_raw, nullptr),
             SQLITE_OK);
  kf::Statement log (log_raw);
  for (std::size_t i = 0; i < answers.size (); ++i)
    {
      ASSERT_EQ (sqlite3_step (log_raw), SQLITE_ROW) << i;
      EXPECT_EQ (sqlite3_column_int64 (log_raw, 0), 7) << i;
      EXPECT_EQ (sqlite3_column_int64 (log_raw, 1), answers[i].at) << i;
      EXPECT_EQ (sqlite3_column_int (log_raw, 2), static_cast<int> (answers[i].rating)) << i;
      EXPECT_EQ (sqlite3_column_int (log_raw, 3), static_cast<int> (reviews[i].state_before)) << i;
      EXPECT_EQ (sqlite3_column_int64 (log_raw, 4), reviews[i].elapsed_days) << i;
      EXPECT_EQ (sqlite3_column_int64 (log_raw, 5), reviews[i].after.scheduled_days) << i;
      EXPECT_EQ (sqlite3_column_double (log_raw, 6), reviews[i].after.stability) << i;
      EXPECT_EQ (sqlite3_column_double (log_raw, 7), reviews[i].after.difficulty) << i;
    }
  // No sixth row follows the five answers.
  EXPECT_EQ (sqlite3_step (log_raw), SQLITE_DONE);
  // Gives up the statement before the next replay works on the same tables.
  log.reset ();

  // A card with a schedule of its own keeps it; no answers leave a card new.
  ASSERT_EQ (replay_anki_history (db, 7, { { start + 40 * day_ms, Rating::again } }, scheduler, replayed), std::nullopt);
  // The flag was true from the first replay, so this also shows that it is set back, not merely
  // left alone.
  EXPECT_FALSE (replayed);
  EXPECT_EQ (stored_schedule (db, 7), stored);
  ASSERT_EQ (replay_anki_history (db, 8, {}, scheduler, replayed), std::nullopt);
  EXPECT_FALSE (replayed);
  sqlite3_stmt *count_raw = nullptr;
  sqlite3_prepare_v2 (db, "SELECT (SELECT count(*) FROM schedule), (SELECT count(*) FROM review_log)", -1, &count_raw, nullptr);
  kf::Statement count (count_raw);
  ASSERT_EQ (sqlite3_step (count_raw), SQLITE_ROW);
  // One schedule and five log rows in all: neither the second replay of card 7 nor the empty one
  // of card 8 wrote a row.
  EXPECT_EQ (sqlite3_column_int (count_raw, 0), 1);
  EXPECT_EQ (sqlite3_column_int (count_raw, 1), static_cast<int> (answers.size ()));
}

}  // namespace
