// The time the card quiz's scheduling goes by: the real time, unless a test has set its own.
#pragma once

#include <cstdint>

namespace kf {

// UTC milliseconds since 1970.
std::int64_t review_clock_now () noexcept;

}  // namespace kf
