// Where the card list stands, read before its list view is replaced and given back to the new
// one: the part of the collection on screen and the row holding the keyboard focus.
#pragma once

#include <gtk/gtk.h>

#include "ui/cards/edit/card_list_model.hpp"
#include "widgets/card_entry/card_item.hpp"

namespace kf {

// The item of the first row on screen and the item of the row holding the focus (when the focus
// is in the list), with their positions in the list they were read from. The items are held,
// so that they are compared by identity only while they exist.
struct ListPlace
{
  CardItem *first_item = nullptr;
  guint first = GTK_INVALID_LIST_POSITION;
  CardItem *focus_item = nullptr;
  guint focus = GTK_INVALID_LIST_POSITION;
  int focus_child = -1;  // the index of the row's child that holds the focus; -1: the row itself

  ListPlace () = default;
  ListPlace (const ListPlace &) = delete;
  ListPlace &operator= (const ListPlace &) = delete;
  ~ListPlace () { forget_items (); }

  // Keeps the positions only: for a list read again, whose items are new ones.
  void forget_items () noexcept;
};

// Reads where the list view over the store stands; the viewport is the scrolled window around
// it. Leaves the place empty for an empty list.
void read_place (GtkListView *list, CardListModel *store, GtkWidget *viewport, ListPlace &place) noexcept;

// Scrolls the new list view over the store so that the place's first row (or the one that took
// its position) is first on screen, and gives the focus back to the place's row (or the one
// that took its position) once that row is laid out. Until then the focus is expected where it
// was parked; if it has moved on meanwhile it is left alone.
void return_to_place (GtkListView *list, CardListModel *store, const ListPlace &place, GtkWidget *parked_focus) noexcept;

}  // namespace kf
