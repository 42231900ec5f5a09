// The card editor window; its handlers live with the card list.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_NEW_SCENE (memory_cards_new_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsNewScene, memory_cards_new_scene, KF, MEMORY_CARDS_NEW_SCENE, GtkApplicationWindow)

MemoryCardsNewScene *memory_cards_new_scene_new (GtkApplication *application);

G_END_DECLS
