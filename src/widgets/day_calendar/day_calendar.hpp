// A calendar of days drawn by the widget itself: one square a day, a column a week (Monday at
// the top), coloured in four steps of a theme colour by the day's count (a day with none left
// uncoloured), each step kept to a contrast of 3 with the background; the months named above in
// the widget's font, the last day (today) marked. Hovering or focusing a square tells its day's
// text in a tooltip; the arrow keys move the focus between squares (a day up and down, a week
// left and right; Home and End go to the first and the last), and the focused day's text leads
// the accessible description, so that a screen reader tells it. It shows what it is given; the
// owner sets its accessible name.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_DAY_CALENDAR (day_calendar_get_type ())
G_DECLARE_FINAL_TYPE (DayCalendar, day_calendar, KF, DAY_CALENDAR, GtkWidget)

GtkWidget *day_calendar_new (void);

// The theme colour the squares are drawn in (a name such as "theme_selected_bg_color"); a theme
// without it gets the text colour.
void day_calendar_set_colour (DayCalendar *self, const char *colour);

// `count` days from `first_day` on (its date is what counts, in its time zone), each with its
// count and the text that tells it; the last is today. The focus goes to today.
void day_calendar_set_days (DayCalendar *self, guint count, const guint *counts, const char *const *texts,
                            GDateTime *first_day);

// The accessible description after the focused day's text: what the whole calendar shows.
void day_calendar_set_summary (DayCalendar *self, const char *summary);

// The focused day, counted from the first.
guint day_calendar_get_focused_day (DayCalendar *self);

// The colour step of a day's count when the busiest day has `busiest`: 0 for none, else 1 to 4,
// each a quarter of the busiest.
guint day_calendar_level (guint count, guint busiest);

G_END_DECLS
