// The card quiz: the picture of a random card being learnt, answered with its word.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_GAME_SCENE (memory_cards_game_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsGameScene, memory_cards_game_scene, KF, MEMORY_CARDS_GAME_SCENE, GtkApplicationWindow)

MemoryCardsGameScene *memory_cards_game_scene_new (GtkApplication *application);
GtkButton *memory_cards_game_scene_get_back_button (MemoryCardsGameScene *self);

G_END_DECLS
