// The bar chart as drawn: its y-axis steps, bars stacked in their two colours and in proportion,
// colours that stand out from the window's background in the light and the dark theme, and bars
// that grow with the widget.
#include "support.hpp"
#include "widgets/bar_chart/bar_chart.hpp"

#include <algorithm>
#include <cmath>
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

struct Pixel
{
  double red, green, blue;
  bool operator== (const Pixel &other) const
  {
    return std::abs (red - other.red) + std::abs (green - other.green) + std::abs (blue - other.blue) < 0.02;
  }
};

// WCAG's contrast ratio of two opaque colours: 3 or more for the parts of a graphic.
double
contrast (const Pixel &a, const Pixel &b)
{
  auto luminance = [] (const Pixel &p) {
    auto linear = [] (double c) { return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear (p.red) + 0.7152 * linear (p.green) + 0.0722 * linear (p.blue);
  };
  const double la = luminance (a), lb = luminance (b);
  return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// A run of rows of one colour in a column of the picture.
struct ColourRun
{
  Pixel colour;
  int rows;
};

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

  // The window's background colour.
  Pixel background ()
  {
    GdkRGBA bg;
    EXPECT_TRUE (gtk_style_context_lookup_color (gtk_widget_get_style_context (GTK_WIDGET (window)), "theme_bg_color", &bg));
    return { bg.red, bg.green, bg.blue };
  }

  // The colour runs from top to bottom of the column through the middle bar, drawn on the
  // window's background, rows of the background left out.
  std::vector<ColourRun> middle_column ()
  {
    EXPECT_TRUE (kf_test::next_frame (chart));
    const int width = gtk_widget_get_width (chart), height = gtk_widget_get_height (chart);
    const Pixel bg = background ();
    GtkSnapshot *snapshot = gtk_snapshot_new ();
    const GdkRGBA paper = { static_cast<float> (bg.red), static_cast<float> (bg.green), static_cast<float> (bg.blue), 1 };
    const graphene_rect_t area = GRAPHENE_RECT_INIT (0, 0, static_cast<float> (width), static_cast<float> (height));
    gtk_snapshot_append_color (snapshot, &paper, &area);
    GdkPaintable *paintable = gtk_widget_paintable_new (chart);
    gdk_paintable_snapshot (paintable, snapshot, width, height);
    GskRenderNode *node = gtk_snapshot_free_to_node (snapshot);
    GdkTexture *texture = gsk_renderer_render_texture (gtk_native_get_renderer (GTK_NATIVE (window)), node, &area);
    std::vector<guchar> data (static_cast<std::size_t> (width) * height * 4);
    gdk_texture_download (texture, data.data (), static_cast<gsize> (width) * 4);
    g_object_unref (texture);
    gsk_render_node_unref (node);
    g_object_unref (paintable);

    // Past the y-axis labels, the middle of three bars sits a little right of the centre.
    const int x = width / 2 + width / 40;
    std::vector<ColourRun> runs;
    for (int y = 0; y < height; ++y)
      {
        const guchar *p = &data[(static_cast<std::size_t> (y) * width + x) * 4];  // BGRA, premultiplied, opaque
        const Pixel pixel { p[2] / 255.0, p[1] / 255.0, p[0] / 255.0 };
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
