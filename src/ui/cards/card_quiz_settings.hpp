// The card quiz's options in the settings store: written by the memory-cards setup window,
// read by the card quiz before every card and every answer.
#pragma once

#include "card_quiz.hpp"
#include "schedule/fsrs_fit_model.hpp"
#include "schedule/fsrs_scheduler.hpp"

#include <gio/gio.h>

#include <optional>

namespace kf {

namespace card_quiz_key {
inline constexpr const char *meaning_prompt = "is-meaning-prompt-enabled";
inline constexpr const char *reading_accepted = "is-reading-accepted-enabled";
inline constexpr const char *romaji_input = "is-romaji-input-enabled";
inline constexpr const char *scheduling = "is-scheduling-enabled";
inline constexpr const char *new_cards_per_day = "new-cards-per-day";
inline constexpr const char *desired_retention = "desired-retention";
inline constexpr const char *parameters = "fsrs-parameters";
inline constexpr const char *answer_mode = "answer-mode";
inline constexpr const char *card_direction = "card-direction";
inline constexpr const char *undo = "is-undo-enabled";
}  // namespace card_quiz_key

// The values of answer_mode and card_direction, as the schema's choices name them, in the
// order of the setup window's drop-downs.
inline constexpr const char *answer_mode_values[] = { "type", "show" };
inline constexpr const char *card_direction_values[] = { "word", "meaning", "both" };

// The options as the store holds them now.
CardQuizOptions read_card_quiz_options (GSettings *settings) noexcept;

// The scheduler an answer is given to, with the desired retention and parameters of `options`.
FsrsScheduler answer_scheduler (const CardQuizOptions &options);

// The fitted parameters the store holds, if any it holds are usable (see usable_parameters).
std::optional<FsrsParameters> read_fitted_parameters (GSettings *settings) noexcept;
// Keeps `parameters` for every later answer; none: back to the defaults.
void write_fitted_parameters (GSettings *settings, const std::optional<FsrsParameters> &parameters) noexcept;

}  // namespace kf
