// The list model of the card list view: some cards of one read, in a given order, as model
// items made only when the list asks for them. A model never changes once made; the card list
// makes a new one for each list view.
#pragma once

#include "ui/cards/edit/card_rows.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <vector>

G_BEGIN_DECLS

#define KF_TYPE_CARD_LIST_MODEL (card_list_model_get_type ())
G_DECLARE_FINAL_TYPE (CardListModel, card_list_model, KF, CARD_LIST_MODEL, GObject)

// The position of the item (this very object) in the model, or GTK_INVALID_LIST_POSITION;
// only items already made are compared, so nothing new is made.
guint card_list_model_find (CardListModel *self, CardItem *item);

G_END_DECLS

// A model of the cards of `rows` at the positions `order` gives (indices into its snapshot, in
// increasing order: the read's order, less some cards).
// The order is shared, never changed: a list that changes makes a new one.
using CardOrder = std::shared_ptr<const std::vector<std::uint32_t>>;
CardListModel *card_list_model_new (std::shared_ptr<kf::CardRows> rows, CardOrder order);
// The snapshot's index of the card at the position: the row widgets that showed it are asked
// for again by it.
std::uint32_t card_list_model_card (CardListModel *self, guint position);
