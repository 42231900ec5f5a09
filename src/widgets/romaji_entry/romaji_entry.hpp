// An entry that turns romaji typed into it into kana as it is typed, for a learner without a
// Japanese input method (the rules are kf::romaji_insertion's). Only the entries given to
// set_romaji_input convert, and only while it is on; every other entry keeps its text.
#pragma once

#include <gtk/gtk.h>

namespace kf {

// Turns the conversion on or off for `entry`; off, the entry's text is exactly what is typed.
// The first call prepares the entry: Enter (its "activate") then settles the letters still
// waiting, a trailing "n" becoming ん, before any handler that was connected after this call
// reads the answer.
void set_romaji_input (GtkEntry *entry, bool enabled) noexcept;

bool is_romaji_input_on (GtkEntry *entry) noexcept;

}  // namespace kf
