// The Progress window: the cards being learnt by how far they are, the answers of the last 30
// days, how many reviews of due cards were right, and the cards falling due in the next 30 days.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_PROGRESS_SCENE (progress_scene_get_type ())
G_DECLARE_FINAL_TYPE (ProgressScene, progress_scene, KF, PROGRESS_SCENE, GtkApplicationWindow)

ProgressScene *progress_scene_new (GtkApplication *application);
GtkButton *progress_scene_get_back_button (ProgressScene *self);

// Reads everything again from the card store, on the window's clock, and shows it.
void progress_scene_load (ProgressScene *self);

G_END_DECLS
