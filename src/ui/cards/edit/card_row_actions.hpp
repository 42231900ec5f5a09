// What the buttons and the switch of one card list row do. Each acts on the list item that the
// row was last bound to, never on the row widget's own values.
#pragma once

#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "widgets/card_entry/card_entry.hpp"
#include "widgets/card_entry/card_item.hpp"

namespace kf {

// Connects "state-set" of the row's switch to toggle_learning and "clicked" of its "edit" and
// "delete" buttons to edit_entry and delete_entry, for this item, in place of the actions of
// the row's previous binding. The handlers hold references to the item and the window until
// they are disconnected.
void connect_row_actions (CardEntry *row, MemoryCardsEditScene *window, CardItem *item);
// Drops the actions connected by the row's previous binding, if any.
void disconnect_row_actions (CardEntry *row);
// The item the row's actions act on, that is the item of its latest binding; nullptr before the
// first one.
CardItem *bound_item (CardEntry *row);

// Stores the flag for every card with the item's word and keeps it in the item. Returns FALSE,
// so that the switch's own handler moves it to the new state.
gboolean toggle_learning (CardItem *item, gboolean state);
// Opens the card editor filled from the item.
void edit_entry (MemoryCardsEditScene *window, CardItem *item);
// Deletes every card with the item's word, drops the item from the list and rebuilds the list
// from what is left, without reading the card store again. The picture file stays in the store.
void delete_entry (CardItem *item, MemoryCardsEditScene *window);

}  // namespace kf
