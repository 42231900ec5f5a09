#include "next_card.hpp"

#include "schedule/review_day.hpp"

#include <vector>

namespace kf {

QueueChoice
next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                     const EachQueueCard &each_card)
{
  const CandidateFilter filter { .meaning_prompt = options.is_meaning_prompt_enabled };
  QueueFacts facts;
  facts.now = now;
  facts.new_per_day = options.new_cards_per_day;
  facts.next_day_start = next_review_day_start (now, zone);
  facts.new_reviewed_today = count_new_reviews_since (db, review_day_start (now, zone));
  facts.due_count = count_due_cards (db, now, filter);
  const std::vector<std::int64_t> new_ids = new_card_ids (db, filter);
  facts.new_candidates = static_cast<std::int64_t> (new_ids.size ());
  // The card due first is read either way: it is the one asked when due, and its due time is
  // the wait otherwise.
  std::int64_t due_card_id = -1;
  facts.earliest_due = earliest_due (db, filter, [&] (std::int64_t card_id, const CardRow &) { due_card_id = card_id; });

  const QueueChoice choice = choose_next_card (facts);
  if (choice.step == QueueStep::ask_due)
    read_queue_card (db, due_card_id, each_card);
  else if (choice.step == QueueStep::ask_new)
    read_queue_card (db, new_ids[static_cast<std::size_t> (g_random_int_range (0, static_cast<gint32> (new_ids.size ())))],
                     each_card);
  return choice;
}

}  // namespace kf
