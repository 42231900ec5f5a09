/*
 * Presents some of one read's cards to GTK as a GListModel. The order vector maps a list position
 * to an index into the shared rows, so counting needs the vector alone and an item is asked of the
 * rows only in get_item. card_list_model_find goes the other way, from item to position. Rows and
 * order are set once, right after construction, so no change signal is emitted.
 */
#include "card_list_model.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <new>
#include <utility>

struct _CardListModel
{
  GObject parent_instance;

  // Constructed in place by card_list_model_new, destroyed in finalize.
  std::shared_ptr<kf::CardRows> rows;
  CardOrder order;  // never null
};

namespace {

GType
get_item_type (GListModel *) noexcept
{
  return KF_TYPE_CARD_ITEM;
}

guint
get_n_items (GListModel *model) noexcept
{
  return static_cast<guint> (KF_CARD_LIST_MODEL (model)->order->size ());
}

gpointer
get_item (GListModel *model, guint position) noexcept
{
  auto *self = KF_CARD_LIST_MODEL (model);
  if (position >= self->order->size ())
    return nullptr;
  // Callers of a GListModel own the item they get, hence the extra reference.
  return g_object_ref (self->rows->item ((*self->order)[position]));
}

void
card_list_model_list_model_init (GListModelInterface *iface)
{
  iface->get_item_type = get_item_type;
  iface->get_n_items = get_n_items;
  iface->get_item = get_item;
}

}  // namespace

G_DEFINE_FINAL_TYPE_WITH_CODE (CardListModel, card_list_model, G_TYPE_OBJECT,
                               G_IMPLEMENT_INTERFACE (G_TYPE_LIST_MODEL, card_list_model_list_model_init))

static void
card_list_model_finalize (GObject *object)
{
  auto *self = KF_CARD_LIST_MODEL (object);
  using Rows = std::shared_ptr<kf::CardRows>;
  // GObject runs no C++ destructors on the instance, so both pointers are destroyed by hand,
  // before the parent's finalize.
  self->rows.~Rows ();
  self->order.~CardOrder ();
  G_OBJECT_CLASS (card_list_model_parent_class)->finalize (object);
}

static void
card_list_model_class_init (CardListModelClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = card_list_model_finalize;
}

static void
card_list_model_init (CardListModel *self)
{
  // The assignments in card_list_model_new need living objects to assign to, so both are
  // constructed here first.
  new (&self->rows) std::shared_ptr<kf::CardRows> ();
  new (&self->order) CardOrder (std::make_shared<const std::vector<std::uint32_t>> ());
}

CardListModel *
card_list_model_new (std::shared_ptr<kf::CardRows> rows, CardOrder order)
{
  auto *self = KF_CARD_LIST_MODEL (g_object_new (KF_TYPE_CARD_LIST_MODEL, nullptr));
  self->rows = std::move (rows);
  self->order = std::move (order);
  return self;
}

guint
card_list_model_find (CardListModel *self, CardItem *item)
{
  g_return_val_if_fail (KF_IS_CARD_LIST_MODEL (self), GTK_INVALID_LIST_POSITION);
  // The order keeps the read's order of the cards, so a card is found by halving.
  const long card = self->rows != nullptr ? self->rows->card_of (item) : -1;
  if (card < 0)
    return GTK_INVALID_LIST_POSITION;
  const std::vector<std::uint32_t> &order = *self->order;
  // With order {0, 2, 5}, card 5 is found at position 2; card 3 also stops there, but 5 differs
  // from 3, so it is not in the model.
  const auto at = std::lower_bound (order.begin (), order.end (), static_cast<std::uint32_t> (card));
  if (at == order.end () || *at != static_cast<std::uint32_t> (card))
    return GTK_INVALID_LIST_POSITION;
  return static_cast<guint> (at - order.begin ());
}

std::uint32_t
card_list_model_card (CardListModel *self, guint position)
{
  return self->order->at (position);
}
