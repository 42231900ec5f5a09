// One row of the card list: a card's picture, word, reading and translation, a switch for its
// learning flag and the buttons "edit" and "delete".
#pragma once

#include <gtk/gtk.h>

#include "card.hpp"

G_BEGIN_DECLS

#define KF_TYPE_CARD_ENTRY (card_entry_get_type ())
G_DECLARE_FINAL_TYPE (CardEntry, card_entry, KF, CARD_ENTRY, GtkWidget)

// An empty row: empty texts, the switch off.
GtkWidget *card_entry_new (void);

// Loads the picture named by `imagepath` into the image; an unloadable path shows the
// broken-image icon.
void card_entry_refresh_image (CardEntry *self);

// Shows the picture at `path` in the image, decoded at the row's picture size off the main
// thread; the image is empty until it arrives, unless it is cached. An unloadable path shows
// the broken-image icon. The row's `imagepath` is left as it is.
void card_entry_show_picture (CardEntry *self, const char *path);

// The children that the card list fills and connects its row actions to.
GtkImage *card_entry_get_image (CardEntry *self);
GtkLabel *card_entry_get_hieroglyph_label (CardEntry *self);
GtkLabel *card_entry_get_reading_label (CardEntry *self);
GtkLabel *card_entry_get_translation_label (CardEntry *self);
GtkButton *card_entry_get_edit_button (CardEntry *self);
GtkButton *card_entry_get_delete_button (CardEntry *self);
GtkSwitch *card_entry_get_is_learning_switch (CardEntry *self);

G_END_DECLS

// A row showing the card: its five properties set from the card's values.
GtkWidget *card_entry_new_from_card (const kf::Card &card);
