// The main menu: the two exercises.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MENU_SCENE (menu_scene_get_type ())
G_DECLARE_FINAL_TYPE (MenuScene, menu_scene, KF, MENU_SCENE, GtkApplicationWindow)

MenuScene *menu_scene_new (GtkApplication *application);
// Both getters return a button the window still owns, or null when `self` is not a MenuScene.
GtkButton *menu_scene_get_hiragana_and_katakana (MenuScene *self);
GtkButton *menu_scene_get_memory_cards (MenuScene *self);

G_END_DECLS
