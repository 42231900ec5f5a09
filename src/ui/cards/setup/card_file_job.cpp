/*
 * Runs one piece of card-file work on a thread and keeps its result for the main thread. Both
 * constructors wrap the work in a function and hand it to start, whose thread calls run, lets go
 * of the work and only then sets finished_. Progress, cancelling and the end cross between the
 * threads as atomics, while the result text, the failure flag and an opened package are kept under
 * mutex_.
 */
#include "card_file_job.hpp"

#include "i18n.hpp"

#include <exception>

namespace kf {

CardFileJob::CardFileJob (Kind kind, std::string path, exchange::StorePaths store, WorkHook hook)
  : hook_ (std::move (hook))
{
  start (kind, [this, kind, path = std::move (path), store = std::move (store)] (
                 const exchange::Progress &progress,
                 const std::atomic<bool> &cancelled) -> std::variant<exchange::FileOutcome, exchange::ExchangeError> {
    switch (kind)
      {
      case Kind::import:
        return exchange::import_card_file (path, store, progress, cancelled);
      case Kind::export_:
        return exchange::export_card_file (path, store, progress, cancelled);
      case Kind::open_anki_package:
        break;
      }
    auto opened = exchange::AnkiPackage::open (path, store.scratch_folder, { progress, &cancelled });
    if (auto *error = std::get_if<exchange::ExchangeError> (&opened))
      return *error;
    std::lock_guard lock (mutex_);
    package_ = std::move (std::get<std::unique_ptr<exchange::AnkiPackage>> (opened));
    return exchange::FileOutcome {};
  });
}

CardFileJob::CardFileJob (std::unique_ptr<exchange::AnkiPackage> package, exchange::AnkiMapping mapping,
                          exchange::StorePaths store, bool with_history, FsrsScheduler::Options replay,
                          WorkHook hook)
  : hook_ (std::move (hook))
{
  // Work is a std::function, which takes only callables that can be copied; a lambda holding a
  // unique_ptr cannot be, so the package is shared instead.
  std::shared_ptr<exchange::AnkiPackage> shared (std::move (package));
  start (Kind::import, [shared, mapping = std::move (mapping), store = std::move (store), with_history,
          replay] (
                         const exchange::Progress &progress, const std::atomic<bool> &cancelled) {
    return exchange::import_anki_package (*shared, mapping, store, progress, cancelled, with_history, replay);
  });
}

void
CardFileJob::start (Kind kind, Work work)
{
  // The work, and the package it may hold with its scratch folder, ends on the worker.
  worker_ = std::thread ([this, kind, work = std::move (work)] () mutable {
    run (kind, work);
    // Let go before finished_ is set: once the main thread sees the end, whatever the work
    // captured is already released.
    work = nullptr;
    finished_ = true;
  });
}

CardFileJob::~CardFileJob ()
{
  // Cancelling first shortens the wait. The join must come before the members go, since the worker
  // uses them until its last step.
  cancel ();
  if (worker_.joinable ())
    worker_.join ();
}

void
CardFileJob::run (Kind kind, const Work &work)
{
  const exchange::Progress progress = [this] (double fraction) {
    fraction_ = fraction;
    if (hook_)
      hook_ ();
  };
  std::string text;
  // Cleared only when an outcome arrives, so an error returned and an exception caught both end as
  // failed.
  bool failed = true;
  // Nothing may escape the thread: an exception (memory exhausted) ends the job as a failure.
  try
    {
      auto outcome = work (progress, cancelled_);
      if (auto *error = std::get_if<exchange::ExchangeError> (&outcome))
        text = error->message == "Cancelled" ? (kind == Kind::export_ ? _("Export cancelled: no file was written.")
                                                                      : _("Import cancelled: the cards are as they were."))
                                             : error->message;
      else
        {
          text = std::get<exchange::FileOutcome> (outcome).summary;
          failed = false;
        }
    }
  catch (const std::exception &error)
    {
      text = kf::format_text (_("The work stopped: %s"), error.what ());
    }
  {
    std::lock_guard lock (mutex_);
    text_ = std::move (text);
    failed_ = failed;
  }
}

std::string
CardFileJob::result_text ()
{
  std::lock_guard lock (mutex_);
  return text_;
}

bool
CardFileJob::failed ()
{
  std::lock_guard lock (mutex_);
  return failed_;
}

std::unique_ptr<exchange::AnkiPackage>
CardFileJob::take_package ()
{
  std::lock_guard lock (mutex_);
  // Moves the package out, so a second call gets nothing.
  return std::move (package_);
}

}  // namespace kf
