/*
 * Registers one set of property specs on a class, then serves its property reads from a CardValues
 * the caller fills and checks texts on their way into its setter. Installation belongs in class
 * initialisation, before any instance is read or set.
 */
#include "card_properties.hpp"

#include "fatal.hpp"

#include <string>

namespace kf {

void
install_card_properties (GObjectClass *object_class, LearningNotify learning)
{
  constexpr auto flags
    = static_cast<GParamFlags> (G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  // Clearing the explicit flag makes GObject emit notify after each g_object_set, even FALSE over
  // FALSE; with it kept, a setter that stays silent notifies nobody.
  const auto learning_flags
    = learning == LearningNotify::when_changed ? flags : static_cast<GParamFlags> (flags & ~G_PARAM_EXPLICIT_NOTIFY);
  // The null default never reaches the setter, since these are not construct properties, so
  // card_text does not refuse it.
  g_object_class_install_property (object_class, CARD_PROP_IMAGEPATH,
                                   g_param_spec_string ("imagepath", nullptr, nullptr, nullptr, flags));
  g_object_class_install_property (object_class, CARD_PROP_HIEROGLYPH,
                                   g_param_spec_string ("hieroglyph", nullptr, nullptr, nullptr, flags));
  g_object_class_install_property (object_class, CARD_PROP_READING,
                                   g_param_spec_string ("reading", nullptr, nullptr, nullptr, flags));
  g_object_class_install_property (object_class, CARD_PROP_TRANSLATION,
                                   g_param_spec_string ("translation", nullptr, nullptr, nullptr, flags));
  g_object_class_install_property (object_class, CARD_PROP_ISLEARNING,
                                   g_param_spec_boolean ("islearning", nullptr, nullptr, FALSE, learning_flags));
}

void
get_card_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec, const CardValues &values)
{
  switch (prop_id)
    {
    // GValue copies the string, so the pointers in `values` need only last for this call.
    case CARD_PROP_IMAGEPATH: g_value_set_string (value, values.imagepath); break;
    case CARD_PROP_HIEROGLYPH: g_value_set_string (value, values.hieroglyph); break;
    case CARD_PROP_READING: g_value_set_string (value, values.reading); break;
    case CARD_PROP_TRANSLATION: g_value_set_string (value, values.translation); break;
    case CARD_PROP_ISLEARNING: g_value_set_boolean (value, values.islearning); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    }
}

const char *
card_text (GObject *object, const GValue *value, GParamSpec *pspec)
{
  const char *text = g_value_get_string (value);
  if (text == nullptr)
    fatal (std::string (G_OBJECT_TYPE_NAME (object)) + ": the property " + pspec->name + " cannot be set to null");
  // Still owned by `value`: a setter must copy the text to keep it.
  return text;
}

}  // namespace kf
