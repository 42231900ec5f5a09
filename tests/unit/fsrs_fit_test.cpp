// Fitting the scheduler's parameters: the items read from a review log (bad rows left out and
// counted), the model's agreement with the scheduler, its derivatives against finite
// differences, and the fit's rules (too few items, the first four only, cancel, determinism) and
// what it finds on learners whose parameters are known. The comparison with the reference
// optimiser is tests/oracles/fit_oracle_test.py.
#include "schedule/fit_items.hpp"
#include "schedule/fsrs_fit.hpp"
#include "schedule/fsrs_fit_model.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/schedule_store.hpp"
#include "simulated_learner.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using kf::FitItems;
using kf::FitReview;
using kf::FsrsParameters;
using kf::LoggedReview;

// Times in the log are Unix milliseconds, so these units are too. They are 64-bit because sums
// such as 365 * day reach 31,536,000,000, far beyond a 32-bit int.
constexpr std::int64_t minute = 60 * 1000;
constexpr std::int64_t hour = 60 * minute;
constexpr std::int64_t day = 24 * hour;
// 2026-03-01 00:00 UTC.
constexpr std::int64_t march_1 = 1772323200000;
constexpr double nan = std::numeric_limits<double>::quiet_NaN ();

// Holds one reference to a GLib time zone for the length of a test. The tests pass the bare
// pointer on, so a Zone has to outlive whatever was given its pointer.
struct Zone
{
  GTimeZone *zone;
  explicit Zone (const char *name) : zone (g_time_zone_new_identifier (name)) {}
  ~Zone () { g_time_zone_unref (zone); }
};

// Builds a log row that passes the checks unless an argument spoils it: 3.0 and 5.0 are an
// acceptable memory state, and the row counts as readable. Going by the cases below, a
// state_before of 0 or 1 is learning from new, 2 is an ordinary review and 3 is relearning. The
// direction comes last here but second in LoggedReview, so that it can be left out.
LoggedReview
row (std::int64_t card, std::int64_t at, int rating, int state_before, int direction = 0)
{
  return {card, direction, at, rating, state_before, 3.0, 5.0, false};
}

// Each card's reviews as "rating:days" joined by spaces, the cards joined by " | ".
std::string
describe (const FitItems &items)
{
  std::string text;
  for (std::size_t card = 0; card < items.card_count (); ++card)
    {
      if (card > 0)
        text += " | ";
      // A card's reviews are the half-open range from its own start to the next card's, so
      // card_starts holds one entry more than there are cards.
      for (std::size_t i = items.card_starts[card]; i < items.card_starts[card + 1]; ++i)
        text += (i > items.card_starts[card] ? " " : "") + std::to_string (items.reviews[i].rating) + ":"
                + std::to_string (items.reviews[i].delta_days);
    }
  return text;
}

// Each case gives a log and the histories expected from it, written as describe prints them. In
// these cases a review is an item when it comes at least one review day after the one before it:
// "3:0 1:1 3:0 3:2" has two.
TEST (FitItems, CardsReviewDaysAndWhereAHistoryStarts)
{
  const Zone utc ("UTC");
  const Zone tokyo ("Asia/Tokyo");
  const Zone berlin ("Europe/Berlin");
  struct Case
  {
    const char *what;
    // Borrowed from the Zone objects above, which live until the test ends.
    GTimeZone *zone;
    std::vector<LoggedReview> log;
    std::string cards;
    std::size_t items;
    // Good rows that belong to no usable history. When a card starts over, the rows before its
    // last start land here: four rows whose third is learning again leave two unused.
    std::size_t unused;
  };
  // 09:00 UTC lies well clear of the 04:00 boundary, so adding whole days or an hour to it moves
  // the review day only by the whole days.
  const std::int64_t t = march_1 + 9 * hour;
  // In the 04:00 case the three rows fall on the review days 28 February, 1 March and 1 March,
  // because 03:00 on 2 March still belongs to the day before. That gives the distances 0, 1 and 0.
  const Case cases[] = {
    {"learning steps stay in the history but are not items",
     utc.zone,
     {row (1, t, 1, 0), row (1, t + minute, 3, 1), row (1, t + 2 * day, 3, 2), row (1, t + 2 * day + hour, 3, 2)},
     "1:0 3:0 3:2 3:0",
     1,
     0},
    {"rows in any order; each direction is a card of its own",
     utc.zone,
     {row (1, t + 3 * day, 3, 2), row (1, t, 3, 0, 1), row (1, t, 3, 0), row (1, t + day, 4, 2, 1)},
     "3:0 3:3 | 3:0 4:1",
     2,
     0},
    {"a day starts at 04:00: 03:59 and 04:01 are two days",
     utc.zone,
     {row (1, march_1 + 3 * hour + 59 * minute, 3, 0), row (1, march_1 + 4 * hour + minute, 3, 1),
      row (1, march_1 + day + 3 * hour, 3, 2)},
     "3:0 3:1 3:0",
     1,
     0},
    {"local time: 04:00 in Tokyo is 19:00 UTC",
     tokyo.zone,
     {row (1, march_1 + 18 * hour + 59 * minute, 3, 0), row (1, march_1 + 19 * hour + minute, 3, 1)},
     "3:0 3:1",
     1,
     0},
    // Clocks in Berlin go forward on 2026-03-29: 02:30 UTC is 03:30 on the 28th (the 27th's
    // review day) and 04:30 on the 29th, two review days on, where the winter offset would say one.
    {"a change of summer time",
     berlin.zone,
     {row (1, march_1 + 27 * day + 2 * hour + 30 * minute, 3, 0),
      row (1, march_1 + 28 * day + 2 * hour + 30 * minute, 3, 2)},
     "3:0 3:2",
     1,
     0},
    {"a card learnt again from new starts over",
     utc.zone,
     {row (1, t, 3, 0), row (1, t + day, 3, 2), row (1, t + 3 * day, 3, 1), row (1, t + 5 * day, 3, 2)},
     "3:0 3:2",
     1,
     2},
    {"relearning is not learning from new",
     utc.zone,
     {row (1, t, 3, 0), row (1, t + day, 1, 2), row (1, t + day + 10 * minute, 3, 3), row (1, t + 3 * day, 3, 2)},
     "3:0 1:1 3:0 3:2",
     2,
     0},
    {"a history that does not begin with learning is not used",
     utc.zone,
     {row (1, t, 3, 2), row (1, t + day, 3, 2), row (2, t, 3, 0), row (2, t + day, 3, 2)},
     "3:0 3:1",
     1,
     2},
  };
  for (const Case &c : cases)
    {
      // The present is set a year after the start, so that no row of any case can be taken for one
      // in the future.
      const FitItems items = kf::build_fit_items (c.log, t + 365 * day, c.zone);
      EXPECT_EQ (describe (items), c.cards) << c.what;
      EXPECT_EQ (items.item_count, c.items) << c.what;
      EXPECT_EQ (items.unused_reviews, c.unused) << c.what;
      // Unused rows are sound ones, so they must not show up among the rows left out as bad, even
      // in the cases where two go unused.
      EXPECT_EQ (items.left_out.total (), 0u) << c.what;
    }
}

// Three good rows are mixed with thirteen bad ones. The history must come out as if the bad rows
// were not there, and each of them must be counted once, under its own reason.
TEST (FitItems, BadRowsAreLeftOutAndCounted)
{
  const Zone utc ("UTC");
  const std::int64_t t = march_1 + 9 * hour;
  const std::int64_t now = t + 30 * day;
  std::vector<LoggedReview> log = {row (1, t, 3, 0), row (1, t + day, 3, 2), row (1, t + 3 * day, 3, 2)};
  const auto add = [&] (LoggedReview r) { log.push_back (r); };
  add (row (1, now + minute, 3, 2));  // in the future
  // This row has rating 1 where the good row of the same moment has 3. The expected "3:1" shows
  // that the one earlier in the log is kept.
  add (row (1, t + day, 1, 2));       // the same millisecond as a review before it
  add (row (1, t + 5 * day, 0, 2));   // ratings outside 1 to 4
  add (row (1, t + 6 * day, 5, 2));
  LoggedReview bad = row (1, t + 7 * day, 3, 2);
  // The pairs put one value at a time out of range: not a number, zero, negative, or too large,
  // with difficulties of 0.5 and 11 just outside. All eight rows share one timestamp and still
  // count as bad memory, not as repeats of the same millisecond.
  for (const auto &[stability, difficulty] : std::vector<
         std::pair<double, double>>{{nan, 5}, {3, nan}, {-1, 5}, {0, 5}, {40000, 5}, {3, 0.5}, {3, 11}, {3, -2}})
    {
      bad.stability = stability;
      bad.difficulty = difficulty;
      add (bad);
    }
  // A fresh row is needed because the loop leaves a difficulty of -2 in bad, and here the
  // unreadable flag must be the only fault.
  bad = row (1, t + 8 * day, 3, 2);
  bad.unreadable = true;
  add (bad);

  const FitItems items = kf::build_fit_items (log, now, utc.zone);
  EXPECT_EQ (describe (items), "3:0 3:1 3:2");
  EXPECT_EQ (items.left_out.in_future, 1u);
  EXPECT_EQ (items.left_out.same_millisecond, 1u);
  EXPECT_EQ (items.left_out.bad_rating, 2u);
  EXPECT_EQ (items.left_out.bad_memory, 8u);
  EXPECT_EQ (items.left_out.unreadable, 1u);
  EXPECT_EQ (items.left_out.total (), 13u);
}

TEST (FitItems, ReadFromTheStoresLog)
{
  sqlite3 *db = nullptr;
  ASSERT_EQ (sqlite3_open (":memory:", &db), SQLITE_OK);
  // The database has no tables yet. Reading it gives an empty log instead of an error.
  EXPECT_TRUE (kf::read_logged_reviews (db).empty ()) << "a store that never scheduled";
  ASSERT_EQ (sqlite3_exec (db, "CREATE TABLE cards (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT)", nullptr, nullptr,
                           nullptr),
             SQLITE_OK);
  kf::create_schedule_tables (db);
  // The second rating is 2^32 + 3, which a plain cast to a 32-bit int would turn into a valid 3.
  // The third is text, which SQLite stores even in a column declared as integer.
  const char *rows = "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days,"
                     " stability, difficulty, direction) VALUES"
                     " (7, 1000, 3, 0, 0, 0, 2.3, 2.1, 1),"
                     " (7, 2000, 4294967299, 2, 1, 1, 2.3, 2.1, 1),"  // a rating that would wrap round to 3
                     " (7, 3000, 'three', 2, 1, 1, 2.3, 2.1, 1)";
  ASSERT_EQ (sqlite3_exec (db, rows, nullptr, nullptr, nullptr), SQLITE_OK);
  const std::vector<LoggedReview> log = kf::read_logged_reviews (db);
  // The reader drops no row, however bad. It passes them on marked, so that build_fit_items can
  // count them.
  ASSERT_EQ (log.size (), 3u);
  EXPECT_EQ (log[0].card_id, 7);
  EXPECT_EQ (log[0].direction, 1);
  EXPECT_EQ (log[0].reviewed_at, 1000);
  EXPECT_EQ (log[0].rating, 3);
  EXPECT_DOUBLE_EQ (log[0].stability, 2.3);
  EXPECT_FALSE (log[0].unreadable);
  // A rating that does not fit becomes 0, which lies outside 1 to 4 and so is counted later as a
  // bad rating.
  EXPECT_EQ (log[1].rating, 0);
  EXPECT_TRUE (log[2].unreadable);
  // A cancelled reading stops: the Progress window's count must not hold a window that goes.
  const std::atomic<bool> cancelled{ true };
  // The result looks just like that of an empty log, so a caller that may cancel has to look at
  // its flag to tell the two apart.
  EXPECT_TRUE (kf::read_logged_reviews (db, &cancelled).empty ());
  const std::atomic<bool> going_on{ false };
  EXPECT_EQ (kf::read_logged_reviews (db, &going_on).size (), 3u);
  sqlite3_close (db);
}

// With the default parameters the fit's model is the scheduler: the same stability and
// difficulty after every review of random histories, to the scheduler's rounding.
TEST (FsrsFitModel, AgreesWithTheScheduler)
{
  const kf::FsrsScheduler scheduler ({.enable_fuzz = false});
  // The fixed seed gives the same 300 histories on every run, so a failure named by its history
  // and review number can be repeated.
  std::mt19937_64 random (20270105);
  // Waits from a minute to 400 days reach both the same-day steps and the long-interval formulas.
  const std::int64_t waits[] = {minute, 10 * minute, 5 * hour, day, 3 * day, 12 * day, 60 * day, 400 * day};
  for (int history = 0; history < 300; ++history)
    {
      kf::CardSchedule card;
      std::vector<FitReview> reviews;
      std::int64_t at = march_1 + 9 * hour;
      for (int n = 0; n < 12; ++n)
        {
          const int rating = static_cast<int> (random () % 4) + 1;
          const kf::Review review = scheduler.review (card, 1, at, static_cast<kf::Rating> (rating));
          // The model is given the day count the scheduler worked out, so only the memory formulas
          // are compared here, not the counting of days.
          reviews.push_back ({rating, static_cast<int> (review.elapsed_days)});
          card = review.after;
          // The scheduler carries its state from review to review, while memory_after replays the
          // whole history from its first review each time. Agreement after every review shows that
          // the two routes meet.
          const kf::MemoryState ours
            = kf::memory_after (kf::fsrs_fit_defaults, reviews.data (), reviews.data () + reviews.size ());
          ASSERT_NEAR (ours.stability, card.stability, 1e-6 * card.stability)
            << "history " << history << " review " << n;
          ASSERT_NEAR (ours.difficulty, card.difficulty, 1e-6 * card.difficulty)
            << "history " << history << " review " << n;
          at += waits[random () % std::size (waits)];
        }
    }
}

// The seed picks the learner's parameters and also drives the simulated reviews, so equal
// arguments give equal items. With the largest possible time as the present, no review counts as
// being in the future.
FitItems
simulated_items (std::uint64_t seed, int cards, int reviews_per_card)
{
  const Zone utc ("UTC");
  const auto log
    = kf::testing::simulate_learner (kf::testing::learner_parameters (seed), seed, cards, reviews_per_card);
  return kf::build_fit_items (log, std::numeric_limits<std::int64_t>::max (), utc.zone);
}

// The derivatives against central differences (extrapolated to the limit, Richardson) at random
// points within the bounds, on a log with every rating, lapses and same-day steps.
TEST (FsrsFitModel, GradientMatchesFiniteDifferences)
{
  const FitItems items = simulated_items (11, 40, 14);
  ASSERT_GT (items.item_count, 300u);
  std::mt19937_64 random (7);
  for (int point = 0; point < 6; ++point)
    {
      // The first four parameters are drawn twice: the second loop replaces their values with 0.5
      // to 1.49 times the defaults.
      FsrsParameters w;
      for (std::size_t i = 0; i < kf::fsrs_parameter_count; ++i)
        {
          // Shifting by 11 keeps 53 random bits, which times 2^-53 give a number from 0 up to but
          // not including 1. The place then lies between 0.1 and 0.9 of the range, so a small step
          // to either side stays within the bounds.
          const double place = 0.1 + 0.8 * static_cast<double> (random () >> 11) * 0x1.0p-53;
          w[i] = kf::fsrs_fit_low[i] + place * (kf::fsrs_fit_high[i] - kf::fsrs_fit_low[i]);
        }
      // Initial stabilities and the decay where learners have them; far out they only flatten
      // the loss.
      for (std::size_t i = 0; i < 4; ++i)
        w[i] = kf::fsrs_fit_defaults[i] * (0.5 + static_cast<double> (random () % 100) / 100);
      FsrsParameters gradient{};
      ASSERT_TRUE (kf::mean_log_loss (items, w, &gradient).done);
      for (std::size_t i = 0; i < kf::fsrs_parameter_count; ++i)
        {
          const auto difference = [&] (double h) {
            FsrsParameters up = w, down = w;
            up[i] += h;
            down[i] -= h;
            return (kf::mean_log_loss (items, up).loss - kf::mean_log_loss (items, down).loss) / (2 * h);
          };
          // The step grows with the parameter but never falls below 1e-6, since a step relative to
          // a value near zero would drown in rounding.
          const double h = 1e-6 * std::max (1.0, std::abs (w[i]));
          // The error of a central difference shrinks with the square of h. Four times the half
          // step's error therefore equals the full step's, and the subtraction cancels it, leaving
          // three times the derivative.
          const double numeric = (4 * difference (h / 2) - difference (h)) / 3;
          // The tolerance is relative down to a derivative of 1e-3 and then stays at 1e-9, because
          // near zero the differences are mostly rounding noise.
          EXPECT_NEAR (gradient[i], numeric, 1e-6 * std::max (std::abs (numeric), 1e-3))
            << "point " << point << ", w" << i << " = " << w[i];
        }
    }
}

TEST (FsrsFit, TooFewItemsKeepTheDefaultsAndFewFitOnlyTheInitialStabilities)
{
  const Zone utc ("UTC");
  FitItems few = simulated_items (3, 7, 2);
  // Checks the simulated log itself: a change to the simulator that yields more items would
  // otherwise test a different rule.
  ASSERT_LT (few.item_count, kf::fit_minimum_items);
  const kf::FitOutcome none = kf::fit_parameters (few);
  EXPECT_EQ (none.kind, kf::FitKind::too_few_items);
  EXPECT_EQ (none.parameters, kf::fsrs_fit_defaults);

  const FitItems some = simulated_items (3, 20, 3);
  ASSERT_GE (some.item_count, kf::fit_minimum_items);
  ASSERT_LT (some.item_count, kf::fit_minimum_items_for_all);
  const kf::FitOutcome first_four = kf::fit_parameters (some);
  EXPECT_EQ (first_four.kind, kf::FitKind::initial_stabilities);
  for (std::size_t i = 4; i < kf::fsrs_parameter_count; ++i)
    EXPECT_EQ (first_four.parameters[i], kf::fsrs_fit_defaults[i]) << "w" << i;
  // Compared as a whole, so it is enough that one of the four has moved. A stability may rightly
  // stay at its default.
  EXPECT_NE (std::vector<double> (first_four.parameters.begin (), first_four.parameters.begin () + 4),
             std::vector<double> (kf::fsrs_fit_defaults.begin (), kf::fsrs_fit_defaults.begin () + 4));
  EXPECT_LT (first_four.log_loss, kf::mean_log_loss (some, kf::fsrs_fit_defaults).loss);
}

TEST (FsrsFit, DeterministicWithinTheBoundsWithProgressAndCancel)
{
  const FitItems items = simulated_items (5, 60, 12);
  std::vector<int> steps;
  kf::FitOptions options;
  // The callback reads options.max_iterations by reference when it is called, so it sees the limit
  // the fit was given.
  options.progress = [&] (int done, int most) {
    EXPECT_EQ (most, options.max_iterations);
    steps.push_back (done);
  };
  const kf::FitOutcome first = kf::fit_parameters (items, options);
  // This run has no progress callback, so exact equality with the first also shows that being
  // watched does not change the result.
  const kf::FitOutcome second = kf::fit_parameters (items);
  EXPECT_EQ (first.kind, kf::FitKind::all_parameters);
  EXPECT_EQ (first.parameters, second.parameters);
  EXPECT_EQ (first.log_loss, second.log_loss);
  for (std::size_t i = 0; i < kf::fsrs_parameter_count; ++i)
    {
      EXPECT_GE (first.parameters[i], kf::fsrs_fit_low[i]) << "w" << i;
      EXPECT_LE (first.parameters[i], kf::fsrs_fit_high[i]) << "w" << i;
    }
  ASSERT_FALSE (steps.empty ());
  // Together with the loop below this fixes the reports as 1, 2, 3 and so on up to the number of
  // iterations, with none skipped or repeated.
  EXPECT_EQ (steps.back (), first.iterations);
  for (std::size_t i = 0; i < steps.size (); ++i)
    EXPECT_EQ (steps[i], static_cast<int> (i) + 1);

  // Told to stop from within its first step, it stops and keeps the defaults.
  std::atomic<bool> cancel = false;
  kf::FitOptions stopping;
  stopping.cancel = &cancel;
  stopping.progress = [&] (int, int) { cancel = true; };
  const kf::FitOutcome stopped = kf::fit_parameters (items, stopping);
  EXPECT_EQ (stopped.kind, kf::FitKind::cancelled);
  // A cancelled fit hands back the defaults and not the half-fitted values it had reached.
  EXPECT_EQ (stopped.parameters, kf::fsrs_fit_defaults);
}

// Learners with known parameters: the fitted parameters' predictions come closer to the true
// probabilities of recall than the defaults', and their log loss is lower.
TEST (FsrsFit, MovesThePredictionsTowardsTheTruth)
{
  for (const std::uint64_t seed : {21, 22, 23})
    {
      const FsrsParameters truth = kf::testing::learner_parameters (seed);
      const FitItems items = simulated_items (seed, 1000, 20);
      const kf::FitOutcome fit = kf::fit_parameters (items);
      ASSERT_EQ (fit.kind, kf::FitKind::all_parameters);
      // The root mean square distance between the recall probabilities under w and under the
      // learner's true parameters, item by item. It compares predictions, not parameters, since
      // different parameters can predict nearly the same.
      const auto error = [&] (const FsrsParameters &w) {
        const std::vector<double> predicted = kf::testing::item_recalls (items, w);
        const std::vector<double> right = kf::testing::item_recalls (items, truth);
        double squares = 0;
        for (std::size_t i = 0; i < right.size (); ++i)
          squares += (predicted[i] - right[i]) * (predicted[i] - right[i]);
        return std::sqrt (squares / static_cast<double> (right.size ()));
      };
      EXPECT_LT (error (fit.parameters), 0.5 * error (kf::fsrs_fit_defaults)) << "seed " << seed;
      EXPECT_LT (fit.log_loss, kf::mean_log_loss (items, kf::fsrs_fit_defaults).loss) << "seed " << seed;
      const kf::FitEvaluation fitted = kf::evaluate_parameters (items, fit.parameters);
      const kf::FitEvaluation defaults = kf::evaluate_parameters (items, kf::fsrs_fit_defaults);
      // The evaluation works the loss out anew from the parameters, so this ties the loss the fit
      // reports to the parameters it returns.
      EXPECT_DOUBLE_EQ (fitted.log_loss, fit.log_loss);
      EXPECT_LT (fitted.rmse_bins, defaults.rmse_bins) << "seed " << seed;
    }
}

}  // namespace
