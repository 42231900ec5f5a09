#include "list_place.hpp"

#include "ui/cards/edit/card_row_actions.hpp"
#include "widgets/card_entry/card_entry.hpp"

namespace kf {
namespace {

// The row widget of each row the list view has made, with the item it is bound to.
template <typename Visit>
void
for_each_row (GtkListView *list, Visit visit)
{
  for (GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (list)); child != nullptr;
       child = gtk_widget_get_next_sibling (child))
    if (GtkWidget *row = gtk_widget_get_first_child (child); row != nullptr && KF_IS_CARD_ENTRY (row))
      if (CardItem *item = kf::bound_item (KF_CARD_ENTRY (row)))
        visit (KF_CARD_ENTRY (row), item);
}

guint
position_of (CardListModel *store, CardItem *item) noexcept
{
  return card_list_model_find (store, item);
}

}  // namespace

void
ListPlace::forget_items () noexcept
{
  g_clear_object (&first_item);
  g_clear_object (&focus_item);
}

void
read_place (GtkListView *list_view, CardListModel *store, GtkWidget *viewport, ListPlace &place) noexcept
{
  if (g_list_model_get_n_items (G_LIST_MODEL (store)) == 0)
    return;

  // The row nearest the top whose lower edge is below the top of the visible area.
  const float visible_height = static_cast<float> (gtk_widget_get_height (viewport));
  float top = G_MAXFLOAT;
  CardItem *first = nullptr;
  for_each_row (list_view, [&] (CardEntry *row, CardItem *item) {
    graphene_point_t at;
    // The rows the list keeps off screen are unmapped and keep a stale position.
    if (!gtk_widget_get_mapped (GTK_WIDGET (row))
        || !gtk_widget_compute_point (GTK_WIDGET (row), viewport, graphene_point_zero (), &at))
      return;
    const float bottom = at.y + static_cast<float> (gtk_widget_get_height (GTK_WIDGET (row)));
    if (bottom > 0.5f && at.y < visible_height && at.y < top)
      {
        top = at.y;
        first = item;
      }
  });
  if (first != nullptr)
    {
      place.first_item = KF_CARD_ITEM (g_object_ref (first));
      place.first = position_of (store, first);
    }

  GtkWidget *list = GTK_WIDGET (list_view);
  GtkRoot *root = gtk_widget_get_root (list);
  GtkWidget *focus = root != nullptr ? gtk_root_get_focus (root) : nullptr;
  if (focus == nullptr || !gtk_widget_is_ancestor (focus, list))
    return;
  // Up from the focus to the row widget; the list's own row around it may hold the focus too.
  GtkWidget *row = nullptr;
  GtkWidget *child_of_row = nullptr;
  for (GtkWidget *widget = focus, *below = nullptr; widget != nullptr && widget != list;
       below = widget, widget = gtk_widget_get_parent (widget))
    {
      if (KF_IS_CARD_ENTRY (widget))
        {
          row = widget;
          child_of_row = below;
          break;
        }
      GtkWidget *first_child = gtk_widget_get_first_child (widget);
      if (widget == focus && first_child != nullptr && KF_IS_CARD_ENTRY (first_child))
        {
          row = first_child;
          break;
        }
    }
  if (row == nullptr)
    return;
  CardItem *item = kf::bound_item (KF_CARD_ENTRY (row));
  if (item == nullptr)
    return;
  place.focus_item = KF_CARD_ITEM (g_object_ref (item));
  place.focus = position_of (store, item);
  if (child_of_row != nullptr)
    {
      int index = 0;
      for (GtkWidget *child = gtk_widget_get_first_child (row); child != child_of_row;
           child = gtk_widget_get_next_sibling (child))
        index++;
      place.focus_child = index;
    }
}

namespace {

// The item's position in the new list or, when it has gone (deleted), the position it had,
// which the item after it has taken, or the last one.
guint
new_position (CardListModel *store, CardItem *item, guint old_position) noexcept
{
  const guint count = g_list_model_get_n_items (G_LIST_MODEL (store));
  const guint found = item != nullptr ? position_of (store, item) : GTK_INVALID_LIST_POSITION;
  if (found != GTK_INVALID_LIST_POSITION)
    return found;
  return old_position == GTK_INVALID_LIST_POSITION ? 0 : MIN (old_position, count - 1);
}

// The focus goes back to the row once the new list has laid it out, which takes a frame.
struct PendingFocus
{
  GtkWidget *parked_focus;  // in the same window as the list view that owns this
  CardItem *item;           // held
  int child;
  int frames_left;
};

void
free_pending_focus (gpointer data) noexcept
{
  auto *pending = static_cast<PendingFocus *> (data);
  g_object_unref (pending->item);
  delete pending;
}

// Whether the row has been laid out (and was given the focus, if the user left it where it was
// put). A row given the focus is scrolled into view, which before the first layout of the list
// would move the list to that row.
bool
focus_row_of (GtkListView *list, const PendingFocus &pending) noexcept
{
  CardEntry *target = nullptr;
  for_each_row (list, [&] (CardEntry *row, CardItem *item) {
    if (item == pending.item)
      target = row;
  });
  if (target == nullptr || gtk_widget_get_height (GTK_WIDGET (target)) == 0)
    return false;
  GtkRoot *root = gtk_widget_get_root (GTK_WIDGET (list));
  GtkWidget *focus = root != nullptr ? gtk_root_get_focus (root) : nullptr;
  if (focus != nullptr && focus != pending.parked_focus && !gtk_widget_is_ancestor (focus, pending.parked_focus))
    return true;  // moved on meanwhile: left alone
  GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (target));
  for (int i = 0; child != nullptr && i < pending.child; i++)
    child = gtk_widget_get_next_sibling (child);
  if (pending.child < 0 || child == nullptr || !gtk_widget_grab_focus (child))
    gtk_widget_grab_focus (gtk_widget_get_parent (GTK_WIDGET (target)));
  return true;
}

gboolean
focus_row_when_made (GtkWidget *list, GdkFrameClock *, gpointer data) noexcept
{
  auto *pending = static_cast<PendingFocus *> (data);
  if (focus_row_of (GTK_LIST_VIEW (list), *pending) || --pending->frames_left <= 0)
    return G_SOURCE_REMOVE;
  return G_SOURCE_CONTINUE;
}

}  // namespace

void
return_to_place (GtkListView *list, CardListModel *store, const ListPlace &place, GtkWidget *parked_focus) noexcept
{
  if (g_list_model_get_n_items (G_LIST_MODEL (store)) == 0)
    return;
  // Before the new list's first layout the action aligns the item with the top of the view.
  if (place.first != GTK_INVALID_LIST_POSITION)
    gtk_widget_activate_action (GTK_WIDGET (list), "list.scroll-to-item", "u",
                                new_position (store, place.first_item, place.first));
  if (place.focus == GTK_INVALID_LIST_POSITION)
    return;
  const guint focus = new_position (store, place.focus_item, place.focus);
  auto *pending = new PendingFocus { parked_focus, KF_CARD_ITEM (g_list_model_get_item (G_LIST_MODEL (store), focus)),
                                     place.focus_child, 10 };
  gtk_widget_add_tick_callback (GTK_WIDGET (list), focus_row_when_made, pending, free_pending_focus);
}

}  // namespace kf
