/*
 * Collects the queue's counts and times from the store, lets choose_next_card decide on them
 * alone, then reads the chosen card and passes it to the caller's callback. The overload whose
 * callback takes no direction forwards to the other, so both choose in the same way. When the step
 * asks no card, the callback is not called and the returned choice is the whole answer.
 */
#include "next_card.hpp"

#include "schedule/review_day.hpp"

#include <vector>

namespace kf {

CandidateFilter
quiz_candidates (const CardQuizOptions &options, AskedDirections directions)
{
  return { .meaning_prompt = options.is_meaning_prompt_enabled, .directions = directions };
}

QueueChoice
next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                     const EachQueueCard &each_card, AskedDirections directions)
{
  return next_scheduled_card (db, now, zone, options, directions,
                              [&] (std::int64_t card_id, CardDirection, const CardRow &card) {
                                each_card (card_id, card);
                              });
}

QueueChoice
next_scheduled_card (sqlite3 *db, std::int64_t now, GTimeZone *zone, const CardQuizOptions &options,
                     AskedDirections directions, const EachDirectedCard &each_card)
{
  const CandidateFilter filter = quiz_candidates (options, directions);
  QueueFacts facts;
  facts.now = now;
  facts.new_per_day = options.new_cards_per_day;
  // Both day bounds come from the same `now` and zone, so the new cards counted below belong to
  // the day that ends here.
  facts.next_day_start = next_review_day_start (now, zone);
  facts.new_reviewed_today = count_new_reviews_since (db, review_day_start (now, zone));
  const QueueReads reads = read_queue (db, now, filter);
  facts.due_count = reads.due_count;
  const std::size_t new_words = reads.new_ids.size ();
  facts.new_candidates = static_cast<std::int64_t> (new_words + reads.new_meaning_ids.size ());
  facts.earliest_due = reads.earliest_due;

  QueueChoice choice = choose_next_card (facts);
  // Holds `choice` by reference and reads its direction when called, so each branch must set the
  // direction before asking.
  const auto ask = [&] (std::int64_t card_id) {
    read_queue_card (db, card_id, [&] (std::int64_t id, const CardRow &card) { each_card (id, choice.direction, card); });
  };
  if (choice.step == QueueStep::ask_due)
    {
      choice.direction = reads.earliest_direction;
      ask (reads.earliest_card_id);
    }
  else if (choice.step == QueueStep::ask_new)
    {
      // The upper end is exclusive and the range must not be empty, so this step needs at least
      // one new candidate. Words come first in the numbering: with 3 words and 2 meanings, a pick
      // of 4 is new_meaning_ids[1].
      const auto pick = static_cast<std::size_t> (g_random_int_range (0, static_cast<gint32> (facts.new_candidates)));
      choice.direction = pick < new_words ? CardDirection::word : CardDirection::meaning;
      ask (pick < new_words ? reads.new_ids[pick] : reads.new_meaning_ids[pick - new_words]);
    }
  return choice;
}

}  // namespace kf
