// What only the tests and benchmarks of the card list use: the children they drive and read.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// Declared by memory_cards_edit_scene.hpp too; named here so that this header needs nothing of it.
typedef struct _MemoryCardsEditScene MemoryCardsEditScene;

GtkButton *memory_cards_edit_scene_get_add_button (MemoryCardsEditScene *self);
GtkSearchEntry *memory_cards_edit_scene_get_search_entry (MemoryCardsEditScene *self);
// The list view on show; a new one after every show_cards.
GtkListView *memory_cards_edit_scene_get_list_view (MemoryCardsEditScene *self);

G_END_DECLS
