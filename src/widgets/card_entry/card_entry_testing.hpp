// What only the tests and benchmarks of the card list's row widget use: its picture and label
// children, and loading the picture its own `imagepath` names.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// Declared by card_entry.hpp too; named here so that this header needs nothing of it.
typedef struct _CardEntry CardEntry;

GtkImage *card_entry_get_image (CardEntry *self);
GtkLabel *card_entry_get_hieroglyph_label (CardEntry *self);
GtkLabel *card_entry_get_reading_label (CardEntry *self);
GtkLabel *card_entry_get_translation_label (CardEntry *self);

// Loads the picture named by `imagepath` into the image; an unloadable path shows the
// broken-image icon.
void card_entry_refresh_image (CardEntry *self);

G_END_DECLS
