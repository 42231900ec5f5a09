// The five properties of a card, which the card list's model items and its row widgets both
// have: their ids, installing them, the get_property both classes share, and refusing a null
// text.
#pragma once

#include <glib-object.h>

namespace kf {

enum CardProperty : guint
{
  CARD_PROP_IMAGEPATH = 1,
  CARD_PROP_HIEROGLYPH,
  CARD_PROP_READING,
  CARD_PROP_TRANSLATION,
  CARD_PROP_ISLEARNING,
};

// When a class's "islearning" is notified. A class whose value is mirrored into a switch that
// the user can flip notifies every set: a set equal to the stored value must still put the
// switch back.
enum class LearningNotify
{
  when_changed,
  on_every_set,
};

// Installs "imagepath", "hieroglyph", "reading", "translation" (strings) and "islearning"
// (a boolean), all readable and writable, under the ids above. The class's setter notifies the
// texts itself, and only when they change; "islearning" as `learning` says.
void install_card_properties (GObjectClass *object_class, LearningNotify learning);

// What an object holds for the five properties.
struct CardValues
{
  const char *imagepath;
  const char *hieroglyph;
  const char *reading;
  const char *translation;
  gboolean islearning;
};

// The get_property of a class with the five properties.
void get_card_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec, const CardValues &values);

// The text a string property is being set to; the process ends when it is null, since every
// card text is present, if empty.
const char *card_text (GObject *object, const GValue *value, GParamSpec *pspec);

}  // namespace kf
