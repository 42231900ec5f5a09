// Reading the review log into the fit's items and, when asked, fitting the scheduler's
// parameters to them and measuring both sets of parameters on them, on a worker thread with a
// connection of its own so that the Progress window stays responsive; the window polls it for
// its progress and its end, and may cancel it.
#pragma once

#include "schedule/fsrs_fit.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kf {

struct FitReport
{
  std::size_t items = 0;     // reviews the fit can learn from
  std::size_t left_out = 0;  // rows of the log left out as bad
  // Set when the log could not be read; then nothing else is.
  std::string error;
  // Only when fitting, and not when there were too few items or it was cancelled.
  FitOutcome outcome;
  FitEvaluation current;
  FitEvaluation fitted;
};

class FitJob
{
public:
  // Runs on the worker thread once the items are read and after every step of the fit: lets a
  // test hold the work at a known point.
  using WorkHook = std::function<void ()>;

  // fit false: only the items counted. `current`: the parameters in use, measured beside the
  // fitted ones.
  FitJob (bool fit, const FsrsParameters &current, WorkHook hook = {});
  // Cancels the work and waits for it.
  ~FitJob ();
  FitJob (const FitJob &) = delete;
  FitJob &operator= (const FitJob &) = delete;

  void cancel () noexcept { cancelled_ = true; }
  bool finished () const noexcept { return finished_; }
  // How far the fit is, from 0 to 1.
  double fraction () const noexcept { return fraction_; }
  // Once finished.
  FitReport report ();

private:
  void run (bool fit, const FsrsParameters &current);

  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<double> fraction_{0.0};
  WorkHook hook_;
  std::mutex mutex_;
  FitReport report_;
  std::thread worker_;
};

}  // namespace kf
