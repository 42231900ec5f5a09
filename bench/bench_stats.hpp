// The statistics every benchmark prints.
#pragma once

#include <vector>

namespace kf_bench {

// The middle value, or the mean of the two middle ones; 0 for no values.
double median (std::vector<double> values);

}  // namespace kf_bench
