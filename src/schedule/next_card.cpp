#include "next_card.hpp"

#include "schedule/review_day.hpp"

#include <vector>

namespace kf {

CandidateFilter
quiz_candidates (const CardQuizOptions &options)
{
  return { .meaning_prompt = options.is_meaning_prompt_enabled };
}

QueueChoice
next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                     const EachQueueCard &each_card)
{
  const CandidateFilter filter = quiz_candidates (options);
  QueueFacts facts;
  facts.now = now;
  facts.new_per_day = options.new_cards_per_day;
  facts.next_day_start = next_review_day_start (now, zone);
  facts.new_reviewed_today = count_new_reviews_since (db, review_day_start (now, zone));
  const QueueReads reads = read_queue (db, now, filter);
  facts.due_count = reads.due_count;
  facts.new_candidates = static_cast<std::int64_t> (reads.new_ids.size ());
  facts.earliest_due = reads.earliest_due;

  const QueueChoice choice = choose_next_card (facts);
  if (choice.step == QueueStep::ask_due)
    read_queue_card (db, reads.earliest_card_id, each_card);
  else if (choice.step == QueueStep::ask_new)
    {
      const auto pick = static_cast<std::size_t> (g_random_int_range (0, static_cast<gint32> (reads.new_ids.size ())));
      read_queue_card (db, reads.new_ids[pick], each_card);
    }
  return choice;
}

}  // namespace kf
