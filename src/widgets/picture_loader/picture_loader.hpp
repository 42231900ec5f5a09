// Card pictures decoded at the size they are shown, off the main thread, through one bounded
// cache of textures shared by every view.
//
// Only the decoding runs on GLib's worker threads: each call here, the cache and every widget
// stay on the main thread, where the decoded picture becomes a texture and reaches the widget.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

namespace kf {

// The box a picture is shown in, in logical pixels. The picture is decoded to fit it at the
// widget's scale factor, keeping its aspect ratio; a smaller picture keeps its own size.
struct PictureBox
{
  int width = 0;
  int height = 0;
};

// The box of a widget that is given a fixed size: its size request.
PictureBox requested_box (GtkWidget *widget);

// The largest monitor of the widget's display: no window shows a picture larger than that.
PictureBox screen_box (GtkWidget *widget);

// Shows the picture at `path` in the image. From the cache it shows at once; otherwise the
// image is emptied, so that it never shows an earlier picture, and the picture fills in when it
// is decoded. A picture that cannot be read (missing, no picture, not a regular file, the image
// store folder itself) shows GTK's missing-image icon. A later call for the same image replaces
// this one: a result that arrives for an earlier call is dropped.
void show_picture (GtkImage *image, const char *path, PictureBox box);

// Called once the picture asked for, or its failure, is on show.
using PictureShown = void (*) (gpointer data);

// The same for a picture widget, which shows nothing for a picture that cannot be read. When
// `on_shown` is given it is called once the picture or its failure is on show (before this
// returns when that is known at once); `destroy` releases `data` after that, or when the call is
// replaced or the widget goes first.
void show_picture (GtkPicture *picture, const char *path, PictureBox box, PictureShown on_shown = nullptr,
                   gpointer data = nullptr, GDestroyNotify destroy = nullptr);

// The path given by the last show_picture for the widget, or nullptr when there was none.
const char *shown_picture_path (GtkWidget *widget);

// The default bound of the cache: the textures it keeps weigh at most this much.
inline constexpr std::size_t picture_cache_default_limit = 64u << 20;

}  // namespace kf
