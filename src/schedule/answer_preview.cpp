/*
 * Computes a card's review outcome for one rating, or for all four at a single shared time,
 * leaving the card passed in unchanged.
 */
#include "answer_preview.hpp"

namespace kf {

Review
answer_review (const FsrsScheduler &scheduler, const std::optional<CardSchedule> &card, std::int64_t card_id,
               std::int64_t now, Rating rating)
{
  // An empty optional is reviewed as a default-constructed CardSchedule.
  return scheduler.review (card.value_or (CardSchedule{}), card_id, now, rating);
}

AnswerPreview
preview_answers (const FsrsScheduler &scheduler, const std::optional<CardSchedule> &card, std::int64_t card_id,
                 std::int64_t now)
{
  AnswerPreview preview;
  preview.shown_at = now;
  // The rating less one is the slot, the same arithmetic AnswerPreview::of reads with, so Again is
  // in slot 0.
  for (Rating rating : every_rating)
    preview.reviews[static_cast<std::size_t> (rating) - 1] = answer_review (scheduler, card, card_id, now, rating);
  return preview;
}

}  // namespace kf
