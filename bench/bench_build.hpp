// The build a benchmark was compiled in: meson passes it as KF_BUILDTYPE, and only a release
// build's figures count.
#pragma once

#include <cstdio>
#include <string_view>

#ifndef KF_BUILDTYPE
#define KF_BUILDTYPE "unknown"
#endif

namespace kf_bench {

inline void
warn_unless_release ()
{
  if (std::string_view (KF_BUILDTYPE) != "release")
    std::printf ("  warning: not a release build; set one up with meson setup build-release --buildtype=release\n");
}

}  // namespace kf_bench
