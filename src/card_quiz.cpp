/*
 * Settles which side of a card is asked, how it is put and whether a typed answer counts, from the
 * arguments alone: no state is kept between calls. Both the direction chosen without scheduling
 * and the answer mode's limit on directions go through asked_directions.
 */
#include "card_quiz.hpp"

#include "romaji_input.hpp"

namespace kf {

CardPrompt
card_prompt (bool has_card, bool has_image_name, const CardQuizOptions &options)
{
  if (!has_card)
    return CardPrompt::none;
  if (has_image_name)
    return CardPrompt::picture;
  return options.is_meaning_prompt_enabled ? CardPrompt::meaning : CardPrompt::none;
}

CardPrompt
card_prompt (bool has_card, bool has_image_name, const CardQuizOptions &options, CardDirection direction)
{
  // Without a card this falls through to the shorter overload, which answers none, so a direction
  // alone never yields a prompt.
  if (has_card && direction == CardDirection::meaning)
    return CardPrompt::word;
  return card_prompt (has_card, has_image_name, options);
}

AskedDirections
asked_directions (const CardQuizOptions &options)
{
  // In type mode a stored setting of both is overruled here but left in the options.
  return options.answer_mode == AnswerMode::show ? options.directions : AskedDirections::word;
}

CardDirection
unscheduled_direction (const CardQuizOptions &options, bool coin)
{
  switch (asked_directions (options))
    {
    case AskedDirections::meaning: return CardDirection::meaning;
    case AskedDirections::both: return coin ? CardDirection::meaning : CardDirection::word;
    case AskedDirections::word: break;
    }
  return CardDirection::word;
}

bool
is_right_answer (std::string_view answer, std::string_view word, std::string_view reading,
                 const CardQuizOptions &options)
{
  if (answer == word)
    return true;
  // An empty reading stands for no reading: it must not make an empty answer right.
  const bool reading_counts = options.is_reading_accepted_enabled && !reading.empty ();
  if (reading_counts && answer == reading)
    return true;
  if (!options.is_romaji_input_enabled)
    return false;
  // ねこ typed in lower case for ネコ: the learner chose no script, only the letters' case.
  const std::string folded = hiragana_folded (answer);
  // Both sides are folded, so a typed ネコ also matches a stored ねこ.
  return folded == hiragana_folded (word) || (reading_counts && folded == hiragana_folded (reading));
}

}  // namespace kf
