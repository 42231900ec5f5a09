/*
 * Maps the settings store to the quiz's typed options and back for the fitted parameters. Each
 * read asks GSettings again and caches nothing, so a changed setting takes effect at the next
 * read. Stored parameters pass usable_parameters on the way in, and the defaults stand in when it
 * yields none.
 */
#include "card_quiz_settings.hpp"

#include <cmath>

namespace kf {

CardQuizOptions
read_card_quiz_options (GSettings *settings) noexcept
{
  CardQuizOptions options;
  options.is_meaning_prompt_enabled = g_settings_get_boolean (settings, card_quiz_key::meaning_prompt);
  options.is_reading_accepted_enabled = g_settings_get_boolean (settings, card_quiz_key::reading_accepted);
  options.is_romaji_input_enabled = g_settings_get_boolean (settings, card_quiz_key::romaji_input);
  options.is_scheduling_enabled = g_settings_get_boolean (settings, card_quiz_key::scheduling);
  options.new_cards_per_day = g_settings_get_uint (settings, card_quiz_key::new_cards_per_day);
  // To the two decimals the setup window shows: its steps of 0.01 add up to values such as
  // 0.9100000000000001.
  options.desired_retention
    = std::round (g_settings_get_double (settings, card_quiz_key::desired_retention) * 100) / 100;
  options.parameters = read_fitted_parameters (settings).value_or (fsrs6_default_parameters);
  g_autofree char *mode = g_settings_get_string (settings, card_quiz_key::answer_mode);
  // Any text other than "show" means typing, so an unexpected value still gives a valid mode.
  options.answer_mode = g_strcmp0 (mode, "show") == 0 ? AnswerMode::show : AnswerMode::type;
  g_autofree char *direction = g_settings_get_string (settings, card_quiz_key::card_direction);
  options.directions = g_strcmp0 (direction, "meaning") == 0 ? AskedDirections::meaning
                       : g_strcmp0 (direction, "both") == 0  ? AskedDirections::both
                                                             : AskedDirections::word;
  options.is_undo_enabled = g_settings_get_boolean (settings, card_quiz_key::undo);
  return options;
}

FsrsScheduler
answer_scheduler (const CardQuizOptions &options)
{
  return FsrsScheduler ({ .desired_retention = options.desired_retention, .parameters = options.parameters });
}

std::optional<FsrsParameters>
read_fitted_parameters (GSettings *settings) noexcept
{
  g_autoptr (GVariant) value = g_settings_get_value (settings, card_quiz_key::parameters);
  gsize count = 0;
  // The pointer leads into the data of `value`, which must stay alive until usable_parameters has
  // read it. An empty array gives a null pointer with count 0.
  const auto *values = static_cast<const double *> (g_variant_get_fixed_array (value, &count, sizeof (double)));
  return usable_parameters (values, count);
}

void
write_fitted_parameters (GSettings *settings, const std::optional<FsrsParameters> &parameters) noexcept
{
  // None is stored as an array of length 0, for which GLib accepts the null pointer.
  GVariant *value = g_variant_new_fixed_array (G_VARIANT_TYPE_DOUBLE, parameters ? parameters->data () : nullptr,
                                               parameters ? parameters->size () : 0, sizeof (double));
  // The new variant is floating and this call takes it over, so it needs no unref here.
  g_settings_set_value (settings, card_quiz_key::parameters, value);
}

}  // namespace kf
