// What a signal handler connected with a referenced object as its data gives back on disconnection.
#pragma once

#include <glib-object.h>

namespace kf {

// A GClosureNotify that drops the reference the handler's data held.
void unref_closure_data (gpointer data, GClosure *closure) noexcept;

}  // namespace kf
