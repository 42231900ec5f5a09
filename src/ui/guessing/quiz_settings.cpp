/*
 * Turns the quiz's schema id into a fresh settings object, or ends the program with a message.
 */
#include "quiz_settings.hpp"

#include "fatal.hpp"

#include <string>

namespace kf {

GSettings *
open_quiz_settings () noexcept
{
  GSettingsSchemaSource *source = g_settings_schema_source_get_default ();
  // TRUE searches the parent sources too; a null source counts as a missing schema.
  g_autoptr (GSettingsSchema) schema
      = source != nullptr ? g_settings_schema_source_lookup (source, quiz_settings_schema_id, TRUE) : nullptr;
  if (schema == nullptr)
    fatal (std::string ("Settings schema ") + quiz_settings_schema_id
           + " is not installed; set GSETTINGS_SCHEMA_DIR or install the program");
  return g_settings_new_full (schema, nullptr, nullptr);
}

}  // namespace kf
