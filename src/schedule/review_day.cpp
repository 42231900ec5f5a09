#include "review_day.hpp"

#include "fsrs_scheduler.hpp"

#include <algorithm>
#include <memory>

namespace kf {
namespace {

using DateTimePtr = std::unique_ptr<GDateTime, decltype (&g_date_time_unref)>;

DateTimePtr
local_time (std::int64_t ms, GTimeZone *zone)
{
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
  g_autoptr (GDateTime) start = g_date_time_new (zone, g_date_time_get_year (moved), g_date_time_get_month (moved),
                                                 g_date_time_get_day_of_month (moved), review_day_start_hour, 0, 0);
  return g_date_time_to_unix (start) * 1000;
}

std::string
counted (std::int64_t n, const char *one, const char *many)
{
  return std::to_string (n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::int64_t
review_day_start (std::int64_t now, GTimeZone *zone)
{
  const DateTimePtr local = local_time (now, zone);
  const std::int64_t today = four_o_clock (local.get (), 0, zone);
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
  const std::int64_t minutes = std::max<std::int64_t> (wait_ms / ms_per_minute, 1);
  std::string wait;
  if (minutes < 60)
    wait = counted (minutes, "minute", "minutes");
  else if (minutes < 24 * 60)
    wait = counted (minutes / 60, "hour", "hours");
  else
    wait = counted (minutes / (24 * 60), "day", "days");
  return "Nothing is due now. The next card is due in " + wait + ".";
}

std::string
due_new_line (std::int64_t due, std::int64_t new_allowed)
{
  return "Due: " + std::to_string (due) + " · New: " + std::to_string (new_allowed);
}

}  // namespace kf
