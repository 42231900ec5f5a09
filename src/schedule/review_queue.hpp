// Which card the scheduled quiz asks next, from what the store says about the candidates: the
// due cards first, the earliest due first, then new cards up to the day's allowance, else a
// wait for the next card, or no card at all.
#pragma once

#include "card_direction.hpp"

#include <cstdint>
#include <optional>

namespace kf {

// A candidate is a card in one of the directions asked: with both, a card and its reverse are
// two candidates, each due or new on its own, and first reviews of either count against the one
// allowance.
struct QueueFacts
{
  std::int64_t now = 0;
  // The due time of the reviewed candidate due first, if any candidate has been reviewed.
  std::optional<std::int64_t> earliest_due;
  std::int64_t due_count = 0;            // reviewed candidates due now
  std::int64_t new_candidates = 0;       // candidates never reviewed
  std::int64_t new_reviewed_today = 0;   // first reviews since the review day began
  std::int64_t new_per_day = 20;         // the day's allowance of first reviews
  std::int64_t next_day_start = 0;       // when the allowance is counted afresh
};

enum class QueueStep
{
  ask_due,   // the card due first
  ask_new,   // a new card, at random
  wait,      // nothing is due now: the next card is due in `wait_ms`
  no_cards,  // no card can be asked
};

struct QueueChoice
{
  QueueStep step = QueueStep::no_cards;
  std::int64_t wait_ms = 0;
  // The counts of the "Due · New" line: cards due now, new cards still allowed today.
  std::int64_t due = 0;
  std::int64_t new_allowed = 0;
  // The direction the card to ask is asked in (set by next_scheduled_card, which picks the card).
  CardDirection direction = CardDirection::word;
};

QueueChoice choose_next_card (const QueueFacts &facts);

}  // namespace kf
