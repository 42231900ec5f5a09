// The card editor window; its handlers live with the card list.
#pragma once

#include <gtk/gtk.h>

// Declares a final window type and the getters through which outside code fills its entries, reads
// them and connects its buttons. The widgets returned still belong to the window: callers do not
// unref them, and take a reference to keep one beyond it.
G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_NEW_SCENE (memory_cards_new_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsNewScene, memory_cards_new_scene, KF, MEMORY_CARDS_NEW_SCENE, GtkApplicationWindow)

MemoryCardsNewScene *memory_cards_new_scene_new (GtkApplication *application);
GtkPicture *memory_cards_new_scene_get_picture (MemoryCardsNewScene *self);
GtkButton *memory_cards_new_scene_get_file_choose_button (MemoryCardsNewScene *self);
GtkEntry *memory_cards_new_scene_get_heiroglyph_entry (MemoryCardsNewScene *self);
GtkEntry *memory_cards_new_scene_get_reading_entry (MemoryCardsNewScene *self);
GtkEntry *memory_cards_new_scene_get_translation_entry (MemoryCardsNewScene *self);
GtkButton *memory_cards_new_scene_get_done_button (MemoryCardsNewScene *self);

G_END_DECLS
