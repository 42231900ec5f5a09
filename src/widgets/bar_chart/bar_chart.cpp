/*
 * Draws a chart of plain or stacked bars straight into a GTK snapshot, from data the widget keeps
 * as its own copies. The two setters replace that data and queue a redraw, and the next snapshot
 * works out the whole layout again from the current size, font and colours, so no geometry is
 * cached between frames. Scale, legend and axis labels are measured first because they decide how
 * much room is left for the bars. Text goes through small helpers that pass a Pango layout
 * reference along, which has to be released exactly once.
 */
#include "bar_chart.hpp"

#include "widgets/chart_colours/chart_colours.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Series
{
  // Empty in the upper series means there is no legend; the bars themselves depend on the values,
  // not on this.
  std::string name;
  std::string colour;
};

// Kept beside the instance: the GObject struct holds plain data only.
struct Chart
{
  // Parallel arrays indexed by bar; `upper` is either empty or as long as `lower`, which the
  // snapshot relies on when it indexes both.
  std::vector<guint> lower;
  std::vector<guint> upper;
  std::vector<std::string> labels;
  guint mark = 0;
  // Gives the bars a theme colour even when no series has been set.
  Series lower_series { "", "theme_selected_bg_color" };
  Series upper_series;
};

constexpr float padding = 6;
constexpr float gap = 4;           // between an axis label and what it labels
constexpr float bar_share = 0.7F;  // of each bar's slot; the rest is space between bars
constexpr guint max_steps = 4;

}  // namespace

struct _BarChart
{
  GtkWidget parent_instance;

  // Owned: allocated in init and deleted in finalize, so it is there for the instance's whole
  // life.
  Chart *chart;
};

G_DEFINE_FINAL_TYPE (BarChart, bar_chart, GTK_TYPE_WIDGET)

namespace {

GdkRGBA
text_colour (GtkWidget *widget)
{
  return kf::chart_text_colour (widget);
}

GdkRGBA
theme_colour (GtkWidget *widget, const std::string &name)
{
  return kf::chart_colour (widget, name);
}

// Multiplies the alpha instead of replacing it, so a text colour that is already translucent stays
// proportionally lighter.
GdkRGBA
faded (GdkRGBA colour, float alpha)
{
  colour.alpha *= alpha;
  return colour;
}

void
fill (GtkSnapshot *snapshot, const GdkRGBA &colour, float x, float y, float width, float height)
{
  const graphene_rect_t area = GRAPHENE_RECT_INIT (x, y, width, height);
  gtk_snapshot_append_color (snapshot, &colour, &area);
}

// A line of text in the widget's font, with its size in pixels.
struct Text
{
  PangoLayout *layout;
  int width, height;
};

// The caller owns the returned layout and must either unref it, when only measuring, or hand it to
// draw_text, which does so.
Text
text (GtkWidget *widget, const std::string &line)
{
  PangoLayout *layout = gtk_widget_create_pango_layout (widget, line.c_str ());
  int width = 0, height = 0;
  pango_layout_get_pixel_size (layout, &width, &height);
  return { layout, width, height };
}

// Consumes the layout in `t`, so a Text can be drawn only once. The layout is painted at the
// origin, hence the translation, and save and restore keep that shift from moving later drawing.
void
draw_text (GtkSnapshot *snapshot, const Text &t, float x, float y, const GdkRGBA &colour)
{
  gtk_snapshot_save (snapshot);
  const graphene_point_t at = GRAPHENE_POINT_INIT (x, y);
  gtk_snapshot_translate (snapshot, &at);
  gtk_snapshot_append_layout (snapshot, t.layout, &colour);
  gtk_snapshot_restore (snapshot);
  g_object_unref (t.layout);
}

int
line_height (GtkWidget *widget)
{
  const Text sample = text (widget, "0");
  g_object_unref (sample.layout);
  return sample.height;
}

// The legend at the top right: a swatch and the name of each series, the upper one last.
float
draw_legend (GtkWidget *widget, GtkSnapshot *snapshot, const Chart &chart, float right, float top)
{
  if (chart.upper_series.name.empty ())
    return 0;
  const GdkRGBA ink = text_colour (widget);
  const int height = line_height (widget);
  const float swatch = height * 0.6F;
  float x = right;
  // Laid out from the right edge leftwards, name before swatch, so the upper series is placed
  // first to end up last in reading order.
  for (const Series *series : { &chart.upper_series, &chart.lower_series })
    {
      const Text name = text (widget, series->name);
      x -= name.width;
      draw_text (snapshot, name, x, top, ink);
      x -= gap + swatch;
      fill (snapshot, theme_colour (widget, series->colour), x, top + (height - swatch) / 2, swatch, swatch);
      x -= 3 * gap;
    }
  // The height taken from the plot; the early return of 0 leaves that space to the bars.
  return height + gap;
}

void
bar_chart_snapshot (GtkWidget *widget, GtkSnapshot *snapshot) noexcept
{
  const Chart &chart = *KF_BAR_CHART (widget)->chart;
  const float width = gtk_widget_get_width (widget);
  const float height = gtk_widget_get_height (widget);
  const GdkRGBA ink = text_colour (widget);
  const int text_height = line_height (widget);
  const guint count = chart.lower.size ();

  guint highest = 0;
  for (guint i = 0; i < count; ++i)
    highest = std::max (highest, chart.lower[i] + (chart.upper.empty () ? 0 : chart.upper[i]));
  guint top = 1, step = 1;
  bar_chart_scale (highest, max_steps, &top, &step);

  // The y-axis labels decide how far the plot starts from the left edge.
  float axis_width = 0;
  // Measures the same labels that are drawn further down, since the left edge must be known before
  // anything is placed against it.
  for (guint value = 0; value <= top; value += step)
    {
      const Text label = text (widget, std::to_string (value));
      axis_width = std::max (axis_width, static_cast<float> (label.width));
      g_object_unref (label.layout);
    }
  const float legend = draw_legend (widget, snapshot, chart, width - padding, padding);
  const float left = padding + axis_width + gap;
  const float right = width - padding;
  // Half a line is left free because the topmost axis label is centred on its grid line and would
  // otherwise reach into the legend.
  const float plot_top = padding + legend + text_height / 2.0F;
  const float bottom = height - padding - text_height - gap;
  // Too small a widget leaves no plot area; stopping here keeps negative sizes out of the scale
  // and the rectangles.
  if (right <= left || bottom <= plot_top)
    return;
  // Pixels per unit. `top` is at least 1, so this never divides by zero, and a plot 200 pixels
  // high with a top of 40 gives 5.
  const float scale = (bottom - plot_top) / top;

  // Grid lines go in before the bars so that the bars cover them; the zero line is drawn stronger
  // as the base.
  for (guint value = 0; value <= top; value += step)
    {
      const float y = bottom - value * scale;
      fill (snapshot, faded (ink, value == 0 ? 0.6F : 0.15F), left, y, right - left, 1);
      const Text label = text (widget, std::to_string (value));
      draw_text (snapshot, label, left - gap - label.width, y - label.height / 2.0F, faded (ink, 0.8F));
    }
  // An empty chart still shows its axis, from 0 to 1; returning here also avoids dividing by a
  // zero count.
  if (count == 0)
    return;

  const float slot = (right - left) / count;
  // With very many bars a slot can shrink below a pixel, and the minimum keeps each bar visible
  // even if neighbours then overlap.
  const float bar_width = std::max (1.0F, slot * bar_share);
  const GdkRGBA lower_colour = theme_colour (widget, chart.lower_series.colour);
  const GdkRGBA upper_colour = theme_colour (widget, chart.upper_series.colour);
  for (guint i = 0; i < count; ++i)
    {
      const float x = left + i * slot + (slot - bar_width) / 2;
      const float lower = chart.lower[i] * scale;
      fill (snapshot, lower_colour, x, bottom - lower, bar_width, lower);
      if (!chart.upper.empty ())
        {
          const float upper = chart.upper[i] * scale;
          // Starts where the lower bar ends: at 5 pixels per unit, values 10 and 5 give a 50 pixel
          // bar with 25 more on top.
          fill (snapshot, upper_colour, x, bottom - lower - upper, bar_width, upper);
        }
    }

  // Labels a whole number of steps from the marked bar, as many as fit side by side.
  float widest = 0;
  for (const std::string &label : chart.labels)
    {
      const Text t = text (widget, label);
      widest = std::max (widest, static_cast<float> (t.width));
      g_object_unref (t.layout);
    }
  // Rounds up past the widest label plus spacing. With labels 30 wide and slots of 20, (30 + 12) /
  // 20 is 2.1, so every third bar is labelled; with bar 5 marked out of ten, those are 2, 5 and 8.
  const guint every = std::max (1U, static_cast<guint> ((widest + 3 * gap) / slot) + 1);
  for (guint i = 0; i < count && i < chart.labels.size (); ++i)
    {
      // Subtracts the smaller from the larger because the indices are unsigned and would wrap
      // below zero.
      const guint distance = i > chart.mark ? i - chart.mark : chart.mark - i;
      if (distance % every != 0)
        continue;
      const Text label = text (widget, chart.labels[i]);
      const float centre = left + (i + 0.5F) * slot;
      // Shifts labels at the ends inwards to stay inside the widget. The inner maximum keeps the
      // upper bound from falling below the lower one, which std::clamp requires.
      const float x = std::clamp (centre - label.width / 2.0F, 0.0F, std::max (0.0F, width - label.width));
      fill (snapshot, faded (ink, 0.6F), centre, bottom, 1, gap / 2);
      draw_text (snapshot, label, x, bottom + gap, faded (ink, i == chart.mark ? 1.0F : 0.8F));
    }
}

void
bar_chart_measure (GtkWidget *widget, GtkOrientation orientation, int, int *minimum, int *natural, int *,
                   int *) noexcept
{
  // Heights follow the font: a line of 18 pixels gives a minimum of 132 and a natural height of
  // 212. The data plays no part, which is why the setters only queue a draw.
  const int text_height = line_height (widget);
  if (orientation == GTK_ORIENTATION_HORIZONTAL)
    {
      *minimum = 240;
      *natural = 560;
    }
  else
    {
      *minimum = 4 * text_height + 60;
      *natural = 4 * text_height + 140;
    }
}

// A theme or font change redraws the chart in the new colours and sizes.
void
bar_chart_css_changed (GtkWidget *widget, GtkCssStyleChange *change) noexcept
{
  GTK_WIDGET_CLASS (bar_chart_parent_class)->css_changed (widget, change);
  // A resize rather than a plain redraw, because the measured height depends on the line height.
  gtk_widget_queue_resize (widget);
}

void
bar_chart_finalize (GObject *object)
{
  delete KF_BAR_CHART (object)->chart;
  G_OBJECT_CLASS (bar_chart_parent_class)->finalize (object);
}

}  // namespace

static void
bar_chart_class_init (BarChartClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = bar_chart_finalize;
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  widget_class->snapshot = bar_chart_snapshot;
  widget_class->measure = bar_chart_measure;
  widget_class->css_changed = bar_chart_css_changed;
  gtk_widget_class_set_css_name (widget_class, "barchart");
  gtk_widget_class_set_accessible_role (widget_class, GTK_ACCESSIBLE_ROLE_IMG);
}

static void
bar_chart_init (BarChart *self)
{
  self->chart = new Chart;
}

GtkWidget *
bar_chart_new (void)
{
  return GTK_WIDGET (g_object_new (KF_TYPE_BAR_CHART, nullptr));
}

void
bar_chart_set_series (BarChart *self, const char *lower_name, const char *lower_colour, const char *upper_name,
                      const char *upper_colour)
{
  g_return_if_fail (KF_IS_BAR_CHART (self));
  // NULL becomes an empty string, as std::string cannot be built from a null pointer.
  self->chart->lower_series = { lower_name ? lower_name : "", lower_colour ? lower_colour : "" };
  self->chart->upper_series = { upper_name ? upper_name : "", upper_colour ? upper_colour : "" };
  gtk_widget_queue_draw (GTK_WIDGET (self));
}

// Copies the arrays and label texts, so the caller may release its own afterwards. NULL arrays are
// accepted when `count` is 0.
void
bar_chart_set_bars (BarChart *self, guint count, const guint *lower, const guint *upper, const char *const *labels,
                    guint mark)
{
  g_return_if_fail (KF_IS_BAR_CHART (self));
  g_return_if_fail (count == 0 || (lower != nullptr && labels != nullptr));
  Chart &chart = *self->chart;
  chart.lower.assign (lower, lower + count);
  // Cleared first so that passing NULL turns a stacked chart back into a single series.
  chart.upper.clear ();
  if (upper)
    chart.upper.assign (upper, upper + count);
  chart.labels.assign (labels, labels + count);
  chart.mark = mark;
  gtk_widget_queue_draw (GTK_WIDGET (self));
}

void
bar_chart_scale (guint highest, guint max_steps, guint *top, guint *step)
{
  // `max_steps` must be positive: a highest value above 0 needs at least one step, so with 0 no
  // step size could end the search below.
  g_return_if_fail (max_steps > 0 && top != nullptr && step != nullptr);
  if (highest == 0)
    {
      *top = *step = 1;
      return;
    }
  // Tries 1, 2, 5, 10, 20 and so on, and takes the first that needs few enough steps. For 37 and
  // at most 4 steps, they need 37, 19, 8 and then 4, giving a step of 10 and a top of 40.
  for (guint64 power = 1;; power *= 10)
    for (guint64 factor : { 1, 2, 5 })
      {
        const guint64 s = factor * power;
        // Division rounded up, so the top is never below the highest bar.
        const guint64 steps = (highest + s - 1) / s;
        if (steps <= max_steps)
          {
            *step = static_cast<guint> (s);
            *top = static_cast<guint> (steps * s);
            return;
          }
      }
}
