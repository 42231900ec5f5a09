// One card of the card list's model: plain data that the list view's row widgets are filled
// from, and that the row actions and the card editor read and write.
#pragma once

#include <glib-object.h>

#include "card_row.hpp"

#include <string_view>

G_BEGIN_DECLS

#define KF_TYPE_CARD_ITEM (card_item_get_type ())
G_DECLARE_FINAL_TYPE (CardItem, card_item, KF, CARD_ITEM, GObject)

// The stored values, owned by the item; the same as the properties of the same names.
const char *card_item_get_imagepath (CardItem *self);
const char *card_item_get_hieroglyph (CardItem *self);
const char *card_item_get_reading (CardItem *self);
const char *card_item_get_translation (CardItem *self);
gboolean card_item_get_islearning (CardItem *self);

G_END_DECLS

// A new item holding copies of the row's values: `imagepath` is `images_path` followed by the
// image name, a NULL text is empty and a NULL flag is off. The row is not checked: the card list
// refuses the rows it does not show before making items of them.
CardItem *card_item_new (std::string_view images_path, const kf::CardRow &row);
