// Which way a card is asked: its word (from its picture or meaning) or its meaning (from the
// word), and which of them the quiz asks.
#pragma once

namespace kf {

enum class CardDirection : int { word = 0, meaning = 1 };

// The setting "What is asked": one direction, or both ways as two cards.
enum class AskedDirections { word, meaning, both };

}  // namespace kf
