// A learner whose memory follows FSRS-6 with parameters of its own, answering cards the
// scheduler asks at intervals for 90% recall: the review logs the fit's tests and benchmark
// learn from, where what the fit should find is known. Seeded; the same seed gives the same log.
#pragma once

#include "schedule/fit_items.hpp"
#include "schedule/fsrs_fit_model.hpp"

#include <cstdint>
#include <vector>

namespace kf::testing {

// 2026-03-01 09:00 UTC: the first card's first review.
inline constexpr std::int64_t simulation_start = 1772355600000;

// Parameters unlike the defaults, drawn from `seed`: each default moved by up to about a half
// either way, within the fit's bounds.
FsrsParameters learner_parameters (std::uint64_t seed);

// `cards` cards, each answered `reviews_per_card` times (learning steps on the day included),
// new ones starting over the first 30 days; UTC days.
std::vector<LoggedReview> simulate_learner (const FsrsParameters &truth, std::uint64_t seed, int cards,
                                            int reviews_per_card);

// The probability of recall of each item of `items` under `w`, in the items' order.
std::vector<double> item_recalls (const FitItems &items, const FsrsParameters &w);

}  // namespace kf::testing
