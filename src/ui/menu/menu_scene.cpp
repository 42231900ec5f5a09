/*
 * Shows the main menu, built from a template resource, and hands out its two exercise buttons. It
 * connects no click handlers itself: a caller fetches a button through its getter and decides what
 * the click does.
 */
#include "menu_scene.hpp"

#include "toolkit/template_check.hpp"

struct _MenuScene
{
  GtkApplicationWindow parent_instance;

  GtkBox *content;
  GtkButton *hiragana_and_katakana;
  GtkButton *memory_cards;
};

G_DEFINE_FINAL_TYPE (MenuScene, menu_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
menu_scene_class_init (MenuSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/menu/ui.xml");
  // Children are bound by name, so each field must match the id of an object in ui.xml.
  gtk_widget_class_bind_template_child (widget_class, MenuScene, content);
  gtk_widget_class_bind_template_child (widget_class, MenuScene, hiragana_and_katakana);
  gtk_widget_class_bind_template_child (widget_class, MenuScene, memory_cards);
}

static void
menu_scene_init (MenuScene *self)
{
  // This fills in the child pointers, so it has to come before the checks.
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, content, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, hiragana_and_katakana, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, memory_cards, GTK_TYPE_BUTTON);
}

MenuScene *
menu_scene_new (GtkApplication *application)
{
  return KF_MENU_SCENE (g_object_new (KF_TYPE_MENU_SCENE, "application", application, nullptr));
}

GtkButton *
menu_scene_get_hiragana_and_katakana (MenuScene *self)
{
  g_return_val_if_fail (KF_IS_MENU_SCENE (self), nullptr);
  return self->hiragana_and_katakana;
}

GtkButton *
menu_scene_get_memory_cards (MenuScene *self)
{
  g_return_val_if_fail (KF_IS_MENU_SCENE (self), nullptr);
  return self->memory_cards;
}
