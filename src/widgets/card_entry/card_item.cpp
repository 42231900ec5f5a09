#include "card_item.hpp"

#include "card_properties.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

struct _CardItem
{
  GObject parent_instance;

  // The four texts lie side by side, each terminated, in one block the item owns: a whole card
  // store is read into items at once, and one allocation per item instead of four is a good
  // part of that read's time and memory.
  char *texts;
  const char *imagepath;
  const char *hieroglyph;
  const char *reading;
  const char *translation;
  gboolean islearning;
};

G_DEFINE_FINAL_TYPE (CardItem, card_item, G_TYPE_OBJECT)

namespace {

enum Text { IMAGEPATH, HIEROGLYPH, READING, TRANSLATION, N_TEXTS };

// Copies the texts into a new block, the picture path after `path_folder`, points the item at
// it and only then frees the old one, since the new texts may be views into it.
void
store_texts (CardItem *self, const std::array<std::string_view, N_TEXTS> &texts,
             std::string_view path_folder = {}) noexcept
{
  std::size_t size = path_folder.size ();
  for (std::string_view text : texts)
    size += text.size () + 1;
  char *block = static_cast<char *> (g_malloc (size));
  std::array<const char *, N_TEXTS> starts {};
  char *end = block;
  for (std::size_t i = 0; i < N_TEXTS; i++)
    {
      starts[i] = end;
      if (i == IMAGEPATH)
        end = std::copy (path_folder.begin (), path_folder.end (), end);
      end = std::copy (texts[i].begin (), texts[i].end (), end);
      *end++ = '\0';
    }
  g_free (std::exchange (self->texts, block));
  self->imagepath = starts[IMAGEPATH];
  self->hieroglyph = starts[HIEROGLYPH];
  self->reading = starts[READING];
  self->translation = starts[TRANSLATION];
}

std::array<std::string_view, N_TEXTS>
current_texts (const CardItem *self) noexcept
{
  return { self->imagepath, self->hieroglyph, self->reading, self->translation };
}

// Stores and notifies the text only when it differs.
void
replace_text (CardItem *self, Text which, const GValue *value, GParamSpec *pspec) noexcept
{
  auto texts = current_texts (self);
  const std::string_view text = kf::card_text (G_OBJECT (self), value, pspec);
  if (texts[which] == text)
    return;
  texts[which] = text;
  store_texts (self, texts);
  g_object_notify_by_pspec (G_OBJECT (self), pspec);
}

void
replace_learning (CardItem *self, const GValue *value, GParamSpec *pspec) noexcept
{
  const gboolean islearning = g_value_get_boolean (value);
  if (self->islearning == islearning)
    return;
  self->islearning = islearning;
  g_object_notify_by_pspec (G_OBJECT (self), pspec);
}

}  // namespace

static void
card_item_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  const auto *self = KF_CARD_ITEM (object);
  kf::get_card_property (object, prop_id, value, pspec,
                         { self->imagepath, self->hieroglyph, self->reading, self->translation, self->islearning });
}

static void
card_item_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  auto *self = KF_CARD_ITEM (object);
  switch (prop_id)
    {
    case kf::CARD_PROP_IMAGEPATH: replace_text (self, IMAGEPATH, value, pspec); break;
    case kf::CARD_PROP_HIEROGLYPH: replace_text (self, HIEROGLYPH, value, pspec); break;
    case kf::CARD_PROP_READING: replace_text (self, READING, value, pspec); break;
    case kf::CARD_PROP_TRANSLATION: replace_text (self, TRANSLATION, value, pspec); break;
    case kf::CARD_PROP_ISLEARNING: replace_learning (self, value, pspec); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    }
}

static void
card_item_finalize (GObject *object)
{
  g_free (KF_CARD_ITEM (object)->texts);
  G_OBJECT_CLASS (card_item_parent_class)->finalize (object);
}

static void
card_item_class_init (CardItemClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  object_class->get_property = card_item_get_property;
  object_class->set_property = card_item_set_property;
  object_class->finalize = card_item_finalize;
  kf::install_card_properties (object_class, kf::LearningNotify::when_changed);
}

static void
card_item_init (CardItem *self)
{
  // Static empty texts until real ones are stored: card_item_new stores them right after, so a
  // block of empty texts allocated here would only be freed again.
  self->imagepath = self->hieroglyph = self->reading = self->translation = "";
}

CardItem *
card_item_new (std::string_view images_path, const kf::CardRow &row)
{
  // Filled directly rather than through g_object_set: a whole card store is read at once and
  // nothing can be listening to an item that does not exist yet.
  auto *self = KF_CARD_ITEM (g_object_new (KF_TYPE_CARD_ITEM, nullptr));
  store_texts (self, { row.imagename.value_or (""), row.hieroglyph.value_or (""), row.reading.value_or (""),
                       row.translation.value_or ("") },
               images_path);
  self->islearning = row.is_learning.value_or (0) != 0;
  return self;
}

const char *
card_item_get_imagepath (CardItem *self)
{
  g_return_val_if_fail (KF_IS_CARD_ITEM (self), nullptr);
  return self->imagepath;
}

const char *
card_item_get_hieroglyph (CardItem *self)
{
  g_return_val_if_fail (KF_IS_CARD_ITEM (self), nullptr);
  return self->hieroglyph;
}

const char *
card_item_get_reading (CardItem *self)
{
  g_return_val_if_fail (KF_IS_CARD_ITEM (self), nullptr);
  return self->reading;
}

const char *
card_item_get_translation (CardItem *self)
{
  g_return_val_if_fail (KF_IS_CARD_ITEM (self), nullptr);
  return self->translation;
}

gboolean
card_item_get_islearning (CardItem *self)
{
  g_return_val_if_fail (KF_IS_CARD_ITEM (self), FALSE);
  return self->islearning;
}
