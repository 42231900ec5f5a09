// A card asked both ways is two cards for the scheduler: each direction its own schedule and log
// rows, moved only by its own answers, both in the queue and the Progress counts, and both gone
// with the card; a store made before directions keeps every row it had.
#include "db.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/next_card.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/progress_counts_testing.hpp"
#include "schedule/progress_text.hpp"
#include "schedule/schedule_queries.hpp"
#include "schedule/schedule_store.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "store_fixture.hpp"
#include "test_cards.hpp"

namespace {

using kf::AskedDirections;
using kf::CardDirection;
using kf_test::exec;
using kf_test::rows;

constexpr std::int64_t t0 = 1772355600000;  // 2026-03-01 09:00 UTC
constexpr auto word = CardDirection::word;
constexpr auto meaning = CardDirection::meaning;

// The scheduler's tables as stores made before directions have them.
constexpr const char *tables_before_directions
  = "CREATE TABLE schedule (card_id INTEGER PRIMARY KEY, state INTEGER NOT NULL, step INTEGER NOT NULL, "
    "due INTEGER NOT NULL, stability REAL NOT NULL, difficulty REAL NOT NULL, scheduled_days INTEGER NOT NULL, "
    "reps INTEGER NOT NULL, lapses INTEGER NOT NULL, last_review INTEGER NOT NULL);"
    "CREATE INDEX schedule_due ON schedule (due);"
    "CREATE TABLE review_log (id INTEGER PRIMARY KEY, card_id INTEGER NOT NULL, reviewed_at INTEGER NOT NULL, "
    "rating INTEGER NOT NULL, state_before INTEGER NOT NULL, elapsed_days INTEGER NOT NULL, "
    "scheduled_days INTEGER NOT NULL, stability REAL NOT NULL, difficulty REAL NOT NULL);"
    "CREATE INDEX review_log_time ON review_log (reviewed_at);"
    "CREATE INDEX review_log_card ON review_log (card_id);"
    "CREATE INDEX review_log_first ON review_log (state_before, reviewed_at);"
    "CREATE TRIGGER schedule_follows_card AFTER DELETE ON cards BEGIN "
    "DELETE FROM schedule WHERE card_id = OLD.id; DELETE FROM review_log WHERE card_id = OLD.id; END;";

class CardDirections : public testing::Test
{
protected:
  void SetUp () override
  {
    sqlite3 *raw = nullptr;
    ASSERT_EQ (sqlite3_open (":memory:", &raw), SQLITE_OK);
    db.reset (raw);
    kf::create_cards_table (db.get ());
    // Learning with a picture, learning without one, not learning.
    kf_test::add_cards (db.get (), {{"猫", "ねこ", "cat", "1", "cat.png"},
                                    {"犬", "いぬ", "dog", "1", {}},
                                    {"鳥", "とり", "bird", "0", "bird.png"}});
    cat = id_of ("猫");
    dog = id_of ("犬");
  }

  std::int64_t id_of (const char *word)
  {
    const auto found = rows (db.get (), std::string ("SELECT id FROM cards WHERE hieroglyph = '") + word + "'");
    return found.empty () ? -1 : std::stoll (found.at (0));
  }

  bool answer (std::int64_t card_id, CardDirection direction, std::int64_t at, kf::Rating rating)
  {
    const kf::CardSchedule before = kf::read_schedule (db.get (), card_id, direction).value_or (kf::CardSchedule{});
    const kf::Review review = kf::FsrsScheduler ().review (before, card_id, at, rating);
    return kf::record_review (db.get (), card_id, at, rating, review, direction);
  }

  std::vector<std::string> table (const char *name)
  {
    return rows (db.get (), std::string ("SELECT * FROM ") + name + " ORDER BY card_id");
  }

  kf::Connection db;
  std::int64_t cat = -1, dog = -1;
};

// Answers in one direction never move the other's schedule; going back to the word alone leaves
// the meaning's schedules as they are; a deleted card takes both directions' rows with it.
TEST_F (CardDirections, EachDirectionIsMovedOnlyByItsOwnAnswers)
{
  ASSERT_TRUE (answer (cat, word, t0, kf::Rating::good));
  const auto word_after_one = table ("schedule");
  EXPECT_FALSE (kf::has_direction_schedules (db.get (), meaning)) << "made by the first answer by the meaning";
  EXPECT_EQ (kf::read_schedule (db.get (), cat, meaning), std::nullopt);

  ASSERT_TRUE (answer (cat, meaning, t0 + 60000, kf::Rating::again));
  ASSERT_TRUE (answer (cat, meaning, t0 + 120000, kf::Rating::easy));
  ASSERT_TRUE (answer (dog, meaning, t0 + 180000, kf::Rating::hard));
  EXPECT_EQ (table ("schedule"), word_after_one);
  // The meaning's schedule is the scheduler's own from its own answers alone.
  kf::FsrsScheduler scheduler;
  const kf::CardSchedule first = scheduler.review ({}, cat, t0 + 60000, kf::Rating::again).after;
  EXPECT_EQ (kf::read_schedule (db.get (), cat, meaning),
             scheduler.review (first, cat, t0 + 120000, kf::Rating::easy).after);
  EXPECT_EQ (kf::read_schedule (db.get (), cat, word), scheduler.review ({}, cat, t0, kf::Rating::good).after);
  EXPECT_EQ (rows (db.get (), "SELECT card_id, rating, state_before, direction FROM review_log ORDER BY id"),
             (std::vector<std::string>{std::to_string (cat) + "|3|0|0", std::to_string (cat) + "|1|0|1",
                                       std::to_string (cat) + "|4|1|1", std::to_string (dog) + "|2|0|1"}));

  // The word asked alone again: its answers move the word's schedule, the meaning's stay.
  const auto meaning_rows = table ("meaning_schedule");
  ASSERT_TRUE (answer (cat, word, t0 + 86400000, kf::Rating::good));
  ASSERT_TRUE (answer (dog, word, t0 + 86400000, kf::Rating::good));
  EXPECT_EQ (table ("meaning_schedule"), meaning_rows);
  EXPECT_NE (table ("schedule"), word_after_one);

  exec (db.get (), "DELETE FROM cards WHERE id = " + std::to_string (cat));
  for (const char *query : {"SELECT card_id FROM schedule", "SELECT card_id FROM meaning_schedule",
                            "SELECT DISTINCT card_id FROM review_log"})
    EXPECT_EQ (rows (db.get (), query), (std::vector<std::string>{std::to_string (dog)})) << query;
  EXPECT_FALSE (answer (cat, meaning, t0 + 2 * 86400000, kf::Rating::good)) << "the card is gone";
}

// With both ways each card is two queue entries: the meaning of a card without a picture too, the
// reverse of a new card new as well, due on its own, and first reviews of either counted against
// the one allowance of new cards.
TEST_F (CardDirections, BothWaysQueueEachDirectionAsACard)
{
  struct Asked
  {
    AskedDirections directions;
    std::vector<std::int64_t> word_new, meaning_new;
  };
  for (const Asked &c : {Asked{AskedDirections::word, {cat}, {}}, Asked{AskedDirections::meaning, {}, {cat, dog}},
                         Asked{AskedDirections::both, {cat}, {cat, dog}}})
    {
      const kf::QueueReads reads = kf::read_queue (db.get (), t0, {.directions = c.directions});
      EXPECT_EQ (reads.new_ids, c.word_new) << static_cast<int> (c.directions);
      EXPECT_EQ (reads.new_meaning_ids, c.meaning_new) << static_cast<int> (c.directions);
      EXPECT_EQ (reads.earliest_due, std::nullopt);
    }

  kf::CardQuizOptions options;
  options.new_cards_per_day = 2;
  g_autoptr (GTimeZone) utc = g_time_zone_new_utc ();
  const auto next = [&] (std::int64_t now, AskedDirections directions, std::int64_t &card, CardDirection &direction) {
    card = -1;
    const kf::QueueChoice choice
      = kf::next_scheduled_card (db.get (), now, utc, options, directions,
                                 [&] (std::int64_t id, CardDirection asked, const kf::CardRow &) {
                                   card = id;
                                   direction = asked;
                                 });
    if (card >= 0)
      {
        EXPECT_EQ (choice.direction, direction) << "the choice names the direction it hands over";
      }
    return choice;
  };
  std::int64_t card = -1;
  CardDirection direction = word;
  kf::QueueChoice choice = next (t0, AskedDirections::both, card, direction);
  EXPECT_EQ (choice.step, kf::QueueStep::ask_new);
  EXPECT_EQ (choice.new_allowed, 2);

  // The word of the cat, then its meaning: two new cards, the day's allowance used.
  ASSERT_TRUE (answer (cat, word, t0, kf::Rating::good));
  EXPECT_EQ (next (t0 + 1000, AskedDirections::both, card, direction).new_allowed, 1);
  ASSERT_TRUE (answer (cat, meaning, t0 + 1000, kf::Rating::good));
  EXPECT_EQ (kf::count_new_reviews_since (db.get (), t0), 2);
  choice = next (t0 + 2000, AskedDirections::both, card, direction);
  EXPECT_EQ (choice.new_allowed, 0);
  EXPECT_EQ (choice.step, kf::QueueStep::wait);

  // Each direction falls due on its own; the one due first is asked, in its direction.
  const std::int64_t word_due = kf::read_schedule (db.get (), cat, word)->due;
  const std::int64_t meaning_due = kf::read_schedule (db.get (), cat, meaning)->due;
  ASSERT_LT (word_due, meaning_due);
  choice = next (word_due, AskedDirections::both, card, direction);
  EXPECT_EQ (choice.step, kf::QueueStep::ask_due);
  EXPECT_EQ (std::make_pair (card, direction), std::make_pair (cat, word));
  EXPECT_EQ (choice.due, 1);
  choice = next (meaning_due, AskedDirections::both, card, direction);
  EXPECT_EQ (choice.due, 2);
  ASSERT_TRUE (answer (cat, word, meaning_due, kf::Rating::good));
  choice = next (meaning_due, AskedDirections::both, card, direction);
  EXPECT_EQ (std::make_pair (card, direction), std::make_pair (cat, meaning));
  EXPECT_EQ (choice.due, 1);
  // Asked by the word alone, the meaning's due schedule is not there for the queue.
  choice = next (meaning_due, AskedDirections::word, card, direction);
  EXPECT_EQ (choice.due, 0);
  EXPECT_NE (choice.step, kf::QueueStep::ask_due);
}

// The Progress window counts card-directions: Learning is every direction asked of every card
// that can be asked so, and New, Young and Mature add up to it; asked by the word alone, a store
// with meaning schedules counts as the same store without them.
TEST_F (CardDirections, ProgressCountsEachDirectionAsACard)
{
  GDateTime *now = g_date_time_new_from_unix_utc (t0 / 1000 + 600);
  ASSERT_TRUE (answer (cat, word, t0, kf::Rating::good));
  const kf::Progress word_only = kf::read_progress (db.get (), now, {});
  EXPECT_EQ (kf::card_counts_line (word_only.cards), "Learning: 1 · New: 0 · Young: 1 · Mature: 0");

  ASSERT_TRUE (answer (dog, meaning, t0 + 1000, kf::Rating::good));
  const kf::Progress by_word = kf::read_progress (db.get (), now, {});
  EXPECT_EQ (kf::card_counts_line (by_word.cards), kf::card_counts_line (word_only.cards));
  EXPECT_EQ (by_word.due, word_only.due);
  EXPECT_EQ (kf::card_counts_line (kf::read_progress (db.get (), now, {.directions = AskedDirections::meaning}).cards),
             "Learning: 2 · New: 1 · Young: 1 · Mature: 0");
  const kf::Progress both = kf::read_progress (db.get (), now, {.directions = AskedDirections::both});
  EXPECT_EQ (kf::card_counts_line (both.cards), "Learning: 3 · New: 1 · Young: 2 · Mature: 0");
  // Both learning steps fall due today; the answers are every answer kept, in either direction.
  EXPECT_EQ (both.due[0], 2u);
  EXPECT_EQ (both.answers[kf::progress_days - 1].right, 2u);
  EXPECT_EQ (by_word.answers[kf::progress_days - 1].right, 2u);
  g_date_time_unref (now);

  // The meaning's counts read its table through its due index and the cards by their ids.
  std::string plan;
  for (const std::string &row : rows (db.get (), "EXPLAIN QUERY PLAN " + kf::progress_sql::due_by_day (meaning)))
    plan += row + "\n";
  EXPECT_NE (plan.find ("USING INDEX meaning_schedule_due (due>? AND due<?)"), std::string::npos) << plan;
}

// A store made before directions: its first answer by the meaning adds the log's direction in its
// own transaction, every row and column kept, its answers the word direction's. An answer that
// writes nothing leaves the old tables as they were.
TEST_F (CardDirections, AStoreMadeBeforeDirectionsKeepsEveryRow)
{
  exec (db.get (), tables_before_directions);
  exec (db.get (), "INSERT INTO schedule VALUES (" + std::to_string (cat) + ", 2, 0, " + std::to_string (t0)
                     + ", 4.5, 5.25, 3, 2, 0, " + std::to_string (t0 - 86400000) + ")");
  exec (db.get (), "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                   "scheduled_days, stability, difficulty) VALUES ("
                     + std::to_string (cat) + ", " + std::to_string (t0 - 86400000) + ", 3, 0, 0, 3, 4.5, 5.25), ("
                     + std::to_string (cat) + ", " + std::to_string (t0 - 3600000) + ", 3, 2, 0, 3, 4.5, 5.25)");
  const auto schedule_before = table ("schedule");
  const auto log_before = rows (db.get (), "SELECT * FROM review_log ORDER BY id");
  const auto schema_before = rows (db.get (), "SELECT name, sql FROM sqlite_master ORDER BY name");

  EXPECT_FALSE (kf::record_review (db.get (), 999, t0, kf::Rating::good,
                                   kf::FsrsScheduler ().review ({}, 999, t0, kf::Rating::good), meaning));
  EXPECT_EQ (rows (db.get (), "SELECT name, sql FROM sqlite_master ORDER BY name"), schema_before);

  ASSERT_TRUE (answer (cat, meaning, t0, kf::Rating::good));
  EXPECT_EQ (table ("schedule"), schedule_before);
  std::vector<std::string> log_now = rows (db.get (), "SELECT * FROM review_log ORDER BY id");
  ASSERT_EQ (log_now.size (), 3u);
  for (std::size_t i = 0; i < log_before.size (); i++)
    EXPECT_EQ (log_now[i], log_before[i] + "|0");
  EXPECT_EQ (log_now[2].substr (log_now[2].size () - 2), "|1");
  EXPECT_EQ (kf::read_schedule (db.get (), cat, word)->stability, 4.5);
  EXPECT_EQ (kf::read_schedule (db.get (), cat, meaning),
             kf::FsrsScheduler ().review ({}, cat, t0, kf::Rating::good).after);
}

// Every row of the scheduler's tables, each value with its type and, for a number, every bit.
std::vector<std::string>
tables_as_stored (sqlite3 *db)
{
  std::vector<std::string> found;
  for (const char *query :
       {"SELECT 'word', * FROM schedule ORDER BY card_id", "SELECT 'meaning', * FROM meaning_schedule ORDER BY card_id",
        "SELECT 'log', * FROM review_log ORDER BY id"})
    {
      kf::Statement statement = kf::prepare (db, query);
      while (sqlite3_step (statement.get ()) == SQLITE_ROW)
        {
          std::string row;
          for (int i = 0; i < sqlite3_column_count (statement.get ()); i++)
            {
              char value[64];
              const int type = sqlite3_column_type (statement.get (), i);
              if (type == SQLITE_FLOAT)
                std::snprintf (value, sizeof value, "%a", sqlite3_column_double (statement.get (), i));
              else
                std::snprintf (value, sizeof value, "%s",
                               reinterpret_cast<const char *> (sqlite3_column_text (statement.get (), i)));
              row += std::to_string (type) + ":" + value + "|";
            }
          found.push_back (row);
        }
    }
  return found;
}

// An answer by the meaning taken back, from each state a card can be in, leaves every row of
// both directions as it was; undos in turn across a card and its reverse go back answer by
// answer; an answer in the other direction since is no later answer of this one.
TEST_F (CardDirections, AnUndoTakesBackItsOwnDirectionsAnswer)
{
  const std::int64_t day = kf::ms_per_day, minute = kf::ms_per_minute;
  struct State
  {
    const char *name;
    std::vector<std::pair<std::int64_t, kf::Rating>> answers;
  };
  const State states[] = {
    {"new", {}},
    {"learning step", {{t0, kf::Rating::good}}},
    {"review", {{t0, kf::Rating::good}, {t0 + 10 * minute, kf::Rating::good}}},
    {"lapse", {{t0, kf::Rating::good}, {t0 + 10 * minute, kf::Rating::good}, {t0 + 3 * day, kf::Rating::again}}},
  };
  const auto undoable = [&] (std::int64_t card, CardDirection direction, std::int64_t at, kf::Rating rating) {
    const auto before = kf::read_schedule (db.get (), card, direction);
    const kf::Review review = kf::FsrsScheduler ().review (before.value_or (kf::CardSchedule{}), card, at, rating);
    return *kf::record_undoable_review (db.get (), card, at, rating, review, direction);
  };
  for (const State &state : states)
    for (const kf::Rating rating : {kf::Rating::again, kf::Rating::hard, kf::Rating::good, kf::Rating::easy})
      {
        SCOPED_TRACE (std::string (state.name) + ", rating " + std::to_string (static_cast<int> (rating)));
        exec (db.get (), "DROP TABLE IF EXISTS schedule; DROP TABLE IF EXISTS meaning_schedule; "
                         "DROP TABLE IF EXISTS review_log");
        // The word direction of the same card answered, to stay as it is.
        ASSERT_TRUE (answer (cat, word, t0 - day, kf::Rating::good));
        ASSERT_TRUE (answer (dog, meaning, t0 - day, kf::Rating::good));
        for (const auto &[at, r] : state.answers)
          ASSERT_TRUE (answer (cat, meaning, at, r));
        const auto before = tables_as_stored (db.get ());
        const kf::ReviewUndo undo = undoable (cat, meaning, t0 + 30 * day, rating);
        EXPECT_EQ (undo.direction, meaning);
        EXPECT_NE (tables_as_stored (db.get ()), before);
        EXPECT_EQ (kf::undo_review (db.get (), undo), kf::UndoOutcome::undone);
        EXPECT_EQ (tables_as_stored (db.get ()), before);
      }

  std::vector<std::vector<std::string>> stored{tables_as_stored (db.get ())};
  std::vector<kf::ReviewUndo> undos;
  std::int64_t at = t0 + 40 * day;
  for (const auto &[card, direction] : {std::pair{cat, word}, std::pair{cat, meaning}, std::pair{dog, word},
                                        std::pair{cat, meaning}, std::pair{cat, word}})
    {
      undos.push_back (undoable (card, direction, at += minute, kf::Rating::good));
      stored.push_back (tables_as_stored (db.get ()));
    }
  while (!undos.empty ())
    {
      SCOPED_TRACE (undos.size ());
      EXPECT_EQ (kf::undo_review (db.get (), undos.back ()), kf::UndoOutcome::undone);
      undos.pop_back ();
      stored.pop_back ();
      EXPECT_EQ (tables_as_stored (db.get ()), stored.back ());
    }

  const auto word_before = rows (db.get (), "SELECT * FROM schedule");
  const kf::ReviewUndo by_word = undoable (cat, word, at += minute, kf::Rating::hard);
  ASSERT_TRUE (answer (cat, meaning, at += minute, kf::Rating::good));
  const auto meaning_rows = rows (db.get (), "SELECT * FROM meaning_schedule");
  const auto meaning_log = rows (db.get (), "SELECT * FROM review_log WHERE direction = 1");
  EXPECT_EQ (kf::undo_review (db.get (), by_word), kf::UndoOutcome::undone);
  EXPECT_EQ (rows (db.get (), "SELECT * FROM schedule"), word_before);
  EXPECT_EQ (rows (db.get (), "SELECT * FROM meaning_schedule"), meaning_rows);
  EXPECT_EQ (rows (db.get (), "SELECT * FROM review_log WHERE direction = 1"), meaning_log);
}

}  // namespace
