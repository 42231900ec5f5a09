/*
 * Reads the review log on a worker thread, builds the fit's items from it and, for a fit, fits and
 * measures parameters. The work fills a local report and stores it under the mutex in one step at
 * its end; only then is finished_ set, so a caller that sees finished () gets a whole report.
 * Cancelling sets one atomic flag, whose address the reading and the fitting are given.
 */
#include "fit_job.hpp"

#include "data_paths.hpp"
#include "db.hpp"
#include "i18n.hpp"
#include "schedule/review_clock.hpp"

#include <variant>

namespace kf {

FitJob::FitJob (bool fit, const FsrsParameters &current, WorkHook hook) : hook_ (std::move (hook))
{
  // current is captured by value: the caller's parameters may be gone before the thread reads
  // them.
  worker_ = std::thread ([this, fit, current] {
    run (fit, current);
    finished_ = true;
  });
}

FitJob::~FitJob ()
{
  cancel ();
  if (worker_.joinable ())
    worker_.join ();
}

void
FitJob::run (bool fit, const FsrsParameters &current)
{
  FitReport report;
  // Nothing may escape the thread: an exception (memory exhausted) ends the job as a failure.
  try
    {
      auto opened = try_open_card_database_at (database_path ());
      if (auto *message = std::get_if<std::string> (&opened))
        report.error = *message;
      else
        {
          GTimeZone *zone = g_time_zone_new_local ();
          const std::vector<LoggedReview> log = read_logged_reviews (std::get<Connection> (opened).get (), &cancelled_);
          const FitItems items = cancelled_ ? FitItems {} : build_fit_items (log, review_clock_now (), zone);
          g_time_zone_unref (zone);
          report.items = items.item_count;
          report.left_out = items.left_out.total ();
          if (fit)
            {
              if (hook_)
                hook_ ();
              FitOptions options;
              options.cancel = &cancelled_;
              options.progress = [this] (int done, int most) {
                // A total of zero steps counts as no progress instead of being divided by; 3 steps
                // of 12 give 0.25.
                fraction_ = most > 0 ? static_cast<double> (done) / most : 0.0;
                if (hook_)
                  hook_ ();
              };
              report.outcome = fit_parameters (items, options);
              if (report.outcome.kind != FitKind::too_few_items && report.outcome.kind != FitKind::cancelled)
                {
                  report.current = evaluate_parameters (items, current);
                  report.fitted = evaluate_parameters (items, report.outcome.parameters);
                }
            }
        }
    }
  catch (const std::exception &error)
    {
      report.error = format_text (_ ("The work stopped: %s"), error.what ());
    }
  std::lock_guard lock (mutex_);
  report_ = std::move (report);
}

FitReport
FitJob::report ()
{
  std::lock_guard lock (mutex_);
  return report_;
}

}  // namespace kf
