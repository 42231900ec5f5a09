// The estimate beside the desired retention: the reviews the scheduled cards bring over the next
// 30 days answered Good, for a table of cards at three retentions, and the schedules it reads.
#include "db.hpp"
#include "schedule/review_forecast.hpp"
#include "schedule/schedule_sql.hpp"
#include "schedule/schedule_store.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kf::CardSchedule;
using kf::CardState;
using kf::ms_per_day;
using kf::ms_per_minute;

constexpr std::int64_t now = 1772355600000;  // 2026-03-01 09:00 UTC
constexpr std::int64_t until = now + 30 * ms_per_day;

// A card out of its steps with `stability` days, last reviewed `days_ago` and due `due_in` days
// from now (negative: overdue).
CardSchedule
reviewed (double stability, std::int64_t days_ago, std::int64_t due_in)
{
  return { .state = CardState::review, .due = now + due_in * ms_per_day, .stability = stability, .difficulty = 5,
           .scheduled_days = days_ago + due_in, .reps = 4, .last_review = now - days_ago * ms_per_day };
}

std::uint64_t
reviews_at (const std::vector<CardSchedule> &cards, double retention)
{
  return kf::forecast_reviews (cards, now, until, kf::FsrsScheduler ({ .enable_fuzz = false, .desired_retention = retention }));
}

TEST (ReviewForecast, CountsEachCardsReviewsAnsweredGoodAtTheRetentionsIntervals)
{
  struct Case
  {
    const char *name;
    CardSchedule card;
    std::uint64_t at_80, at_90, at_95;
  };
  // The later reviews by hand from FSRS-6's formulas: a stability of 20 days due now grows to
  // about 59, which is 196 days away at 0.80, 59 at 0.90 and 24 at 0.95.
  const Case cases[] = {
    { "due after the 30 days", reviewed (50, 10, 40), 0, 0, 0 },
    { "due on the last day", reviewed (50, 21, 29), 1, 1, 1 },
    { "20 days, due now", reviewed (20, 20, 0), 1, 1, 2 },
    { "5 days, due now", reviewed (5, 5, 0), 1, 2, 3 },
    // Answered a year late, Good makes 2 days about 40.
    { "2 days, a year overdue: reviewed at once", reviewed (2, 367, -365), 1, 1, 2 },
    { "a learning step due in 10 minutes",
      { .state = CardState::learning, .step = 1, .due = now + 10 * ms_per_minute, .stability = 2.3065,
        .difficulty = 2.1, .reps = 1, .last_review = now },
      2, 3, 4 },
    { "a damaged schedule due now: its one review",
      { .state = CardState::review, .due = now, .stability = -1, .difficulty = 5, .reps = 3, .last_review = now - ms_per_day },
      1, 1, 1 },
  };
  for (const Case &c : cases)
    {
      EXPECT_EQ (reviews_at ({ c.card }, 0.80), c.at_80) << c.name;
      EXPECT_EQ (reviews_at ({ c.card }, 0.90), c.at_90) << c.name;
      EXPECT_EQ (reviews_at ({ c.card }, 0.95), c.at_95) << c.name;
    }
  std::vector<CardSchedule> all;
  std::uint64_t sum = 0;
  for (const Case &c : cases)
    {
      all.push_back (c.card);
      sum += c.at_90;
    }
  EXPECT_EQ (reviews_at (all, 0.90), sum);
  EXPECT_EQ (reviews_at ({}, 0.90), 0u);
}

TEST (ReviewForecast, AHigherRetentionCostsMoreReviewsADay)
{
  // Two hundred young and mature cards spread over the month, as a learner's would be.
  std::vector<CardSchedule> cards;
  for (int i = 0; i < 200; ++i)
    cards.push_back (reviewed (1 + i % 60, 1 + i % 60, i % 35 - 3));
  GTimeZone *zone = g_time_zone_new_identifier ("+01:00");
  GDateTime *local = g_date_time_new (zone, 2026, 3, 1, 10, 0, 0);
  std::uint64_t last = 0;
  for (const double retention : { 0.70, 0.80, 0.90, 0.95, 0.99 })
    {
      const std::uint64_t a_day = kf::reviews_a_day (cards, local, retention);
      EXPECT_GE (a_day, last) << retention;
      EXPECT_EQ (kf::reviews_a_day (cards, local, retention), a_day) << "the same each time";
      last = a_day;
    }
  // At 0.70 and 0.80 nearly every card is reviewed once in the month, its first review; the
  // shorter intervals of 0.95 and 0.99 bring it back within it.
  EXPECT_LT (kf::reviews_a_day (cards, local, 0.80), kf::reviews_a_day (cards, local, 0.95));
  EXPECT_LT (kf::reviews_a_day (cards, local, 0.95), kf::reviews_a_day (cards, local, 0.99));
  // Each card falls due once in the month at the least, and far from every day.
  EXPECT_GE (kf::reviews_a_day (cards, local, 0.70), 5u);
  EXPECT_LT (kf::reviews_a_day (cards, local, 0.99), 200u);
  g_date_time_unref (local);
  g_time_zone_unref (zone);
}

TEST (ReviewForecast, TheLineSaysTheNumber)
{
  EXPECT_EQ (kf::reviews_a_day_line (12), "About 12 reviews a day over the next 30 days");
  EXPECT_EQ (kf::reviews_a_day_line (1), "About 1 review a day over the next 30 days");
}

void
exec (sqlite3 *db, const std::string &sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    {
      ADD_FAILURE () << sql << ": " << error;
      sqlite3_free (error);
    }
}

// The cards the quiz asks, in each direction asked: reviewed ones only, learning, with a picture
// unless asked by their meaning; none, and nothing made, in a store that never scheduled.
TEST (ReviewForecast, ReadsTheScheduledCardsTheQuizAsks)
{
  sqlite3 *raw = nullptr;
  ASSERT_EQ (sqlite3_open (":memory:", &raw), SQLITE_OK);
  kf::Connection db (raw);
  kf::create_cards_table (db.get ());
  EXPECT_TRUE (kf::read_scheduled_cards (db.get (), {}).empty ());
  kf::create_schedule_tables (db.get ());
  exec (db.get (), kf::sql::create_meaning_schedule_table);
  // 1 learning with a picture, 2 learning without one, 3 not learning, 4 learning, never reviewed.
  exec (db.get (), "INSERT INTO cards (id, hieroglyph, is_learning, imagename) VALUES (1, 'a', TRUE, 'a.png'), "
                   "(2, 'b', TRUE, NULL), (3, 'c', FALSE, 'c.png'), (4, 'd', TRUE, 'd.png')");
  exec (db.get (), "INSERT INTO schedule VALUES (1, 2, 0, 1000, 7.5, 4.0, 7, 3, 1, 500), (2, 2, 0, 2000, 1, 5, 1, 1, 0, 0), "
                   "(3, 2, 0, 3000, 1, 5, 1, 1, 0, 0), (4, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
  exec (db.get (), "INSERT INTO meaning_schedule VALUES (2, 1, 1, 4000, 2, 6, 0, 1, 0, 3900)");

  const std::vector<CardSchedule> word = kf::read_scheduled_cards (db.get (), {});
  ASSERT_EQ (word.size (), 1u);
  EXPECT_EQ (word[0], (CardSchedule { .state = CardState::review, .step = 0, .due = 1000, .stability = 7.5,
                                      .difficulty = 4, .scheduled_days = 7, .reps = 3, .lapses = 1, .last_review = 500 }));
  EXPECT_EQ (kf::read_scheduled_cards (db.get (), { .meaning_prompt = true }).size (), 2u);
  const auto both = kf::read_scheduled_cards (db.get (), { .directions = kf::AskedDirections::both });
  ASSERT_EQ (both.size (), 2u);
  EXPECT_EQ (both[1].due, 4000);
  EXPECT_EQ (kf::read_scheduled_cards (db.get (), { .directions = kf::AskedDirections::meaning }).size (), 1u);
}

}  // namespace
