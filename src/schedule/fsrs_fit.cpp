#include "fsrs_fit.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace kf {
namespace {

// The search runs on each parameter measured from its low bound in units of its default's size
// (at least 0.1), so that parameters of every size move alike from the first step on.
using Point = std::array<double, fsrs_parameter_count>;
using Mask = std::array<bool, fsrs_parameter_count>;

constexpr std::size_t memory_pairs = 10;
constexpr double armijo = 1e-4;
constexpr int max_halvings = 40;
// The fit stops when the last `settled_steps` steps together lowered the loss by less than this
// share of it (far below what chance moves the loss of a log by: about 0.3 over the square root
// of its items), or when no parameter free to move has a slope left.
constexpr double settled_share = 1e-5;
constexpr int settled_steps = 10;
constexpr double flat_slope = 1e-9;
// The first step moves the steepest parameter by this share of its default.
constexpr double first_step = 0.05;

double
dot (const Point &a, const Point &b)
{
  double sum = 0;
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    sum += a[i] * b[i];
  return sum;
}

double
range (std::size_t i)
{
  return std::max (std::abs (fsrs_fit_defaults[i]), 0.1);
}

double
top (std::size_t i)
{
  return (fsrs_fit_high[i] - fsrs_fit_low[i]) / range (i);
}

FsrsParameters
parameters_at (const Point &z)
{
  FsrsParameters w;
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    w[i] = fsrs_fit_low[i] + z[i] * range (i);
  return clamp_to_fit_bounds (w);
}

struct Evaluation
{
  bool done = false;
  double loss = 0;
  Point slope{};
};

Evaluation
evaluate_at (const FitItems &items, const Point &z, const Mask &free, const std::atomic<bool> *cancel)
{
  FsrsParameters gradient{};
  const LossResult result = mean_log_loss (items, parameters_at (z), &gradient, cancel);
  Evaluation e;
  e.done = result.done && std::isfinite (result.loss);
  e.loss = result.loss;
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    e.slope[i] = free[i] ? gradient[i] * range (i) : 0;
  return e;
}

struct Pair
{
  Point s;
  Point y;
  double rho;
};

bool
cancelled (const std::atomic<bool> *cancel)
{
  return cancel && cancel->load (std::memory_order_relaxed);
}

}  // namespace

FitOutcome
fit_parameters (const FitItems &items, const FitOptions &options)
{
  FitOutcome outcome;
  const FsrsParameters start = clamp_to_fit_bounds (options.start);
  outcome.parameters = start;
  if (items.item_count < fit_minimum_items)
    return outcome;
  Mask free;
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    free[i] = items.item_count >= fit_minimum_items_for_all || i < 4;
  outcome.kind = items.item_count >= fit_minimum_items_for_all ? FitKind::all_parameters : FitKind::initial_stabilities;
  const auto cancel_outcome = [&] () {
    FitOutcome c;
    c.kind = FitKind::cancelled;
    c.parameters = start;
    return c;
  };

  Point z;
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    z[i] = (start[i] - fsrs_fit_low[i]) / range (i);
  Evaluation here = evaluate_at (items, z, free, options.cancel);
  if (!here.done)
    return cancelled (options.cancel) ? cancel_outcome () : outcome;

  std::deque<Pair> memory;
  std::vector<double> losses{here.loss};
  int iteration = 0;
  for (; iteration < options.max_iterations; ++iteration)
    {
      if (cancelled (options.cancel))
        return cancel_outcome ();
      // A parameter at a bound that the slope pushes further out stays there this step.
      Mask moving;
      Point slope{};
      double steepest = 0;
      for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
        {
          const double g = here.slope[i];
          moving[i] = free[i] && !(z[i] <= 0 && g > 0) && !(z[i] >= top (i) && g < 0);
          slope[i] = moving[i] ? g : 0;
          steepest = std::max (steepest, std::abs (slope[i]));
        }
      if (steepest < flat_slope)
        break;

      // The two-loop recursion of limited-memory BFGS, on the moving parameters.
      Point direction = slope;
      std::vector<double> alphas (memory.size ());
      for (std::size_t k = memory.size (); k-- > 0;)
        {
          alphas[k] = memory[k].rho * dot (memory[k].s, direction);
          for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
            direction[i] -= alphas[k] * memory[k].y[i];
        }
      const double gamma = memory.empty ()
                             ? first_step / steepest
                             : dot (memory.back ().s, memory.back ().y) / dot (memory.back ().y, memory.back ().y);
      for (double &x : direction)
        x *= gamma;
      for (std::size_t k = 0; k < memory.size (); ++k)
        {
          const double beta = memory[k].rho * dot (memory[k].y, direction);
          for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
            direction[i] += (alphas[k] - beta) * memory[k].s[i];
        }
      for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
        direction[i] = moving[i] ? -direction[i] : 0;
      if (dot (direction, slope) >= 0)
        {
          // Not downhill (the curvature it learnt does not hold here): start afresh.
          memory.clear ();
          for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
            direction[i] = -slope[i] * first_step / steepest;
        }

      // Backtracking along the path projected onto the bounds.
      double step = 1;
      bool accepted = false;
      Point next{};
      Evaluation there;
      for (int halving = 0; halving < max_halvings; ++halving, step *= 0.5)
        {
          for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
            next[i] = std::clamp (z[i] + step * direction[i], 0.0, top (i));
          there = evaluate_at (items, next, free, options.cancel);
          if (!there.done)
            {
              if (cancelled (options.cancel))
                return cancel_outcome ();
              continue;
            }
          Point moved;
          for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
            moved[i] = next[i] - z[i];
          if (there.loss <= here.loss + armijo * dot (here.slope, moved))
            {
              accepted = true;
              break;
            }
        }
      if (!accepted)
        {
          if (memory.empty ())
            break;
          memory.clear ();
          continue;
        }

      Pair pair;
      for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
        {
          pair.s[i] = next[i] - z[i];
          pair.y[i] = there.slope[i] - here.slope[i];
        }
      const double sy = dot (pair.s, pair.y);
      if (sy > 1e-12 * std::sqrt (dot (pair.s, pair.s) * dot (pair.y, pair.y)) && sy > 0)
        {
          pair.rho = 1 / sy;
          memory.push_back (pair);
          if (memory.size () > memory_pairs)
            memory.pop_front ();
        }
      z = next;
      here = there;
      losses.push_back (here.loss);
      if (options.progress)
        options.progress (iteration + 1, options.max_iterations);
      if (losses.size () > settled_steps
          && losses[losses.size () - 1 - settled_steps] - here.loss < settled_share * here.loss)
        {
          ++iteration;
          break;
        }
    }
  outcome.parameters = parameters_at (z);
  // Those held fixed are exactly the start's, not a round trip through their place.
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    if (!free[i])
      outcome.parameters[i] = start[i];
  outcome.log_loss = here.loss;
  outcome.iterations = iteration;
  return outcome;
}

}  // namespace kf
