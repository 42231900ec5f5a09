#include "memory_cards_edit_scene.hpp"

#include "card.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "fatal.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/edit/card_row_actions.hpp"
#include "ui/closure_data.hpp"
#include "ui/template_check.hpp"
#include "widgets/card_entry/card_entry.hpp"

#include <string>

struct _MemoryCardsEditScene
{
  GtkApplicationWindow parent_instance;

  GtkSearchEntry *search_entry;
  GtkButton *add_button;
  GtkListView *cards_container;  // the template's placeholder, replaced by the first show_cards
  GtkScrolledWindow *cards_scrolled_window;
  GtkButton *back_button;

  GtkListView *list_view;  // the child of cards_scrolled_window; owned by it
  GListStore *store;       // the model of list_view; owned by it

  // The items of the last read, in the card store's order; guarded by card_entries_lock.
  GPtrArray *card_entries;
  GMutex card_entries_lock;
};

G_DEFINE_FINAL_TYPE (MemoryCardsEditScene, memory_cards_edit_scene, GTK_TYPE_APPLICATION_WINDOW)

namespace {

void
on_add_clicked (GtkButton *, gpointer self) noexcept
{
  kf::open_card_editor (KF_MEMORY_CARDS_EDIT_SCENE (self));
}

// With the focus inside the list being replaced or emptied GTK puts off tearing it down until
// after the next frame, which freezes the window for seconds: move the focus out first, to the
// search field. A rebuilt list gives it back to its row once that row is laid out.
void
move_focus_out_of_list (MemoryCardsEditScene *self) noexcept
{
  GtkWidget *list = GTK_WIDGET (self->list_view);
  GtkWidget *focus = gtk_root_get_focus (GTK_ROOT (self));
  if (focus != nullptr && (focus == list || gtk_widget_is_ancestor (focus, list)))
    if (!gtk_widget_grab_focus (GTK_WIDGET (self->search_entry)))
      gtk_root_set_focus (GTK_ROOT (self), nullptr);
}

// Where the list on show stands, so that its rebuild shows the same part of the collection: the
// item of the first row on screen, and the item of the row that holds the keyboard focus when
// the focus is in the list, with the child of the row that holds it. The items are held, so
// that they are compared by identity only while they exist.
struct ListPlace
{
  CardItem *first_item = nullptr;
  guint first = GTK_INVALID_LIST_POSITION;  // its position in the list on show
  CardItem *focus_item = nullptr;
  guint focus = 0;
  int focus_child = -1;  // the index of the row's child that holds the focus; -1: the row itself

  ListPlace () = default;
  ListPlace (const ListPlace &) = delete;
  ListPlace &operator= (const ListPlace &) = delete;
  ~ListPlace ()
  {
    g_clear_object (&first_item);
    g_clear_object (&focus_item);
  }
};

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
position_of (GListStore *store, CardItem *item) noexcept
{
  guint position = 0;
  return g_list_store_find (store, item, &position) ? position : GTK_INVALID_LIST_POSITION;
}

void
read_place (MemoryCardsEditScene *self, ListPlace &place) noexcept
{
  if (self->store == nullptr || g_list_model_get_n_items (G_LIST_MODEL (self->store)) == 0)
    return;

  // The row nearest the top whose lower edge is below the top of the visible area.
  GtkWidget *viewport = GTK_WIDGET (self->cards_scrolled_window);
  const float visible_height = static_cast<float> (gtk_widget_get_height (viewport));
  float top = G_MAXFLOAT;
  CardItem *first = nullptr;
  for_each_row (self->list_view, [&] (CardEntry *row, CardItem *item) {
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
      place.first = position_of (self->store, first);
    }

  GtkWidget *list = GTK_WIDGET (self->list_view);
  GtkWidget *focus = gtk_root_get_focus (GTK_ROOT (self));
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
  place.focus = position_of (self->store, item);
  if (child_of_row != nullptr)
    {
      int index = 0;
      for (GtkWidget *child = gtk_widget_get_first_child (row); child != child_of_row;
           child = gtk_widget_get_next_sibling (child))
        index++;
      place.focus_child = index;
    }
}

// The item's position in the new list or, when it has gone (deleted), the position it had,
// which the item after it has taken, or the last one.
guint
new_position (GListStore *store, CardItem *item, guint old_position) noexcept
{
  const guint count = g_list_model_get_n_items (G_LIST_MODEL (store));
  const guint found = item != nullptr ? position_of (store, item) : GTK_INVALID_LIST_POSITION;
  if (found != GTK_INVALID_LIST_POSITION)
    return found;
  return old_position == GTK_INVALID_LIST_POSITION ? 0 : MIN (old_position, count - 1);
}

// The focus goes back to the row once the new list has made its widget, which may take a
// frame. Until then it waits in the search field, where it is left while the old list goes.
struct PendingFocus
{
  MemoryCardsEditScene *window;  // owns the list view that owns this
  CardItem *item;                // held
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
  GtkWidget *focus = gtk_root_get_focus (GTK_ROOT (pending.window));
  if (focus != nullptr && !gtk_widget_is_ancestor (focus, GTK_WIDGET (pending.window->search_entry))
      && focus != GTK_WIDGET (pending.window->search_entry))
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

// Shows the part of the new list that the old one showed, and gives the focus back.
void
return_to_place (MemoryCardsEditScene *self, const ListPlace &place) noexcept
{
  const guint count = g_list_model_get_n_items (G_LIST_MODEL (self->store));
  if (count == 0)
    return;
  if (place.first != GTK_INVALID_LIST_POSITION)
    gtk_widget_activate_action (GTK_WIDGET (self->list_view), "list.scroll-to-item", "u",
                                new_position (self->store, place.first_item, place.first));
  if (place.focus_item == nullptr)
    return;
  const guint focus = new_position (self->store, place.focus_item, place.focus);
  auto *pending = new PendingFocus { self, KF_CARD_ITEM (g_list_model_get_item (G_LIST_MODEL (self->store), focus)),
                                     place.focus_child, 10 };
  gtk_widget_add_tick_callback (GTK_WIDGET (self->list_view), focus_row_when_made, pending, free_pending_focus);
}

// Enter in the search field; typing alone changes nothing.
void
search_cards (GtkSearchEntry *entry, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_EDIT_SCENE (data);
  const char *text = gtk_editable_get_text (GTK_EDITABLE (entry));
  memory_cards_edit_scene_load_cards (self, text[0] == '\0' ? nullptr : text);
  memory_cards_edit_scene_show_cards (self);
}

// Every arrival puts the keyboard in the search field, wherever the focus was left.
void
focus_search_entry (GtkWidget *window, gpointer) noexcept
{
  gtk_widget_grab_focus (GTK_WIDGET (KF_MEMORY_CARDS_EDIT_SCENE (window)->search_entry));
}

void
setup_entry (GtkSignalListItemFactory *, GtkListItem *list_item, gpointer) noexcept
{
  gtk_list_item_set_child (list_item, card_entry_new ());
}

// The list view reuses row widgets for other items while scrolling: each binding first drops
// the actions of the previous one, and the actions are connected only once the row is filled,
// because setting `islearning` makes the switch emit "state-set", which must not reach the
// card store.
void
bind_entry (GtkSignalListItemFactory *, GtkListItem *list_item, gpointer self) noexcept
{
  auto *item = KF_CARD_ITEM (gtk_list_item_get_item (list_item));
  auto *row = KF_CARD_ENTRY (gtk_list_item_get_child (list_item));

  kf::disconnect_row_actions (row);

  card_entry_show_picture (row, card_item_get_imagepath (item));
  g_object_set (row, "hieroglyph", card_item_get_hieroglyph (item), "reading", card_item_get_reading (item),
                "translation", card_item_get_translation (item), nullptr);
  g_object_set (row, "islearning", card_item_get_islearning (item), nullptr);

  // Up and Down move the focus from row to row: a screen reader names each by its word.
  if (GtkWidget *list_row = gtk_widget_get_parent (GTK_WIDGET (row)))
    gtk_accessible_update_property (GTK_ACCESSIBLE (list_row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                    kf::display_text (card_item_get_hieroglyph (item)).c_str (), -1);

  kf::connect_row_actions (row, KF_MEMORY_CARDS_EDIT_SCENE (self), item);
}

}  // namespace

static void
memory_cards_edit_scene_constructed (GObject *object)
{
  G_OBJECT_CLASS (memory_cards_edit_scene_parent_class)->constructed (object);
  auto *self = KF_MEMORY_CARDS_EDIT_SCENE (object);

  g_signal_connect (self->add_button, "clicked", G_CALLBACK (on_add_clicked), self);
  g_signal_connect (self->search_entry, "activate", G_CALLBACK (search_cards), self);
  g_signal_connect (self, "show", G_CALLBACK (focus_search_entry), nullptr);
  // Nothing is read until the first arrival: the list starts empty.
  memory_cards_edit_scene_show_cards (self);
}

static void
memory_cards_edit_scene_finalize (GObject *object)
{
  auto *self = KF_MEMORY_CARDS_EDIT_SCENE (object);
  g_ptr_array_unref (self->card_entries);
  g_mutex_clear (&self->card_entries_lock);
  G_OBJECT_CLASS (memory_cards_edit_scene_parent_class)->finalize (object);
}

static void
memory_cards_edit_scene_class_init (MemoryCardsEditSceneClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  object_class->constructed = memory_cards_edit_scene_constructed;
  object_class->finalize = memory_cards_edit_scene_finalize;

  g_type_ensure (KF_TYPE_CARD_ENTRY);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/edit/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsEditScene, search_entry);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsEditScene, add_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsEditScene, cards_container);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsEditScene, cards_scrolled_window);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsEditScene, back_button);
}

static void
memory_cards_edit_scene_init (MemoryCardsEditScene *self)
{
  self->card_entries = g_ptr_array_new_with_free_func (g_object_unref);
  g_mutex_init (&self->card_entries_lock);

  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, search_entry, GTK_TYPE_SEARCH_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, add_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, cards_container, GTK_TYPE_LIST_VIEW);
  KF_CHECK_TEMPLATE_CHILD (self, cards_scrolled_window, GTK_TYPE_SCROLLED_WINDOW);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  self->list_view = self->cards_container;
}

MemoryCardsEditScene *
memory_cards_edit_scene_new (GtkApplication *application)
{
  return KF_MEMORY_CARDS_EDIT_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_EDIT_SCENE, "application", application, nullptr));
}

void
memory_cards_edit_scene_load_cards (MemoryCardsEditScene *self, const char *search_text)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));

  kf::Connection db = kf::open_card_database ();
  const std::string search = search_text ? search_text : "";
  const std::string images = kf::images_path ();
  std::string image_path = images;  // reused for every row: one buffer, no copy per card

  g_mutex_lock (&self->card_entries_lock);
  g_ptr_array_set_size (self->card_entries, 0);
  g_mutex_unlock (&self->card_entries_lock);
  // The list on show holds the items of the last read too. Every caller shows the new read
  // right after, in the same turn of the main loop, so no frame shows the list emptied; the
  // items released first leave their memory to the new ones, instead of two whole stores' worth
  // being held at once and kept by the allocators afterwards.
  if (self->store != nullptr && g_list_model_get_n_items (G_LIST_MODEL (self->store)) > 0)
    {
      move_focus_out_of_list (self);
      g_list_store_remove_all (self->store);
    }

  kf::select_all_cards (db.get (), search_text ? &search : nullptr, [&] (const kf::CardRow &row) {
    if (!row.hieroglyph || !row.reading || !row.translation)
      kf::fatal ("A card in the card store has no word, reading or translation");
    if (!row.is_learning_integer)
      kf::fatal ("A card in the card store has a learning flag that is not a number");

    image_path.resize (images.size ());
    if (row.imagename)
      image_path.append (*row.imagename);
    // A card the editor added under a new word has a NULL flag: shown off, as the quiz sees it.
    const kf::Card card { image_path, *row.hieroglyph, *row.reading, *row.translation,
                          row.is_learning.value_or (0) != 0 };
    CardItem *item = card_item_new (card);

    g_mutex_lock (&self->card_entries_lock);
    g_ptr_array_add (self->card_entries, item);
    g_mutex_unlock (&self->card_entries_lock);
  });
}

namespace {

void
show_cards_at (MemoryCardsEditScene *self, const ListPlace &place)
{
  GListStore *store = g_list_store_new (KF_TYPE_CARD_ITEM);
  g_mutex_lock (&self->card_entries_lock);
  g_list_store_splice (store, 0, 0, self->card_entries->pdata, self->card_entries->len);
  g_mutex_unlock (&self->card_entries_lock);

  GtkListItemFactory *factory = gtk_signal_list_item_factory_new ();
  g_signal_connect (factory, "setup", G_CALLBACK (setup_entry), nullptr);
  g_signal_connect_data (factory, "bind", G_CALLBACK (bind_entry), g_object_ref (self), kf::unref_closure_data,
                         G_CONNECT_DEFAULT);

  auto *selection = gtk_no_selection_new (G_LIST_MODEL (store));
  auto *list_view = GTK_LIST_VIEW (gtk_list_view_new (GTK_SELECTION_MODEL (selection), factory));
  gtk_widget_set_hexpand (GTK_WIDGET (list_view), TRUE);
  gtk_accessible_update_property (GTK_ACCESSIBLE (list_view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Cards", -1);

  move_focus_out_of_list (self);
  gtk_scrolled_window_set_child (self->cards_scrolled_window, GTK_WIDGET (list_view));
  self->list_view = list_view;
  self->store = store;
  return_to_place (self, place);
}

}  // namespace

void
memory_cards_edit_scene_show_cards (MemoryCardsEditScene *self)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));
  // A list emptied by load_cards has no place: a new read starts at the top.
  ListPlace place;
  read_place (self, place);
  show_cards_at (self, place);
}

void
memory_cards_edit_scene_reload_cards (MemoryCardsEditScene *self)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));
  // The same cards come back in the same order as new items: the place is kept by position.
  ListPlace place;
  read_place (self, place);
  g_clear_object (&place.first_item);
  g_clear_object (&place.focus_item);
  memory_cards_edit_scene_load_cards (self, nullptr);
  show_cards_at (self, place);
}

gboolean
memory_cards_edit_scene_remove_entry (MemoryCardsEditScene *self, CardItem *item)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), FALSE);
  g_mutex_lock (&self->card_entries_lock);
  guint index = 0;
  const gboolean found = g_ptr_array_find (self->card_entries, item, &index);
  if (found)
    g_ptr_array_remove_index (self->card_entries, index);
  g_mutex_unlock (&self->card_entries_lock);
  return found;
}

GtkButton *
memory_cards_edit_scene_get_back_button (MemoryCardsEditScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), nullptr);
  return self->back_button;
}

GtkButton *
memory_cards_edit_scene_get_add_button (MemoryCardsEditScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), nullptr);
  return self->add_button;
}

GtkSearchEntry *
memory_cards_edit_scene_get_search_entry (MemoryCardsEditScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), nullptr);
  return self->search_entry;
}

GtkListView *
memory_cards_edit_scene_get_list_view (MemoryCardsEditScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), nullptr);
  return self->list_view;
}
