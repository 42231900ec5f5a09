// The card list: every card of the card store, searchable, with row actions.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_EDIT_SCENE (memory_cards_edit_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsEditScene, memory_cards_edit_scene, KF, MEMORY_CARDS_EDIT_SCENE, GtkApplicationWindow)

MemoryCardsEditScene *memory_cards_edit_scene_new (GtkApplication *application);
GtkButton *memory_cards_edit_scene_get_back_button (MemoryCardsEditScene *self);

G_END_DECLS
