// What the card quiz decides without a window: how a picked card is asked, and whether an
// answer is right, under the quiz's options.
#pragma once

#include "card_direction.hpp"
#include "fsrs_parameters.hpp"

#include <array>
#include <string_view>

namespace kf {

// How a card is answered: its word typed and judged, or its answer shown on request and the
// recall graded by the learner.
enum class AnswerMode { type, show };

// The card quiz's options, all off by default; off, the quiz asks by picture alone and takes
// only the word.
struct CardQuizOptions
{
  // A learning card without a picture is asked by its translation.
  bool is_meaning_prompt_enabled = false;
  // The card's reading is a right answer too.
  bool is_reading_accepted_enabled = false;
  // The answer is typed as romaji, which only the letters' case turns into hiragana or
  // katakana: kana that differ from a right answer only by script are right too.
  bool is_romaji_input_enabled = false;
  // The due cards come first and each answer spaces the card's next review
  // (src/schedule/); off, every learning card is as likely as any other.
  bool is_scheduling_enabled = false;
  // With scheduling, the most cards asked for the first time in a review day.
  unsigned new_cards_per_day = 20;
  // With scheduling, the probability of recall at which a card falls due again (0.70 to 0.99).
  double desired_retention = 0.9;
  // With scheduling, the scheduler's parameters: those fitted to the learner's reviews once
  // they were taken into use, else FSRS-6's defaults.
  std::array<double, 21> parameters = fsrs6_default_parameters;
  AnswerMode answer_mode = AnswerMode::type;
  // As set; what the quiz asks is asked_directions ().
  AskedDirections directions = AskedDirections::word;
  // The answers of the visit are kept, and "Undo" or Ctrl+Z takes them back one by one.
  bool is_undo_enabled = false;
};

// A typed answer can only be the word: with it, the quiz asks the word whatever is set.
AskedDirections asked_directions (const CardQuizOptions &options);

// The direction a card is asked in without scheduling, which keeps no direction of its own:
// the one set, or with both the one `coin` picks (true: the meaning).
CardDirection unscheduled_direction (const CardQuizOptions &options, bool coin);

// How a picked card is put to the user: not at all (the no-cards state), by its picture, by
// its meaning, or (asked for its meaning) by its word.
enum class CardPrompt { none, picture, meaning, word };

// `has_card`: a learning card was picked; `has_image_name`: its image name is set and not empty.
// Asked for its word.
CardPrompt card_prompt (bool has_card, bool has_image_name, const CardQuizOptions &options);

// The same for a card asked in `direction`: asked for its meaning, a card is put by its word
// (CardPrompt::word), which every card has.
CardPrompt card_prompt (bool has_card, bool has_image_name, const CardQuizOptions &options, CardDirection direction);

// Byte for byte the word, or with the option on byte for byte a reading that is not empty;
// with romaji input, either of them also with its katakana read as hiragana.
bool is_right_answer (std::string_view answer, std::string_view word, std::string_view reading,
                      const CardQuizOptions &options);

}  // namespace kf
