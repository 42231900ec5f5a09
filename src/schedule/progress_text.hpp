// The lines and descriptions the Progress window shows and reads out, made from what
// read_progress counted.
#pragma once

#include "schedule/progress_counts.hpp"
#include "schedule/review_year.hpp"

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

// "Days in a row: N (longest: M)".
std::string streak_line (const ReviewYear &year);

// A day of the calendar as a square's tooltip tells it: "Mon 21 Dec 2026: 12 reviews", or
// "…: no reviews". `offset` counts days from today.
std::string calendar_day_text (GDateTime *now, int offset, std::uint32_t reviews);

// "Reviews in the last 365 days: 212 days studied; the busiest Tue 3 Mar 2026 with 87 reviews."
// (the latest of equally busy days), or that there were none.
std::string calendar_description (const ReviewYear &year, GDateTime *now);

}  // namespace kf
