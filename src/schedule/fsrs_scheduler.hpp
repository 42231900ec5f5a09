// How an answer moves a card: FSRS-6 (by default with its published parameters and a desired
// retention of 0.9), learning steps of
// 1 and 10 minutes, a relearning step of 10 minutes and short-term scheduling, worked out as the
// reference scheduler (the npm package ts-fsrs 5) works it out, to the rounding of each step.
// Pure: the time of the review is given, nothing is read from a clock or a store.
#pragma once

#include "fsrs_parameters.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace kf {

// The numbers the store keeps in `schedule` and `review_log` (src/schedule/schedule_sql.hpp).
enum class CardState : int { new_card = 0, learning = 1, review = 2, relearning = 3 };
enum class Rating : int { again = 1, hard = 2, good = 3, easy = 4 };

inline constexpr std::int64_t ms_per_minute = 60 * 1000;
inline constexpr std::int64_t ms_per_day = 24 * 60 * ms_per_minute;

// A card's schedule; a card never reviewed has this value as it is built.
struct CardSchedule
{
  CardState state = CardState::new_card;
  int step = 0;                 // the learning or relearning step the card is in
  std::int64_t due = 0;         // UTC milliseconds
  double stability = 0;         // days
  double difficulty = 0;        // 1 to 10
  std::int64_t scheduled_days = 0;
  std::int64_t reps = 0;
  std::int64_t lapses = 0;
  std::int64_t last_review = 0; // UTC milliseconds; meaningless for a new card

  bool operator== (const CardSchedule &) const = default;
};

// Whether the scheduler can go on from `card`: a stability above 0, a difficulty from 1 to 10
// (both finite), a known state and a step not before the first. A schedule another program
// wrote, or a damaged page, may hold values its formulas would turn into NaN, which the store's
// columns refuse, or a step outside its steps.
bool is_sound_schedule (const CardSchedule &card);

// One answer: the schedule after it and what the review log keeps of it.
struct Review
{
  CardSchedule after;
  CardState state_before = CardState::new_card;
  // Whole UTC calendar days between the last review and this one, as the reference counts
  // them (0 for a new card).
  std::int64_t elapsed_days = 0;
};

// The range of desired retention the settings offer; the formulas hold anywhere in (0, 1).
inline constexpr double default_desired_retention = 0.9;
inline constexpr double lowest_desired_retention = 0.7;
inline constexpr double highest_desired_retention = 0.99;

class FsrsScheduler
{
public:
  struct Options
  {
    // Off only in tests, to compare with the reference's intervals as they are before fuzz.
    bool enable_fuzz = true;
    // The probability of recall at which a card falls due: a higher one gives shorter
    // intervals, so more reviews and less forgetting.
    double desired_retention = default_desired_retention;
    std::array<double, 21> parameters = fsrs6_default_parameters;
  };

  FsrsScheduler ();
  explicit FsrsScheduler (Options options);

  // The card `card_id`, answered with `rating` at `now` (UTC milliseconds; a time before its
  // last review counts as the same day). The fuzz is drawn from a generator seeded by the card and its review count
  // after this review, so that cards learnt together spread out and a review replayed gives
  // the same interval.
  Review review (const CardSchedule &card, std::int64_t card_id, std::int64_t now, Rating rating) const;

  // The seed text of that generator.
  static std::string fuzz_seed (std::int64_t card_id, std::int64_t reps);

private:
  struct Memory
  {
    double difficulty;
    double stability;
  };

  Memory next_memory (Memory memory, std::int64_t elapsed_days, Rating rating, const double *retrievability) const;
  std::int64_t next_interval (double stability, std::int64_t elapsed_days, const std::string &seed) const;
  double forgetting_curve (std::int64_t elapsed_days, double stability) const;
  double init_difficulty (Rating rating) const;
  double next_difficulty (double difficulty, Rating rating) const;

  Options options_;
  double decay_;
  double factor_;
  double interval_modifier_;
};

}  // namespace kf
