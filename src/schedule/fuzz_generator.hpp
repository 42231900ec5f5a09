// The generator behind the interval fuzz: the same stream of numbers in [0, 1) for the same
// seed text on every machine, so that a card's fuzzed interval can be worked out again and
// checked against the reference scheduler, which draws its fuzz from this generator.
#pragma once

#include <string_view>

namespace kf {

class FuzzGenerator
{
public:
  explicit FuzzGenerator (std::string_view seed);
  // The next number in [0, 1).
  double next ();

private:
  double c_ = 1;
  double s0_ = 0;
  double s1_ = 0;
  double s2_ = 0;
};

}  // namespace kf
