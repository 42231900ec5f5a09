#include "memory_cards_edit_scene.hpp"
#include "memory_cards_edit_scene_testing.hpp"

#include "card_row.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "fatal.hpp"
#include "card_snapshot.hpp"
#include "i18n.hpp"
#include "stored_cards.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/edit/card_list_model.hpp"
#include "ui/cards/edit/card_row_actions.hpp"
#include "ui/cards/edit/card_rows.hpp"
#include "ui/cards/edit/list_place.hpp"
#include "ui/closure_data.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/card_entry/card_entry.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

// The list's own record of the card store and of what it read, kept between reads.
struct ListState
{
  // card_entries: the cards of the last read, in the card store's order, less those deleted
  // since; guarded by card_entries_lock. `rows` holds their items (made as they are asked for).
  std::shared_ptr<kf::CardRows> rows;
  CardOrder order = std::make_shared<const std::vector<std::uint32_t>> ();
  // Set by a read, until the next show_cards: the list of a new read has no place yet and
  // starts at its top.
  bool new_read = false;

  // The connection of the list's reads and of its row actions, kept, so that its data_version
  // tells whether anyone else has written to the store since. A read of every card keeps it
  // too, to read each card's texts as it is shown.
  std::shared_ptr<sqlite3> db;
  std::string db_path;

  // What a read of every card would find now, while `store_known`: the last such read, with the
  // list's own deletes and switches since applied to it when each changed exactly the card
  // that the list changed. Another writer (the card editor, another program) changes the
  // data_version or the file, and the next arrival reads the store again.
  bool store_known = false;
  kf::CardSource store_cards;
  CardOrder store_order;
  sqlite3_int64 store_version = 0;
  dev_t store_device = 0;
  ino_t store_inode = 0;

  // The row widgets of list views that are gone, for the next list view, by the card each
  // showed last: bound to that card again, a row has nothing to lay out anew.
  std::unordered_multimap<std::uint32_t, CardEntry *> spare_rows;

  // A card gone from the store was bound: the list is read again once the main loop is idle.
  bool reload_queued = false;
};

}  // namespace

struct _MemoryCardsEditScene
{
  GtkApplicationWindow parent_instance;

  GtkSearchEntry *search_entry;
  GtkButton *add_button;
  GtkListView *cards_container;  // the template's placeholder, replaced by the first show_cards
  GtkScrolledWindow *cards_scrolled_window;
  GtkButton *back_button;

  GtkListView *list_view;  // the child of cards_scrolled_window; owned by it
  CardListModel *model;    // the model of list_view; owned by it

  ListState *state;
  GMutex card_entries_lock;
};

G_DEFINE_FINAL_TYPE (MemoryCardsEditScene, memory_cards_edit_scene, GTK_TYPE_APPLICATION_WINDOW)

namespace {

// Before the list or its editor changes the cards with the word: those of the collection that
// are not shown yet keep what the read found, as the rows already made do.
void
keep_cards_with_word (ListState &state, const char *word)
{
  if (state.rows != nullptr)
    state.rows->keep_cards_with_word (word);
}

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

// The pre-filled editor's Done writes the cards with its word: those not shown yet keep what
// the read found, as after the list's own changes.
void
keep_before_editor_saves (GtkWindow *list, const char *word)
{
  keep_cards_with_word (*KF_MEMORY_CARDS_EDIT_SCENE (list)->state, word);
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

// The connection of the list, opened again when the store has moved (another HOME).
sqlite3 *
list_connection (MemoryCardsEditScene *self)
{
  ListState &state = *self->state;
  std::string path = kf::database_path ();
  if (state.db == nullptr || path != state.db_path)
    {
      state.db = std::shared_ptr<sqlite3> (kf::open_card_database_at (path).release (), kf::ConnectionCloser ());
      state.db_path = std::move (path);
      state.store_known = false;
    }
  return state.db.get ();
}

// The snapshot index of the item's card in the last read, or -1 when it is not one of its items.
long
card_of (const ListState &state, CardItem *item) noexcept
{
  return state.rows != nullptr ? state.rows->card_of (item) : -1;
}

// After the list itself changed `changed` cards of the store for the item: the record of the
// store stays true only when that was the item's card alone and the record is of the same read.
template <typename Apply>
void
follow_own_change (ListState &state, CardItem *item, int changed, Apply apply)
{
  if (!state.store_known)
    return;
  const long card = state.rows != nullptr && state.rows->source () == state.store_cards ? card_of (state, item) : -1;
  if (changed != 1 || card < 0)
    {
      state.store_known = false;
      return;
    }
  apply (static_cast<std::uint32_t> (card));
}

// Deletes every card with the item's word, drops the item from the list and rebuilds the list
// from what is left, without reading the card store again. The picture file stays in the store.
void
delete_entry (CardItem *item, MemoryCardsEditScene *list)
{
  sqlite3 *db = list_connection (list);
  keep_cards_with_word (*list->state, card_item_get_hieroglyph (item));
  kf::delete_card (db, card_item_get_hieroglyph (item));
  const int changed = sqlite3_changes (db);
  // The collection's lock is not re-entrant: remove_entry takes it and gives it back, and only
  // then does show_cards take it again.
  memory_cards_edit_scene_remove_entry (list, item);
  // While the record is of the same read, the collection's order is the record's: the card
  // left both.
  ListState &state = *list->state;
  follow_own_change (state, item, changed, [&] (std::uint32_t) { state.store_order = state.order; });
  memory_cards_edit_scene_show_cards (list);
}

gboolean
toggle_row (GtkWindow *window, CardItem *item, gboolean state) noexcept
{
  auto *list = KF_MEMORY_CARDS_EDIT_SCENE (window);
  sqlite3 *db = list_connection (list);
  ListState &record = *list->state;
  keep_cards_with_word (record, card_item_get_hieroglyph (item));
  int changed = 0;
  const gboolean handled = kf::toggle_learning (db, item, state, &changed);
  // A read of ids reads each card from the store, which holds the new flag already.
  follow_own_change (record, item, changed, [&] (std::uint32_t card) {
    if (const auto *cards = std::get_if<std::shared_ptr<kf::CardSnapshot>> (&record.store_cards))
      (*cards)->set_learning (card, state != FALSE);
  });
  return handled;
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

// What the factory of one list view holds: the window (a reference) and the view's model,
// which the view owns and which outlives every binding.
struct FactoryData
{
  MemoryCardsEditScene *list;
  CardListModel *model;
};

void
free_factory_data (gpointer data, GClosure *) noexcept
{
  auto *factory = static_cast<FactoryData *> (data);
  g_object_unref (factory->list);
  delete factory;
}

GQuark
row_card_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-row-card");
  return quark;
}

// A row widget for a new list item: the spare one that last showed the card, any spare one, or
// a new one. The caller gets a reference.
CardEntry *
take_row (ListState &state, std::uint32_t card)
{
  auto spare = state.spare_rows.find (card);
  if (spare == state.spare_rows.end ())
    spare = state.spare_rows.begin ();
  if (spare == state.spare_rows.end ())
    return KF_CARD_ENTRY (g_object_ref_sink (card_entry_new ()));
  CardEntry *row = spare->second;
  state.spare_rows.erase (spare);
  return row;
}

void
reload_when_idle (GObject *alive) noexcept
{
  auto *self = KF_MEMORY_CARDS_EDIT_SCENE (alive);
  self->state->reload_queued = false;
  memory_cards_edit_scene_reload_cards (self);
}

// Not from inside the binding: the list view is in the middle of laying out its rows.
void
queue_reload (MemoryCardsEditScene *self)
{
  if (self->state->reload_queued)
    return;
  self->state->reload_queued = true;
  kf::run_when_idle (G_OBJECT (self), reload_when_idle);
}

// The row widget is made at the first binding, where the card it will show is known.
void
setup_entry (GtkSignalListItemFactory *, GtkListItem *, gpointer) noexcept
{
}

GQuark
unbound_row_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-unbound-row");
  return quark;
}

// GTK takes the row widget out of its list item before "teardown", and "unbind" comes first
// both when the list item is torn down and when it is bound to another item: the row is held
// from "unbind" until one of the two follows.
void
unbind_entry (GtkSignalListItemFactory *, GtkListItem *list_item, gpointer) noexcept
{
  if (GtkWidget *row = gtk_list_item_get_child (list_item))
    g_object_set_qdata_full (G_OBJECT (list_item), unbound_row_quark (), g_object_ref (row), g_object_unref);
}

// A list view that goes keeps its row widgets for the next one; their actions are dropped, so
// that they hold no item.
void
teardown_entry (GtkSignalListItemFactory *, GtkListItem *list_item, gpointer data) noexcept
{
  auto *factory = static_cast<FactoryData *> (data);
  auto *child = static_cast<GtkWidget *> (g_object_steal_qdata (G_OBJECT (list_item), unbound_row_quark ()));
  if (child == nullptr)
    return;
  auto *row = KF_CARD_ENTRY (child);  // the reference taken at "unbind"
  kf::disconnect_row_actions (row);
  if (gtk_widget_get_parent (child) != nullptr)
    gtk_widget_unparent (child);
  constexpr std::size_t most_spare_rows = 400;
  ListState &state = *factory->list->state;
  if (state.spare_rows.size () >= most_spare_rows)
    {
      g_object_unref (row);
      return;
    }
  const auto card = static_cast<std::uint32_t> (GPOINTER_TO_UINT (g_object_get_qdata (G_OBJECT (row), row_card_quark ())));
  state.spare_rows.emplace (card, row);
}

// The list view reuses row widgets for other items while scrolling: each binding first drops
// the actions of the previous one, and the actions are connected only once the row is filled,
// because setting `islearning` makes the switch emit "state-set", which must not reach the
// card store.
void
bind_entry (GtkSignalListItemFactory *, GtkListItem *list_item, gpointer data) noexcept
{
  auto *factory = static_cast<FactoryData *> (data);
  auto *self = factory->list;
  auto *item = KF_CARD_ITEM (gtk_list_item_get_item (list_item));
  const std::uint32_t card = card_list_model_card (factory->model, gtk_list_item_get_position (list_item));
  auto *row = KF_CARD_ENTRY (gtk_list_item_get_child (list_item));
  g_object_set_qdata (G_OBJECT (list_item), unbound_row_quark (), nullptr);  // bound again: not torn down
  if (row == nullptr)
    {
      row = take_row (*self->state, card);
      gtk_list_item_set_child (list_item, GTK_WIDGET (row));
      g_object_unref (row);
    }
  g_object_set_qdata (G_OBJECT (row), row_card_quark (), GUINT_TO_POINTER (card));

  kf::disconnect_row_actions (row);

  card_entry_show_picture (row, card_item_get_imagepath (item));
  g_object_set (row, "hieroglyph", card_item_get_hieroglyph (item), "reading", card_item_get_reading (item),
                "translation", card_item_get_translation (item), nullptr);
  g_object_set (row, "islearning", card_item_get_islearning (item), nullptr);

  // Up and Down move the focus from row to row: a screen reader names each by its word.
  if (GtkWidget *list_row = gtk_widget_get_parent (GTK_WIDGET (row)))
    gtk_accessible_update_property (GTK_ACCESSIBLE (list_row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                    kf::display_text (card_item_get_hieroglyph (item)).c_str (), -1);

  // Another program deleted the card after the read: the row acts on nothing, and the list
  // is read again, as at an arrival, to show what the store now holds.
  if (kf::card_is_gone (item))
    {
      queue_reload (self);
      return;
    }
  kf::connect_row_actions (row, self, item);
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
  for (auto &[card, row] : self->state->spare_rows)
    g_object_unref (row);
  delete self->state;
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
  self->state = new ListState;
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

namespace {

// A search, or a store whose order the ids cannot tell: every row read and kept.
std::shared_ptr<kf::CardSnapshot>
read_every_row (sqlite3 *db, const std::string *search_text)
{
  auto cards = std::make_shared<kf::CardSnapshot> ();
  kf::select_all_cards (db, search_text, [&] (const kf::CardRow &row) {
    kf::check_listed_card (row);
    // A NULL image name is an empty one. A card the editor added under a new word has a NULL
    // flag: shown off, as the quiz sees it.
    cards->append (row);
  });
  return cards;
}

bool
same_file (const ListState &state, const struct stat &file) noexcept
{
  return file.st_dev == state.store_device && file.st_ino == state.store_inode;
}

}  // namespace

void
memory_cards_edit_scene_load_cards (MemoryCardsEditScene *self, const char *search_text)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));

  ListState &state = *self->state;
  sqlite3 *db = list_connection (self);
  const std::string search = search_text ? search_text : "";

  g_mutex_lock (&self->card_entries_lock);
  state.rows.reset ();
  state.order = std::make_shared<const std::vector<std::uint32_t>> ();
  state.new_read = true;
  g_mutex_unlock (&self->card_entries_lock);

  // Every card, and nobody but the list itself has written since it last read them all: that
  // read, with the list's own changes, is what reading again would give. The items are new
  // ones all the same, as after any read.
  struct stat file {};
  const bool file_known = stat (state.db_path.c_str (), &file) == 0;
  if (search_text == nullptr && state.store_known && file_known && same_file (state, file)
      && kf::data_version (db) == state.store_version)
    {
      auto rows = std::make_shared<kf::CardRows> (state.store_cards, kf::images_path ());
      g_mutex_lock (&self->card_entries_lock);
      state.rows = std::move (rows);
      state.order = state.store_order;
      g_mutex_unlock (&self->card_entries_lock);
      return;
    }

  // Asked before the read: a change committed meanwhile shows as a change at the next arrival.
  const sqlite3_int64 version = search_text == nullptr ? kf::data_version (db) : 0;
  kf::CardSource cards = search_text == nullptr ? kf::StoredCards::read (state.db) : nullptr;
  if (std::get<std::shared_ptr<kf::StoredCards>> (cards) == nullptr)
    cards = read_every_row (db, search_text ? &search : nullptr);

  auto rows = std::make_shared<kf::CardRows> (cards, kf::images_path ());
  auto every = std::make_shared<std::vector<std::uint32_t>> (rows->size ());
  std::iota (every->begin (), every->end (), 0u);
  CardOrder order = std::move (every);
  if (search_text == nullptr)
    {
      state.store_cards = std::move (cards);
      state.store_order = order;
      state.store_version = version;
      state.store_known = file_known;
      state.store_device = file.st_dev;
      state.store_inode = file.st_ino;
    }
  g_mutex_lock (&self->card_entries_lock);
  state.rows = std::move (rows);
  state.order = std::move (order);
  g_mutex_unlock (&self->card_entries_lock);
}

namespace {

void
show_cards_at (MemoryCardsEditScene *self, const kf::ListPlace &place)
{
  ListState &state = *self->state;
  g_mutex_lock (&self->card_entries_lock);
  CardListModel *model = card_list_model_new (state.rows, state.order);
  state.new_read = false;
  g_mutex_unlock (&self->card_entries_lock);

  GtkListItemFactory *factory = gtk_signal_list_item_factory_new ();
  g_signal_connect (factory, "setup", G_CALLBACK (setup_entry), nullptr);
  g_signal_connect_data (factory, "bind", G_CALLBACK (bind_entry),
                         new FactoryData { KF_MEMORY_CARDS_EDIT_SCENE (g_object_ref (self)), model },
                         free_factory_data, G_CONNECT_DEFAULT);
  g_signal_connect (factory, "unbind", G_CALLBACK (unbind_entry), nullptr);
  g_signal_connect_data (factory, "teardown", G_CALLBACK (teardown_entry),
                         new FactoryData { KF_MEMORY_CARDS_EDIT_SCENE (g_object_ref (self)), model },
                         free_factory_data, G_CONNECT_DEFAULT);

  auto *selection = gtk_no_selection_new (G_LIST_MODEL (model));
  auto *list_view = GTK_LIST_VIEW (gtk_list_view_new (GTK_SELECTION_MODEL (selection), factory));
  gtk_widget_set_hexpand (GTK_WIDGET (list_view), TRUE);
  gtk_accessible_update_property (GTK_ACCESSIBLE (list_view), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Cards"), -1);

  move_focus_out_of_list (self);
  gtk_scrolled_window_set_child (self->cards_scrolled_window, GTK_WIDGET (list_view));
  self->list_view = list_view;
  self->model = model;
  kf::return_to_place (list_view, model, place, GTK_WIDGET (self->search_entry));
}

}  // namespace

void
memory_cards_edit_scene_show_cards (MemoryCardsEditScene *self)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));
  // The list of a new read has no place: it starts at the top.
  kf::ListPlace place;
  if (self->model != nullptr && !self->state->new_read)
    kf::read_place (self->list_view, self->model, GTK_WIDGET (self->cards_scrolled_window), place);
  show_cards_at (self, place);
}

void
memory_cards_edit_scene_reload_cards (MemoryCardsEditScene *self)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self));
  // The same cards come back in the same order as new items: the place is kept by position.
  kf::ListPlace place;
  if (self->model != nullptr)
    kf::read_place (self->list_view, self->model, GTK_WIDGET (self->cards_scrolled_window), place);
  place.forget_items ();
  memory_cards_edit_scene_load_cards (self, nullptr);
  show_cards_at (self, place);
}

gboolean
memory_cards_edit_scene_remove_entry (MemoryCardsEditScene *self, CardItem *item)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), FALSE);
  ListState &state = *self->state;
  g_mutex_lock (&self->card_entries_lock);
  const long card = card_of (state, item);
  const std::vector<std::uint32_t> &order = *state.order;
  auto at = card < 0 ? order.end () : std::lower_bound (order.begin (), order.end (), static_cast<std::uint32_t> (card));
  const gboolean found = at != order.end () && *at == static_cast<std::uint32_t> (card);
  if (found)
    {
      // The list on show shares the order: the collection takes a new one.
      auto left = std::make_shared<std::vector<std::uint32_t>> ();
      left->reserve (order.size () - 1);
      left->insert (left->end (), order.begin (), at);
      left->insert (left->end (), at + 1, order.end ());
      state.order = std::move (left);
    }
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
  open_card_editor_on_item (GTK_WINDOW (list), item, show_after_done, keep_before_editor_saves);
}

void
kf::connect_row_actions (CardEntry *row, MemoryCardsEditScene *list, CardItem *item)
{
  connect_row_actions (row, GTK_WINDOW (list), item, edit_row, delete_row, toggle_row);
}
