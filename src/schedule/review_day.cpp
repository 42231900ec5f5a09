/*
 * Turns a time into the 04:00 boundaries around it and puts waits and counts into words. Both
 * boundary functions convert the time to the zone's calendar date, build 04:00 on that date, and
 * step one day back or on when the time lies on the other side of it. The texts are worked out
 * from numbers alone.
 */
#include "review_day.hpp"

#include "fsrs_scheduler.hpp"
#include "i18n.hpp"

#include <algorithm>
#include <memory>

namespace kf {
namespace {

using DateTimePtr = std::unique_ptr<GDateTime, decltype (&g_date_time_unref)>;

DateTimePtr
local_time (std::int64_t ms, GTimeZone *zone)
{
  // Rounds down before 1970 too, where plain division would round towards zero: -1 ms gives -(1000
  // / 1000) = -1 second, not 0.
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  g_autoptr (GDateTime) utc = g_date_time_new_from_unix_utc (seconds);
  return DateTimePtr (g_date_time_to_timezone (utc, zone), g_date_time_unref);
}

// 04:00 on the local calendar day `day`, `days_later` days on.
std::int64_t
four_o_clock (GDateTime *day, int days_later, GTimeZone *zone)
{
  g_autoptr (GDateTime) midday = g_date_time_new (zone, g_date_time_get_year (day), g_date_time_get_month (day),
                                                  g_date_time_get_day_of_month (day), 12, 0, 0);
  // Days are added at midday, where no change of clocks can move the date.
  g_autoptr (GDateTime) moved = g_date_time_add_days (midday, days_later);
  // Built from the date instead of by adding 24 hours, so the start stays at 04:00 local time when
  // a change of clocks makes the day 23 or 25 hours long.
  g_autoptr (GDateTime) start = g_date_time_new (zone, g_date_time_get_year (moved), g_date_time_get_month (moved),
                                                 g_date_time_get_day_of_month (moved), review_day_start_hour, 0, 0);
  return g_date_time_to_unix (start) * 1000;
}

}  // namespace

std::int64_t
review_day_start (std::int64_t now, GTimeZone *zone)
{
  const DateTimePtr local = local_time (now, zone);
  const std::int64_t today = four_o_clock (local.get (), 0, zone);
  // At 02:00 on the 10th, today's 04:00 is still ahead, so the day began at 04:00 on the 9th; at
  // 04:00 exactly the new day has begun.
  return now >= today ? today : four_o_clock (local.get (), -1, zone);
}

std::int64_t
next_review_day_start (std::int64_t now, GTimeZone *zone)
{
  const DateTimePtr local = local_time (now, zone);
  const std::int64_t today = four_o_clock (local.get (), 0, zone);
  return now >= today ? four_o_clock (local.get (), 1, zone) : today;
}

std::string
nothing_due_text (std::int64_t wait_ms)
{
  // A wait of zero or below also becomes 1 minute.
  const std::int64_t minutes = std::max<std::int64_t> (wait_ms / ms_per_minute, 1);
  // Whole sentences, so that each language can bend the unit as its count asks.
  if (minutes < 60)
    return format_text (g_dngettext (GETTEXT_PACKAGE, "Nothing is due now. The next card is due in %lld minute.",
                                     "Nothing is due now. The next card is due in %lld minutes.", minutes),
                        static_cast<long long> (minutes));
  const std::int64_t hours = minutes / 60;
  if (hours < 24)
    return format_text (g_dngettext (GETTEXT_PACKAGE, "Nothing is due now. The next card is due in %lld hour.",
                                     "Nothing is due now. The next card is due in %lld hours.", hours),
                        static_cast<long long> (hours));
  // Each unit drops its remainder: 119 minutes reads as 1 hour, 47 hours as 1 day.
  const std::int64_t days = hours / 24;
  return format_text (g_dngettext (GETTEXT_PACKAGE, "Nothing is due now. The next card is due in %lld day.",
                                   "Nothing is due now. The next card is due in %lld days.", days),
                      static_cast<long long> (days));
}

std::string
due_new_line (std::int64_t due, std::int64_t new_allowed)
{
  return format_text (_("Due: %lld · New: %lld"), static_cast<long long> (due), static_cast<long long> (new_allowed));
}

}  // namespace kf
