// FSRS-6's model of memory as the fit sees it: the stability and difficulty after a card's
// reviews, the predicted recall of each item (fit_items.hpp), the log loss of those predictions
// with its derivatives in all 21 parameters, and the reference optimiser's measures of how good
// a set of parameters is on a log. The formulas are the scheduler's (fsrs_scheduler.cpp) without
// its rounding to 8 decimals, as the reference optimiser computes them.
#pragma once

#include "fit_items.hpp"
#include "schedule/fsrs_scheduler.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace kf {

inline constexpr std::size_t fsrs_parameter_count = 21;
using FsrsParameters = std::array<double, fsrs_parameter_count>;

// FSRS-6's published defaults: the scheduler's own.
inline constexpr FsrsParameters fsrs_fit_defaults = fsrs6_default_parameters;

// The reference optimiser's bounds for each parameter, with one relearning step and short-term
// stability on, as the scheduler has them.
inline constexpr FsrsParameters fsrs_fit_low = {
  0.001, 0.001, 0.001, 0.001, 1, 0.001, 0.001, 0.001, 0, 0, 0.001, 0.001, 0.001, 0.001, 0, 0, 1, 0, 0, 0.01, 0.1,
};
inline constexpr FsrsParameters fsrs_fit_high = {
  100, 100, 100, 100, 10, 4, 4, 0.75, 4.5, 0.8, 3.5, 5, 0.25, 0.9, 4, 1, 6, 2, 2, 0.8, 0.8,
};

FsrsParameters clamp_to_fit_bounds (FsrsParameters parameters);

// Stored parameters as the scheduler may use them: exactly 21 finite numbers within the bounds
// above; anything else (a hand-edited or damaged setting) is none.
std::optional<FsrsParameters> usable_parameters (const double *values, std::size_t count);

struct MemoryState
{
  double stability = 0;
  double difficulty = 0;
};

// The memory state after the reviews [first, last) of one card (at least one, the first its
// first learning).
MemoryState memory_after (const FsrsParameters &w, const FitReview *first, const FitReview *last);

// The probability of recall `days` after a review that left `stability`.
double recall_probability (const FsrsParameters &w, double days, double stability);

// The mean log loss of the predicted recall over the items; with `gradient`, its derivatives in
// each parameter too. None when there are no items, or when `cancel` was set meanwhile (it is
// looked at every few hundred cards).
struct LossResult
{
  bool done = false;
  double loss = 0;
};
LossResult mean_log_loss (const FitItems &items, const FsrsParameters &w, FsrsParameters *gradient = nullptr,
                          const std::atomic<bool> *cancel = nullptr);

// How well parameters predict a log, as the reference optimiser measures it: the mean log loss
// and the root mean square error over bins of items alike (by the interval, the number of
// earlier reviews and of lapses), each bin weighed by its items.
struct FitEvaluation
{
  double log_loss = 0;
  double rmse_bins = 0;
  std::size_t items = 0;
};
// What the tests that compare with the reference's own evaluation ask for. It leaves out some of
// a card's first intervals (those of rare lengths), never a later one, so the two compare on the
// items with at least `least_long_term_reviews` reviews a day or more apart (the item's own
// included). And it weighs each item by its place in its list, 0.25 for the first to 1 for the
// last (0.25 + 0.75 x^3, x from 0 to 1), in the log loss and in the weight of each bin.
struct EvaluationOptions
{
  int least_long_term_reviews = 1;
  bool weigh_by_place = false;
};
FitEvaluation evaluate_parameters (const FitItems &items, const FsrsParameters &w, EvaluationOptions options = {});

}  // namespace kf
