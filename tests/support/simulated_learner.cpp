/*
 * Draws a learner's parameters from a seed, plays that learner card by card into a review log, and
 * computes the recall of fitted items under given parameters. Simulation and recall both get the
 * memory state by replaying a card's history through memory_after. Each seeded function runs one
 * generator in a fixed order, so adding or moving a draw changes everything drawn after it.
 */
#include "simulated_learner.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace kf::testing {
namespace {

constexpr std::int64_t minute = 60 * 1000;
constexpr std::int64_t day = 24 * 60 * minute;

// Uniform in [0, 1) from the generator's bits, the same on every standard library (the
// library's distributions are not).
double
uniform (std::mt19937_64 &random)
{
  // Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so the result can't round
  // up to 1.
  return static_cast<double> (random () >> 11) * 0x1.0p-53;
}

}  // namespace

FsrsParameters
learner_parameters (std::uint64_t seed)
{
  std::mt19937_64 random (seed);
  FsrsParameters w = fsrs_fit_defaults;
  // The factor lies between exp(-0.5), about 0.61, and exp(0.5), about 1.65.
  for (double &x : w)
    x *= std::exp (uniform (random) - 0.5);
  return clamp_to_fit_bounds (w);
}

std::vector<LoggedReview>
simulate_learner (const FsrsParameters &truth, std::uint64_t seed, int cards, int reviews_per_card)
{
  std::mt19937_64 random (seed);
  std::vector<LoggedReview> log;
  for (int card = 0; card < cards; ++card)
    {
      std::vector<FitReview> history;
      std::int64_t at = simulation_start + (card % 30) * day + (card % 120) * minute;
      // The answer joins the history first, so the logged stability and difficulty are those after
      // it.
      const auto answer = [&] (int rating, int delta, int state_before) {
        history.push_back ({rating, delta});
        const MemoryState after = memory_after (truth, history.data (), history.data () + history.size ());
        log.push_back ({card + 1, 0, at, rating, state_before, after.stability, after.difficulty, false});
      };
      const double first = uniform (random);
      const int first_rating = first < 0.2 ? 1 : first < 0.35 ? 2 : first < 0.9 ? 3 : 4;
      answer (first_rating, 0, 0);
      if (first_rating <= 2 && static_cast<int> (history.size ()) < reviews_per_card)
        {
          at += 10 * minute;
          answer (3, 0, 1);
        }
      while (static_cast<int> (history.size ()) < reviews_per_card)
        {
          const double stability = memory_after (truth, history.data (), history.data () + history.size ()).stability;
          // Asked when the scheduler expects 90% recall (the stability), a little early or late.
          const double spread = std::exp ((uniform (random) - 0.5) * 0.8);
          // The spread runs from about 0.67 to 1.49: a stability of 10 days gives 7 to 15. At
          // least one day keeps the review out of the same-day steps.
          const int interval = static_cast<int> (std::clamp (std::round (stability * spread), 1.0, 3650.0));
          at += interval * day;
          const bool remembered = uniform (random) < recall_probability (truth, interval, stability);
          // Drawn even when the card was forgotten, so each pass takes three draws whatever the
          // outcome.
          const double grade = uniform (random);
          const int rating = !remembered ? 1 : grade < 0.15 ? 2 : grade < 0.9 ? 3 : 4;
          answer (rating, interval, 2);
          if (rating == 1 && static_cast<int> (history.size ()) < reviews_per_card)
            {
              at += 10 * minute;
              answer (3, 0, 3);
            }
        }
    }
  return log;
}

std::vector<double>
item_recalls (const FitItems &items, const FsrsParameters &w)
{
  std::vector<double> recalls;
  for (std::size_t card = 0; card < items.card_count (); ++card)
    {
      // The replay ends before the review itself, so its own rating can't affect its prediction.
      // Same-day answers give no item but still shape the state.
      const FitReview *first = items.reviews.data () + items.card_starts[card];
      const FitReview *last = items.reviews.data () + items.card_starts[card + 1];
      for (const FitReview *review = first + 1; review < last; ++review)
        if (review->delta_days > 0)
          recalls.push_back (recall_probability (w, review->delta_days, memory_after (w, first, review).stability));
    }
  return recalls;
}

}  // namespace kf::testing
