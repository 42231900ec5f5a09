/*
 * Gives the time held in test_now, else the system's, whose microseconds are divided down to
 * milliseconds.
 */
#include "review_clock.hpp"
#include "review_clock_testing.hpp"

#include <glib.h>

namespace kf {
namespace {

std::optional<std::int64_t> test_now;

}  // namespace

std::int64_t
review_clock_now () noexcept
{
  return test_now ? *test_now : g_get_real_time () / 1000;
}

void
set_review_clock_for_testing (std::optional<std::int64_t> now) noexcept
{
  test_now = now;
}

}  // namespace kf
