#include "memory_cards_setup_scene.hpp"

#include "ui/template_check.hpp"

struct _MemoryCardsSetupScene
{
  GtkApplicationWindow parent_instance;

  GtkButton *edit_button;
  GtkButton *start_button;
  GtkButton *back_button;
};

G_DEFINE_FINAL_TYPE (MemoryCardsSetupScene, memory_cards_setup_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
memory_cards_setup_scene_class_init (MemoryCardsSetupSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/setup/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, edit_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, start_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, back_button);
}

static void
memory_cards_setup_scene_init (MemoryCardsSetupScene *self)
{
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, edit_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, start_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
}

MemoryCardsSetupScene *
memory_cards_setup_scene_new (GtkApplication *application)
{
  return KF_MEMORY_CARDS_SETUP_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_SETUP_SCENE, "application", application, nullptr));
}

GtkButton *
memory_cards_setup_scene_get_edit_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->edit_button;
}

GtkButton *
memory_cards_setup_scene_get_start_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->start_button;
}

GtkButton *
memory_cards_setup_scene_get_back_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->back_button;
}
