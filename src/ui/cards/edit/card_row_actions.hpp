// The switch and the buttons of one card list row, connected to what they do. Each acts on the
// list item that the row was last bound to, never on the row widget's own values.
#pragma once

#include "widgets/card_entry/card_entry.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <gtk/gtk.h>
#include <sqlite3.h>

namespace kf {

// What the list does on a row's "edit" or "delete" button, given the list and the item.
using RowAction = void (*) (GtkWindow *list, CardItem *item);
// What the list does on a flip of a row's switch: toggle_learning, on a connection of its own.
using RowToggle = gboolean (*) (GtkWindow *list, CardItem *item, gboolean state);

// Connects "state-set" of the row's switch to the list's toggle and "clicked" of its "edit" and
// "delete" buttons to the list's edit and remove, for this item, in place of the actions of
// the row's previous binding. The handlers hold references to the item and the list until they
// are disconnected.
void connect_row_actions (CardEntry *row, GtkWindow *list, CardItem *item, RowAction edit, RowAction remove,
                          RowToggle toggle);
// Drops the actions connected by the row's previous binding, if any.
void disconnect_row_actions (CardEntry *row);
// The item the row's actions act on, that is the item of its latest binding; nullptr before the
// first one.
CardItem *bound_item (CardEntry *row);

// Stores the flag for every card with the item's word and keeps it in the item. Returns FALSE,
// so that the switch's own handler moves it to the new state. The number of cards changed is
// left in `changed` when one is given.
gboolean toggle_learning (sqlite3 *db, CardItem *item, gboolean state, int *changed = nullptr);

}  // namespace kf
