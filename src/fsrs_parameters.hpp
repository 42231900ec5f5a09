// The scheduler's parameters, as the card quiz's options carry them (the fitted ones a learner
// took into use, else these) and the scheduler takes them.
#pragma once

#include <array>

namespace kf {

// FSRS-6's published default parameters, fitted to the reviews of many learners.
inline constexpr std::array<double, 21> fsrs6_default_parameters = {
  0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796,
  1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542,
};

}  // namespace kf
