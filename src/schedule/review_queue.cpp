#include "review_queue.hpp"

#include <algorithm>

namespace kf {

QueueChoice
choose_next_card (const QueueFacts &facts)
{
  QueueChoice choice;
  choice.due = facts.due_count;
  const std::int64_t allowance = std::max<std::int64_t> (facts.new_per_day - facts.new_reviewed_today, 0);
  choice.new_allowed = std::min (allowance, facts.new_candidates);

  if (facts.earliest_due && *facts.earliest_due <= facts.now)
    choice.step = QueueStep::ask_due;
  else if (choice.new_allowed > 0)
    choice.step = QueueStep::ask_new;
  else
    {
      // New cards held back by today's allowance come back when the next day starts; with no
      // allowance at all they never come, and do not count as a next card.
      std::optional<std::int64_t> next = facts.earliest_due;
      if (facts.new_candidates > 0 && facts.new_per_day > 0)
        next = next ? std::min (*next, facts.next_day_start) : facts.next_day_start;
      if (next)
        {
          choice.step = QueueStep::wait;
          choice.wait_ms = *next - facts.now;
        }
    }
  return choice;
}

}  // namespace kf
