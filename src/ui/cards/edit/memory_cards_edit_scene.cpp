#include "memory_cards_edit_scene.hpp"

#include "ui/template_check.hpp"

struct _MemoryCardsEditScene
{
  GtkApplicationWindow parent_instance;

  GtkSearchEntry *search_entry;
  GtkButton *add_button;
  GtkListView *cards_container;
  GtkScrolledWindow *cards_scrolled_window;
  GtkButton *back_button;
};

G_DEFINE_FINAL_TYPE (MemoryCardsEditScene, memory_cards_edit_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
memory_cards_edit_scene_class_init (MemoryCardsEditSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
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
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, search_entry, GTK_TYPE_SEARCH_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, add_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, cards_container, GTK_TYPE_LIST_VIEW);
  KF_CHECK_TEMPLATE_CHILD (self, cards_scrolled_window, GTK_TYPE_SCROLLED_WINDOW);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
}

MemoryCardsEditScene *
memory_cards_edit_scene_new (GtkApplication *application)
{
  return KF_MEMORY_CARDS_EDIT_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_EDIT_SCENE, "application", application, nullptr));
}

GtkButton *
memory_cards_edit_scene_get_back_button (MemoryCardsEditScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_EDIT_SCENE (self), nullptr);
  return self->back_button;
}
