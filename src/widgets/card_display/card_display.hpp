// Shows the card being asked in the card quiz: its picture, two hidden labels and the entry.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_CARD_DISPLAY (card_display_get_type ())
G_DECLARE_FINAL_TYPE (CardDisplay, card_display, KF, CARD_DISPLAY, GtkWidget)

G_END_DECLS
