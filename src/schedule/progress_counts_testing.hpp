// The statements read_progress runs, for tests that check how SQLite plans them.
#pragma once

#include "card_direction.hpp"

#include <string>

namespace kf::progress_sql {

// Right and wrong answers, and the reviews of due cards, of each of the last 30 days.
const std::string &answers_by_day ();
// The cards the quiz can ask falling due on each of the next 30 days.
const std::string &due_by_day (CardDirection direction = CardDirection::word);
// The reviewed cards the quiz can ask by how far they are.
const std::string &card_counts (CardDirection direction = CardDirection::word);

}  // namespace kf::progress_sql
