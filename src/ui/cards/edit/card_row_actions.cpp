/*
 * Wires a row's two buttons and its switch to callbacks for one item, and undoes it when the row
 * is bound again. Each handler owns a heap-allocated target with references to the list and the
 * item, while the handler ids stay on the row as qdata. disconnect_row_actions needs those ids,
 * and bound_item reads the item from the same record.
 */
#include "card_row_actions.hpp"

#include "db.hpp"

namespace kf {
namespace {

// The handler ids of the row's current actions, kept on the row widget, and the item they act
// on (held by the handlers).
struct RowActions
{
  CardItem *item;
  gulong edit_handler;
  gulong toggle_handler;
  gulong delete_handler;
};

GQuark
row_actions_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-row-actions");
  return quark;
}

// What the "edit" and "delete" handlers hold.
struct RowTarget
{
  GtkWindow *list;
  CardItem *item;
  RowAction action;
};

RowTarget *
new_row_target (GtkWindow *list, CardItem *item, RowAction action)
{
  return new RowTarget { GTK_WINDOW (g_object_ref (list)), KF_CARD_ITEM (g_object_ref (item)), action };
}

// Runs when GLib drops the closure, on disconnecting or when the button goes away, and releases
// the references taken in new_row_target.
void
free_row_target (gpointer data, GClosure *) noexcept
{
  auto *target = static_cast<RowTarget *> (data);
  g_object_unref (target->list);
  g_object_unref (target->item);
  delete target;
}

// What the switch's handler holds.
struct ToggleTarget
{
  GtkWindow *list;
  CardItem *item;
  RowToggle toggle;
};

void
free_toggle_target (gpointer data, GClosure *) noexcept
{
  auto *target = static_cast<ToggleTarget *> (data);
  g_object_unref (target->list);
  g_object_unref (target->item);
  delete target;
}

gboolean
on_state_set (GtkSwitch *, gboolean state, gpointer data) noexcept
{
  auto *target = static_cast<ToggleTarget *> (data);
  // FALSE lets the switch's default handler set the state; TRUE would stop the signal here.
  return target->toggle (target->list, target->item, state);
}

void
on_action_clicked (GtkButton *, gpointer data) noexcept
{
  auto *target = static_cast<RowTarget *> (data);
  // A rebuilt list destroys the row whose button is emitting: keep what the handler holds alive.
  g_autoptr (CardItem) item = KF_CARD_ITEM (g_object_ref (target->item));
  g_autoptr (GtkWindow) list = GTK_WINDOW (g_object_ref (target->list));
  // The target may be freed during this call, so nothing reads it afterwards.
  target->action (list, item);
}

}  // namespace

void
connect_row_actions (CardEntry *row, GtkWindow *list, CardItem *item, RowAction edit, RowAction remove,
                     RowToggle toggle)
{
  // Without this, a row bound to a second item would keep its old handlers, and one click would
  // act on both items.
  disconnect_row_actions (row);
  auto *actions = g_new (RowActions, 1);
  actions->item = item;
  actions->edit_handler = g_signal_connect_data (card_entry_get_edit_button (row), "clicked",
                                                 G_CALLBACK (on_action_clicked), new_row_target (list, item, edit),
                                                 free_row_target, G_CONNECT_DEFAULT);
  actions->toggle_handler = g_signal_connect_data (
    card_entry_get_is_learning_switch (row), "state-set", G_CALLBACK (on_state_set),
    new ToggleTarget { GTK_WINDOW (g_object_ref (list)), KF_CARD_ITEM (g_object_ref (item)), toggle },
    free_toggle_target, G_CONNECT_DEFAULT);
  actions->delete_handler = g_signal_connect_data (card_entry_get_delete_button (row), "clicked",
                                                   G_CALLBACK (on_action_clicked), new_row_target (list, item, remove),
                                                   free_row_target, G_CONNECT_DEFAULT);
  g_object_set_qdata_full (G_OBJECT (row), row_actions_quark (), actions, g_free);
}

void
disconnect_row_actions (CardEntry *row)
{
  // Stealing takes the record off the row without running its g_free, so the ids can still be read
  // and the record is freed once, below. A second call then finds nothing and returns.
  auto *actions = static_cast<RowActions *> (g_object_steal_qdata (G_OBJECT (row), row_actions_quark ()));
  if (actions == nullptr)
    return;
  g_signal_handler_disconnect (card_entry_get_edit_button (row), actions->edit_handler);
  g_signal_handler_disconnect (card_entry_get_is_learning_switch (row), actions->toggle_handler);
  g_signal_handler_disconnect (card_entry_get_delete_button (row), actions->delete_handler);
  g_free (actions);
}

CardItem *
bound_item (CardEntry *row)
{
  const auto *actions = static_cast<const RowActions *> (g_object_get_qdata (G_OBJECT (row), row_actions_quark ()));
  return actions != nullptr ? actions->item : nullptr;
}

gboolean
toggle_learning (sqlite3 *db, CardItem *item, gboolean state, int *changed)
{
  set_learning (db, state, card_item_get_hieroglyph (item));
  // Read right after the update, since sqlite3_changes reports the connection's latest write: a
  // word on three cards gives 3.
  if (changed != nullptr)
    *changed = sqlite3_changes (db);
  g_object_set (item, "islearning", state, nullptr);
  return FALSE;
}

}  // namespace kf
