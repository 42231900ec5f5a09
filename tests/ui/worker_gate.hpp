// A worker held where a test wants it: the window tests of work on worker threads (an import,
// a fit) look at the window while the work is under way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kf_test {

// Holds the worker at its `at`-th call of the hook until the test lets it go on.
class Gate
{
public:
  explicit Gate (int at = 1) : at_ (at) {}
  void hold ()
  {
    std::unique_lock lock (mutex_);
    if (++calls_ < at_)
      return;
    reached_ = true;
    // The guard: a test that never opens the gate fails on its own wait, not here.
    changed_.wait_for (lock, std::chrono::seconds (60), [this] { return open_; });
  }
  bool reached ()
  {
    std::lock_guard lock (mutex_);
    return reached_;
  }
  void open ()
  {
    {
      std::lock_guard lock (mutex_);
      open_ = true;
    }
    changed_.notify_all ();
  }

private:
  const int at_;
  int calls_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

}  // namespace kf_test
