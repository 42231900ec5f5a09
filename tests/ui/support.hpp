// Shared set-up of the in-process window tests: a temporary HOME and working folder with the
// card store created in it, the bundle registered, GTK initialised and one application.
#pragma once

#include "test_cards.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace kf_test {

// A registered application that needs no session bus; scene windows are added to it.
GtkApplication *application ();

// Runs the main loop until nothing is ready to run: what was already queued (an idle, a
// notification) is done before a check that follows. It waits for nothing that comes later, such
// as a worker thread's result or a frame: wait for those with iterate_until, next_frame or
// wait_for_pictures.
void iterate ();

// Runs the main loop until the condition holds; false (and a test failure naming `what`) when it
// still does not after the time-out, which KF_WAIT_SCALE multiplies.
bool iterate_until (const std::function<bool ()> &condition, const char *what, int timeout_ms = 10000);

// Runs the main loop until the widget's window has laid out and drawn a whole frame begun after
// the call: what the widget builds at layout (a list view's rows) is then there, and what a
// change would have redrawn has been.
bool next_frame (GtkWidget *widget);

// The temporary HOME of this test program.
const std::string &home ();

// Runs SQL on the card store, failing the test on an error.
void exec_sql (const std::string &sql);
// The first column of every row, NULL as "<null>".
std::vector<std::string> query_column (const std::string &sql);

// Empties the cards table and adds the cards; add_cards only adds them.
void fill_cards (const std::vector<TestCard> &cards);
void add_cards (const std::vector<TestCard> &cards);

// Writes a small PNG of the given colour to the path.
void write_png (const std::string &path, guint32 rgba = 0xff0000ff);

// Writes a JPEG of one colour (0xRRGGBB), of the given size, to the path.
void write_jpeg (const std::string &path, int width, int height, guint32 rgb);

// Runs the main loop until every picture asked for has been decoded and handed to its widget;
// whether they all were. After 10 s (times KF_WAIT_SCALE) it gives up with a test failure that
// says how many were still on their way.
bool wait_for_pictures ();

// Destroys every window of the application.
void destroy_windows ();

}  // namespace kf_test
