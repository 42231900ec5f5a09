// What a signal handler connected with a referenced object as its data gives back on disconnection.
#pragma once

#include <glib-object.h>

namespace kf {

// A GClosureNotify that drops the reference the handler's data held.
void unref_closure_data (gpointer data, GClosure *closure) noexcept;

// What runs on the object once the main loop is idle.
using WhenIdle = void (*) (GObject *object);
// Runs `run` on the object at the next idle turn of the main loop, unless the object is gone by
// then; meanwhile nothing holds it.
void run_when_idle (GObject *object, WhenIdle run);

}  // namespace kf
