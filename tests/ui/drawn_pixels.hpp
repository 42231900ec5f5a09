// The colours a drawn widget shows, for the tests of the charts: a column of its pixels as the
// renderer paints it on the window's background, and the contrast of two colours.
#pragma once

#include "support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <vector>

namespace kf_test {

struct Pixel
{
  double red, green, blue;
  bool operator== (const Pixel &other) const
  {
    return std::abs (red - other.red) + std::abs (green - other.green) + std::abs (blue - other.blue) < 0.02;
  }
};

// A run of rows of one colour in a column of the picture.
struct ColourRun
{
  Pixel colour;
  int rows;
};

// WCAG's contrast ratio of two opaque colours: 3 or more for the parts of a graphic.
inline double
contrast (const Pixel &a, const Pixel &b)
{
  auto luminance = [] (const Pixel &p) {
    auto linear = [] (double c) { return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear (p.red) + 0.7152 * linear (p.green) + 0.0722 * linear (p.blue);
  };
  const double la = luminance (a), lb = luminance (b);
  return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// The window's background colour.
inline Pixel
window_background (GtkWindow *window)
{
  GdkRGBA bg;
  EXPECT_TRUE (gtk_style_context_lookup_color (gtk_widget_get_style_context (GTK_WIDGET (window)), "theme_bg_color", &bg));
  return { bg.red, bg.green, bg.blue };
}

// The pixels of column `x` of `widget`, top to bottom, drawn on its window's background (after
// a frame of the widget's was painted, so that it has its size).
inline std::vector<Pixel>
drawn_column (GtkWindow *window, GtkWidget *widget, int x)
{
  const int width = gtk_widget_get_width (widget), height = gtk_widget_get_height (widget);
  const Pixel bg = window_background (window);
  GtkSnapshot *snapshot = gtk_snapshot_new ();
  const GdkRGBA paper = { static_cast<float> (bg.red), static_cast<float> (bg.green), static_cast<float> (bg.blue), 1 };
  const graphene_rect_t area = GRAPHENE_RECT_INIT (0, 0, static_cast<float> (width), static_cast<float> (height));
  gtk_snapshot_append_color (snapshot, &paper, &area);
  GdkPaintable *paintable = gtk_widget_paintable_new (widget);
  gdk_paintable_snapshot (paintable, snapshot, width, height);
  GskRenderNode *node = gtk_snapshot_free_to_node (snapshot);
  GdkTexture *texture = gsk_renderer_render_texture (gtk_native_get_renderer (GTK_NATIVE (window)), node, &area);
  std::vector<guchar> data (static_cast<std::size_t> (width) * height * 4);
  gdk_texture_download (texture, data.data (), static_cast<gsize> (width) * 4);
  g_object_unref (texture);
  gsk_render_node_unref (node);
  g_object_unref (paintable);

  std::vector<Pixel> column;
  for (int y = 0; y < height; ++y)
    {
      const guchar *p = &data[(static_cast<std::size_t> (y) * width + x) * 4];  // BGRA, premultiplied, opaque
      column.push_back ({ p[2] / 255.0, p[1] / 255.0, p[0] / 255.0 });
    }
  return column;
}

}  // namespace kf_test
