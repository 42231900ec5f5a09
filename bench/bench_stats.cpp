/*
 * Takes the median by sorting its own copy, so the caller's order stays; {4, 1, 3, 2} gives 2.5.
 */
#include "bench_stats.hpp"

#include <algorithm>

namespace kf_bench {

double
median (std::vector<double> values)
{
  if (values.empty ())
    return 0;
  std::sort (values.begin (), values.end ());
  const std::size_t n = values.size ();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace kf_bench
