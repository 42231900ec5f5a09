// One row of the card list: a card's picture, word, reading and translation, a switch for its
// learning flag and the buttons "edit" and "delete".
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_CARD_ENTRY (card_entry_get_type ())
G_DECLARE_FINAL_TYPE (CardEntry, card_entry, KF, CARD_ENTRY, GtkWidget)

// An empty row: empty texts, the switch off.
GtkWidget *card_entry_new (void);

// Shows the picture at `path` in the image, decoded at the row's picture size off the main
// thread; the image is empty until it arrives, unless it is cached. An unloadable path shows
// the broken-image icon. The row's `imagepath` is left as it is.
void card_entry_show_picture (CardEntry *self, const char *path);

// The children that the card list connects its row actions to.
GtkButton *card_entry_get_edit_button (CardEntry *self);
GtkButton *card_entry_get_delete_button (CardEntry *self);
GtkSwitch *card_entry_get_is_learning_switch (CardEntry *self);

G_END_DECLS
