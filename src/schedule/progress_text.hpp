// The lines and descriptions the Progress window shows and reads out, made from what
// read_progress counted.
#pragma once

#include "schedule/progress_counts.hpp"

#include <glib.h>
#include <string>

namespace kf {

// "Learning: L · New: N · Young: Y · Mature: M".
std::string card_counts_line (const CardCounts &counts);

// "87 % (52 of 60)", or "no reviews yet". The share is rounded, except that it never shows
// 100 % with a wrong answer among them, nor 0 % with a right one.
std::string retention_share (const Retention &retention);

// "Right on the first try, last 7 days: … · last 30 days: …".
std::string retention_line (const Progress &progress);

// What a day is called next to today: "today", "yesterday", "tomorrow", else its date, as in
// "19 Dec". `offset` counts days from today.
std::string day_name (GDateTime *now, int offset);

// The short label under a bar: "today", else the date.
std::string day_label (GDateTime *now, int offset);

// "Answers in the last 30 days: today 12 right, 3 wrong; yesterday …": every day with answers,
// newest first, then how many days had none.
std::string answers_description (const Progress &progress, GDateTime *now);

// "Cards due in the next 30 days: today 14 (overdue included); tomorrow 9; …".
std::string due_description (const Progress &progress, GDateTime *now);

}  // namespace kf
