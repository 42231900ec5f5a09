// The card editor in its two modes, and everything its buttons do: choosing a picture, storing
// it under its content's name, saving an edited card. The window that opens an editor learns of
// its Done through the function it passes in, so the editor knows nothing of that window.
#pragma once

#include "ui/cards/new/memory_cards_new_scene.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <gtk/gtk.h>

namespace kf {

// Runs at the end of an editor's Done step, given the window that opened the editor. The
// editor belongs to that window's application and holds a reference to it until it closes.
using AfterEditorDone = void (*) (GtkWindow *opener);
// Runs in an editor's Done step just before it writes the cards with the word.
using BeforeEditorSaves = void (*) (GtkWindow *opener, const char *word);

// The empty editor: Done stores the chosen picture for the cards with the typed word, marks
// them as being learnt, then calls after_done. It adds no card and stays open.
void open_empty_card_editor (GtkWindow *opener, AfterEditorDone after_done);

// The editor filled from the item: Done stores the chosen picture, calls before_saves (when
// given) with the word, saves word, reading and translation, gives the saved card the picture
// and marks it as being learnt, writes the texts into the item, calls after_done and closes.
void open_card_editor_on_item (GtkWindow *opener, CardItem *item, AfterEditorDone after_done,
                               BeforeEditorSaves before_saves = nullptr);

// What follows an accepted choice of file: the path is printed and kept, the dialog (if any)
// closed, the picture shown, the image store folder made sure of, and Done armed to store the
// file. The file chooser calls it with its own dialog.
void take_chosen_path (MemoryCardsNewScene *editor, const char *path, GtkWindow *dialog);

}  // namespace kf
