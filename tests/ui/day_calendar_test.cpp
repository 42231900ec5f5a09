// The calendar of days as drawn: its four colour steps by a quarter of the busiest day each,
// every step standing out from the window's background in the light and the dark theme while a
// day without reviews has no colour; and the focus moved between the days by the arrow keys,
// telling the focused day in the accessible description.
#include "drawn_pixels.hpp"
#include "support.hpp"
#include "widgets/day_calendar/day_calendar.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the calendar in two ways: the level function on its own with plain numbers, then a real
// widget in a window. The fixture builds that window anew for each widget test from seven fixed
// counts, whose texts serve both as the calendar's input and as the expected descriptions. The
// colour test reads painted pixels back and cuts them into runs, one per day; the keyboard test
// emits key signals straight at the widget's controllers. Both need a painted frame before they
// measure or move the focus.
TEST (DayCalendarLevel, AQuarterOfTheBusiestDayEach)
{
  // The level is four times the count over the busiest, rounded up: 25 of 100 gives 1, 26 gives
  // 1.04 and so 2. A count of 0 is level 0, even when the busiest is 0 too. Four times 4000000000
  // does not fit in 32 bits, so the last two cases fail if the product is taken in a guint.
  struct Case { guint count, busiest, level; };
  for (const Case &c : { Case { 0, 10, 0 }, Case { 0, 0, 0 }, Case { 1, 1, 4 }, Case { 1, 100, 1 },
                         Case { 25, 100, 1 }, Case { 26, 100, 2 }, Case { 50, 100, 2 }, Case { 51, 100, 3 },
                         Case { 75, 100, 3 }, Case { 76, 100, 4 }, Case { 100, 100, 4 },
                         Case { 4000000000u, 4000000000u, 4 }, Case { 1, 4000000000u, 1 } })
    EXPECT_EQ (day_calendar_level (c.count, c.busiest), c.level) << c.count << " of " << c.busiest;
}

using kf_test::ColourRun;
using kf_test::Pixel;
using kf_test::contrast;

// A week from Monday 7 December 2026: one column of squares, Monday at the top, Sunday (today)
// at the bottom.
class DayCalendarTest : public testing::Test
{
protected:
  void SetUp () override
  {
    window = GTK_WINDOW (gtk_window_new ());
    calendar = KF_DAY_CALENDAR (day_calendar_new ());
    // A button first, which takes the window's first focus.
    GtkWidget *box = gtk_box_new (GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append (GTK_BOX (box), gtk_button_new_with_label ("before"));
    gtk_box_append (GTK_BOX (box), GTK_WIDGET (calendar));
    gtk_window_set_child (window, box);
    day_calendar_set_colour (calendar, "theme_selected_bg_color");
    // A fixed offset keeps the dates independent of the time zone of the machine.
    GTimeZone *zone = g_time_zone_new_identifier ("+01:00");
    GDateTime *monday = g_date_time_new (zone, 2026, 12, 7, 4, 0, 0);
    // The GDateTime holds its own reference to the zone.
    g_time_zone_unref (zone);
    for (guint i = 0; i < 7; ++i)
      texts.push_back ("day " + std::to_string (i) + ": " + std::to_string (counts[i]));
    // Gathered only once texts is complete: a push_back that reallocates would move the strings
    // and leave earlier pointers dangling.
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
      pointers.push_back (t.c_str ());
    day_calendar_set_days (calendar, 7, counts, pointers.data (), monday);
    g_date_time_unref (monday);
    day_calendar_set_summary (calendar, "a week");
    // 300 rows for seven days leave up to about 42 each, well over the 8 that squares() asks of a
    // run.
    gtk_widget_set_size_request (GTK_WIDGET (calendar), 200, 300);
    gtk_window_present (window);
  }
  void TearDown () override
  {
    gtk_window_destroy (window);
    // The settings object is shared by the whole process, so a dark theme left on would reach
    // later tests.
    g_object_set (gtk_settings_get_default (), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    kf_test::iterate ();
  }

  // Looked up at each call, since the colour changes with the theme.
  Pixel background () { return kf_test::window_background (window); }

  // The runs of one colour at least 8 rows tall, top to bottom, down the middle of the calendar,
  // drawn on the window's background: the squares of the week.
  std::vector<ColourRun> squares ()
  {
    GtkWidget *widget = GTK_WIDGET (calendar);
    EXPECT_TRUE (kf_test::next_frame (widget));
    const std::vector<Pixel> column = kf_test::drawn_column (window, widget, gtk_widget_get_width (widget) / 2);
    const Pixel bg = background ();
    std::vector<ColourRun> runs;
    // Each pixel is compared with the first of its run, not with its neighbour, so a slow gradient
    // cannot stretch a run without end.
    for (const Pixel &pixel : column)
      if (!runs.empty () && runs.back ().colour == pixel)
        ++runs.back ().rows;
      else
        runs.push_back ({ pixel, 1 });
    std::vector<ColourRun> tall;
    // Dropping short runs leaves out thin lines and blended edges between squares.
    for (const ColourRun &run : runs)
      if (run.rows >= 8 && !(run.colour == bg))
        tall.push_back (run);
    return tall;
  }

  // Sends the key without a real event, with keycode 0 and no modifiers, and returns what the
  // handler said. Without a key controller the result stays false.
  bool press (guint keyval)
  {
    gboolean handled = FALSE;
    GListModel *controllers = gtk_widget_observe_controllers (GTK_WIDGET (calendar));
    for (guint i = 0; i < g_list_model_get_n_items (controllers); ++i)
      {
        GObject *controller = G_OBJECT (g_list_model_get_item (controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY (controller))
          g_signal_emit_by_name (controller, "key-pressed", keyval, 0U, static_cast<GdkModifierType> (0), &handled);
        // The list hands out a new reference with each item.
        g_object_unref (controller);
      }
    g_object_unref (controllers);
    return handled;
  }

  ::testing::AssertionResult described_as (const std::string &description)
  {
    // GTK returns null when the description matches, otherwise the actual value as a string to be
    // freed.
    g_autofree char *differs = gtk_test_accessible_check_property (
      GTK_ACCESSIBLE (calendar), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str ());
    if (differs == nullptr)
      return ::testing::AssertionSuccess ();
    return ::testing::AssertionFailure () << "described as \"" << differs << "\"";
  }

  // Busiest 8: levels 0, 1, 2, 3, 4, 0, 1.
  const guint counts[7] = { 0, 1, 3, 5, 8, 0, 2 };
  std::vector<std::string> texts;
  GtkWindow *window;
  DayCalendar *calendar;
};

TEST_F (DayCalendarTest, FourStepsThatStandOutAndNoneForADayWithoutReviews)
{
  for (bool dark : { false, true })
    {
      SCOPED_TRACE (dark ? "dark theme" : "light theme");
      g_object_set (gtk_settings_get_default (), "gtk-application-prefer-dark-theme", dark, nullptr);
      const std::vector<ColourRun> runs = squares ();
      // Must stop the test here, as the indices below run up to 6.
      ASSERT_EQ (runs.size (), 7u) << "a square a day";
      const Pixel bg = background ();
      EXPECT_TRUE (runs[0].colour == runs[5].colour) << "both days without reviews alike";
      EXPECT_LT (contrast (runs[0].colour, bg), 1.5) << "a day without reviews has no colour";
      EXPECT_TRUE (runs[1].colour == runs[6].colour) << "1 and 2 of 8 are the first step";
      double previous = 0;
      // Days 1 to 4 hold 1, 3, 5 and 8 reviews, levels 1 to 4, so the index is also the step. With
      // 3.0 as the least for the first, the fourth must exceed 3.9.
      for (int day = 1; day <= 4; ++day)
        {
          const double c = contrast (runs[day].colour, bg);
          EXPECT_GE (c, 3.0) << "step " << day << " on the background";
          EXPECT_GT (c, previous + 0.3) << "step " << day << " stands out from the one before";
          previous = c;
        }
      EXPECT_NEAR (runs[0].rows, runs[4].rows, 1) << "squares of one size";
    }
}

TEST_F (DayCalendarTest, ArrowKeysMoveTheFocusAndTellTheDay)
{
  ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (calendar)));
  EXPECT_TRUE (gtk_widget_get_focusable (GTK_WIDGET (calendar)));
  EXPECT_TRUE (described_as ("a week")) << "the summary while the focus is elsewhere";
  gtk_widget_grab_focus (GTK_WIDGET (calendar));
  kf_test::iterate ();
  ASSERT_TRUE (gtk_widget_has_focus (GTK_WIDGET (calendar)));
  EXPECT_EQ (day_calendar_get_focused_day (calendar), 6u) << "today first";
  EXPECT_TRUE (described_as ("day 6: 2. a week"));
  struct Step { guint key, day; };
  // The steps build on each other. Up and Down move a day, Left and Right a week, stopping at the
  // ends: Right from day 1 would be 8 and gives 6. A key that cannot move further still counts as
  // handled.
  for (const Step &s : { Step { GDK_KEY_Up, 5 }, Step { GDK_KEY_Up, 4 }, Step { GDK_KEY_Home, 0 },
                         Step { GDK_KEY_Up, 0 }, Step { GDK_KEY_Down, 1 }, Step { GDK_KEY_Right, 6 },
                         Step { GDK_KEY_Left, 0 }, Step { GDK_KEY_End, 6 }, Step { GDK_KEY_Down, 6 } })
    {
      EXPECT_TRUE (press (s.key)) << gdk_keyval_name (s.key);
      EXPECT_EQ (day_calendar_get_focused_day (calendar), s.day) << gdk_keyval_name (s.key);
      EXPECT_TRUE (described_as (texts[s.day] + ". a week")) << gdk_keyval_name (s.key);
    }
  EXPECT_FALSE (press (GDK_KEY_a)) << "other keys are left to the window";
}

}  // namespace
