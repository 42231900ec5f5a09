#include "review_forecast.hpp"

#include "db.hpp"
#include "i18n.hpp"
#include "schedule/progress_counts.hpp"
#include "schedule/schedule_queries.hpp"

#include <algorithm>

namespace kf {
namespace {

// A card answered Good every day still takes at least a day between reviews once out of its
// steps, so 30 days hold far fewer; the bound only keeps a damaged schedule from looping.
constexpr int most_reviews_per_card = 100;

std::string
scheduled_cards_statement (CardDirection direction)
{
  const std::string candidate = direction == CardDirection::word ? sql::quiz_candidate : sql::meaning_candidate;
  // The schedules lead, as in the Progress window's counts: there are fewer of them than cards.
  return std::string ("SELECT s.state, s.step, s.due, s.stability, s.difficulty, s.scheduled_days, s.reps, "
                      "s.lapses, s.last_review FROM ")
         + sql::direction_queries (direction).table + " AS s CROSS JOIN cards AS c ON c.id = s.card_id WHERE "
         + candidate + " AND s.state <> 0";
}

}  // namespace

std::vector<CardSchedule>
read_scheduled_cards (sqlite3 *db, CandidateFilter cards)
{
  std::vector<CardSchedule> found;
  for (const CardDirection direction : { CardDirection::word, CardDirection::meaning })
    {
      if (!asks (cards.directions, direction) || !has_direction_schedules (db, direction))
        continue;
      Statement statement = prepare (db, scheduled_cards_statement (direction).c_str ());
      if (direction == CardDirection::word)
        bind_candidate_filter (db, statement.get (), cards);
      sqlite3_stmt *row = statement.get ();
      int rc;
      while ((rc = sqlite3_step (row)) == SQLITE_ROW)
        found.push_back (schedule_of_row (row));
      if (rc != SQLITE_DONE)
        fail (db);
    }
  return found;
}

std::uint64_t
forecast_reviews (const std::vector<CardSchedule> &cards, std::int64_t now, std::int64_t until,
                  const FsrsScheduler &scheduler)
{
  std::uint64_t reviews = 0;
  for (const CardSchedule &stored : cards)
    {
      std::int64_t at = std::max (stored.due, now);
      if (at >= until)
        continue;
      if (!is_sound_schedule (stored))
        {
          ++reviews;
          continue;
        }
      CardSchedule card = stored;
      for (int n = 0; n < most_reviews_per_card && at < until; ++n)
        {
          ++reviews;
          // The card's id only seeds the fuzz, which is off.
          card = scheduler.review (card, 0, at, Rating::good).after;
          at = std::max (card.due, at + 1);
        }
    }
  return reviews;
}

std::uint64_t
reviews_a_day (const std::vector<CardSchedule> &cards, GDateTime *now, double desired_retention)
{
  const FsrsScheduler scheduler ({ .enable_fuzz = false, .desired_retention = desired_retention });
  const std::int64_t from = g_date_time_to_unix (now) * 1000 + g_date_time_get_microsecond (now) / 1000;
  const std::uint64_t reviews = forecast_reviews (cards, from, day_start_ms (now, progress_days), scheduler);
  return (reviews + progress_days / 2) / progress_days;
}

std::string
reviews_a_day_line (std::uint64_t reviews)
{
  // Translators: what the desired retention chosen costs, beside it in the setup window.
  return format_text (g_dngettext (GETTEXT_PACKAGE, "About %s review a day over the next 30 days",
                                   "About %s reviews a day over the next 30 days", reviews),
                      std::to_string (reviews).c_str ());
}

}  // namespace kf
