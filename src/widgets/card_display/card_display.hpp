// Shows the card being asked in the card quiz: its picture, two hidden labels and the entry.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_CARD_DISPLAY (card_display_get_type ())
G_DECLARE_FINAL_TYPE (CardDisplay, card_display, KF, CARD_DISPLAY, GtkWidget)

// Shows the picture named by "imagepath"; with an empty path, shows the error label instead and
// keeps the picture. Setting the properties alone changes nothing on screen.
void card_display_show_card (CardDisplay *self);

// Asks the card by its meaning: shows "translation" in place of the picture, which stays hidden
// with the missing-picture label until the next show_card.
void card_display_show_meaning (CardDisplay *self);

// The card asked for its meaning: its word in large type, and its picture if it has one.
void card_display_show_word (CardDisplay *self);

// The answer shown: the whole card, its picture (if it has one), word, reading and translation.
void card_display_show_answer (CardDisplay *self);

// Whether the answer is typed: without, the entry and the wrong answer's line are hidden, and the
// card is put by show_card, show_meaning or show_word and then shown whole by show_answer.
void card_display_set_typing (CardDisplay *self, gboolean typing);

// With `enabled`, romaji typed into the answer entry turn into kana as they are typed and the
// entry says so in its placeholder; without, the entry takes its text as typed.
void card_display_set_romaji_input (CardDisplay *self, gboolean enabled);

// An empty entry with nothing to undo, and no line of a wrong answer: the card is asked anew.
void card_display_clear_answer (CardDisplay *self);

// The children the owner works on: the entry it takes answers from, and the label for the
// feedback on a wrong answer.
GtkEntry *card_display_get_answer_entry (CardDisplay *self);
GtkLabel *card_display_get_incorrect_message (CardDisplay *self);

G_END_DECLS
