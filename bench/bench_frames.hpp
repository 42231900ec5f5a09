// Frame timing for the window benchmarks: when a window's frame ends its layout and its paint,
// and waiting for what a run needs before it measures.
#pragma once

#include <functional>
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

// Runs the main loop until the condition holds. A wait longer than 60 s (times KF_WAIT_SCALE)
// ends the process with the bench's name and what it waited for: a run never hangs.
void wait_until (const std::function<bool ()> &condition, const char *what, const char *bench);

// Runs the main loop until the paint that `times` waits for is over.
void wait_for_paint (FrameTimes &times, const char *bench);

// Runs the main loop until the window (when one is given) has laid out and painted a whole frame
// begun after the call, every picture asked for has reached its widget, and nothing else is left
// to run: what came before (a teardown put off until after a frame, an idle handler, a decode on
// a worker thread) is then not timed or measured with what comes next.
void settle (GtkWidget *window, const char *bench);

}  // namespace kf_bench
