/*
 * Fills a window with charts of past answers and due cards, a year's calendar and the controls for
 * fitting the scheduler's parameters. Loading reads the database on the main thread, fills the
 * charts and, with scheduling on, starts a job that counts the reviews. Counting and fitting share
 * one job slot and one timer: starting a job replaces the one before, the timer watches for its
 * end, and its report is then copied and shown. A successful fit leaves a candidate, which reaches
 * the settings only when the use button is clicked.
 */
#include "progress_scene.hpp"
#include "progress_scene_testing.hpp"

#include "db.hpp"
#include "exchange/card_merge.hpp"
#include "fit_job.hpp"
#include "i18n.hpp"
#include "schedule/next_card.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/progress_text.hpp"
#include "schedule/review_year.hpp"
#include "toolkit/template_check.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/bar_chart/bar_chart.hpp"
#include "widgets/day_calendar/day_calendar.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

// GObject hands out this memory zeroed and runs no C++ constructors or destructors on it. So the
// C++ objects are held by pointer, start as null, are made with new and are deleted in dispose.
struct _ProgressScene
{
  // Must stay first: GObject casts between the window and its parent types rely on the same
  // address.
  GtkApplicationWindow parent_instance;

  // The widgets from here to back_button are set by gtk_widget_init_template. Each name must match
  // an id in the ui resource.
  GtkLabel *counts_label;
  GtkLabel *no_reviews_label;
  GtkBox *charts;
  BarChart *answers_chart;
  GtkLabel *retention_label;
  BarChart *due_chart;
  GtkBox *year;
  DayCalendar *calendar;
  GtkLabel *streak_label;
  GtkBox *fit;
  GtkLabel *fit_line;
  GtkButton *fit_button;
  GtkButton *reset_button;
  GtkBox *fit_progress_row;
  GtkProgressBar *fit_progress;
  GtkButton *fit_cancel_button;
  GtkLabel *fit_result;
  GtkBox *fit_choice;
  GtkButton *use_button;
  GtkButton *keep_button;
  GtkButton *back_button;

  // Kept as long as the window, as the handler for changed parameters is connected to this object.
  GSettings *settings;
  // The job counting the reviews or fitting to them, polled every poll_interval_ms.
  kf::FitJob *job;
  // True for a fit, false for a count. It has a meaning only while job is set, so readers test job
  // first.
  bool job_fits;
  guint poll_source;
  // The parameters of the last fit, until they are used or kept.
  kf::FsrsParameters *candidate;
  std::function<void ()> *work_hook;

  // A fixed time set by tests; NULL: the real local time at each load.
  GDateTime *now;
};

G_DEFINE_FINAL_TYPE (ProgressScene, progress_scene, GTK_TYPE_APPLICATION_WINDOW)

namespace {

// The bars' labels, kept as strings while the chart copies them.
struct Labels
{
  std::array<std::string, kf::progress_days> texts;
  std::array<const char *, kf::progress_days> pointers;
};

// Offsets are in days from now: a first_offset of -2 gives the first three labels the offsets -2,
// -1 and 0.
Labels
labels (GDateTime *now, int first_offset)
{
  Labels l;
  for (int i = 0; i < kf::progress_days; ++i)
    {
      l.texts[i] = kf::day_label (now, first_offset + i);
      l.pointers[i] = l.texts[i].c_str ();
    }
  return l;
}

// Gives assistive technology the chart's content in words, as drawn bars can't be read out. The -1
// ends the variable list of properties.
void
describe (BarChart *chart, const std::string &description)
{
  gtk_accessible_update_property (GTK_ACCESSIBLE (chart), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str (), -1);
}

// The bars run from the oldest day to today: the first offset is 1 - progress_days, so the last
// index, progress_days - 1, falls on offset 0. That index is also passed to the chart as the place
// of today's bar.
void
show_answers (ProgressScene *self, const kf::Progress &progress, GDateTime *now)
{
  std::array<guint, kf::progress_days> right, wrong;
  for (int i = 0; i < kf::progress_days; ++i)
    {
      right[i] = progress.answers[i].right;
      wrong[i] = progress.answers[i].wrong;
    }
  const Labels days = labels (now, 1 - kf::progress_days);
  bar_chart_set_bars (self->answers_chart, kf::progress_days, right.data (), wrong.data (), days.pointers.data (),
                      kf::progress_days - 1);
  describe (self->answers_chart, kf::answers_description (progress, now));
}

// Looks forward where show_answers looks back: index 0 is today and the last bar is progress_days
// - 1 days ahead. There is one series only, so the second set of values is null.
void
show_due (ProgressScene *self, const kf::Progress &progress, GDateTime *now)
{
  std::array<guint, kf::progress_days> due;
  std::copy (progress.due.begin (), progress.due.end (), due.begin ());
  const Labels days = labels (now, 0);
  bar_chart_set_bars (self->due_chart, kf::progress_days, due.data (), nullptr, days.pointers.data (), 0);
  describe (self->due_chart, kf::due_description (progress, now));
}

// Index 0 is the oldest day and the last index is today. The counts, the texts and first_day must
// all keep to this order, or a square would show another day's text.
void
show_year (ProgressScene *self, const kf::ReviewYear &year, GDateTime *now)
{
  std::array<guint, kf::calendar_days> counts;
  std::copy (year.reviews.begin (), year.reviews.end (), counts.begin ());
  std::array<std::string, kf::calendar_days> texts;
  std::array<const char *, kf::calendar_days> pointers;
  for (int i = 0; i < kf::calendar_days; ++i)
    {
      // i = 0 gives the offset 1 - calendar_days, the same as first_day's below, and i =
      // calendar_days - 1 gives 0, today.
      texts[i] = kf::calendar_day_text (now, i - (kf::calendar_days - 1), year.reviews[i]);
      pointers[i] = texts[i].c_str ();
    }
  GDateTime *first_day = kf::day_start (now, 1 - kf::calendar_days);
  day_calendar_set_days (self->calendar, kf::calendar_days, counts.data (), pointers.data (), first_day);
  g_date_time_unref (first_day);
  day_calendar_set_summary (self->calendar, kf::calendar_description (year, now).c_str ());
  gtk_label_set_text (self->streak_label, kf::streak_line (year).c_str ());
}

// Twenty looks a second: often enough for the progress bar to move smoothly, and each look reads
// only atomics.
constexpr guint poll_interval_ms = 50;

// The raw number chooses the plural form, while the text shown is the number already formatted
// with its separators; hence %s and not a number format. The second sentence is added only when
// rows were left out.
std::string
fit_line (const kf::FitReport &report)
{
  std::string line = kf::format_text (g_dngettext (GETTEXT_PACKAGE, "Fitting can learn from %s review in your log.",
                                                   "Fitting can learn from %s reviews in your log.", report.items),
                                      kf::exchange::with_thousands (report.items).c_str ());
  if (report.left_out > 0)
    line += " "
            + kf::format_text (g_dngettext (GETTEXT_PACKAGE, "%s row was left out as bad.",
                                            "%s rows were left out as bad.", report.left_out),
                               kf::exchange::with_thousands (report.left_out).c_str ());
  return line;
}

// Both sets of parameters were measured on the same items, so the two numbers in a line can be
// compared directly; for both measures lower is better. The closing note appears only when the fit
// was limited to the initial stabilities.
std::string
figures (const kf::FitReport &report)
{
  std::string text = kf::format_text (_ ("Log loss: %.4f with the current parameters, %.4f with the fitted ones."),
                                      report.current.log_loss, report.fitted.log_loss)
                     + "\n"
                     + kf::format_text (_ ("RMSE (bins): %.4f with the current parameters, %.4f with the fitted ones."),
                                        report.current.rmse_bins, report.fitted.rmse_bins);
  if (report.outcome.kind == kf::FitKind::initial_stabilities)
    text += "\n" + std::string (_ ("With fewer than 64 reviews only the first four parameters were fitted."));
  return text;
}

// An empty text hides the label, so callers clear the last result by passing {}.
void
show_result (ProgressScene *self, const std::string &text)
{
  gtk_label_set_text (self->fit_result, text.c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->fit_result), !text.empty ());
}

// Reset can be clicked only when fitted parameters are stored and no fit is running; a mere count
// doesn't block it. Call this after any change to job or job_fits, as it reads both.
void
update_reset (ProgressScene *self)
{
  const bool fitting = self->job != nullptr && self->job_fits;
  gtk_widget_set_sensitive (GTK_WIDGET (self->reset_button),
                            !fitting && kf::read_fitted_parameters (self->settings).has_value ());
}

// The timer goes before the job, since poll_job uses job without a null test. Deleting the job
// cancels it and waits for its thread, so this blocks until the worker has noticed. Does nothing
// when there is no job, and may be called again.
void
stop_job (ProgressScene *self)
{
  if (self->poll_source)
    g_source_remove (self->poll_source);
  self->poll_source = 0;
  delete self->job;
  self->job = nullptr;
}

// Drops the unused parameters together with the use and keep buttons, so that the choice is never
// offered without a candidate behind it.
void
forget_candidate (ProgressScene *self)
{
  delete self->candidate;
  self->candidate = nullptr;
  gtk_widget_set_visible (GTK_WIDGET (self->fit_choice), false);
}

// Ends a count or a fit. The report and job_fits are taken first because stop_job deletes the job;
// update_reset comes after it, so that it no longer sees a fit running. Both kinds of job refresh
// the line, but only a fit goes on to show a result.
void
finish_job (ProgressScene *self)
{
  const kf::FitReport report = self->job->report ();
  const bool fitted = self->job_fits;
  stop_job (self);
  gtk_widget_set_visible (GTK_WIDGET (self->fit_progress_row), false);
  // Must come before the focus is moved to this button below: an insensitive widget can't take it.
  gtk_widget_set_sensitive (GTK_WIDGET (self->fit_button), true);
  update_reset (self);
  if (!report.error.empty ())
    {
      gtk_label_set_text (self->fit_line, report.error.c_str ());
      return;
    }
  gtk_label_set_text (self->fit_line, fit_line (report).c_str ());
  if (!fitted)
    return;
  switch (report.outcome.kind)
    {
    case kf::FitKind::cancelled:
      show_result (self, _ ("Fitting cancelled: the parameters are as they were."));
      gtk_widget_grab_focus (GTK_WIDGET (self->fit_button));
      break;
    case kf::FitKind::too_few_items:
      show_result (self, kf::format_text (_ ("Too few reviews to fit: at least %zu are needed. The parameters stay "
                                             "as they are."),
                                          kf::fit_minimum_items));
      gtk_widget_grab_focus (GTK_WIDGET (self->fit_button));
      break;
    default:
      // No earlier candidate can be lost here: on_fit_clicked forgets it before the fit starts,
      // and only this line makes one.
      self->candidate = new kf::FsrsParameters (report.outcome.parameters);
      show_result (self, figures (report));
      gtk_widget_set_visible (GTK_WIDGET (self->fit_choice), true);
      gtk_widget_grab_focus (GTK_WIDGET (self->use_button));
    }
}

// Runs on the main loop, so it may touch widgets. The job is set whenever this timer is, as
// start_job makes both and stop_job ends both.
gboolean
poll_job (gpointer data) noexcept
{
  auto *self = KF_PROGRESS_SCENE (data);
  if (self->job->finished ())
    {
      // Cleared before finish_job, whose stop_job would otherwise remove this source by its id;
      // the return value removes it instead.
      self->poll_source = 0;
      finish_job (self);
      return G_SOURCE_REMOVE;
    }
  gtk_progress_bar_set_fraction (self->fit_progress, self->job->fraction ());
  return G_SOURCE_CONTINUE;
}

// Replaces any job there is, so clicking fit during a count cancels the count and waits for it
// first. The job compares against the stored parameters, or the defaults when none are stored.
void
start_job (ProgressScene *self, bool fit)
{
  stop_job (self);
  const kf::FsrsParameters current
    = kf::read_fitted_parameters (self->settings).value_or (kf::fsrs6_default_parameters);
  self->job_fits = fit;
  // The job gets its own copy of the hook, so replacing the window's hook later doesn't touch a
  // running job.
  self->job = new kf::FitJob (fit, current, self->work_hook ? *self->work_hook : kf::FitJob::WorkHook {});
  self->poll_source = g_timeout_add (poll_interval_ms, poll_job, self);
}

// The old candidate and result go first, as they belong to an earlier fit. The progress row is
// shown before its cancel button takes the focus, and the fit button is made insensitive only
// after that.
void
on_fit_clicked (ProgressScene *self)
{
  forget_candidate (self);
  show_result (self, {});
  gtk_progress_bar_set_fraction (self->fit_progress, 0);
  gtk_widget_set_visible (GTK_WIDGET (self->fit_progress_row), true);
  // Cancel takes the focus the fit button leaves, so the keyboard is never lost.
  gtk_widget_grab_focus (GTK_WIDGET (self->fit_cancel_button));
  gtk_widget_set_sensitive (GTK_WIDGET (self->fit_button), false);
  start_job (self, true);
  // After start_job, because only now do job and job_fits say that a fit is running.
  update_reset (self);
}

// Only raises the flag and returns. The progress row stays until poll_job finds the job finished
// and finish_job tidies up.
void
on_cancel_clicked (ProgressScene *self)
{
  if (self->job)
    self->job->cancel ();
}

// The candidate is written before forget_candidate deletes it. The focus then goes to the fit
// button, since the clicked button has just been hidden with its row.
void
on_use_clicked (ProgressScene *self)
{
  if (self->candidate)
    kf::write_fitted_parameters (self->settings, *self->candidate);
  forget_candidate (self);
  show_result (self, _ ("The fitted parameters are used from the next answer on. The cards' schedules are as they "
                        "were until their next review."));
  gtk_widget_grab_focus (GTK_WIDGET (self->fit_button));
}

// Leaves the settings untouched; the focus moves because the keep button is hidden with the
// choice.
void
on_keep_clicked (ProgressScene *self)
{
  forget_candidate (self);
  show_result (self, _ ("The current parameters stay."));
  gtk_widget_grab_focus (GTK_WIDGET (self->fit_button));
}

// Storing no value is what stands for the defaults, which start_job then falls back to. A
// candidate still on offer is dropped too.
void
on_reset_clicked (ProgressScene *self)
{
  kf::write_fitted_parameters (self->settings, std::nullopt);
  forget_candidate (self);
  show_result (self, _ ("The default parameters are used from the next answer on."));
  gtk_widget_grab_focus (GTK_WIDGET (self->fit_button));
}

// Connected to the settings object, so the reset button also follows a change made outside this
// window.
void
on_parameters_changed (ProgressScene *self)
{
  update_reset (self);
}

}  // namespace

// GObject may run dispose more than once, so each pointer is nulled after it is freed. The job
// goes first: its destructor joins the worker, and no poll can then reach a window being taken
// down.
static void
progress_scene_dispose (GObject *object)
{
  auto *self = KF_PROGRESS_SCENE (object);
  stop_job (self);
  delete self->candidate;
  self->candidate = nullptr;
  delete self->work_hook;
  self->work_hook = nullptr;
  // The settings object could outlive the window if something else holds a reference, so its
  // handler must not keep pointing at self.
  if (self->settings)
    g_signal_handlers_disconnect_by_data (self->settings, self);
  g_clear_object (&self->settings);
  G_OBJECT_CLASS (progress_scene_parent_class)->dispose (object);
}

// The fixed time needs no early release, as it refers to nothing that could refer back to the
// window.
static void
progress_scene_finalize (GObject *object)
{
  g_clear_pointer (&KF_PROGRESS_SCENE (object)->now, g_date_time_unref);
  G_OBJECT_CLASS (progress_scene_parent_class)->finalize (object);
}

// A new template widget needs a field in the struct, a binding here and a check in
// progress_scene_init, all under the same name.
static void
progress_scene_class_init (ProgressSceneClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = progress_scene_dispose;
  G_OBJECT_CLASS (klass)->finalize = progress_scene_finalize;
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/progress/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, counts_label);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, no_reviews_label);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, charts);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, answers_chart);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, retention_label);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, due_chart);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, year);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, calendar);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, streak_label);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_line);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_button);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, reset_button);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_progress_row);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_progress);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_cancel_button);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_result);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, fit_choice);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, use_button);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, keep_button);
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, back_button);
}

static void
progress_scene_init (ProgressScene *self)
{
  // The ui resource names these two types as text, so they must be registered before the template
  // is built or GtkBuilder can't find them.
  g_type_ensure (KF_TYPE_BAR_CHART);
  g_type_ensure (KF_TYPE_DAY_CALENDAR);
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, counts_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, no_reviews_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, charts, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, answers_chart, KF_TYPE_BAR_CHART);
  KF_CHECK_TEMPLATE_CHILD (self, retention_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, due_chart, KF_TYPE_BAR_CHART);
  KF_CHECK_TEMPLATE_CHILD (self, year, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, calendar, KF_TYPE_DAY_CALENDAR);
  KF_CHECK_TEMPLATE_CHILD (self, streak_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, fit, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, fit_line, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, fit_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, reset_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, fit_progress_row, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, fit_progress, GTK_TYPE_PROGRESS_BAR);
  KF_CHECK_TEMPLATE_CHILD (self, fit_cancel_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, fit_result, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, fit_choice, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, use_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, keep_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  // Right and wrong in the theme's own colours for them, which its dark variant lightens.
  bar_chart_set_series (self->answers_chart, C_ ("chart legend", "right"), "success_color",
                        C_ ("chart legend", "wrong"), "error_color");
  // The null second series goes with the null second values in show_due.
  bar_chart_set_series (self->due_chart, C_ ("chart legend", "due"), "theme_selected_bg_color", nullptr, nullptr);
  day_calendar_set_colour (self->calendar, "theme_selected_bg_color");
  // Signals are connected only after the template is built, as the buttons are null until then.
  self->settings = kf::open_quiz_settings ();
  g_signal_connect_swapped (self->settings, "changed::fsrs-parameters", G_CALLBACK (on_parameters_changed), self);
  g_signal_connect_swapped (self->fit_button, "clicked", G_CALLBACK (on_fit_clicked), self);
  g_signal_connect_swapped (self->fit_cancel_button, "clicked", G_CALLBACK (on_cancel_clicked), self);
  g_signal_connect_swapped (self->use_button, "clicked", G_CALLBACK (on_use_clicked), self);
  g_signal_connect_swapped (self->keep_button, "clicked", G_CALLBACK (on_keep_clicked), self);
  g_signal_connect_swapped (self->reset_button, "clicked", G_CALLBACK (on_reset_clicked), self);
}

ProgressScene *
progress_scene_new (GtkApplication *application)
{
  return KF_PROGRESS_SCENE (g_object_new (KF_TYPE_PROGRESS_SCENE, "application", application, nullptr));
}

// The button still belongs to the window: the caller gets no reference to release.
GtkButton *
progress_scene_get_back_button (ProgressScene *self)
{
  g_return_val_if_fail (KF_IS_PROGRESS_SCENE (self), nullptr);
  return self->back_button;
}

// Takes a reference of its own, so the caller keeps theirs. NULL goes back to the real clock;
// either way the change shows only at the next load.
void
progress_scene_set_now (ProgressScene *self, GDateTime *now)
{
  g_return_if_fail (KF_IS_PROGRESS_SCENE (self));
  g_clear_pointer (&self->now, g_date_time_unref);
  self->now = now ? g_date_time_ref (now) : nullptr;
}

// An empty function is stored as null, which start_job turns into a job without a hook. It takes
// effect from the next job on, and the job calls it on the worker thread.
void
progress_scene_set_fit_hook (ProgressScene *self, std::function<void ()> hook)
{
  g_return_if_fail (KF_IS_PROGRESS_SCENE (self));
  delete self->work_hook;
  self->work_hook = hook ? new std::function<void ()> (std::move (hook)) : nullptr;
}

// True for a count as well as for a fit. It stays true after the worker ends until the next poll
// has shown the result, so once it turns false the labels are up to date.
gboolean
progress_scene_is_working (ProgressScene *self)
{
  g_return_val_if_fail (KF_IS_PROGRESS_SCENE (self), FALSE);
  return self->job != nullptr;
}

// Fills the whole window anew and can be called again at any time on the main thread. The database
// is read here directly, while the count of reviews to learn from is left to a job and arrives
// later.
void
progress_scene_load (ProgressScene *self)
{
  g_return_if_fail (KF_IS_PROGRESS_SCENE (self));
  // Both branches give a reference owned here, so the one unref below is right for either. One
  // time serves all the charts, so they agree on which day is today even if midnight passes
  // meanwhile.
  GDateTime *now = self->now ? g_date_time_ref (self->now) : g_date_time_new_now_local ();
  // The cards the quiz asks with the options as they are now, as its "Due" line counts them.
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  const kf::CardQuizOptions options = kf::read_card_quiz_options (settings);
  const kf::CandidateFilter cards = kf::quiz_candidates (options, kf::asked_directions (options));
  // The year and the days in a row are the scheduler's: without scheduling they are not shown.
  const bool scheduling = options.is_scheduling_enabled;
  kf::Progress progress;
  kf::ReviewYear year;
  {
    // The block limits the connection's life to the two reads, before any widget is filled.
    // Without scheduling, year keeps its initial value and show_year isn't called.
    kf::Connection db = kf::open_card_database ();
    progress = kf::read_progress (db.get (), now, cards);
    if (scheduling)
      year = kf::read_review_year (db.get (), now);
  }
  gtk_label_set_text (self->counts_label, kf::card_counts_line (progress.cards).c_str ());
  // With no review at all there is nothing to chart: the window says how to get some.
  gtk_widget_set_visible (GTK_WIDGET (self->no_reviews_label), !progress.has_reviews);
  gtk_widget_set_visible (GTK_WIDGET (self->charts), progress.has_reviews);
  // The charts are filled even while hidden, so nothing from an earlier load remains in them.
  gtk_label_set_text (self->retention_label, kf::retention_line (progress).c_str ());
  show_answers (self, progress, now);
  show_due (self, progress, now);
  gtk_widget_set_visible (GTK_WIDGET (self->year), scheduling);
  if (scheduling)
    show_year (self, year, now);
  g_date_time_unref (now);
  // Fitting is the scheduler's too. Its line is counted on the worker, as reading a long log
  // takes a while; a fit under way goes on.
  gtk_widget_set_visible (GTK_WIDGET (self->fit), scheduling);
  // A running fit keeps its job, progress row and focus when the window is loaded again. Otherwise
  // an unfinished count is replaced by a new one, and a candidate neither used nor kept is
  // dropped.
  if (scheduling && !(self->job && self->job_fits))
    {
      forget_candidate (self);
      show_result (self, {});
      gtk_label_set_text (self->fit_line, _ ("Counting the reviews to learn from…"));
      start_job (self, false);
    }
  // Needed on every path: the stored parameters may differ from the last load even when no job was
  // started.
  update_reset (self);
}
