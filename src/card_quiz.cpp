#include "card_quiz.hpp"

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

bool
is_right_answer (std::string_view answer, std::string_view word, std::string_view reading,
                 const CardQuizOptions &options)
{
  if (answer == word)
    return true;
  // An empty reading stands for no reading: it must not make an empty answer right.
  return options.is_reading_accepted_enabled && !reading.empty () && answer == reading;
}

}  // namespace kf
