// The card quiz: the picture of a random card being learnt, answered with its word.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_GAME_SCENE (memory_cards_game_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsGameScene, memory_cards_game_scene, KF, MEMORY_CARDS_GAME_SCENE, GtkApplicationWindow)

// Creates the window, which loads its first card at once.
MemoryCardsGameScene *memory_cards_game_scene_new (GtkApplication *application);
GtkButton *memory_cards_game_scene_get_back_button (MemoryCardsGameScene *self);

// Shows a new random card being learnt, by its picture or, with that option, by its meaning;
// or the no-cards label when there is none to show. Called on every arrival at the window and
// after every answer.
void memory_cards_game_scene_load_random_card (MemoryCardsGameScene *self) noexcept;

G_END_DECLS
