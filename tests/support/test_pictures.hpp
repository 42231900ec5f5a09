// Pictures for the tests, made in memory: small, valid, and different for every seed, since
// the import stores only what decodes as a picture and stores each distinct picture once.
#pragma once

#include <string>
#include <string_view>

namespace kf_test {

// A grey PNG one pixel high, one pixel a byte of the seed (one black pixel for an empty seed).
std::string png (std::string_view seed);

}  // namespace kf_test
