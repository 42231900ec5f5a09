/*
 * Fills a folder with PNG pictures whose pixels are computed from position and picture number,
 * stopping at the first one that cannot be saved.
 */
#include "bench_pictures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace kf_bench {

std::string
write_pictures (const std::string &folder, int count, int side)
{
  for (int p = 0; p < count; p++)
    {
      // A gradient, so the file is a real compressed picture rather than a flat colour.
      g_autoptr (GdkPixbuf) pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, side, side);
      guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
      const int stride = gdk_pixbuf_get_rowstride (pixbuf);
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
          {
            // Rows may be padded, so y steps by the stride rather than by side * 3.
            guchar *px = pixels + y * stride + x * 3;
            px[0] = static_cast<guchar> (x ^ (y * (p + 1)));
            // The cast keeps the low 8 bits: y = 200 in picture 1 gives 260, stored as 4.
            px[1] = static_cast<guchar> (y + p * 60);
            px[2] = static_cast<guchar> ((x * y) >> 8);
          }
      const std::string path = folder + "picture" + std::to_string (p) + ".png";
      g_autoptr (GError) error = nullptr;
      if (!gdk_pixbuf_save (pixbuf, path.c_str (), "png", &error, nullptr))
        return "cannot write " + path + ": " + error->message;
    }
  return {};
}

}  // namespace kf_bench
