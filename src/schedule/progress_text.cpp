#include "progress_text.hpp"

#include <string>

namespace kf {
namespace {

std::string
number (std::uint64_t n)
{
  return std::to_string (n);
}

// The other days, counted at the end of a description.
std::string
other_days (int days, const char *what, bool any_listed)
{
  if (days == 0)
    return "";
  const std::string which = any_listed ? "the other " : "all ";
  return std::string (any_listed ? "; " : " ") + what + " on " + which + number (days) + (days == 1 ? " day" : " days");
}

}  // namespace

std::string
card_counts_line (const CardCounts &counts)
{
  return "Learning: " + number (counts.learning) + " · New: " + number (counts.fresh) + " · Young: "
         + number (counts.young) + " · Mature: " + number (counts.mature);
}

std::string
retention_share (const Retention &retention)
{
  if (retention.reviews == 0)
    return "no reviews yet";
  const std::uint64_t right = retention.right, reviews = retention.reviews;
  std::uint64_t percent = (right * 200 + reviews) / (reviews * 2);
  if (percent == 100 && right < reviews)
    percent = 99;
  else if (percent == 0 && right > 0)
    percent = 1;
  return number (percent) + " % (" + number (right) + " of " + number (reviews) + ")";
}

std::string
retention_line (const Progress &progress)
{
  return "Right on the first try, last 7 days: " + retention_share (progress.last_7_days)
         + " · last 30 days: " + retention_share (progress.last_30_days);
}

std::string
day_label (GDateTime *now, int offset)
{
  if (offset == 0)
    return "today";
  GDateTime *start = day_start (now, offset);
  char *text = g_date_time_format (start, "%-d %b");
  std::string label = text ? text : "";
  g_free (text);
  g_date_time_unref (start);
  return label;
}

std::string
day_name (GDateTime *now, int offset)
{
  if (offset == -1)
    return "yesterday";
  if (offset == 1)
    return "tomorrow";
  return day_label (now, offset);
}

std::string
answers_description (const Progress &progress, GDateTime *now)
{
  std::string text = "Answers in the last 30 days:";
  int listed = 0;
  for (int i = progress_days - 1; i >= 0; --i)
    {
      const DayAnswers &day = progress.answers[i];
      if (day.right + day.wrong == 0)
        continue;
      text += (listed++ ? "; " : " ") + day_name (now, i - (progress_days - 1)) + " " + number (day.right)
              + " right, " + number (day.wrong) + " wrong";
    }
  return text + other_days (progress_days - listed, "no answers", listed > 0) + ".";
}

std::string
due_description (const Progress &progress, GDateTime *now)
{
  std::string text = "Cards due in the next 30 days:";
  int listed = 0;
  for (int i = 0; i < progress_days; ++i)
    {
      if (progress.due[i] == 0)
        continue;
      text += (listed++ ? "; " : " ") + day_name (now, i) + " " + number (progress.due[i]);
      if (i == 0)
        text += " (overdue included)";
    }
  return text + other_days (progress_days - listed, "none", listed > 0) + ".";
}

}  // namespace kf
