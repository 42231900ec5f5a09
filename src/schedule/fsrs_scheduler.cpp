/*
 * Turns one answer on a card into the card's next memory state, step and due time. The constructor
 * derives the constants of the forgetting curve once, and review then works on a copy of the card.
 * It finds the days elapsed, passes the old difficulty and stability through next_memory, and
 * sends the card either to a step in minutes or to an interval in days. next_interval turns the
 * new stability into days and may spread them with a fuzz seeded by the card's id and review
 * count. Stability therefore has to be updated before an interval is asked for.
 */
#include "fsrs_scheduler.hpp"

#include "fuzz_generator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace kf {
namespace {

constexpr std::int64_t maximum_interval = 36500;
constexpr double stability_min = 0.001;
constexpr double stability_max = 36500;
// Minutes; a step of a day or more would schedule in days.
const std::vector<double> learning_steps = { 1, 10 };
const std::vector<double> relearning_steps = { 10 };
constexpr double minutes_per_day = 1440;

// The published fuzz ranges: the share of the interval between `start` and `end` days that the
// interval may move by.
struct FuzzRange
{
  double start;
  double end;
  double factor;
};
// The bands adjoin, and fuzz_bounds adds up the part of the interval that lies in each, so the
// spread grows without jumps at 7 or 20 days.
constexpr FuzzRange fuzz_ranges[] = {
  { 2.5, 7, 0.15 },
  { 7, 20, 0.1 },
  { 20, std::numeric_limits<double>::infinity (), 0.05 },
};

// Rounding as the reference rounds: half-way cases go up, towards +infinity. x - floor(x) is
// exact for a double, which x + 0.5 is not.
double
round_half_up (double x)
{
  const double down = std::floor (x);
  return x - down >= 0.5 ? down + 1 : down;
}

// The reference keeps every intermediate value to 8 decimals.
double
round8 (double x)
{
  return round_half_up (x * 1e8) / 1e8;
}

// When the bounds cross, `high` wins; the lapse branch of next_memory relies on arguments computed
// at run time, so the order of min and max matters.
double
clamp (double value, double low, double high)
{
  return std::min (std::max (value, low), high);
}

// Rounds towards minus infinity for times before 1970 too: -1 ms gives day -1, where plain
// division would give 0 and merge two days into one.
std::int64_t
utc_day (std::int64_t ms)
{
  return ms >= 0 ? ms / ms_per_day : -((-ms + ms_per_day - 1) / ms_per_day);
}

// The rating as a number for the formulas: g - 1 picks an initial stability, and g - 3 is the
// signed distance from Good.
double
weight (Rating rating)
{
  return static_cast<double> (static_cast<int> (rating));
}

struct FuzzBounds
{
  double low;
  double high;
};

FuzzBounds
fuzz_bounds (double interval, double elapsed_days)
{
  double delta = 1;
  for (const FuzzRange &range : fuzz_ranges)
    delta += range.factor * std::max (std::min (interval, range.end) - range.start, 0.0);
  interval = std::min (interval, static_cast<double> (maximum_interval));
  double low = std::max (2.0, round_half_up (interval - delta));
  const double high = std::min (round_half_up (interval + delta), static_cast<double> (maximum_interval));
  // An interval longer than the one just waited stays longer after the fuzz: with 10 days after 8
  // elapsed, the low end rises from 8 to 9.
  if (interval > elapsed_days)
    low = std::max (low, elapsed_days + 1);
  low = std::min (low, high);
  return { low, high };
}

// Where the learning steps send a card answered in `state` at `step`: minutes and the next
// step, or no minutes when the card leaves its steps.
struct StepChoice
{
  double minutes = 0;
  int next_step = 0;
};

// A card in review shares the relearning steps, but only Again sends it into them. A step past the
// end of the list yields no minutes whatever the rating, so the card goes on to an interval in
// days.
StepChoice
step_choice (CardState state, int step, Rating rating)
{
  const bool relearning = state == CardState::relearning || state == CardState::review;
  const std::vector<double> &steps = relearning ? relearning_steps : learning_steps;
  const auto count = static_cast<int> (steps.size ());
  if (count == 0 || step >= count)
    return {};
  const auto at = [&] (int index) { return steps[static_cast<std::size_t> (index)]; };
  if (state == CardState::review)
    return rating == Rating::again ? StepChoice { at (std::max (0, step)), 0 } : StepChoice {};
  switch (rating)
    {
    case Rating::again: return { at (0), 0 };
    case Rating::hard:
      // Hard repeats the same step. With steps of 1 and 10 minutes it waits 5.5 rounded up to 6;
      // with the single relearning step of 10 it waits 15.
      return { count == 1 ? round_half_up (at (0) * 1.5) : round_half_up ((at (0) + at (1)) / 2), step };
    case Rating::good:
      if (step + 1 < count && at (step + 1) != 0)
        return { round_half_up (at (step + 1)), step + 1 };
      return {};
    case Rating::easy: return {};
    }
  return {};
}

}  // namespace

// Tests for a card that already has a memory: one whose stability and difficulty are still 0
// fails. The state is compared as a number, so a value outside the enumeration is caught too.
bool
is_sound_schedule (const CardSchedule &card)
{
  const auto state = static_cast<int> (card.state);
  // Comparisons with NaN are false, so it fails each of them.
  return std::isfinite (card.stability) && card.stability > 0 && card.difficulty >= 1 && card.difficulty <= 10
         && state >= static_cast<int> (CardState::new_card) && state <= static_cast<int> (CardState::relearning)
         && card.step >= 0;
}

FsrsScheduler::FsrsScheduler () : FsrsScheduler (Options {}) {}

FsrsScheduler::FsrsScheduler (Options options) : options_ (options)
{
  // These three build on each other in this order. The factor makes recall about 0.9 when the
  // elapsed days equal the stability, so a desired retention of 0.9 gives a modifier of about 1
  // and intervals close to the stability itself.
  decay_ = -options_.parameters[20];
  factor_ = round8 (std::exp (std::pow (decay_, -1.0) * std::log (0.9)) - 1);
  interval_modifier_ = round8 ((std::pow (options_.desired_retention, 1 / decay_) - 1) / factor_);
}

std::string
FsrsScheduler::fuzz_seed (std::int64_t card_id, std::int64_t reps)
{
  return std::to_string (card_id) + "_" + std::to_string (reps);
}

double
FsrsScheduler::forgetting_curve (std::int64_t elapsed_days, double stability) const
{
  return round8 (std::pow (1 + factor_ * static_cast<double> (elapsed_days) / stability, decay_));
}

double
FsrsScheduler::init_difficulty (Rating rating) const
{
  const std::array<double, 21> &w = options_.parameters;
  // For Again the exponent is 0, so the result is w[4] itself. It is left unclamped: next_memory
  // clamps it for a first answer, while next_difficulty uses the raw value for Easy.
  return round8 (w[4] - std::exp ((weight (rating) - 1) * w[5]) + 1);
}

double
FsrsScheduler::next_difficulty (double difficulty, Rating rating) const
{
  const std::array<double, 21> &w = options_.parameters;
  // Positive for Again and Hard, zero for Good and negative for Easy, so failing answers raise the
  // difficulty.
  const double delta = -w[6] * (weight (rating) - 3);
  // Linear damping: the closer to 10, the smaller the step; then a pull back towards the
  // difficulty of a first Easy.
  const double next = difficulty + round8 (delta * (10 - difficulty) / 9);
  return clamp (round8 (w[7] * init_difficulty (Rating::easy) + (1 - w[7]) * next), 1, 10);
}

FsrsScheduler::Memory
FsrsScheduler::next_memory (Memory memory, std::int64_t elapsed_days, Rating rating,
                            const double *retrievability) const
{
  const std::array<double, 21> &w = options_.parameters;
  const double d = memory.difficulty;
  const double s = memory.stability;
  const double g = weight (rating);
  // Both values at 0 mean no memory yet; the first answer alone then sets them, and the elapsed
  // days play no part.
  if (d == 0 && s == 0)
    return { clamp (init_difficulty (rating), 1, 10), std::max (w[static_cast<std::size_t> (g) - 1], 0.1) };

  const double r = retrievability ? *retrievability : forgetting_curve (elapsed_days, s);
  double next_s;
  // Tested before the rating, so Again on the same day takes the short-term formula and not the
  // lapse formula below.
  if (elapsed_days == 0)
    {
      // A review on the same (UTC) day: short-term stability.
      double growth = std::pow (s, -w[19]) * std::exp (w[17] * (g - 3 + w[18]));
      // Hard, Good and Easy on the same day cannot lower stability; only Again can.
      if (rating != Rating::again)
        growth = std::max (growth, 1.0);
      next_s = round8 (clamp (s * growth, stability_min, stability_max));
    }
  else if (rating == Rating::again)
    {
      const double after_fail = round8 (clamp (w[11] * std::pow (d, -w[12]) * (std::pow (s + 1, w[13]) - 1)
                                                   * std::exp ((1 - r) * w[14]),
                                               stability_min, stability_max));
      const double floor_after_fail = s / std::exp (w[17] * w[18]);
      // The smaller of the two values wins, so `floor_after_fail` acts as an upper limit on what
      // is left after a lapse.
      next_s = clamp (round8 (floor_after_fail), stability_min, after_fail);
    }
  else
    {
      const double hard_penalty = rating == Rating::hard ? w[15] : 1;
      const double easy_bonus = rating == Rating::easy ? w[16] : 1;
      // The lower the recall at the time of a successful answer, the larger the growth; at r = 1
      // the factor is exactly 1. Difficulty stays at most 10, which keeps 11 - d positive.
      next_s = round8 (clamp (s * (1 + std::exp (w[8]) * (11 - d) * std::pow (s, -w[9])
                                           * (std::exp ((1 - r) * w[10]) - 1) * hard_penalty * easy_bonus),
                              stability_min, stability_max));
    }
  return { next_difficulty (d, rating), next_s };
}

std::int64_t
FsrsScheduler::next_interval (double stability, std::int64_t elapsed_days, const std::string &seed) const
{
  const double interval = std::min (std::max (1.0, round_half_up (stability * interval_modifier_)),
                                    static_cast<double> (maximum_interval));
  if (!options_.enable_fuzz || interval < 2.5)
    return static_cast<std::int64_t> (interval);
  FuzzGenerator generator (seed);
  const double fuzz = generator.next ();
  const FuzzBounds bounds = fuzz_bounds (interval, static_cast<double> (elapsed_days));
  // The + 1 gives the high end the same share as the other days: between 8 and 12, a fuzz of 0.5
  // gives floor(0.5 * 5 + 8) = 10.
  return static_cast<std::int64_t> (std::floor (fuzz * (bounds.high - bounds.low + 1) + bounds.low));
}

Review
FsrsScheduler::review (const CardSchedule &card, std::int64_t card_id, std::int64_t now, Rating rating) const
{
  Review result;
  result.state_before = card.state;
  // A clock set back puts `now` before the last review: that counts as the same day, where the
  // reference refuses the review.
  if (card.state != CardState::new_card)
    result.elapsed_days = std::max<std::int64_t> (utc_day (now) - utc_day (card.last_review), 0);
  const std::int64_t elapsed = result.elapsed_days;

  CardSchedule next = card;
  next.reps = card.reps + 1;
  next.last_review = now;
  // Uses the count after this review. Hard, Good and Easy share the seed, so their intervals are
  // all fuzzed from the same draw.
  const std::string seed = fuzz_seed (card_id, next.reps);
  const Memory memory { card.difficulty, card.stability };

  const auto schedule_in_days = [&] (CardSchedule &target, std::int64_t days) {
    target.state = CardState::review;
    target.step = 0;
    target.scheduled_days = days;
    target.due = now + days * ms_per_day;
  };
  // The card's place in its steps after the answer; out of them, an interval in days.
  const auto follow_steps = [&] (CardSchedule &target, CardState in_steps) {
    // Reads the state and step from `card`, the card before the answer, while `target` must
    // already hold the new stability for the interval in days.
    const StepChoice choice = step_choice (card.state, card.step, rating);
    const double minutes = std::max (0.0, choice.minutes);
    if (minutes > 0 && minutes < minutes_per_day)
      {
        target.step = choice.next_step;
        target.scheduled_days = 0;
        target.state = in_steps;
        target.due = now + static_cast<std::int64_t> (round_half_up (minutes)) * ms_per_minute;
      }
    else if (minutes >= minutes_per_day)
      {
        target.state = CardState::review;
        target.step = choice.next_step;
        target.due = now + static_cast<std::int64_t> (round_half_up (minutes)) * ms_per_minute;
        target.scheduled_days = static_cast<std::int64_t> (std::floor (minutes / minutes_per_day));
      }
    else
      schedule_in_days (target, next_interval (target.stability, elapsed, seed));
  };

  if (card.state != CardState::review)
    {
      const Memory after = next_memory (memory, elapsed, rating, nullptr);
      next.difficulty = after.difficulty;
      next.stability = after.stability;
      // A new card enters learning; a learning or relearning card keeps its state until its steps
      // run out.
      follow_steps (next, card.state == CardState::new_card ? CardState::learning : card.state);
      result.after = next;
      return result;
    }

  const double r = forgetting_curve (elapsed, card.stability);
  if (rating == Rating::again)
    {
      const Memory after = next_memory (memory, elapsed, rating, &r);
      next.difficulty = after.difficulty;
      next.stability = after.stability;
      follow_steps (next, CardState::relearning);
      // Lapses are counted only here, when a card in review is forgotten, not for Again during
      // learning or relearning.
      next.lapses = card.lapses + 1;
      result.after = next;
      return result;
    }

  // The intervals of Hard, Good and Easy are kept apart by at least a day, so the chosen one
  // depends on the others.
  const Memory hard = next_memory (memory, elapsed, Rating::hard, &r);
  const Memory good = next_memory (memory, elapsed, Rating::good, &r);
  const Memory easy = next_memory (memory, elapsed, Rating::easy, &r);
  std::int64_t hard_days = next_interval (hard.stability, elapsed, seed);
  std::int64_t good_days = next_interval (good.stability, elapsed, seed);
  // Hard is lowered to Good before Good is raised above Hard; the order matters. Raw intervals of
  // 12, 10 and 10 days become 10, 11 and 12.
  hard_days = std::min (hard_days, good_days);
  good_days = std::max (good_days, hard_days + 1);
  const std::int64_t easy_days = std::max (next_interval (easy.stability, elapsed, seed), good_days + 1);
  const Memory &chosen = rating == Rating::hard ? hard : rating == Rating::good ? good : easy;
  next.difficulty = chosen.difficulty;
  next.stability = chosen.stability;
  schedule_in_days (next, rating == Rating::hard ? hard_days : rating == Rating::good ? good_days : easy_days);
  result.after = next;
  return result;
}

}  // namespace kf
