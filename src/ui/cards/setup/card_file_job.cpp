#include "card_file_job.hpp"

#include "i18n.hpp"

#include <exception>

namespace kf {

CardFileJob::CardFileJob (Kind kind, std::string path, exchange::StorePaths store, WorkHook hook)
  : hook_ (std::move (hook))
{
  worker_ = std::thread ([this, kind, path = std::move (path), store = std::move (store)] () mutable {
    run (kind, std::move (path), std::move (store));
  });
}

CardFileJob::~CardFileJob ()
{
  cancel ();
  if (worker_.joinable ())
    worker_.join ();
}

void
CardFileJob::run (Kind kind, std::string path, exchange::StorePaths store)
{
  const exchange::Progress progress = [this] (double fraction) {
    fraction_ = fraction;
    if (hook_)
      hook_ ();
  };
  std::string text;
  bool failed = true;
  // Nothing may escape the thread: an exception (memory exhausted) ends the job as a failure.
  try
    {
      auto outcome = kind == Kind::import ? exchange::import_card_file (path, store, progress, cancelled_)
                                          : exchange::export_card_file (path, store, progress, cancelled_);
      if (auto *error = std::get_if<exchange::ExchangeError> (&outcome))
        text = error->message == "Cancelled" ? (kind == Kind::import ? _("Import cancelled: the cards are as they were.")
                                                                     : _("Export cancelled: no file was written."))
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
  finished_ = true;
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

}  // namespace kf
