// What fitting the scheduler's parameters learns from: the review log read as the reference
// optimiser (fsrs-rs, the npm package @open-spaced-repetition/binding) reads one. Each direction
// a card is asked in is a card of its own. A card's reviews, in time order from the last time it
// was learnt from new, are each a rating and the whole review days (from 04:00 local time) since
// the review before; the first has 0. Every review that comes a day or more after the one before
// is an item: the recall the model predicts for it from the reviews before, against whether it
// was remembered. Reviews on the same day as the one before (learning steps) are not items, but
// they stay in the history the later items are predicted from, as they do in the reference.
#pragma once

#include <glib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <vector>

namespace kf {

// One row of the review log as the fit reads it.
struct LoggedReview
{
  std::int64_t card_id = 0;
  int direction = 0;
  std::int64_t reviewed_at = 0;  // UTC milliseconds
  int rating = 0;
  int state_before = 0;  // 0 new, 1 learning, 2 review, 3 relearning
  double stability = 0;
  double difficulty = 0;
  // A column that was not a number (a damaged store, or another program's row).
  bool unreadable = false;
};

struct FitReview
{
  int rating = 0;      // 1 to 4
  int delta_days = 0;  // review days since the card's review before; 0 for its first
};

// The rows the fit leaves out, by the first reason each has.
struct LeftOutReviews
{
  std::size_t in_future = 0;         // after the time of the fit
  std::size_t same_millisecond = 0;  // a second row of the same card at the same time
  std::size_t bad_rating = 0;        // not 1 to 4
  std::size_t bad_memory = 0;        // stability or difficulty NaN, negative or out of FSRS's bounds
  std::size_t unreadable = 0;        // a column that is not a number

  std::size_t total () const { return in_future + same_millisecond + bad_rating + bad_memory + unreadable; }
};

struct FitItems
{
  // Every card's reviews one after another; card i's are [card_starts[i], card_starts[i + 1]).
  std::vector<FitReview> reviews;
  std::vector<std::size_t> card_starts{0};
  std::size_t item_count = 0;
  LeftOutReviews left_out;
  // Sound rows not used: those of a card before the last time it was learnt from new, and those
  // of a card whose log does not begin with its first learning (an imported history cut short).
  std::size_t unused_reviews = 0;

  std::size_t card_count () const { return card_starts.size () - 1; }
};

// The items of `rows` (in any order), read at `now` (UTC milliseconds), days starting at 04:00
// in `zone`.
FitItems build_fit_items (std::vector<LoggedReview> rows, std::int64_t now, GTimeZone *zone);

// Every row of the store's review log; none for a store that never scheduled.
// With `cancel`, the reading stops soon after it is set, with the rows read so far.
std::vector<LoggedReview> read_logged_reviews (sqlite3 *db, const std::atomic<bool> *cancel = nullptr);

}  // namespace kf
