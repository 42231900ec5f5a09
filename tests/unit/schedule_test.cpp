// The pure side of scheduling: the first answers of a card as the reference scheduler gives
// them, the fuzz, the review day from 04:00 local time, the next-card choice and the texts the
// quiz shows. The whole comparison with the reference is tests/oracles/schedule_oracle_test.py.
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/fuzz_generator.hpp"
#include "schedule/review_day.hpp"
#include "schedule/review_queue.hpp"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kf::CardSchedule;
using kf::CardState;
using kf::FsrsScheduler;
using kf::ms_per_day;
using kf::ms_per_minute;
using kf::Rating;

constexpr std::int64_t t0 = 1772355600000;  // 2026-03-01 09:00 UTC
constexpr std::int64_t ms_per_hour = 60 * ms_per_minute;

TEST (FsrsScheduler, FirstAnswersFollowTheLearningStepsWithTheDefaultParameters)
{
  const FsrsScheduler scheduler ({ .enable_fuzz = false });
  // The reference's own figures for a first Again and a first Good.
  const kf::Review again = scheduler.review (CardSchedule {}, 1, t0, Rating::again);
  EXPECT_EQ (again.after.state, CardState::learning);
  EXPECT_EQ (again.after.step, 0);
  EXPECT_EQ (again.after.due, t0 + ms_per_minute);
  EXPECT_DOUBLE_EQ (again.after.stability, 0.212);
  EXPECT_DOUBLE_EQ (again.after.difficulty, 6.4133);
  EXPECT_EQ (again.state_before, CardState::new_card);

  const kf::Review good = scheduler.review (CardSchedule {}, 1, t0, Rating::good);
  EXPECT_EQ (good.after.state, CardState::learning);
  EXPECT_EQ (good.after.step, 1);
  EXPECT_EQ (good.after.due, t0 + 10 * ms_per_minute);
  EXPECT_DOUBLE_EQ (good.after.stability, 2.3065);
  EXPECT_DOUBLE_EQ (good.after.difficulty, 2.11810397);
  EXPECT_EQ (good.after.reps, 1);
  EXPECT_EQ (good.after.last_review, t0);

  // Good at the last step graduates the card to days; Again in review relearns it for 10 minutes.
  const kf::Review graduated = scheduler.review (good.after, 1, t0 + 10 * ms_per_minute, Rating::good);
  EXPECT_EQ (graduated.after.state, CardState::review);
  EXPECT_EQ (graduated.after.scheduled_days, 2);
  EXPECT_EQ (graduated.after.due, t0 + 10 * ms_per_minute + 2 * ms_per_day);
  const std::int64_t later = graduated.after.due;
  const kf::Review lapse = scheduler.review (graduated.after, 1, later, Rating::again);
  EXPECT_EQ (lapse.after.state, CardState::relearning);
  EXPECT_EQ (lapse.after.due, later + 10 * ms_per_minute);
  EXPECT_EQ (lapse.after.lapses, 1);
  EXPECT_EQ (lapse.elapsed_days, 2);
  EXPECT_EQ (lapse.state_before, CardState::review);
}

// The parameters and retention handed to the scheduler are the ones it uses: a first Again
// takes the first parameter as its stability, and an interval is the stability scaled by FSRS-6's
// curve to the retention (at 0.9 the stability itself).
TEST (FsrsScheduler, UsesTheParametersAndRetentionItIsGiven)
{
  std::array<double, 21> parameters = kf::fsrs6_default_parameters;
  parameters[0] = 0.5;
  const FsrsScheduler fitted ({ .enable_fuzz = false, .parameters = parameters });
  EXPECT_DOUBLE_EQ (fitted.review (CardSchedule {}, 1, t0, Rating::again).after.stability, 0.5);
  const FsrsScheduler given_defaults (
    { .enable_fuzz = false, .desired_retention = 0.9, .parameters = kf::fsrs6_default_parameters });
  const FsrsScheduler plain ({ .enable_fuzz = false });
  EXPECT_EQ (given_defaults.review (CardSchedule {}, 1, t0, Rating::easy).after,
             plain.review (CardSchedule {}, 1, t0, Rating::easy).after);

  // Hard a second time on the same day leaves a stability of 20 days as it is (Good would be
  // kept a day past Hard).
  const CardSchedule card { .state = CardState::review, .stability = 20, .difficulty = 5, .reps = 3,
                            .last_review = t0 - ms_per_hour };
  const std::pair<double, std::int64_t> cases[] = { { 0.8, 66 }, { 0.9, 20 }, { 0.95, 8 } };
  for (const auto &[retention, days] : cases)
    {
      const FsrsScheduler scheduler ({ .enable_fuzz = false, .desired_retention = retention });
      const kf::Review review = scheduler.review (card, 1, t0, Rating::hard);
      EXPECT_DOUBLE_EQ (review.after.stability, 20) << retention;
      EXPECT_EQ (review.after.scheduled_days, days) << retention;
    }
}

// A card in review, answered Good after `days`.
kf::Review
good_after (const FsrsScheduler &scheduler, std::int64_t card_id, std::int64_t days)
{
  CardSchedule card { .state = CardState::review, .due = t0, .stability = 20, .difficulty = 5,
                      .scheduled_days = days, .reps = 6, .last_review = t0 - days * ms_per_day };
  return scheduler.review (card, card_id, t0, Rating::good);
}

TEST (FsrsScheduler, FuzzSpreadsCardsLearntTogetherWithinItsRangesAndRepeatsForTheSameCard)
{
  const FsrsScheduler plain ({ .enable_fuzz = false });
  const FsrsScheduler fuzzed;
  const std::int64_t interval = good_after (plain, 1, 20).after.scheduled_days;
  ASSERT_GT (interval, 20);
  // Above 20 days the interval moves by at most 1 + 0.15 * 4.5 + 0.1 * 13 + 0.05 * (interval - 20).
  const double delta = 1 + 0.15 * 4.5 + 0.1 * 13 + 0.05 * static_cast<double> (interval - 20);
  std::set<std::int64_t> seen;
  for (std::int64_t card_id = 1; card_id <= 200; card_id++)
    {
      const std::int64_t days = good_after (fuzzed, card_id, 20).after.scheduled_days;
      EXPECT_GE (days, static_cast<std::int64_t> (std::floor (static_cast<double> (interval) - delta + 0.5)));
      EXPECT_LE (days, static_cast<std::int64_t> (std::floor (static_cast<double> (interval) + delta + 0.5)));
      EXPECT_EQ (days, good_after (fuzzed, card_id, 20).after.scheduled_days) << "card " << card_id;
      seen.insert (days);
    }
  EXPECT_GE (seen.size (), 5u) << "cards answered alike must spread out";
  // Short intervals are never fuzzed.
  const kf::Review first = fuzzed.review (CardSchedule {}, 7, t0, Rating::good);
  EXPECT_EQ (fuzzed.review (first.after, 7, t0 + 10 * ms_per_minute, Rating::good).after.scheduled_days, 2);
}

// A relearning step answered two days late: the interval without fuzz is 3 days, 2 of them
// already gone by. The fuzz never brings a card back sooner than a day after the time it has been
// away (when the interval is longer than that): 3 or 4 days here, never 2.
TEST (FsrsScheduler, FuzzKeepsTheIntervalPastTheDaysAway)
{
  const FsrsScheduler plain ({ .enable_fuzz = false });
  const FsrsScheduler fuzzed;
  const auto late_step = [] (const FsrsScheduler &scheduler, std::int64_t card_id) {
    kf::Review review = scheduler.review (CardSchedule {}, card_id, t0, Rating::good);
    std::int64_t at = t0 + 10 * ms_per_minute;
    review = scheduler.review (review.after, card_id, at, Rating::good);  // 2 days, never fuzzed
    at += ms_per_day;
    review = scheduler.review (review.after, card_id, at, Rating::again);  // relearning for 10 minutes
    EXPECT_EQ (review.after.state, CardState::relearning);
    at += 2 * ms_per_day;
    review = scheduler.review (review.after, card_id, at, Rating::good);
    EXPECT_EQ (review.elapsed_days, 2);
    return review.after.scheduled_days;
  };
  EXPECT_EQ (late_step (plain, 1), 3);
  // ts-fsrs 5.4.2's intervals for these cards, with its fuzz seeded as ours.
  const std::int64_t reference[] = { 4, 3, 3, 4, 3 };
  for (std::int64_t card_id = 1; card_id <= 5; card_id++)
    EXPECT_EQ (late_step (fuzzed, card_id), reference[card_id - 1]) << "card " << card_id;
  std::vector<std::int64_t> outside;  // the cards whose interval is not 3 or 4 days
  for (std::int64_t card_id = 6; card_id <= 200; card_id++)
    if (const std::int64_t days = late_step (fuzzed, card_id); days < 3 || days > 4)
      outside.push_back (card_id);
  EXPECT_EQ (outside, std::vector<std::int64_t> {});
}

TEST (FuzzGenerator, SameSeedSameNumbersInTheUnitInterval)
{
  kf::FuzzGenerator a ("12_3"), b ("12_3"), c ("12_4");
  std::set<double> seen;
  for (int i = 0; i < 100; i++)
    {
      const double x = a.next ();
      EXPECT_EQ (x, b.next ());
      EXPECT_GE (x, 0.0);
      EXPECT_LT (x, 1.0);
      seen.insert (x);
      seen.insert (c.next ());
    }
  EXPECT_EQ (seen.size (), 200u);
  EXPECT_EQ (FsrsScheduler::fuzz_seed (12, 3), "12_3");
}

struct DayCase
{
  const char *zone;
  const char *now;        // local time
  const char *day_start;  // local time
  const char *next_start; // local time
};

std::int64_t
local_ms (const char *text, GTimeZone *zone)
{
  g_autoptr (GDateTime) t = g_date_time_new_from_iso8601 (text, zone);
  EXPECT_NE (t, nullptr) << text;
  return t ? g_date_time_to_unix (t) * 1000 + g_date_time_get_microsecond (t) / 1000 : 0;
}

TEST (ReviewDay, StartsAtFourInTheMorningLocalTime)
{
  const DayCase cases[] = {
    { "+09:00", "2026-03-01T03:59:59.999", "2026-02-28T04:00:00", "2026-03-01T04:00:00" },
    { "+09:00", "2026-03-01T04:00:00", "2026-03-01T04:00:00", "2026-03-02T04:00:00" },
    { "+09:00", "2026-03-01T23:30:00", "2026-03-01T04:00:00", "2026-03-02T04:00:00" },
    { "-05:00", "2026-01-01T00:10:00", "2025-12-31T04:00:00", "2026-01-01T04:00:00" },
    { "UTC", "2024-02-29T12:00:00", "2024-02-29T04:00:00", "2024-03-01T04:00:00" },
    // Across a change of clocks (the last Sunday of March, 02:00 -> 03:00 here) the day is 23 hours.
    { "Europe/Berlin", "2026-03-29T03:30:00", "2026-03-28T04:00:00", "2026-03-29T04:00:00" },
    { "Europe/Berlin", "2026-03-29T05:00:00", "2026-03-29T04:00:00", "2026-03-30T04:00:00" },
  };
  for (const DayCase &c : cases)
    {
      g_autoptr (GTimeZone) zone = g_time_zone_new_identifier (c.zone);
      ASSERT_NE (zone, nullptr) << c.zone;
      const std::int64_t now = local_ms (c.now, zone);
      EXPECT_EQ (kf::review_day_start (now, zone), local_ms (c.day_start, zone)) << c.zone << " " << c.now;
      EXPECT_EQ (kf::next_review_day_start (now, zone), local_ms (c.next_start, zone)) << c.zone << " " << c.now;
    }
}

TEST (ReviewDay, TheWaitForTheNextCardInWholeUnits)
{
  const struct
  {
    std::int64_t wait_ms;
    const char *text;
  } cases[] = {
    { 0, "1 minute" },
    { 59 * 1000, "1 minute" },
    { ms_per_minute, "1 minute" },
    { 2 * ms_per_minute - 1, "1 minute" },
    { 2 * ms_per_minute, "2 minutes" },
    { 9 * ms_per_minute + 30 * 1000, "9 minutes" },
    { ms_per_hour - 1, "59 minutes" },
    { ms_per_hour, "1 hour" },
    { 2 * ms_per_hour - 1, "1 hour" },
    { 2 * ms_per_hour, "2 hours" },
    { ms_per_day - 1, "23 hours" },
    { ms_per_day, "1 day" },
    { 2 * ms_per_day - 1, "1 day" },
    { 400 * ms_per_day, "400 days" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (kf::nothing_due_text (c.wait_ms),
               std::string ("Nothing is due now. The next card is due in ") + c.text + ".")
        << c.wait_ms;
  EXPECT_EQ (kf::due_new_line (3, 17), "Due: 3 · New: 17");
}

TEST (ReviewQueue, DueBeforeNewThenTheDailyAllowanceThenTheWait)
{
  constexpr std::int64_t now = t0;
  constexpr std::int64_t tomorrow = t0 + 15 * ms_per_hour;
  const struct
  {
    const char *what;
    kf::QueueFacts facts;
    kf::QueueStep step;
    std::int64_t wait_ms;
    std::int64_t due, new_allowed;
  } cases[] = {
    { "a due card comes before new ones", { now, now - 1, 1, 5, 0, 20, tomorrow }, kf::QueueStep::ask_due, 0, 1, 5 },
    { "due at this very moment counts", { now, now, 1, 0, 0, 20, tomorrow }, kf::QueueStep::ask_due, 0, 1, 0 },
    { "nothing due: a new card", { now, now + 1, 0, 5, 3, 20, tomorrow }, kf::QueueStep::ask_new, 0, 0, 5 },
    { "the allowance left caps the new count", { now, {}, 0, 30, 18, 20, tomorrow }, kf::QueueStep::ask_new, 0, 0, 2 },
    { "allowance used: wait for the next due", { now, now + 9 * ms_per_minute, 0, 5, 20, 20, tomorrow },
      kf::QueueStep::wait, 9 * ms_per_minute, 0, 0 },
    { "allowance used, next due after the new day: wait for the day", { now, tomorrow + 1, 0, 5, 25, 20, tomorrow },
      kf::QueueStep::wait, tomorrow - now, 0, 0 },
    { "no new card left: wait for the next due", { now, now + 3 * ms_per_day, 0, 0, 0, 20, tomorrow },
      kf::QueueStep::wait, 3 * ms_per_day, 0, 0 },
    { "new cards only, allowance used: wait for the day", { now, {}, 0, 5, 20, 20, tomorrow }, kf::QueueStep::wait,
      tomorrow - now, 0, 0 },
    { "no allowance at all: new cards never come", { now, {}, 0, 5, 0, 0, tomorrow }, kf::QueueStep::no_cards, 0, 0,
      0 },
    { "no candidate at all", { now, {}, 0, 0, 0, 20, tomorrow }, kf::QueueStep::no_cards, 0, 0, 0 },
  };
  for (const auto &c : cases)
    {
      const kf::QueueChoice choice = kf::choose_next_card (c.facts);
      EXPECT_EQ (choice.step, c.step) << c.what;
      EXPECT_EQ (choice.wait_ms, c.wait_ms) << c.what;
      EXPECT_EQ (choice.due, c.due) << c.what;
      EXPECT_EQ (choice.new_allowed, c.new_allowed) << c.what;
    }
}

}  // namespace
