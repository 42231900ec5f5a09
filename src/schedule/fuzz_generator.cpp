#include "fuzz_generator.hpp"

#include <cmath>
#include <cstdint>

namespace kf {
namespace {

constexpr double two_to_minus_32 = 2.3283064365386963e-10;

// What a JavaScript `x >>> 0` gives for the non-negative values the mixing makes.
double
to_uint32 (double x)
{
  return static_cast<double> (static_cast<std::uint32_t> (static_cast<std::uint64_t> (std::trunc (x))));
}

// Mixes a text into the running state `n`, one UTF-16 code unit at a time (the seeds are ASCII,
// where a byte is a code unit), giving a number in [0, 1).
class Mash
{
public:
  double operator() (std::string_view data)
  {
    for (unsigned char unit : data)
      {
        n_ += unit;
        double h = 0.02519603282416938 * n_;
        n_ = to_uint32 (h);
        h -= n_;
        h *= n_;
        n_ = to_uint32 (h);
        h -= n_;
        n_ += h * 4294967296.0;
      }
    return to_uint32 (n_) * two_to_minus_32;
  }

private:
  double n_ = 4022871197.0;
};

}  // namespace

FuzzGenerator::FuzzGenerator (std::string_view seed)
{
  Mash mash;
  s0_ = mash (" ");
  s1_ = mash (" ");
  s2_ = mash (" ");
  s0_ -= mash (seed);
  if (s0_ < 0)
    s0_ += 1;
  s1_ -= mash (seed);
  if (s1_ < 0)
    s1_ += 1;
  s2_ -= mash (seed);
  if (s2_ < 0)
    s2_ += 1;
}

double
FuzzGenerator::next ()
{
  const double t = 2091639 * s0_ + c_ * two_to_minus_32;
  s0_ = s1_;
  s1_ = s2_;
  // t is positive and far below 2^31: `t | 0` is its integer part.
  c_ = std::trunc (t);
  s2_ = t - c_;
  return s2_;
}

}  // namespace kf
