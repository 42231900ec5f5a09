// The card list: every card of the card store, searchable, with row actions.
#pragma once

#include <gtk/gtk.h>

#include "widgets/card_entry/card_entry.hpp"
#include "widgets/card_entry/card_item.hpp"

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_EDIT_SCENE (memory_cards_edit_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsEditScene, memory_cards_edit_scene, KF, MEMORY_CARDS_EDIT_SCENE, GtkApplicationWindow)

MemoryCardsEditScene *memory_cards_edit_scene_new (GtkApplication *application);
GtkButton *memory_cards_edit_scene_get_back_button (MemoryCardsEditScene *self);

// Reads the cards again, all of them or those whose word, reading or translation contains the
// text, into the collection. The items of the last read are released from the collection first;
// the list on show keeps its own until show_cards replaces it. A read of every card when nobody
// but this list has written to the store since its last such read (the store's data_version and
// file are the same, and each of the list's own deletes and switches changed exactly the card
// it acted on) takes that read again, with new items, instead of running the statement.
void memory_cards_edit_scene_load_cards (MemoryCardsEditScene *self, const char *search_text /* nullptr = all cards */);
// Builds a new list view of the collection and puts it in place of the one on show. The new
// list shows the same part of the collection (the row first on screen stays first, or the one
// that took its place) and, when the focus was in the list, gives it back to the same row.
// After load_cards the new list starts at its top. Model items are made only for the rows the
// list view asks for, and the row widgets of the list view replaced are bound again in the new
// one, to the card each showed where it can.
void memory_cards_edit_scene_show_cards (MemoryCardsEditScene *self);
// Reads all cards again (load_cards with no search text) and shows them (show_cards) at the
// place the list on show stood, kept by position.
void memory_cards_edit_scene_reload_cards (MemoryCardsEditScene *self);
// Drops the item (this very object) from the collection, keeping the order of the others;
// FALSE when the collection does not hold it. The list on show is left as it is.
gboolean memory_cards_edit_scene_remove_entry (MemoryCardsEditScene *self, CardItem *item);

G_END_DECLS

namespace kf {

// Connects the list's row actions to the row, for this item, in place of the row's earlier
// ones: toggle_learning on its switch, edit_entry and delete_entry on its buttons.
void connect_row_actions (CardEntry *row, MemoryCardsEditScene *list, CardItem *item);
// The row action of "edit": opens the card editor filled from the item (open_card_editor_for_entry).
void edit_entry (MemoryCardsEditScene *list, CardItem *item);
// The card editor filled from the item. Its Done writes the edited values into the item and
// rebuilds the list from the items it holds (show_cards), without reading the card store.
void open_card_editor_for_entry (MemoryCardsEditScene *list, CardItem *item);

}  // namespace kf
