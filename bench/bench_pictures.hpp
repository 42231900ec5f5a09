// Pictures for the benchmarks' stores: real compressed PNGs, not flat colours.
#pragma once

#include <string>

namespace kf_bench {

// Writes picture0.png ... picture<count - 1>.png of side x side pixels into the folder;
// returns an error text, or an empty one.
std::string write_pictures (const std::string &folder, int count, int side);

}  // namespace kf_bench
