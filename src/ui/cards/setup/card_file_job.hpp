// One import or export of a card file, or the opening of an Anki package, run on a worker
// thread with a connection of its own so that the window stays responsive; the main thread
// polls it for its progress and its end, and may cancel it.
#pragma once

#include "exchange/card_files.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kf {

class CardFileJob
{
public:
  // open_anki_package: the package opened (unpacked and checked) for "Import from Anki", which
  // take_package hands over once the job is finished.
  enum class Kind { import, export_, open_anki_package };

  // Runs on the worker thread after every progress report: lets a test hold the work at a
  // known point.
  using WorkHook = std::function<void ()>;

  CardFileJob (Kind kind, std::string path, exchange::StorePaths store, WorkHook hook = {});
  // An import of an opened Anki package by the mapping the learner chose, its review history
  // replayed when with_history (see import_anki_package); the package goes with the worker.
  CardFileJob (std::unique_ptr<exchange::AnkiPackage> package, exchange::AnkiMapping mapping,
               exchange::StorePaths store, bool with_history, FsrsScheduler::Options replay, WorkHook hook = {});
  // Cancels the work and waits for it.
  ~CardFileJob ();
  CardFileJob (const CardFileJob &) = delete;
  CardFileJob &operator= (const CardFileJob &) = delete;

  void cancel () noexcept { cancelled_ = true; }
  bool finished () const noexcept { return finished_; }
  // How far it is, from 0 to 1, negative when it cannot tell.
  double fraction () const noexcept { return fraction_; }
  // Once finished: the summary, or the error with `failed` set.
  std::string result_text ();
  bool failed ();
  // Once an opening is finished: the package, or nothing when it failed or was cancelled.
  std::unique_ptr<exchange::AnkiPackage> take_package ();

private:
  using Work = std::function<std::variant<exchange::FileOutcome, exchange::ExchangeError> (
    const exchange::Progress &progress, const std::atomic<bool> &cancelled)>;
  void start (Kind kind, Work work);
  void run (Kind kind, const Work &work);

  std::atomic<bool> cancelled_ { false };
  std::atomic<bool> finished_ { false };
  std::atomic<double> fraction_ { 0.0 };
  WorkHook hook_;
  std::mutex mutex_;
  std::string text_;
  bool failed_ = false;
  std::unique_ptr<exchange::AnkiPackage> package_;
  std::thread worker_;
};

}  // namespace kf
