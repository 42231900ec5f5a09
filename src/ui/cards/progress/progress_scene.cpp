#include "progress_scene.hpp"
#include "progress_scene_testing.hpp"

#include "db.hpp"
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
#include <string>

struct _ProgressScene
{
  GtkApplicationWindow parent_instance;

  GtkLabel *counts_label;
  GtkLabel *no_reviews_label;
  GtkBox *charts;
  BarChart *answers_chart;
  GtkLabel *retention_label;
  BarChart *due_chart;
  GtkBox *year;
  DayCalendar *calendar;
  GtkLabel *streak_label;
  GtkButton *back_button;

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

void
describe (BarChart *chart, const std::string &description)
{
  gtk_accessible_update_property (GTK_ACCESSIBLE (chart), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str (), -1);
}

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

void
show_due (ProgressScene *self, const kf::Progress &progress, GDateTime *now)
{
  std::array<guint, kf::progress_days> due;
  std::copy (progress.due.begin (), progress.due.end (), due.begin ());
  const Labels days = labels (now, 0);
  bar_chart_set_bars (self->due_chart, kf::progress_days, due.data (), nullptr, days.pointers.data (), 0);
  describe (self->due_chart, kf::due_description (progress, now));
}

void
show_year (ProgressScene *self, const kf::ReviewYear &year, GDateTime *now)
{
  std::array<guint, kf::calendar_days> counts;
  std::copy (year.reviews.begin (), year.reviews.end (), counts.begin ());
  std::array<std::string, kf::calendar_days> texts;
  std::array<const char *, kf::calendar_days> pointers;
  for (int i = 0; i < kf::calendar_days; ++i)
    {
      texts[i] = kf::calendar_day_text (now, i - (kf::calendar_days - 1), year.reviews[i]);
      pointers[i] = texts[i].c_str ();
    }
  GDateTime *first_day = kf::day_start (now, 1 - kf::calendar_days);
  day_calendar_set_days (self->calendar, kf::calendar_days, counts.data (), pointers.data (), first_day);
  g_date_time_unref (first_day);
  day_calendar_set_summary (self->calendar, kf::calendar_description (year, now).c_str ());
  gtk_label_set_text (self->streak_label, kf::streak_line (year).c_str ());
}

}  // namespace

static void
progress_scene_finalize (GObject *object)
{
  g_clear_pointer (&KF_PROGRESS_SCENE (object)->now, g_date_time_unref);
  G_OBJECT_CLASS (progress_scene_parent_class)->finalize (object);
}

static void
progress_scene_class_init (ProgressSceneClass *klass)
{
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
  gtk_widget_class_bind_template_child (widget_class, ProgressScene, back_button);
}

static void
progress_scene_init (ProgressScene *self)
{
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
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  // Right and wrong in the theme's own colours for them, which its dark variant lightens.
  bar_chart_set_series (self->answers_chart, C_ ("chart legend", "right"), "success_color",
                        C_ ("chart legend", "wrong"), "error_color");
  bar_chart_set_series (self->due_chart, C_ ("chart legend", "due"), "theme_selected_bg_color", nullptr, nullptr);
  day_calendar_set_colour (self->calendar, "theme_selected_bg_color");
}

ProgressScene *
progress_scene_new (GtkApplication *application)
{
  return KF_PROGRESS_SCENE (g_object_new (KF_TYPE_PROGRESS_SCENE, "application", application, nullptr));
}

GtkButton *
progress_scene_get_back_button (ProgressScene *self)
{
  g_return_val_if_fail (KF_IS_PROGRESS_SCENE (self), nullptr);
  return self->back_button;
}

void
progress_scene_set_now (ProgressScene *self, GDateTime *now)
{
  g_return_if_fail (KF_IS_PROGRESS_SCENE (self));
  g_clear_pointer (&self->now, g_date_time_unref);
  self->now = now ? g_date_time_ref (now) : nullptr;
}

void
progress_scene_load (ProgressScene *self)
{
  g_return_if_fail (KF_IS_PROGRESS_SCENE (self));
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
    kf::Connection db = kf::open_card_database ();
    progress = kf::read_progress (db.get (), now, cards);
    if (scheduling)
      year = kf::read_review_year (db.get (), now);
  }
  gtk_label_set_text (self->counts_label, kf::card_counts_line (progress.cards).c_str ());
  // With no review at all there is nothing to chart: the window says how to get some.
  gtk_widget_set_visible (GTK_WIDGET (self->no_reviews_label), !progress.has_reviews);
  gtk_widget_set_visible (GTK_WIDGET (self->charts), progress.has_reviews);
  gtk_label_set_text (self->retention_label, kf::retention_line (progress).c_str ());
  show_answers (self, progress, now);
  show_due (self, progress, now);
  gtk_widget_set_visible (GTK_WIDGET (self->year), scheduling);
  if (scheduling)
    show_year (self, year, now);
  g_date_time_unref (now);
}
