// What the grading buttons show: the four answers worked out when a card is shown, as the
// scheduler answers them, and the short text of each wait. That a preview equals what the answer
// then stores in the card store is checked in schedule_store_test.cpp.
#include "schedule/answer_preview.hpp"
#include "schedule/interval_text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using kf::ms_per_day;
using kf::ms_per_minute;
using kf::Rating;

constexpr std::int64_t t0 = 1772355600000;  // 2026-03-01 09:00 UTC
constexpr std::int64_t ms_per_hour = 60 * ms_per_minute;
constexpr std::int64_t ms_per_second = 1000;

TEST (IntervalText, EachUnitFromWhereTheRoundedNumberFillsIt)
{
  const std::int64_t year = ms_per_day * 1461 / 4;
  const std::int64_t month = year / 12;
  const struct
  {
    std::int64_t wait;
    const char *text;
  } cases[] = {
    {0, "1 min"},  // never less than a minute
    {20 * ms_per_second, "1 min"},
    {ms_per_minute, "1 min"},
    {6 * ms_per_minute, "6 min"},
    {10 * ms_per_minute, "10 min"},
    {10 * ms_per_minute + 29 * ms_per_second, "10 min"},
    {10 * ms_per_minute + 30 * ms_per_second, "11 min"},  // a half up
    {59 * ms_per_minute + 29 * ms_per_second, "59 min"},
    {59 * ms_per_minute + 30 * ms_per_second, "1 h"},  // 60 minutes are an hour
    {90 * ms_per_minute, "2 h"},
    {23 * ms_per_hour + 29 * ms_per_minute, "23 h"},
    {23 * ms_per_hour + 30 * ms_per_minute, "1 day"},
    {ms_per_day, "1 day"},
    {3 * ms_per_day, "3 days"},
    {3 * ms_per_day + 11 * ms_per_hour, "3 days"},  // answered some hours late, still 3 days
    {29 * ms_per_day + 11 * ms_per_hour, "29 days"},
    {29 * ms_per_day + 12 * ms_per_hour, "1 mo"},
    {45 * ms_per_day, "1 mo"},
    {46 * ms_per_day, "2 mo"},
    {11 * month + month / 2 - 1, "11 mo"},
    {11 * month + month / 2, "1 y"},
    {year, "1 y"},
    {year + year / 20 - 1, "1 y"},
    {year + year / 20, "1.1 y"},
    {3 * year / 2, "1.5 y"},
    {9 * year + 94 * year / 100, "9.9 y"},
    {9 * year + 95 * year / 100, "10 y"},
    {36500 * ms_per_day, "100 y"},  // the longest interval
  };
  for (const auto &c : cases)
    EXPECT_EQ (kf::interval_text (c.wait), c.text) << c.wait << " ms";
}

// Read back into a unit and a number, a longer wait never shows as a shorter one.
TEST (IntervalText, NeverShorterForALongerWait)
{
  const std::vector<std::pair<std::string, double>> units
    = {{" min", 1}, {" h", 60}, {" day", 1440}, {" days", 1440}, {" mo", 43830}, {" y", 525960}};
  const auto minutes_of = [&] (const std::string &text) {
    for (const auto &[unit, minutes] : units)
      if (text.size () > unit.size () && text.compare (text.size () - unit.size (), unit.size (), unit) == 0
          && text.find (' ') == text.size () - unit.size ())
        return std::stod (text.substr (0, text.size () - unit.size ())) * minutes;
    ADD_FAILURE () << "no unit in " << text;
    return 0.0;
  };
  double last = 0;
  std::string last_text;
  // From a minute to 12 years, each step a little more than the one before.
  for (std::int64_t wait = ms_per_minute; wait < 12 * 366 * ms_per_day; wait += wait / 97 + 7919)
    {
      const std::string text = kf::interval_text (wait);
      const double shown = minutes_of (text);
      ASSERT_GE (shown, last) << last_text << " then " << text << " for " << wait << " ms";
      last = shown;
      last_text = text;
    }
  EXPECT_EQ (last_text, "12 y");
}

TEST (AnswerPreview, EachRatingIsTheSchedulersAnswerAtTheShowing)
{
  const kf::FsrsScheduler scheduler;
  const std::int64_t card_id = 42;
  kf::CardSchedule learnt = scheduler.review ({}, card_id, t0, Rating::good).after;
  learnt = scheduler.review (learnt, card_id, t0 + 10 * ms_per_minute, Rating::good).after;
  for (const std::optional<kf::CardSchedule> &card : {std::optional<kf::CardSchedule>{}, std::optional (learnt)})
    {
      const std::int64_t now = card ? card->due + 5 * ms_per_day : t0;
      const kf::AnswerPreview preview = kf::preview_answers (scheduler, card, card_id, now);
      EXPECT_EQ (preview.shown_at, now);
      for (std::size_t n = 0; n < kf::every_rating.size (); n++)
        {
          const Rating rating = kf::every_rating[n];
          SCOPED_TRACE (static_cast<int> (rating));
          const kf::Review expected = scheduler.review (card.value_or (kf::CardSchedule{}), card_id, now, rating);
          EXPECT_EQ (preview.of (rating).after, expected.after);
          EXPECT_EQ (&preview.of (rating), &preview.reviews[n]);
          EXPECT_EQ (preview.of (rating).state_before, expected.state_before);
          EXPECT_EQ (preview.of (rating).elapsed_days, expected.elapsed_days);
          EXPECT_EQ (preview.wait (rating), expected.after.due - now);
        }
    }
  // A new card's buttons, as the peers show them with the same steps; Easy before its fuzz, the
  // first Easy's stability of 8.3 days.
  const kf::AnswerPreview fresh
    = kf::preview_answers (kf::FsrsScheduler ({.enable_fuzz = false}), std::nullopt, card_id, t0);
  std::vector<std::string> texts;
  for (Rating rating : kf::every_rating)
    texts.push_back (kf::interval_text (fresh.wait (rating)));
  EXPECT_EQ (texts, (std::vector<std::string>{"1 min", "6 min", "10 min", "8 days"}));
}

}  // namespace
