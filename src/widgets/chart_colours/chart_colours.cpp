/*
 * Reads colours from a widget's style context at each call and keeps no state. The text colour is
 * both the fallback for a missing theme colour and the end that low-contrast colours are moved
 * towards.
 */
#include "chart_colours.hpp"

#include <algorithm>
#include <cmath>

namespace kf {
namespace {

double
luminance (const GdkRGBA &c)
{
  auto linear = [] (double v) { return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear (c.red) + 0.7152 * linear (c.green) + 0.0722 * linear (c.blue);
}

}  // namespace

GdkRGBA
chart_text_colour (GtkWidget *widget)
{
  GdkRGBA colour;
  gtk_style_context_get_color (gtk_widget_get_style_context (widget), &colour);
  return colour;
}

GdkRGBA
chart_background_colour (GtkWidget *widget)
{
  GdkRGBA colour;
  if (gtk_style_context_lookup_color (gtk_widget_get_style_context (widget), "theme_bg_color", &colour))
    return colour;
  // Without a theme background, white text (luminance 1) gives black and black text (luminance 0)
  // gives white.
  const float level = luminance (chart_text_colour (widget)) > 0.5 ? 0.0F : 1.0F;
  return { level, level, level, 1.0F };
}

double
colour_contrast (const GdkRGBA &a, const GdkRGBA &b)
{
  const double la = luminance (a), lb = luminance (b);
  return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

GdkRGBA
mixed_colour (const GdkRGBA &from, const GdkRGBA &to, float t)
{
  return { from.red + (to.red - from.red) * t, from.green + (to.green - from.green) * t,
           from.blue + (to.blue - from.blue) * t, 1.0F };
}

GdkRGBA
chart_colour (GtkWidget *widget, const std::string &name)
{
  const GdkRGBA ink = chart_text_colour (widget);
  GdkRGBA colour;
  if (name.empty () || !gtk_style_context_lookup_color (gtk_widget_get_style_context (widget), name.c_str (), &colour))
    return ink;
  const GdkRGBA paper = chart_background_colour (widget);
  GdkRGBA mixed = colour;
  // Each step mixes afresh from the theme's colour: step 3 is 30% of the way to the text colour.
  // Step 10 ends the search even if the contrast is still too low.
  for (int step = 1; step <= 10 && colour_contrast (mixed, paper) < least_graphic_contrast; ++step)
    {
      mixed = mixed_colour (colour, ink, step / 10.0F);
      // Mixing returns an opaque colour, so the theme's own alpha is put back.
      mixed.alpha = colour.alpha;
    }
  return mixed;
}

}  // namespace kf
