// The Progress window's clock, for tests that count on a day of their own, and ways to follow
// and hold its fit.
#pragma once

#include <gtk/gtk.h>

#include <functional>

G_BEGIN_DECLS

// Declared by progress_scene.hpp too; named here so that this header needs nothing of it.
typedef struct _ProgressScene ProgressScene;

// The time the next loads count from, in its own time zone; NULL for the real local time again.
void progress_scene_set_now (ProgressScene *self, GDateTime *now);

// True while the reviews are counted or fitted to.
gboolean progress_scene_is_working (ProgressScene *self);

G_END_DECLS

// Called on the worker thread once the log is read and after every step of the next fits.
void progress_scene_set_fit_hook (ProgressScene *self, std::function<void ()> hook);
