/*
 * Lays out, draws and handles input for a grid of days, all from one heap-allocated record that
 * the setters fill. Drawing, hit testing and tooltips each rebuild the same geometry from the
 * widget's current size, so no positions are stored and none can go stale. Key presses move a
 * focused index, and changes to that index, the days, the summary or the keyboard focus rebuild
 * the accessible description. Setters that change the number of weeks or the font's height ask for
 * a new size; the others at most redraw.
 */
#include "day_calendar.hpp"

#include "widgets/chart_colours/chart_colours.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

struct Month
{
  guint day;  // the first day of the month shown, counted from the calendar's first
  std::string name;
};

// Kept beside the instance: the GObject struct holds plain data only.
struct Days
{
  // Parallel to `texts`: one index names the same day in both, and in `Month::day` and `focused`.
  std::vector<guint> counts;
  std::vector<std::string> texts;
  std::vector<Month> months;
  guint first_weekday = 0;  // of the first day, Monday 0
  // An index into `counts`, kept in range by whoever changes it; 0 when there are no days, so
  // check for an empty calendar before using it.
  guint focused = 0;
  std::string colour = "theme_selected_bg_color";
  std::string summary;
};

constexpr float padding = 6;
constexpr float gap = 4;            // between the month names and the squares
constexpr float square_share = 0.8F;  // of each square's cell; the rest is space between squares
constexpr int weekdays = 7;
constexpr int levels = 4;

// The squares' place in the widget, from its size and the number of weeks.
struct Grid
{
  float left, top, cell;
  guint first_weekday;

  // The cell of day `i`, counted from the first.
  graphene_rect_t square (guint i) const
  {
    // Blank places before the first day make rows match weekdays. With a first weekday of 2
    // (Wednesday), day 5 has place 7: column 1, row 0, the Monday of the second week.
    const guint place = first_weekday + i;
    // Half the spare space goes on each side: a cell of 10 has an inset of 1 and a square of 8.
    const float inset = cell * (1 - square_share) / 2;
    return GRAPHENE_RECT_INIT (left + (place / weekdays) * cell + inset, top + (place % weekdays) * cell + inset,
                               cell * square_share, cell * square_share);
  }
};

}  // namespace

struct _DayCalendar
{
  GtkWidget parent_instance;

  // Owned by the instance: made in init and deleted in finalize, so it is there for every callback
  // between them.
  Days *days;
};

G_DEFINE_FINAL_TYPE (DayCalendar, day_calendar, GTK_TYPE_WIDGET)

namespace {

int
line_height (GtkWidget *widget)
{
  // Any one-line text will do, as only the height is used; the layout carries the widget's own
  // font, so the height follows the theme.
  PangoLayout *layout = gtk_widget_create_pango_layout (widget, "0");
  int width = 0, height = 0;
  pango_layout_get_pixel_size (layout, &width, &height);
  g_object_unref (layout);
  return height;
}

guint
week_count (const Days &days)
{
  // Rounds up to whole weeks, counting the blank places before the first day: 30 days from a
  // Wednesday give (2 + 30 + 6) / 7 = 5 columns.
  return (days.first_weekday + static_cast<guint> (days.counts.size ()) + weekdays - 1) / weekdays;
}

Grid
grid (GtkWidget *widget, const Days &days)
{
  const float width = gtk_widget_get_width (widget), height = gtk_widget_get_height (widget);
  const float top = padding + line_height (widget) + gap;
  // An empty calendar counts as one week, which keeps the division below from being by zero.
  const guint weeks = std::max (1U, week_count (days));
  // Squares stay square, so the tighter of width and height decides. The floor of 1 keeps the size
  // positive in a widget smaller than its padding.
  const float cell = std::max (1.0F, std::min ((width - 2 * padding) / weeks, (height - top - padding) / weekdays));
  // The weeks are centred when the widget is wider than they need.
  const float left = std::max (padding, (width - cell * weeks) / 2);
  return { left, top, cell, days.first_weekday };
}

// The four steps, from the fewest reviews to the most: along the way from the background to the
// theme colour and on towards the text colour, starting where the contrast with the background
// first reaches 3, so that even the palest square stands out as a graphic must.
std::array<GdkRGBA, levels>
level_colours (GtkWidget *widget, const std::string &name)
{
  const GdkRGBA ink = kf::chart_text_colour (widget);
  const GdkRGBA paper = kf::chart_background_colour (widget);
  GdkRGBA colour = ink;
  const bool themed = gtk_style_context_lookup_color (gtk_widget_get_style_context (widget), name.c_str (), &colour);
  if (!themed)
    colour = ink;
  // One scale for the whole path: 0 is the background, 1 the theme colour and 2 the text colour.
  auto along = [&] (float s) {
    return s <= 1 ? kf::mixed_colour (paper, colour, s) : kf::mixed_colour (colour, ink, s - 1);
  };
  // A themed scale stops at 1.7, short of plain text colour, so the theme's hue still shows in the
  // darkest step. Without a theme colour, 1 is already the text colour and there is nothing beyond
  // it.
  const float end = themed ? 1.7F : 1.0F;
  float start = 0;
  while (start < end && kf::colour_contrast (along (start), paper) < kf::least_graphic_contrast)
    start += 0.02F;
  // The last addition can overshoot the end when no point reaches the contrast; all four steps are
  // then the end colour.
  start = std::min (start, end);
  std::array<GdkRGBA, levels> steps;
  for (int k = 0; k < levels; ++k)
    steps[k] = along (start + (end - start) * k / (levels - 1));
  return steps;
}

void
outline (GtkSnapshot *snapshot, const graphene_rect_t &area, float width, const GdkRGBA &colour)
{
  GskRoundedRect rect;
  gsk_rounded_rect_init_from_rect (&rect, &area, 0);
  const float widths[4] = { width, width, width, width };
  const GdkRGBA colours[4] = { colour, colour, colour, colour };
  gtk_snapshot_append_border (snapshot, &rect, widths, colours);
}

// Moves each edge outwards by `by`, so width and height grow by twice that and the centre stays
// put.
graphene_rect_t
grown (const graphene_rect_t &area, float by)
{
  return GRAPHENE_RECT_INIT (area.origin.x - by, area.origin.y - by, area.size.width + 2 * by,
                             area.size.height + 2 * by);
}

void
day_calendar_snapshot (GtkWidget *widget, GtkSnapshot *snapshot) noexcept
{
  const Days &days = *KF_DAY_CALENDAR (widget)->days;
  const GdkRGBA ink = kf::chart_text_colour (widget);
  const Grid g = grid (widget, days);
  const guint count = days.counts.size ();
  // The largest element of an empty list cannot be read, hence the test of the count first.
  const guint busiest = count ? *std::max_element (days.counts.begin (), days.counts.end ()) : 0;
  const std::array<GdkRGBA, levels> steps = level_colours (widget, days.colour);
  GdkRGBA empty = ink;
  empty.alpha *= 0.1F;
  for (guint i = 0; i < count; ++i)
    {
      const graphene_rect_t area = g.square (i);
      const guint level = day_calendar_level (days.counts[i], busiest);
      // Levels 1 to 4 pick steps 0 to 3; level 0 has no step and takes the faint text colour.
      gtk_snapshot_append_color (snapshot, level ? &steps[level - 1] : &empty, &area);
    }
  // The last day's mark is drawn after all squares, so that no neighbour covers it.
  if (count)
    outline (snapshot, grown (g.square (count - 1), 1), std::max (1.0F, g.cell / 8), ink);
  // The focus ring takes up the day's whole cell, which sets it apart from the tighter mark of the
  // last day when both are on one square. It shows only when focus should be visible, as in
  // keyboard use.
  if (count && gtk_widget_has_visible_focus (widget) && gtk_widget_has_focus (widget))
    outline (snapshot, grown (g.square (days.focused), g.cell * (1 - square_share) / 2), std::max (1.0F, g.cell / 8),
             ink);

  // Each month's name over the week its first day is in, when there is room after the last.
  float free_from = 0;
  for (const Month &month : days.months)
    {
      PangoLayout *layout = gtk_widget_create_pango_layout (widget, month.name.c_str ());
      int width = 0, height = 0;
      pango_layout_get_pixel_size (layout, &width, &height);
      const float x = g.square (month.day).origin.x;
      // A name that would touch the previous one or run past the right edge is left out, not
      // shortened. One at x 6 and 20 wide frees the space from 34 on, so the next month must start
      // there or later.
      if (x >= free_from && x + width <= gtk_widget_get_width (widget))
        {
          gtk_snapshot_save (snapshot);
          const graphene_point_t at = GRAPHENE_POINT_INIT (x, padding);
          gtk_snapshot_translate (snapshot, &at);
          GdkRGBA label = ink;
          label.alpha *= 0.8F;
          gtk_snapshot_append_layout (snapshot, layout, &label);
          gtk_snapshot_restore (snapshot);
          free_from = x + width + 2 * gap;
        }
      g_object_unref (layout);
    }
}

void
day_calendar_measure (GtkWidget *widget, GtkOrientation orientation, int, int *minimum, int *natural, int *,
                      int *) noexcept
{
  const Days &days = *KF_DAY_CALENDAR (widget)->days;
  // The size asked for does not depend on the other dimension. For 53 weeks the width is at least
  // 53 * 6 + 12 = 330 pixels, and 53 * 13 + 12 = 701 by preference.
  const int weeks = std::max (1U, week_count (days));
  if (orientation == GTK_ORIENTATION_HORIZONTAL)
    {
      *minimum = weeks * 6 + 2 * padding;
      *natural = weeks * 13 + 2 * padding;
    }
  else
    {
      // Must agree with the top that `grid` works out, or the seven rows would not fit the height
      // asked for.
      const int top = padding + line_height (widget) + gap;
      *minimum = top + weekdays * 6 + padding;
      *natural = top + weekdays * 13 + padding;
    }
}

// The day under a point, or -1 between and beyond the squares.
int
day_at (GtkWidget *widget, const Days &days, double x, double y)
{
  const Grid g = grid (widget, days);
  for (guint i = 0; i < days.counts.size (); ++i)
    {
      // Each square is grown back to its full cell, so the space around a square counts as its
      // day. On an edge shared by two cells the earlier day wins.
      const graphene_rect_t cell = grown (g.square (i), g.cell * (1 - square_share) / 2);
      const graphene_point_t point = GRAPHENE_POINT_INIT (static_cast<float> (x), static_cast<float> (y));
      if (graphene_rect_contains_point (&cell, &point))
        return static_cast<int> (i);
    }
  return -1;
}

gboolean
day_calendar_query_tooltip (GtkWidget *widget, int x, int y, gboolean keyboard, GtkTooltip *tooltip) noexcept
{
  const Days &days = *KF_DAY_CALENDAR (widget)->days;
  // A tooltip asked for by keyboard has no pointer position to go by, so it tells the focused day.
  const int day = keyboard ? static_cast<int> (days.focused) : day_at (widget, days, x, y);
  // Also covers an empty calendar, where the focused index is 0 but there is no text.
  if (day < 0 || static_cast<guint> (day) >= days.texts.size ())
    return FALSE;
  gtk_tooltip_set_text (tooltip, days.texts[day].c_str ());
  const graphene_rect_t square = grid (widget, days).square (static_cast<guint> (day));
  // Truncation can bring a tiny square's side to 0 (a cell of 1 has a square of 0.8), so the area
  // is kept at least one pixel wide and high.
  const GdkRectangle area = { static_cast<int> (square.origin.x), static_cast<int> (square.origin.y),
                              std::max (1, static_cast<int> (square.size.width)),
                              std::max (1, static_cast<int> (square.size.height)) };
  gtk_tooltip_set_tip_area (tooltip, &area);
  return TRUE;
}

// The accessible description: the focused day while the focus is in the calendar, then the summary.
void
describe (DayCalendar *self)
{
  // Must run after every change to the texts, the focused index, the summary or the keyboard
  // focus, since the description is a built string and does not follow them by itself.
  const Days &days = *self->days;
  std::string description = days.summary;
  if (gtk_widget_has_focus (GTK_WIDGET (self)) && days.focused < days.texts.size ())
    description = days.texts[days.focused] + (description.empty () ? "" : ". " + description);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str (),
                                  -1);
}

// Takes a signed day that may lie outside the calendar, so callers can add and subtract freely:
// from day 3 a week back is -4, which becomes 0. An empty calendar returns early because it has no
// valid range to clamp to.
void
focus_day (DayCalendar *self, long day)
{
  Days &days = *self->days;
  if (days.counts.empty ())
    return;
  days.focused = static_cast<guint> (std::clamp (day, 0L, static_cast<long> (days.counts.size ()) - 1));
  describe (self);
  gtk_widget_queue_draw (GTK_WIDGET (self));
  // Lets an open keyboard tooltip change to the newly focused day.
  gtk_widget_trigger_tooltip_query (GTK_WIDGET (self));
}

gboolean
on_key_pressed (GtkEventControllerKey *, guint keyval, guint, GdkModifierType state, gpointer data) noexcept
{
  auto *self = KF_DAY_CALENDAR (data);
  // Combinations with Control or Alt are left for other handlers, such as shortcuts.
  if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK))
    return FALSE;
  // Widened to a signed type before the subtractions below, which would wrap round in an unsigned
  // one.
  const long focused = self->days->focused;
  switch (keyval)
    {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      focus_day (self, focused - 1);
      // The key counts as handled even when the focus is already at the end, so it goes no further
      // than this widget.
      return TRUE;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      focus_day (self, focused + 1);
      return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      focus_day (self, focused - weekdays);
      return TRUE;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      focus_day (self, focused + weekdays);
      return TRUE;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      focus_day (self, 0);
      return TRUE;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      // With no days this is -1, which `focus_day` ignores.
      focus_day (self, static_cast<long> (self->days->counts.size ()) - 1);
      return TRUE;
    default:
      return FALSE;
    }
}

void
on_focus_changed (GObject *, GParamSpec *, gpointer data) noexcept
{
  // The focused day's text belongs in the description only while the widget has the focus, and the
  // ring comes and goes with it.
  describe (KF_DAY_CALENDAR (data));
  gtk_widget_queue_draw (GTK_WIDGET (data));
}

// A theme or font change redraws the calendar in the new colours and sizes.
void
day_calendar_css_changed (GtkWidget *widget, GtkCssStyleChange *change) noexcept
{
  GTK_WIDGET_CLASS (day_calendar_parent_class)->css_changed (widget, change);
  // A new font changes the line height above the squares, so the size has to be measured again,
  // not just the drawing redone.
  gtk_widget_queue_resize (widget);
}

void
day_calendar_finalize (GObject *object)
{
  // Freed in finalize, not in dispose, after which the instance may still be used. The parent's
  // finalize comes last because it ends the instance itself.
  delete KF_DAY_CALENDAR (object)->days;
  G_OBJECT_CLASS (day_calendar_parent_class)->finalize (object);
}

}  // namespace

static void
day_calendar_class_init (DayCalendarClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = day_calendar_finalize;
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  widget_class->snapshot = day_calendar_snapshot;
  widget_class->measure = day_calendar_measure;
  widget_class->css_changed = day_calendar_css_changed;
  widget_class->query_tooltip = day_calendar_query_tooltip;
  gtk_widget_class_set_css_name (widget_class, "daycalendar");
  gtk_widget_class_set_accessible_role (widget_class, GTK_ACCESSIBLE_ROLE_IMG);
}

static void
day_calendar_init (DayCalendar *self)
{
  // Comes before the handlers are connected, as they read it without a null check.
  self->days = new Days;
  auto *widget = GTK_WIDGET (self);
  gtk_widget_set_focusable (widget, TRUE);
  gtk_widget_set_has_tooltip (widget, TRUE);
  GtkEventController *keys = gtk_event_controller_key_new ();
  g_signal_connect (keys, "key-pressed", G_CALLBACK (on_key_pressed), self);
  gtk_widget_add_controller (widget, keys);
  g_signal_connect (widget, "notify::has-focus", G_CALLBACK (on_focus_changed), self);
}

GtkWidget *
day_calendar_new (void)
{
  return GTK_WIDGET (g_object_new (KF_TYPE_DAY_CALENDAR, nullptr));
}

void
day_calendar_set_colour (DayCalendar *self, const char *colour)
{
  g_return_if_fail (KF_IS_DAY_CALENDAR (self));
  self->days->colour = colour ? colour : "";
  // The colours are worked out at each draw and the layout does not depend on them, so a redraw is
  // enough.
  gtk_widget_queue_draw (GTK_WIDGET (self));
}

void
day_calendar_set_days (DayCalendar *self, guint count, const guint *counts, const char *const *texts,
                       GDateTime *first_day)
{
  g_return_if_fail (KF_IS_DAY_CALENDAR (self));
  // Null arrays and a null date are accepted only with a count of 0, which empties the calendar.
  g_return_if_fail (count == 0 || (counts != nullptr && texts != nullptr && first_day != nullptr));
  Days &days = *self->days;
  // Counts and texts are copied, so the caller's arrays may go once this returns. Each text must
  // be a real string, as a `std::string` is built from it.
  days.counts.assign (counts, counts + count);
  days.texts.assign (texts, texts + count);
  days.months.clear ();
  days.first_weekday = 0;
  if (count)
    {
      // Days are added at midday, where no change of clocks can move the date.
      GDateTime *midday = g_date_time_new (g_date_time_get_timezone (first_day), g_date_time_get_year (first_day),
                                           g_date_time_get_month (first_day),
                                           g_date_time_get_day_of_month (first_day), 12, 0, 0);
      // GLib numbers weekdays from Monday 1 to Sunday 7; the grid's rows start at 0.
      days.first_weekday = static_cast<guint> (g_date_time_get_day_of_week (midday) - 1);
      for (guint i = 0; i < count; ++i)
        {
          GDateTime *day = g_date_time_add_days (midday, static_cast<int> (i));
          // A first month shown for less than three weeks is not named: its name would crowd out
          // the next one's.
          const int date = g_date_time_get_day_of_month (day);
          // The 1st of a month is named wherever it falls, while a partial first month is named
          // only if it starts by the 10th: a calendar from 10 March names March, one from 11 March
          // begins with April.
          if (date == 1 || (i == 0 && date <= 10))
            {
              char *name = g_date_time_format (day, "%b");
              days.months.push_back ({ i, name ? name : "" });
              g_free (name);
            }
          g_date_time_unref (day);
        }
      g_date_time_unref (midday);
    }
  days.focused = count ? count - 1 : 0;
  // Needs the new texts and the new focused index, so it follows both.
  describe (self);
  // The number of weeks may have changed, and the width asked for with it.
  gtk_widget_queue_resize (GTK_WIDGET (self));
}

void
day_calendar_set_summary (DayCalendar *self, const char *summary)
{
  g_return_if_fail (KF_IS_DAY_CALENDAR (self));
  self->days->summary = summary ? summary : "";
  describe (self);
}

guint
day_calendar_get_focused_day (DayCalendar *self)
{
  g_return_val_if_fail (KF_IS_DAY_CALENDAR (self), 0);
  // 0 stands for the first day and for an empty calendar alike.
  return self->days->focused;
}

guint
day_calendar_level (guint count, guint busiest)
{
  if (count == 0 || busiest == 0)
    return 0;
  // Rounds four times the share up: with a busiest day of 10, counts 1, 3, 6 and 10 give 1, 2, 3
  // and 4. The 64-bit product cannot overflow for large counts, and the clamp holds a count above
  // `busiest` at 4.
  const guint64 level = (4ULL * count + busiest - 1) / busiest;
  return static_cast<guint> (std::clamp<guint64> (level, 1, levels));
}
