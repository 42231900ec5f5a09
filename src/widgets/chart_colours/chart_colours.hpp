// The colours the program's own drawings (the bar chart, the calendar) take from the theme, kept
// to a contrast of 3 with what they are drawn on: what the web's accessibility guidelines ask of
// the parts of a graphic.
#pragma once

#include <gtk/gtk.h>
#include <string>

namespace kf {

inline constexpr double least_graphic_contrast = 3.0;

// The widget's text colour.
GdkRGBA chart_text_colour (GtkWidget *widget);

// What the drawing is on: the theme's window background, or white or black opposite the text.
GdkRGBA chart_background_colour (GtkWidget *widget);

// The contrast ratio of two opaque colours as the guidelines define it.
double colour_contrast (const GdkRGBA &a, const GdkRGBA &b);

// The theme's colour of that name, taken towards the text colour just as far as it needs to
// stand out from the background: a theme's light green on a light window, or its red on a dark
// one, is hard to see. A theme without that colour gets the text colour itself.
GdkRGBA chart_colour (GtkWidget *widget, const std::string &name);

// `from` taken a share `t` (0 to 1) of the way to `to`, opaque.
GdkRGBA mixed_colour (const GdkRGBA &from, const GdkRGBA &to, float t);

}  // namespace kf
