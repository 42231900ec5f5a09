#include "picture_loader.hpp"
#include "picture_loader_testing.hpp"

#include "data_paths.hpp"
#include "lru_cache.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kf {
namespace {

// A reference to a texture, released with its holder.
class TextureRef
{
public:
  explicit TextureRef (GdkTexture *texture) : texture_ (GDK_TEXTURE (g_object_ref (texture))) {}
  TextureRef (TextureRef &&other) noexcept : texture_ (std::exchange (other.texture_, nullptr)) {}
  TextureRef &operator= (TextureRef &&other) noexcept
  {
    std::swap (texture_, other.texture_);
    return *this;
  }
  ~TextureRef ()
  {
    if (texture_ != nullptr)
      g_object_unref (texture_);
  }
  GdkTexture *get () const { return texture_; }

private:
  GdkTexture *texture_;
};

struct Decode;

// What a widget was last asked to show; kept on the widget.
struct Shown
{
  GtkWidget *widget;
  bool icon_on_failure;
  std::string path;
  PictureBox box;
  int scale = 1;  // the scale factor the picture was asked for at
  Decode *waiting_for = nullptr;
  PictureShown on_shown = nullptr;
  gpointer data = nullptr;
  GDestroyNotify destroy = nullptr;
};

void
drop_on_shown (Shown *shown)
{
  shown->on_shown = nullptr;
  if (GDestroyNotify destroy = std::exchange (shown->destroy, nullptr))
    destroy (std::exchange (shown->data, nullptr));
  shown->data = nullptr;
}

// A decode on its way, and the widgets waiting for it. It lives until its result is back on the
// main thread, also when nobody waits any more.
struct Decode
{
  std::string key;  // empty for a picture outside the image store, which is not cached
  GCancellable *cancellable;
  std::vector<Shown *> waiters;
  guint orphan_timeout = 0;
  // Its result is being handed out and it is deleted right after: a widget that stops waiting
  // now must not start the timeout that would cancel it.
  bool delivered = false;
};

// What the worker thread is given: copies, nothing it shares with the main thread.
struct DecodeJob
{
  std::string path;
  int max_width;
  int max_height;
};

struct Loader
{
  LruCache<TextureRef> cache { picture_cache_default_limit };
  std::unordered_map<std::string, Decode *> in_flight;  // by key: one decode per picture and size
  std::vector<GTask *> to_start;                        // asked for, started after the frame
  guint start_idle = 0;
  PictureLoaderStats stats;
};

Loader &
loader ()
{
  static Loader instance;
  return instance;
}

// A decode nobody waits for is cancelled only after a while: a rebuilt list destroys its rows
// before the new ones ask for the same pictures.
constexpr guint orphan_grace_ms = 250;

// ---- on a worker thread ----

void
fit_into_box (GdkPixbufLoader *pixbuf_loader, int width, int height, gpointer data) noexcept
{
  const auto *job = static_cast<const DecodeJob *> (data);
  if (width <= 0 || height <= 0 || (width <= job->max_width && height <= job->max_height))
    return;
  const double scale = std::min (static_cast<double> (job->max_width) / width,
                                 static_cast<double> (job->max_height) / height);
  // The loader decodes at the reduced size where the format allows (JPEG at 1/2, 1/4 or 1/8).
  gdk_pixbuf_loader_set_size (pixbuf_loader, std::max (1, static_cast<int> (std::lround (width * scale))),
                              std::max (1, static_cast<int> (std::lround (height * scale))));
}

void
set_errno_error (GError **error, int code, const char *what)
{
  g_set_error (error, G_IO_ERROR, g_io_error_from_errno (code), "%s: %s", what, g_strerror (code));
}

// The file is opened without waiting (a FIFO with no writer returns at once) and read only when
// it is a regular file.
GdkPixbuf *
decode_file (const DecodeJob &job, GCancellable *cancellable, GError **error)
{
  const int fd = open (job.path.c_str (), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    {
      set_errno_error (error, errno, "open");
      return nullptr;
    }
  struct FdCloser
  {
    int fd;
    ~FdCloser () { close (fd); }
  } closer { fd };

  struct stat status;
  if (fstat (fd, &status) != 0)
    {
      set_errno_error (error, errno, "stat");
      return nullptr;
    }
  if (!S_ISREG (status.st_mode))
    {
      g_set_error_literal (error, G_IO_ERROR, G_IO_ERROR_NOT_REGULAR_FILE, "Not a regular file");
      return nullptr;
    }

  g_autoptr (GdkPixbufLoader) pixbuf_loader = gdk_pixbuf_loader_new ();
  g_signal_connect (pixbuf_loader, "size-prepared", G_CALLBACK (fit_into_box), const_cast<DecodeJob *> (&job));
  guchar buffer[64 * 1024];
  for (;;)
    {
      if (g_cancellable_set_error_if_cancelled (cancellable, error))
        {
          gdk_pixbuf_loader_close (pixbuf_loader, nullptr);
          return nullptr;
        }
      const ssize_t count = read (fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0)
        {
          set_errno_error (error, errno, "read");
          gdk_pixbuf_loader_close (pixbuf_loader, nullptr);
          return nullptr;
        }
      if (count == 0)
        break;
      // A failed write has closed the loader already.
      if (!gdk_pixbuf_loader_write (pixbuf_loader, buffer, static_cast<gsize> (count), error))
        return nullptr;
    }
  if (!gdk_pixbuf_loader_close (pixbuf_loader, error))
    return nullptr;
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf (pixbuf_loader);
  if (pixbuf == nullptr)
    {
      g_set_error_literal (error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "No picture in the file");
      return nullptr;
    }
  return GDK_PIXBUF (g_object_ref (pixbuf));
}

void
decode_in_thread (GTask *task, gpointer, gpointer data, GCancellable *cancellable) noexcept
{
  GError *error = nullptr;
  GdkPixbuf *pixbuf = decode_file (*static_cast<const DecodeJob *> (data), cancellable, &error);
  if (pixbuf != nullptr)
    g_task_return_pointer (task, pixbuf, g_object_unref);
  else
    g_task_return_error (task, error);
}

void
free_job (gpointer data) noexcept
{
  delete static_cast<DecodeJob *> (data);
}

// ---- on the main thread ----

GQuark
shown_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-shown-picture");
  return quark;
}

std::size_t
texture_bytes (GdkTexture *texture)
{
  return static_cast<std::size_t> (gdk_texture_get_width (texture)) * gdk_texture_get_height (texture) * 4;
}

// The stored image's name with the size it is decoded to; empty for a path outside the image
// store. The store is content-addressed, so a name stands for its bytes; the card quiz's path
// has a doubled separator after the folder.
std::string
cache_key (std::string_view path, int width, int height)
{
  const std::string images = images_path ();
  if (images.empty () || !path.starts_with (images))
    return {};
  path.remove_prefix (images.size ());
  while (path.starts_with ('/'))
    path.remove_prefix (1);
  if (path.empty () || path.find ('/') != std::string_view::npos)
    return {};
  return std::string (path) + '\n' + std::to_string (width) + 'x' + std::to_string (height);
}

void
present (Shown *shown, GdkTexture *texture)
{
  if (GTK_IS_IMAGE (shown->widget))
    {
      if (texture != nullptr)
        gtk_image_set_from_paintable (GTK_IMAGE (shown->widget), GDK_PAINTABLE (texture));
      else
        gtk_image_set_from_icon_name (GTK_IMAGE (shown->widget), "image-missing");
    }
  else
    gtk_picture_set_paintable (GTK_PICTURE (shown->widget), texture ? GDK_PAINTABLE (texture) : nullptr);
  // Taken off the widget before the call: the callback may ask this widget for another
  // picture, which stores a callback of its own.
  const PictureShown on_shown = std::exchange (shown->on_shown, nullptr);
  const gpointer data = std::exchange (shown->data, nullptr);
  const GDestroyNotify destroy = std::exchange (shown->destroy, nullptr);
  if (on_shown != nullptr)
    on_shown (data);
  if (destroy != nullptr)
    destroy (data);
}

void
show_nothing (Shown *shown)
{
  if (GTK_IS_IMAGE (shown->widget))
    gtk_image_clear (GTK_IMAGE (shown->widget));
  else
    gtk_picture_set_paintable (GTK_PICTURE (shown->widget), nullptr);
}

gboolean
cancel_orphan (gpointer data) noexcept
{
  auto *decode = static_cast<Decode *> (data);
  decode->orphan_timeout = 0;
  if (!decode->waiters.empty ())
    return G_SOURCE_REMOVE;
  g_cancellable_cancel (decode->cancellable);
  Loader &l = loader ();
  if (const auto found = l.in_flight.find (decode->key); found != l.in_flight.end () && found->second == decode)
    l.in_flight.erase (found);
  return G_SOURCE_REMOVE;
}

void
leave_decode (Shown *shown)
{
  Decode *decode = std::exchange (shown->waiting_for, nullptr);
  if (decode == nullptr)
    return;
  std::erase (decode->waiters, shown);
  if (decode->waiters.empty () && decode->orphan_timeout == 0 && !decode->delivered)
    decode->orphan_timeout = g_timeout_add (orphan_grace_ms, cancel_orphan, decode);
}

void
join_decode (Shown *shown, Decode *decode)
{
  shown->waiting_for = decode;
  decode->waiters.push_back (shown);
  if (decode->orphan_timeout != 0)
    {
      g_source_remove (decode->orphan_timeout);
      decode->orphan_timeout = 0;
    }
}

void
on_decoded (GObject *, GAsyncResult *result, gpointer data) noexcept
{
  auto *decode = static_cast<Decode *> (data);
  Loader &l = loader ();
  l.stats.pending--;
  if (decode->orphan_timeout != 0)
    g_source_remove (decode->orphan_timeout);
  if (const auto found = l.in_flight.find (decode->key); found != l.in_flight.end () && found->second == decode)
    l.in_flight.erase (found);

  g_autoptr (GError) error = nullptr;
  g_autoptr (GdkPixbuf) pixbuf = static_cast<GdkPixbuf *> (g_task_propagate_pointer (G_TASK (result), &error));
  g_autoptr (GdkTexture) texture = pixbuf ? gdk_texture_new_for_pixbuf (pixbuf) : nullptr;
  if (texture != nullptr && !decode->key.empty ())
    l.cache.insert (decode->key, TextureRef (texture), texture_bytes (texture));

  // Each waiter is taken off the decode's own list just before it is given the picture, never
  // from a copy of the list: showing one picture may destroy another waiting widget, which
  // then takes itself off this list.
  decode->delivered = true;
  while (!decode->waiters.empty ())
    {
      Shown *shown = decode->waiters.front ();
      decode->waiters.erase (decode->waiters.begin ());
      shown->waiting_for = nullptr;
      present (shown, texture);
    }
  g_object_unref (decode->cancellable);
  delete decode;
}

// Rows ask for their pictures while the frame is laid out; the decodes begin once it is painted,
// so that the worker threads do not compete with drawing the list that asked for them.
gboolean
start_decodes (gpointer) noexcept
{
  Loader &l = loader ();
  l.start_idle = 0;
  for (GTask *task : std::exchange (l.to_start, {}))
    {
      g_task_run_in_thread (task, decode_in_thread);
      g_object_unref (task);
    }
  return G_SOURCE_REMOVE;
}

Decode *
start_decode (const char *path, std::string key, int max_width, int max_height)
{
  Loader &l = loader ();
  auto *decode = new Decode { std::move (key), g_cancellable_new (), {} };
  GTask *task = g_task_new (nullptr, decode->cancellable, on_decoded, decode);
  // Behind the file chooser's and other default-priority work in GLib's worker pool.
  g_task_set_priority (task, G_PRIORITY_DEFAULT_IDLE);
  g_task_set_task_data (task, new DecodeJob { path, max_width, max_height }, free_job);
  l.to_start.push_back (task);
  if (l.start_idle == 0)
    l.start_idle = g_idle_add (start_decodes, nullptr);
  l.stats.decodes++;
  l.stats.pending++;
  if (!decode->key.empty ())
    l.in_flight[decode->key] = decode;
  return decode;
}

void
free_shown (gpointer data) noexcept
{
  auto *shown = static_cast<Shown *> (data);
  leave_decode (shown);
  drop_on_shown (shown);
  delete shown;
}

// A disposed widget waits for nothing: a late result must not reach it.
void
on_widget_disposed (gpointer data, GObject *) noexcept
{
  leave_decode (static_cast<Shown *> (data));
  drop_on_shown (static_cast<Shown *> (data));
}

void show_picture_in (GtkWidget *widget, bool icon_on_failure, const char *path, PictureBox box,
                      PictureShown on_shown, gpointer data, GDestroyNotify destroy);

// A widget that moves to a display of another scale asks for its picture again, decoded anew.
void
on_scale_factor (GtkWidget *widget, GParamSpec *, gpointer data) noexcept
{
  auto *shown = static_cast<Shown *> (data);
  if (gtk_widget_get_scale_factor (widget) == shown->scale || shown->path.empty ())
    return;
  const std::string path = shown->path;
  // A caller still waiting to hear of the picture hears of the new one.
  const PictureShown on_shown = std::exchange (shown->on_shown, nullptr);
  const gpointer callback_data = std::exchange (shown->data, nullptr);
  const GDestroyNotify destroy = std::exchange (shown->destroy, nullptr);
  show_picture_in (widget, shown->icon_on_failure, path.c_str (), shown->box, on_shown, callback_data, destroy);
}

Shown *
shown_of (GtkWidget *widget, bool icon_on_failure)
{
  auto *shown = static_cast<Shown *> (g_object_get_qdata (G_OBJECT (widget), shown_quark ()));
  if (shown == nullptr)
    {
      shown = new Shown { widget, icon_on_failure, {}, {}, 1 };
      g_object_set_qdata_full (G_OBJECT (widget), shown_quark (), shown, free_shown);
      g_object_weak_ref (G_OBJECT (widget), on_widget_disposed, shown);
      g_signal_connect (widget, "notify::scale-factor", G_CALLBACK (on_scale_factor), shown);
    }
  return shown;
}

int
box_pixels (int side, int scale)
{
  return side > 0 ? side * scale : INT_MAX;
}

void
show_picture_in (GtkWidget *widget, bool icon_on_failure, const char *path, PictureBox box, PictureShown on_shown,
                 gpointer data, GDestroyNotify destroy)
{
  Loader &l = loader ();
  Shown *shown = shown_of (widget, icon_on_failure);
  leave_decode (shown);
  drop_on_shown (shown);
  shown->on_shown = on_shown;
  shown->data = data;
  shown->destroy = destroy;
  shown->path = path ? path : "";
  shown->box = box;
  shown->scale = std::max (1, gtk_widget_get_scale_factor (widget));

  // A card without a picture names the image store folder itself: nothing to read.
  if (shown->path.empty () || shown->path == images_path ())
    {
      present (shown, nullptr);
      return;
    }

  const int width = box_pixels (box.width, shown->scale), height = box_pixels (box.height, shown->scale);
  std::string key = cache_key (shown->path, width, height);
  if (!key.empty ())
    {
      if (TextureRef *cached = l.cache.find (key))
        {
          l.stats.cache_hits++;
          present (shown, cached->get ());
          return;
        }
      if (const auto flying = l.in_flight.find (key); flying != l.in_flight.end ())
        {
          show_nothing (shown);
          join_decode (shown, flying->second);
          return;
        }
    }
  show_nothing (shown);
  join_decode (shown, start_decode (shown->path.c_str (), std::move (key), width, height));
}

}  // namespace

PictureBox
requested_box (GtkWidget *widget)
{
  PictureBox box;
  gtk_widget_get_size_request (widget, &box.width, &box.height);
  return box;
}

PictureBox
screen_box (GtkWidget *widget)
{
  PictureBox box;
  GListModel *monitors = gdk_display_get_monitors (gtk_widget_get_display (widget));
  for (guint i = 0; i < g_list_model_get_n_items (monitors); i++)
    {
      g_autoptr (GdkMonitor) monitor = GDK_MONITOR (g_list_model_get_item (monitors, i));
      GdkRectangle geometry;
      gdk_monitor_get_geometry (monitor, &geometry);
      box.width = std::max (box.width, geometry.width);
      box.height = std::max (box.height, geometry.height);
    }
  return box;
}

void
show_picture (GtkImage *image, const char *path, PictureBox box)
{
  g_return_if_fail (GTK_IS_IMAGE (image));
  show_picture_in (GTK_WIDGET (image), true, path, box, nullptr, nullptr, nullptr);
}

void
show_picture (GtkPicture *picture, const char *path, PictureBox box, PictureShown on_shown, gpointer data,
              GDestroyNotify destroy)
{
  g_return_if_fail (GTK_IS_PICTURE (picture));
  show_picture_in (GTK_WIDGET (picture), false, path, box, on_shown, data, destroy);
}

const char *
shown_picture_path (GtkWidget *widget)
{
  const auto *shown = static_cast<const Shown *> (g_object_get_qdata (G_OBJECT (widget), shown_quark ()));
  return shown ? shown->path.c_str () : nullptr;
}

PictureLoaderStats
picture_loader_stats ()
{
  Loader &l = loader ();
  PictureLoaderStats stats = l.stats;
  stats.cached = l.cache.size ();
  stats.cached_bytes = l.cache.bytes ();
  return stats;
}

void
set_picture_cache_limit (std::size_t bytes)
{
  loader ().cache.set_limit (bytes);
}

void
clear_picture_cache ()
{
  loader ().cache.clear ();
}

}  // namespace kf
