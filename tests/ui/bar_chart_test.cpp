// The bar chart as drawn: its y-axis steps, bars stacked in their two colours and in proportion,
// colours that stand out from the window's background in the light and the dark theme, and bars
// that grow with the widget.
#include "drawn_pixels.hpp"
#include "support.hpp"
#include "widgets/bar_chart/bar_chart.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

TEST (BarChartScale, RoundStepsThatHoldTheHighestBar)
{
  using Scale = std::tuple<guint, guint>;  // top, step
  struct Case { guint highest; Scale scale; };
  for (const Case &c : { Case { 0, { 1, 1 } }, Case { 1, { 1, 1 } }, Case { 4, { 4, 1 } }, Case { 5, { 6, 2 } },
                         Case { 9, { 10, 5 } }, Case { 34, { 40, 10 } }, Case { 40, { 40, 10 } },
                         Case { 41, { 60, 20 } }, Case { 1000000, { 1000000, 500000 } },
                         Case { 4000000000u, { 4000000000u, 1000000000u } } })
    {
      guint top = 0, step = 0;
      bar_chart_scale (c.highest, 4, &top, &step);
      EXPECT_EQ (Scale (top, step), c.scale) << c.highest;
    }
}

using kf_test::ColourRun;
using kf_test::Pixel;
using kf_test::contrast;

class BarChartDrawing : public testing::Test
{
protected:
  void SetUp () override
  {
    window = GTK_WINDOW (gtk_window_new ());
    chart = bar_chart_new ();
    gtk_window_set_child (window, chart);
    bar_chart_set_series (KF_BAR_CHART (chart), "right", "success_color", "wrong", "error_color");
    const guint lower[] = { 0, 6, 0 }, upper[] = { 0, 2, 0 };
    const char *const labels[] = { "a", "b", "c" };
    bar_chart_set_bars (KF_BAR_CHART (chart), 3, lower, upper, labels, 1);
    resize (400, 200);
    gtk_window_present (window);
  }
  void TearDown () override
  {
    gtk_window_destroy (window);
    g_object_set (gtk_settings_get_default (), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    kf_test::iterate ();
  }

  void resize (int width, int height)
  {
    gtk_widget_set_size_request (chart, width, height);
    gtk_window_set_default_size (window, width, height);
  }

  Pixel background () { return kf_test::window_background (window); }

  // The colour runs from top to bottom of the column through the middle bar, drawn on the
  // window's background, rows of the background left out.
  std::vector<ColourRun> middle_column ()
  {
    EXPECT_TRUE (kf_test::next_frame (chart));
    // Past the y-axis labels, the middle of three bars sits a little right of the centre.
    const int width = gtk_widget_get_width (chart);
    const std::vector<Pixel> column = kf_test::drawn_column (window, chart, width / 2 + width / 40);
    const Pixel bg = background ();
    std::vector<ColourRun> runs;
    for (const Pixel &pixel : column)
      {
        if (pixel == bg)
          continue;
        if (!runs.empty () && runs.back ().colour == pixel)
          ++runs.back ().rows;
        else
          runs.push_back ({ pixel, 1 });
      }
    return runs;
  }

  // The two tallest runs, top first: the wrong answers' part of the bar, then the right ones'.
  std::pair<ColourRun, ColourRun> bar ()
  {
    std::vector<ColourRun> runs = middle_column ();
    std::vector<std::size_t> order (runs.size ());
    for (std::size_t i = 0; i < order.size (); ++i)
      order[i] = i;
    std::sort (order.begin (), order.end (), [&] (std::size_t a, std::size_t b) { return runs[a].rows > runs[b].rows; });
    EXPECT_GE (order.size (), 2u);
    if (order.size () < 2)
      return {};
    const std::size_t first = std::min (order[0], order[1]), second = std::max (order[0], order[1]);
    EXPECT_EQ (second, first + 1) << "the two parts touch";
    return { runs[first], runs[second] };
  }

  GtkWindow *window;
  GtkWidget *chart;
};

TEST_F (BarChartDrawing, StackedInProportionInColoursThatStandOutInBothThemes)
{
  for (bool dark : { false, true })
    {
      SCOPED_TRACE (dark ? "dark theme" : "light theme");
      g_object_set (gtk_settings_get_default (), "gtk-application-prefer-dark-theme", dark, nullptr);
      const auto [wrong, right] = bar ();
      EXPECT_NEAR (right.rows, 3.0 * wrong.rows, 2.0) << "6 right under 2 wrong";
      EXPECT_FALSE (wrong.colour == right.colour);
      EXPECT_GE (contrast (right.colour, background ()), 3.0) << "right on the background";
      EXPECT_GE (contrast (wrong.colour, background ()), 3.0) << "wrong on the background";
    }
}

TEST_F (BarChartDrawing, BarsGrowWithTheWidget)
{
  const auto [small_wrong, small_right] = bar ();
  resize (800, 400);
  const auto [large_wrong, large_right] = bar ();
  const double small = small_wrong.rows + small_right.rows, large = large_wrong.rows + large_right.rows;
  EXPECT_GT (large, 1.8 * small) << small << " rows at 200 pixels high, " << large << " at 400";
}

}  // namespace
