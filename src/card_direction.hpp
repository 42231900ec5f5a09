// Which way a card is asked. Each direction of a card is a card of its own for the scheduler:
// its own schedule, due time and review log rows (schedule_sql.hpp).
#pragma once

namespace kf {

// The values are those the review log keeps in its `direction` column.
enum class CardDirection : int
{
  word = 0,     // the word asked, from its picture or meaning
  meaning = 1,  // the meaning recalled, from the word
};

// What the quiz asks: one direction of each card, or both as two cards.
enum class AskedDirections
{
  word,
  meaning,
  both,
};

constexpr bool
asks (AskedDirections asked, CardDirection direction)
{
  return asked == AskedDirections::both
         || (direction == CardDirection::word ? asked == AskedDirections::word : asked == AskedDirections::meaning);
}

}  // namespace kf
