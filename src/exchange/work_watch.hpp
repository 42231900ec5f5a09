// What a long read is handed by whoever waits for it: where to tell how far it is, and the
// flag that asks it to stop. Either may be missing. A read that stops on the flag returns the
// error "Cancelled".
#pragma once

#include <atomic>
#include <functional>

namespace kf::exchange {

// How far the work is, from 0 to 1; a negative value when it cannot tell.
using Progress = std::function<void (double fraction)>;

struct WorkWatch
{
  Progress progress;
  const std::atomic<bool> *cancelled = nullptr;

  void report (double fraction) const
  {
    if (progress)
      progress (fraction);
  }
  bool stop_asked () const { return cancelled != nullptr && cancelled->load (std::memory_order_relaxed); }
  // The same flag, the progress told as the part from `from` to `to` of the whole.
  WorkWatch part (double from, double to) const
  {
    if (!progress)
      return { {}, cancelled };
    return { [whole = progress, from, to] (double fraction) { whole (fraction < 0 ? fraction : from + (to - from) * fraction); },
             cancelled };
  }
};

}  // namespace kf::exchange
