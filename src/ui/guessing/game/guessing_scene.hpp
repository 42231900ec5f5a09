// The kana quiz: one question at a time, judged on Enter, with a running score.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_GUESSING_SCENE (guessing_scene_get_type ())
G_DECLARE_FINAL_TYPE (GuessingScene, guessing_scene, KF, GUESSING_SCENE, GtkApplicationWindow)

// The window holds a prepared question as soon as it exists.
GuessingScene *guessing_scene_new (GtkApplication *application);
GtkButton *guessing_scene_get_back_button (GuessingScene *self);

// Reads the quiz options from the settings store, afresh every time.
void guessing_scene_reload_settings (GuessingScene *self);

// Reads the options again and shows a new question; the entry and the score stay as they are.
void guessing_scene_new_question (GuessingScene *self);

G_END_DECLS
