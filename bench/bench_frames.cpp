#include "bench_frames.hpp"

#include "widgets/picture_loader/picture_loader_testing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kf_bench {

namespace {

void
on_layout (GdkFrameClock *, gpointer data) noexcept
{
  auto *times = static_cast<FrameTimes *> (data);
  if (times->waiting)
    times->laid_out_at = g_get_monotonic_time ();
}

void
on_after_paint (GdkFrameClock *, gpointer data) noexcept
{
  auto *times = static_cast<FrameTimes *> (data);
  if (times->waiting)
    {
      times->painted_at = g_get_monotonic_time ();
      times->waiting = false;
    }
}

gboolean
set_flag (gpointer flag) noexcept
{
  *static_cast<bool *> (flag) = true;
  return G_SOURCE_REMOVE;
}

// The time limit of a wait: a slower build (the sanitizer one) says how much slower it is.
guint
limit_ms ()
{
  const char *scale_text = g_getenv ("KF_WAIT_SCALE");
  const gint64 scale = scale_text ? std::clamp<gint64> (g_ascii_strtoll (scale_text, nullptr, 10), 1, 1000) : 1;
  return static_cast<guint> (60000 * scale);
}

}  // namespace

void
watch_frames (GtkWidget *window, FrameTimes &times)
{
  GdkFrameClock *clock = gtk_widget_get_frame_clock (window);
  // Connected after GTK's own handler of the phase, so the time is that of its end.
  g_signal_connect_after (clock, "layout", G_CALLBACK (on_layout), &times);
  g_signal_connect (clock, "after-paint", G_CALLBACK (on_after_paint), &times);
}

void
wait_until (const std::function<bool ()> &condition, const char *what, const char *bench)
{
  if (condition ())
    return;
  // The blocking turns of the main loop wake for what is waited for at once; the timer only
  // ends a wait that would never end.
  const guint limit = limit_ms ();
  bool late = false;
  const guint timer = g_timeout_add (limit, set_flag, &late);
  while (!condition ())
    {
      if (late)
        {
          std::fprintf (stderr, "%s: timed out after %u ms waiting for %s\n", bench, limit, what);
          std::exit (1);
        }
      g_main_context_iteration (nullptr, TRUE);
    }
  if (!late)
    g_source_remove (timer);
}

void
wait_for_paint (FrameTimes &times, const char *bench)
{
  wait_until ([&times] { return !times.waiting; }, "the frame painted", bench);
}

void
settle (GtkWidget *window, const char *bench)
{
  if (window != nullptr)
    {
      // A tick callback asks the frame clock for frames: the second tick comes only after the
      // frame of the first one was laid out and painted.
      int ticks = 0;
      const guint id = gtk_widget_add_tick_callback (window, [] (GtkWidget *, GdkFrameClock *, gpointer data) noexcept -> gboolean {
        ++*static_cast<int *> (data);
        return G_SOURCE_CONTINUE;
      }, &ticks, nullptr);
      wait_until ([&ticks] { return ticks >= 2; }, "a whole frame painted", bench);
      gtk_widget_remove_tick_callback (window, id);
    }
  wait_until ([] { return kf::picture_loader_stats ().pending == 0; }, "the pictures asked for to reach their widgets",
              bench);
  // The lowest priority runs only when nothing else is ready.
  bool idle = false;
  g_idle_add_full (G_PRIORITY_LOW, set_flag, &idle, nullptr);
  wait_until ([&idle] { return idle; }, "the main loop to have nothing left to run", bench);
}

}  // namespace kf_bench
