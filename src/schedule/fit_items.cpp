#include "fit_items.hpp"

#include "review_day.hpp"
#include "schedule_sql.hpp"
#include "schedule_store.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kf {
namespace {

constexpr std::int64_t ms_per_hour = 3600 * 1000;
constexpr std::int64_t ms_per_review_day = 24 * ms_per_hour;
// FSRS's bounds of a memory state.
constexpr double stability_low = 0.001;
constexpr double stability_high = 36500;

std::int64_t
floor_div (std::int64_t a, std::int64_t b)
{
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The review day of `ms`, as the reference numbers them: local time, shifted back by the hour a
// day starts at, cut into days.
std::int64_t
review_day_number (std::int64_t ms, GTimeZone *zone)
{
  const gint64 seconds = floor_div (ms, 1000);
  const int interval = g_time_zone_find_interval (zone, G_TIME_TYPE_UNIVERSAL, seconds);
  const std::int64_t offset_ms = interval < 0 ? 0 : std::int64_t (g_time_zone_get_offset (zone, interval)) * 1000;
  return floor_div (ms + offset_ms - review_day_start_hour * ms_per_hour, ms_per_review_day);
}

bool
is_learning_from_new (int state_before)
{
  return state_before == 0 || state_before == 1;
}

bool
is_sound_memory (double stability, double difficulty)
{
  // Comparisons with NaN are false.
  return stability >= stability_low && stability <= stability_high && difficulty >= 1 && difficulty <= 10;
}

}  // namespace

FitItems
build_fit_items (std::vector<LoggedReview> rows, std::int64_t now, GTimeZone *zone)
{
  FitItems items;
  std::vector<LoggedReview> sound;
  sound.reserve (rows.size ());
  for (const LoggedReview &row : rows)
    {
      if (row.unreadable)
        ++items.left_out.unreadable;
      else if (row.reviewed_at > now)
        ++items.left_out.in_future;
      else if (row.rating < 1 || row.rating > 4)
        ++items.left_out.bad_rating;
      else if (!is_sound_memory (row.stability, row.difficulty))
        ++items.left_out.bad_memory;
      else
        sound.push_back (row);
    }
  rows.clear ();
  // Stable: of rows at the same millisecond the first written is kept.
  std::stable_sort (sound.begin (), sound.end (), [] (const LoggedReview &a, const LoggedReview &b) {
    return std::tie (a.card_id, a.direction, a.reviewed_at) < std::tie (b.card_id, b.direction, b.reviewed_at);
  });

  std::vector<const LoggedReview *> card;
  const auto add_card = [&] () {
    // The reference starts a card's history at the last time it was learnt from new: a learning
    // review that is its first or follows one that was not.
    std::size_t start = card.size ();
    for (std::size_t i = card.size (); i-- > 0;)
      if (is_learning_from_new (card[i]->state_before) && (i == 0 || !is_learning_from_new (card[i - 1]->state_before)))
        {
          start = i;
          break;
        }
    items.unused_reviews += start;
    if (start == card.size ())
      return;
    std::int64_t previous_day = 0;
    for (std::size_t i = start; i < card.size (); ++i)
      {
        const std::int64_t day = review_day_number (card[i]->reviewed_at, zone);
        const int delta = i == start ? 0 : static_cast<int> (std::max<std::int64_t> (day - previous_day, 0));
        previous_day = day;
        items.reviews.push_back ({card[i]->rating, delta});
        if (delta > 0)
          ++items.item_count;
      }
    items.card_starts.push_back (items.reviews.size ());
  };
  for (std::size_t i = 0; i < sound.size (); ++i)
    {
      const LoggedReview &row = sound[i];
      if (!card.empty () && (card.back ()->card_id != row.card_id || card.back ()->direction != row.direction))
        {
          add_card ();
          card.clear ();
        }
      if (!card.empty () && card.back ()->reviewed_at == row.reviewed_at)
        {
          ++items.left_out.same_millisecond;
          continue;
        }
      card.push_back (&row);
    }
  if (!card.empty ())
    add_card ();
  return items;
}

std::vector<LoggedReview>
read_logged_reviews (sqlite3 *db, const std::atomic<bool> *cancel)
{
  std::vector<LoggedReview> rows;
  if (!has_schedule_tables (db))
    return rows;
  sqlite3_stmt *statement = nullptr;
  // A log made before directions has only the word direction's rows, and no column for it.
  bool has_direction = false;
  if (sqlite3_prepare_v2 (db, sql::count_review_log_direction, -1, &statement, nullptr) == SQLITE_OK
      && sqlite3_step (statement) == SQLITE_ROW)
    has_direction = sqlite3_column_int (statement, 0) > 0;
  sqlite3_finalize (statement);
  statement = nullptr;
  const char *sql = has_direction
                      ? "SELECT card_id, direction, reviewed_at, rating, state_before, stability, difficulty "
                        "FROM review_log ORDER BY id"
                      : "SELECT card_id, 0, reviewed_at, rating, state_before, stability, difficulty "
                        "FROM review_log ORDER BY id";
  if (sqlite3_prepare_v2 (db, sql, -1, &statement, nullptr) != SQLITE_OK)
    return rows;
  const auto is_number = [&] (int column) {
    const int type = sqlite3_column_type (statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  };
  while (sqlite3_step (statement) == SQLITE_ROW)
    {
      // A window that goes away while its count is read must not wait for the whole log.
      if (cancel && rows.size () % 4096 == 0 && cancel->load ())
        break;
      LoggedReview row;
      row.unreadable = !(is_number (0) && is_number (1) && is_number (2) && is_number (3) && is_number (4)
                         && is_number (5) && is_number (6));
      row.card_id = sqlite3_column_int64 (statement, 0);
      row.direction = sqlite3_column_int (statement, 1);
      row.reviewed_at = sqlite3_column_int64 (statement, 2);
      // A rating far out of range must not wrap round into 1 to 4.
      const std::int64_t rating = sqlite3_column_int64 (statement, 3);
      row.rating = rating >= 0 && rating <= 4 ? static_cast<int> (rating) : 0;
      row.state_before = sqlite3_column_int (statement, 4);
      row.stability = sqlite3_column_double (statement, 5);
      row.difficulty = sqlite3_column_double (statement, 6);
      rows.push_back (row);
    }
  sqlite3_finalize (statement);
  return rows;
}

}  // namespace kf
