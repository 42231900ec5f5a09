// Frame timing for the window benchmarks: when a window's frame ends its layout and its paint.
#pragma once

#include <gtk/gtk.h>

namespace kf_bench {

// Written only while `waiting` is set; the end of the paint clears it.
struct FrameTimes
{
  bool waiting = false;
  gint64 laid_out_at = 0;
  gint64 painted_at = 0;
};

// Records, on the shown window's frame clock, the end of GTK's own layout and paint of each frame.
void watch_frames (GtkWidget *window, FrameTimes &times);

// Runs the main loop for a while, so that nothing left from before (a teardown put off until
// after a frame, an idle handler) is timed with what comes next.
void settle (gint64 microseconds);

}  // namespace kf_bench
