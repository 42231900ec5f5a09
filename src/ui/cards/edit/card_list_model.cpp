#include "card_list_model.hpp"

#include <gtk/gtk.h>

#include <new>
#include <utility>

struct _CardListModel
{
  GObject parent_instance;

  // Constructed in place by card_list_model_new, destroyed in finalize.
  std::shared_ptr<kf::CardRows> rows;
  std::vector<std::uint32_t> order;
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
  return static_cast<guint> (KF_CARD_LIST_MODEL (model)->order.size ());
}

gpointer
get_item (GListModel *model, guint position) noexcept
{
  auto *self = KF_CARD_LIST_MODEL (model);
  if (position >= self->order.size ())
    return nullptr;
  return g_object_ref (self->rows->item (self->order[position]));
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
  using Order = std::vector<std::uint32_t>;
  self->rows.~Rows ();
  self->order.~Order ();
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
  new (&self->rows) std::shared_ptr<kf::CardRows> ();
  new (&self->order) std::vector<std::uint32_t> ();
}

CardListModel *
card_list_model_new (std::shared_ptr<kf::CardRows> rows, std::vector<std::uint32_t> order)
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
  for (std::size_t position = 0; position < self->order.size (); position++)
    if (self->rows->made_item (self->order[position]) == item)
      return static_cast<guint> (position);
  return GTK_INVALID_LIST_POSITION;
}

std::uint32_t
card_list_model_card (CardListModel *self, guint position)
{
  return self->order.at (position);
}
