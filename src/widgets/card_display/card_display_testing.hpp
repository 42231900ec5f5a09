// What only the tests of the card quiz's display use: a display of its own, outside the quiz
// window whose template holds the real one.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

GtkWidget *card_display_new (void);

G_END_DECLS
