#include "memory_cards_edit_scene.hpp"
#include "memory_cards_edit_scene_testing.hpp"

#include "card_row.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "fatal.hpp"
#include "i18n.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/edit/card_row_actions.hpp"
#include "ui/cards/edit/list_place.hpp"
#include "ui/closure_data.hpp"
#include "toolkit/template_check.hpp"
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

// The empty editor's Done: the whole list again, whatever the search field holds, where it stood.
void
reload_after_done (GtkWindow *list)
{
  memory_cards_edit_scene_reload_cards (KF_MEMORY_CARDS_EDIT_SCENE (list));
}

void
show_after_done (GtkWindow *list)
{
  memory_cards_edit_scene_show_cards (KF_MEMORY_CARDS_EDIT_SCENE (list));
}

// The empty card editor of the "+" button.
void
open_card_editor (MemoryCardsEditScene *list)
{
  kf::open_empty_card_editor (GTK_WINDOW (list), reload_after_done);
}

void
on_add_clicked (GtkButton *, gpointer self) noexcept
{
  open_card_editor (KF_MEMORY_CARDS_EDIT_SCENE (self));
}

// Deletes every card with the item's word, drops the item from the list and rebuilds the list
// from what is left, without reading the card store again. The picture file stays in the store.
void
delete_entry (CardItem *item, MemoryCardsEditScene *list)
{
  kf::Connection db = kf::open_card_database ();
  kf::delete_card (db.get (), card_item_get_hieroglyph (item));
  // The collection's lock is not re-entrant: remove_entry takes it and gives it back, and only
  // then does show_cards take it again.
  memory_cards_edit_scene_remove_entry (list, item);
  memory_cards_edit_scene_show_cards (list);
}

void
edit_row (GtkWindow *list, CardItem *item)
{
  kf::edit_entry (KF_MEMORY_CARDS_EDIT_SCENE (list), item);
}

void
delete_row (GtkWindow *list, CardItem *item)
{
  delete_entry (item, KF_MEMORY_CARDS_EDIT_SCENE (list));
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

    // A NULL image name is an empty one. A card the editor added under a new word has a NULL
    // flag: shown off, as the quiz sees it.
    CardItem *item = card_item_new (images, row);

    g_mutex_lock (&self->card_entries_lock);
    g_ptr_array_add (self->card_entries, item);
    g_mutex_unlock (&self->card_entries_lock);
  });
}

namespace {

void
show_cards_at (MemoryCardsEditScene *self, const kf::ListPlace &place)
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
  gtk_accessible_update_property (GTK_ACCESSIBLE (list_view), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Cards"), -1);

  move_focus_out_of_list (self);
  gtk_scrolled_window_set_child (self->cards_scrolled_window, GTK_WIDGET (list_view));
  self->list_view = list_view;
  self->store = store;
  kf::return_to_place (list_view, store, place, GTK_WIDGET (self->search_entry));
}

}  // namespace

void
memory_cards_edit_scene_show_cards (MemoryCardsEditScene *self)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));
  // A list emptied by load_cards has no place: a new read starts at the top.
  kf::ListPlace place;
  if (self->store != nullptr)
    kf::read_place (self->list_view, self->store, GTK_WIDGET (self->cards_scrolled_window), place);
  show_cards_at (self, place);
}

void
memory_cards_edit_scene_reload_cards (MemoryCardsEditScene *self)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));
  // The same cards come back in the same order as new items: the place is kept by position.
  kf::ListPlace place;
  if (self->store != nullptr)
    kf::read_place (self->list_view, self->store, GTK_WIDGET (self->cards_scrolled_window), place);
  place.forget_items ();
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

void
kf::edit_entry (MemoryCardsEditScene *list, CardItem *item)
{
  open_card_editor_for_entry (list, item);
}

void
kf::open_card_editor_for_entry (MemoryCardsEditScene *list, CardItem *item)
{
  open_card_editor_on_item (GTK_WINDOW (list), item, show_after_done);
}

void
kf::connect_row_actions (CardEntry *row, MemoryCardsEditScene *list, CardItem *item)
{
  connect_row_actions (row, GTK_WINDOW (list), item, edit_row, delete_row);
}
