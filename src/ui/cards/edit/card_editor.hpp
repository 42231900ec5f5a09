// Opening the card editor from the card list, and everything its buttons do: choosing a
// picture, storing it under its content's name, saving an edited card.
#pragma once

#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/new/memory_cards_new_scene.hpp"
#include "widgets/card_entry/card_item.hpp"

namespace kf {

// The empty editor of the "+" button: Done stores the chosen picture for the cards with the
// typed word, marks them as being learnt, and reloads the whole list. It adds no card.
void open_card_editor (MemoryCardsEditScene *list);

// The editor of a row's "edit" button, filled from the item: Done stores the chosen picture,
// saves word, reading and translation, writes them into the item, rebuilds the list and closes.
void open_card_editor_for_entry (MemoryCardsEditScene *list, CardItem *item);

// What follows an accepted choice of file: the path is printed and kept, the dialog (if any)
// closed, the picture shown, the image store folder made sure of, and Done armed to store the
// file. The file chooser calls it with its own dialog.
void take_chosen_path (MemoryCardsNewScene *editor, const char *path, GtkWindow *dialog);

}  // namespace kf
