#include "progress_text.hpp"

#include "i18n.hpp"

#include <string>

namespace kf {
namespace {

std::string
number (std::uint64_t n)
{
  return std::to_string (n);
}

// The other days, counted at the end of a description: the format chosen for their number,
// after the list of days or, when none was listed, on its own.
std::string
other_days (int days, const char *format, bool any_listed)
{
  if (days == 0)
    return "";
  return (any_listed ? "; " : " ") + format_text (format, days);
}

std::string
calendar_date (GDateTime *now, int offset)
{
  GDateTime *start = day_start (now, offset);
  // TRANSLATORS: a day of the Progress window's calendar, as g_date_time_format writes it:
  // "Mon 21 Dec 2026" (%a the weekday's short name, %-d the day without a leading zero, %b the
  // month's short name, %Y the year).
  /* xgettext:no-c-format */
  char *date = g_date_time_format (start, _("%a %-d %b %Y"));
  std::string text = date ? date : "";
  g_free (date);
  g_date_time_unref (start);
  return text;
}

}  // namespace

std::string
card_counts_line (const CardCounts &counts)
{
  return format_text (_("Learning: %s · New: %s · Young: %s · Mature: %s"), number (counts.learning).c_str (),
                      number (counts.fresh).c_str (), number (counts.young).c_str (), number (counts.mature).c_str ());
}

std::string
retention_share (const Retention &retention)
{
  if (retention.reviews == 0)
    return _("no reviews yet");
  const std::uint64_t right = retention.right, reviews = retention.reviews;
  std::uint64_t percent = (right * 200 + reviews) / (reviews * 2);
  if (percent == 100 && right < reviews)
    percent = 99;
  else if (percent == 0 && right > 0)
    percent = 1;
  // TRANSLATORS: the share of right answers, then how many of how many: "87 % (52 of 60)".
  return format_text (_("%s %% (%s of %s)"), number (percent).c_str (), number (right).c_str (),
                      number (reviews).c_str ());
}

std::string
retention_line (const Progress &progress)
{
  return format_text (_("Right on the first try, last 7 days: %s · last 30 days: %s"),
                      retention_share (progress.last_7_days).c_str (), retention_share (progress.last_30_days).c_str ());
}

std::string
day_label (GDateTime *now, int offset)
{
  if (offset == 0)
    return _("today");
  GDateTime *start = day_start (now, offset);
  // TRANSLATORS: a day under a bar of the Progress window's charts, as g_date_time_format
  // writes it: "19 Dec" (%-d the day without a leading zero, %b the month's short name).
  /* xgettext:no-c-format */
  char *text = g_date_time_format (start, _("%-d %b"));
  std::string label = text ? text : "";
  g_free (text);
  g_date_time_unref (start);
  return label;
}

std::string
day_name (GDateTime *now, int offset)
{
  if (offset == -1)
    return _("yesterday");
  if (offset == 1)
    return _("tomorrow");
  return day_label (now, offset);
}

std::string
answers_description (const Progress &progress, GDateTime *now)
{
  std::string text = _("Answers in the last 30 days:");
  int listed = 0;
  for (int i = progress_days - 1; i >= 0; --i)
    {
      const DayAnswers &day = progress.answers[i];
      if (day.right + day.wrong == 0)
        continue;
      // TRANSLATORS: a day of the answers chart read out: "today 12 right, 3 wrong".
      text += (listed++ ? "; " : " ")
              + format_text (_("%s %s right, %s wrong"), day_name (now, i - (progress_days - 1)).c_str (),
                             number (day.right).c_str (), number (day.wrong).c_str ());
    }
  const auto others = static_cast<gulong> (progress_days - listed);
  const char *none = listed > 0 ? g_dngettext (GETTEXT_PACKAGE, "no answers on the other %d day",
                                               "no answers on the other %d days", others)
                                : g_dngettext (GETTEXT_PACKAGE, "no answers on all %d day", "no answers on all %d days",
                                               others);
  return text + other_days (progress_days - listed, none, listed > 0) + ".";
}

std::string
due_description (const Progress &progress, GDateTime *now)
{
  std::string text = _("Cards due in the next 30 days:");
  int listed = 0;
  for (int i = 0; i < progress_days; ++i)
    {
      if (progress.due[i] == 0)
        continue;
      text += (listed++ ? "; " : " ") + day_name (now, i) + " " + number (progress.due[i]);
      if (i == 0)
        // TRANSLATORS: after today's number of cards due in the due chart read out.
        text += _(" (overdue included)");
    }
  const auto others = static_cast<gulong> (progress_days - listed);
  const char *none = listed > 0
                       ? g_dngettext (GETTEXT_PACKAGE, "none on the other %d day", "none on the other %d days", others)
                       : g_dngettext (GETTEXT_PACKAGE, "none on all %d day", "none on all %d days", others);
  return text + other_days (progress_days - listed, none, listed > 0) + ".";
}

std::string
streak_line (const ReviewYear &year)
{
  return format_text (_("Days in a row: %s (longest: %s)"), number (year.streak).c_str (),
                      number (year.longest).c_str ());
}

std::string
calendar_day_text (GDateTime *now, int offset, std::uint32_t reviews)
{
  const std::string day = calendar_date (now, offset);
  if (reviews == 0)
    // TRANSLATORS: a day of the calendar without reviews: "Mon 21 Dec 2026: no reviews".
    return format_text (_("%s: no reviews"), day.c_str ());
  // TRANSLATORS: a day of the calendar: "Mon 21 Dec 2026: 12 reviews".
  return format_text (g_dngettext (GETTEXT_PACKAGE, "%s: %s review", "%s: %s reviews", reviews), day.c_str (),
                      number (reviews).c_str ());
}

std::string
calendar_description (const ReviewYear &year, GDateTime *now)
{
  std::uint32_t studied = 0;
  int busiest = -1;
  for (int i = 0; i < calendar_days; ++i)
    if (year.reviews[i] != 0)
      {
        ++studied;
        if (busiest < 0 || year.reviews[i] >= year.reviews[busiest])
          busiest = i;
      }
  const std::string text = _("Reviews in the last 365 days:");
  if (busiest < 0)
    return text + " " + _("no days studied.");
  const std::uint32_t most = year.reviews[busiest];
  const std::string day = calendar_date (now, busiest - (calendar_days - 1));
  // TRANSLATORS: the calendar read out: "Reviews in the last 365 days: 212 days studied; the
  // busiest Tue 3 Mar 2026 with 87 reviews."
  return text + " "
         + format_text (g_dngettext (GETTEXT_PACKAGE, "%s day studied", "%s days studied", studied),
                        number (studied).c_str ())
         + "; "
         + format_text (g_dngettext (GETTEXT_PACKAGE, "the busiest %s with %s review", "the busiest %s with %s reviews",
                                     most),
                        day.c_str (), number (most).c_str ())
         + ".";
}

}  // namespace kf
