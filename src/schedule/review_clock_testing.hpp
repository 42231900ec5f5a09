// For tests only: the scheduling clock set to a time of the test's choosing.
#pragma once

#include <cstdint>
#include <optional>

namespace kf {

// From now on review_clock_now() gives `now`; none gives the real time again.
void set_review_clock_for_testing (std::optional<std::int64_t> now) noexcept;

}  // namespace kf
