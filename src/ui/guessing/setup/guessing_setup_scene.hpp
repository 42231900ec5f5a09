// The kana quiz settings: a switch for each quiz option, kept in the settings store.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_GUESSING_SETUP_SCENE (guessing_setup_scene_get_type ())
G_DECLARE_FINAL_TYPE (GuessingSetupScene, guessing_setup_scene, KF, GUESSING_SETUP_SCENE, GtkApplicationWindow)

GuessingSetupScene *guessing_setup_scene_new (GtkApplication *application);
GtkButton *guessing_setup_scene_get_start_button (GuessingSetupScene *self);
GtkButton *guessing_setup_scene_get_back_button (GuessingSetupScene *self);

G_END_DECLS
