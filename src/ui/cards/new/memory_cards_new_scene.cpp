/*
 * Builds a window from a template resource and hands its picture, entries and buttons to outside
 * code, which supplies the behaviour: no signal is connected and no text is read here. Class setup
 * names the template and ties its children to the struct's fields, instance setup creates and
 * checks them, and the getters return those same widgets for as long as the window keeps them.
 */
#include "memory_cards_new_scene.hpp"

#include "toolkit/template_check.hpp"

struct _MemoryCardsNewScene
{
  // Must stay the first member: GObject casts the same address to the parent type.
  GtkApplicationWindow parent_instance;

  GtkPicture *picture;
  GtkButton *file_choose_button;
  GtkEntry *heiroglyph_entry;
  GtkEntry *reading_entry;
  GtkEntry *translation_entry;
  GtkButton *done_button;
};

G_DEFINE_FINAL_TYPE (MemoryCardsNewScene, memory_cards_new_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
memory_cards_new_scene_class_init (MemoryCardsNewSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/new/ui.xml");
  // The macro takes the field's name as the child's id too, so a field and its id in ui.xml have
  // to be renamed together, the spelling of heiroglyph_entry included.
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsNewScene, picture);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsNewScene, file_choose_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsNewScene, heiroglyph_entry);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsNewScene, reading_entry);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsNewScene, translation_entry);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsNewScene, done_button);
}

static void
memory_cards_new_scene_init (MemoryCardsNewScene *self)
{
  // Fills the bound fields; before this call they are NULL, so the checks have to follow it.
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, picture, GTK_TYPE_PICTURE);
  KF_CHECK_TEMPLATE_CHILD (self, file_choose_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, heiroglyph_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, reading_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, translation_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, done_button, GTK_TYPE_BUTTON);
}

MemoryCardsNewScene *
memory_cards_new_scene_new (GtkApplication *application)
{
  // Instance setup has run before the application property is set, so the window comes back with
  // its children in place. GTK itself holds the reference to a toplevel: it goes away through
  // gtk_window_destroy, not an unref.
  return KF_MEMORY_CARDS_NEW_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_NEW_SCENE, "application", application, nullptr));
}

GtkPicture *
memory_cards_new_scene_get_picture (MemoryCardsNewScene *self)
{
  // A wrong or NULL instance logs a critical and gives nullptr, here and in the getters below.
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_NEW_SCENE (self), nullptr);
  return self->picture;
}

GtkButton *
memory_cards_new_scene_get_file_choose_button (MemoryCardsNewScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_NEW_SCENE (self), nullptr);
  return self->file_choose_button;
}

GtkEntry *
memory_cards_new_scene_get_heiroglyph_entry (MemoryCardsNewScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_NEW_SCENE (self), nullptr);
  return self->heiroglyph_entry;
}

GtkEntry *
memory_cards_new_scene_get_reading_entry (MemoryCardsNewScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_NEW_SCENE (self), nullptr);
  return self->reading_entry;
}

GtkEntry *
memory_cards_new_scene_get_translation_entry (MemoryCardsNewScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_NEW_SCENE (self), nullptr);
  return self->translation_entry;
}

GtkButton *
memory_cards_new_scene_get_done_button (MemoryCardsNewScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_NEW_SCENE (self), nullptr);
  return self->done_button;
}
