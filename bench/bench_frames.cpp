#include "bench_frames.hpp"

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
settle (gint64 microseconds)
{
  const gint64 end = g_get_monotonic_time () + microseconds;
  while (g_get_monotonic_time () < end)
    if (!g_main_context_iteration (nullptr, FALSE))
      g_usleep (1000);
}

}  // namespace kf_bench
