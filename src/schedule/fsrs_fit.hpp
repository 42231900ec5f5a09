// Fitting FSRS-6's 21 parameters to a learner's own review log: the parameters within the
// reference optimiser's bounds that minimise the mean log loss of the predicted recall over the
// log's items (fit_items.hpp), by a quasi-Newton method (limited-memory BFGS, projected onto the
// bounds) on the exact derivatives of fsrs_fit_model. Deterministic: the same items give the
// same parameters. Made to run on a worker thread: it reports its progress and stops soon after
// it is told to.
#pragma once

#include "fsrs_fit_model.hpp"

#include <atomic>
#include <functional>

namespace kf {

// Fewer items than these and the fit keeps the defaults, or fits only the four initial
// stabilities (the rest stay the defaults), as the reference optimiser does.
inline constexpr std::size_t fit_minimum_items = 8;
inline constexpr std::size_t fit_minimum_items_for_all = 64;

struct FitOptions
{
  FsrsParameters start = fsrs_fit_defaults;
  // Called after each step with the steps done and the most there can be.
  std::function<void (int done, int most)> progress;
  // Set from another thread to stop the fit; the outcome is then `cancelled`.
  const std::atomic<bool> *cancel = nullptr;
  int max_iterations = 300;
};

enum class FitKind
{
  too_few_items,        // the defaults kept
  initial_stabilities,  // w0 to w3 fitted, the others the start's
  all_parameters,
  cancelled,  // the start's parameters kept
};

struct FitOutcome
{
  FitKind kind = FitKind::too_few_items;
  FsrsParameters parameters = fsrs_fit_defaults;
  double log_loss = 0;  // of `parameters` on the items (0 when too few)
  int iterations = 0;
};

FitOutcome fit_parameters (const FitItems &items, const FitOptions &options = {});

}  // namespace kf
