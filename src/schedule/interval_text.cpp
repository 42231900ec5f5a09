/*
 * Turns a wait in milliseconds into a short translated text by trying units from minutes up to
 * years and returning at the first whose rounded count stays under its limit. Each try rounds the
 * original wait afresh rather than the previous count, so rounding errors don't add up.
 */
#include "interval_text.hpp"

#include "fsrs_scheduler.hpp"
#include "i18n.hpp"

#include <algorithm>

namespace kf {
namespace {

constexpr std::int64_t ms_per_hour = 60 * ms_per_minute;
// 365.25 days, and a twelfth and a tenth of it: whole milliseconds, so the arithmetic stays
// exact.
constexpr std::int64_t ms_per_year = ms_per_day * 1461 / 4;
constexpr std::int64_t ms_per_month = ms_per_year / 12;
constexpr std::int64_t ms_per_tenth_year = ms_per_year / 10;

// `wait` in `unit`s, to the nearest, a half up.
std::int64_t
rounded (std::int64_t wait, std::int64_t unit)
{
  return (wait + unit / 2) / unit;
}

unsigned long
plural_count (std::int64_t count)
{
  return static_cast<unsigned long> (count);
}

}  // namespace

std::string
interval_text (std::int64_t wait_ms)
{
  // Zero and negative waits become one minute too, which keeps rounded () on positive numbers,
  // where adding half a unit before the truncating division rounds correctly.
  const std::int64_t wait = std::max (wait_ms, ms_per_minute);
  const std::int64_t minutes = rounded (wait, ms_per_minute);
  if (minutes < 60)
    return format_text (g_dngettext (GETTEXT_PACKAGE, "%s min", "%s min", plural_count (minutes)),
                        count_text (minutes).c_str ());
  const std::int64_t hours = rounded (wait, ms_per_hour);
  if (hours < 24)
    return format_text (g_dngettext (GETTEXT_PACKAGE, "%s h", "%s h", plural_count (hours)),
                        count_text (hours).c_str ());
  const std::int64_t days = rounded (wait, ms_per_day);
  if (days < 30)
    return format_text (g_dngettext (GETTEXT_PACKAGE, "%s day", "%s days", plural_count (days)),
                        count_text (days).c_str ());
  const std::int64_t months = rounded (wait, ms_per_month);
  if (months < 12)
    return format_text (g_dngettext (GETTEXT_PACKAGE, "%s mo", "%s mo", plural_count (months)),
                        count_text (months).c_str ());
  // A wait gets here from 11.5 months on, which is 9.58 tenths and rounds to 10, so the text
  // starts at "1 y" and never shows "0.9 y".
  const std::int64_t tenths = rounded (wait, ms_per_tenth_year);
  if (tenths < 100 && tenths % 10 != 0)
    {
      // The locale's decimal mark.
      g_autofree char *number = g_strdup_printf ("%.1f", static_cast<double> (tenths) / 10);
      return format_text (g_dngettext (GETTEXT_PACKAGE, "%s y", "%s y", plural_count (tenths / 10 + 1)), number);
    }
  // From 100 tenths on the years are rounded from the wait itself: 10.46 years is 105 tenths,
  // which rounded again would give 11 instead of 10.
  const std::int64_t years = tenths < 100 ? tenths / 10 : rounded (wait, ms_per_year);
  return format_text (g_dngettext (GETTEXT_PACKAGE, "%s y", "%s y", plural_count (years)), count_text (years).c_str ());
}

}  // namespace kf
