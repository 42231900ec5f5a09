// The Progress window's clock, for tests that count on a day of their own.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// Declared by progress_scene.hpp too; named here so that this header needs nothing of it.
typedef struct _ProgressScene ProgressScene;

// The time the next loads count from, in its own time zone; NULL for the real local time again.
void progress_scene_set_now (ProgressScene *self, GDateTime *now);

G_END_DECLS
