// What each of the four answers would do to a card, worked out when the card is shown, so that
// the grading buttons can say when the card comes back. Pure, as the scheduler is.
//
// The quiz answers through `answer_review` and previews through `preview_answers`, which calls
// it once for each rating: the interval a button shows is the one its answer stores (given the
// same `now`), since both are one call of FsrsScheduler::review on the same schedule.
#pragma once

#include "schedule/fsrs_scheduler.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace kf {

// Again, Hard, Good, Easy: the order of the buttons and of AnswerPreview::reviews.
inline constexpr std::array<Rating, 4> every_rating = {Rating::again, Rating::hard, Rating::good, Rating::easy};

// The answer `rating` to the card `card_id` at `now`, from its schedule as read_schedule gives
// it (none: never reviewed, or damaged, and answered as a new card). What record_review writes.
Review answer_review (const FsrsScheduler &scheduler, const std::optional<CardSchedule> &card, std::int64_t card_id,
                      std::int64_t now, Rating rating);

struct AnswerPreview
{
  std::int64_t shown_at = 0;
  std::array<Review, 4> reviews;  // in the order of every_rating

  const Review &of (Rating rating) const { return reviews[static_cast<std::size_t> (rating) - 1]; }
  // Milliseconds from the showing to the due time the answer would give: never less than a
  // minute, as no step is shorter.
  std::int64_t wait (Rating rating) const { return of (rating).after.due - shown_at; }
};

// The four answers to the card as it is at `now`.
AnswerPreview preview_answers (const FsrsScheduler &scheduler, const std::optional<CardSchedule> &card,
                               std::int64_t card_id, std::int64_t now);

}  // namespace kf
