// The kana quiz: one question at a time, judged on Enter, with a running score.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_GUESSING_SCENE (guessing_scene_get_type ())
G_DECLARE_FINAL_TYPE (GuessingScene, guessing_scene, KF, GUESSING_SCENE, GtkApplicationWindow)

GuessingScene *guessing_scene_new (GtkApplication *application);
GtkButton *guessing_scene_get_back_button (GuessingScene *self);

G_END_DECLS
