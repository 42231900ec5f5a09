// What only the tests and benchmarks of the card list's row widget use: its picture and label
// children, and loading the picture its own `imagepath` names.
#pragma once

#include "card_entry.hpp"

G_BEGIN_DECLS

GtkImage *card_entry_get_image (CardEntry *self);
GtkLabel *card_entry_get_hieroglyph_label (CardEntry *self);
GtkLabel *card_entry_get_reading_label (CardEntry *self);
GtkLabel *card_entry_get_translation_label (CardEntry *self);

// Loads the picture named by `imagepath` into the image; an unloadable path shows the
// broken-image icon.
void card_entry_refresh_image (CardEntry *self);

G_END_DECLS
