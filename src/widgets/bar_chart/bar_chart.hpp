// A bar chart of one or two stacked series, drawn by the widget itself: bars scaled to the
// widget's size, a y-axis with round steps, a label under the marked bar and every few bars
// from it, colours taken from the theme and text in the widget's font. It shows what it is
// given; the owner sets its accessible name and description.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_BAR_CHART (bar_chart_get_type ())
G_DECLARE_FINAL_TYPE (BarChart, bar_chart, KF, BAR_CHART, GtkWidget)

GtkWidget *bar_chart_new (void);

// The series' names, shown in a legend when there are two, and the theme colours they are
// drawn in (names such as "success_color"); a series whose colour the theme lacks is drawn in
// the text colour. `upper_name` NULL: one series.
void bar_chart_set_series (BarChart *self, const char *lower_name, const char *lower_colour, const char *upper_name,
                           const char *upper_colour);

// `count` bars, the upper values stacked on the lower ones (`upper` may be NULL), each with its
// label; the label of the bar `mark` is always shown, then those a whole number of steps away
// that fit.
void bar_chart_set_bars (BarChart *self, guint count, const guint *lower, const guint *upper, const char *const *labels,
                         guint mark);

// The y-axis: the top of the scale and its step for the highest bar, 1, 2 or 5 times a power of
// ten with at most `max_steps` steps (a scale of 1 for no bars).
void bar_chart_scale (guint highest, guint max_steps, guint *top, guint *step);

G_END_DECLS
