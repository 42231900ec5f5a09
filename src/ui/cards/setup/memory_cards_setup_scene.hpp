// The memory-cards setup window: edit the cards, start the card quiz or see the progress, and
// the card quiz's options.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_SETUP_SCENE (memory_cards_setup_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsSetupScene, memory_cards_setup_scene, KF, MEMORY_CARDS_SETUP_SCENE, GtkApplicationWindow)

MemoryCardsSetupScene *memory_cards_setup_scene_new (GtkApplication *application);
GtkButton *memory_cards_setup_scene_get_edit_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_start_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_back_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_progress_button (MemoryCardsSetupScene *self);

G_END_DECLS
