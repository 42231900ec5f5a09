#include "guessing_scene.hpp"

#include "ui/template_check.hpp"

struct _GuessingScene
{
  GtkApplicationWindow parent_instance;

  GtkLabel *question_label;
  GtkEntry *answer_entry;
  GtkLabel *stats_label;
  GtkButton *back_button;
};

G_DEFINE_FINAL_TYPE (GuessingScene, guessing_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
guessing_scene_class_init (GuessingSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/guessing/game/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, question_label);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, answer_entry);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, stats_label);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, back_button);
}

static void
guessing_scene_init (GuessingScene *self)
{
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, question_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, answer_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, stats_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
}

GuessingScene *
guessing_scene_new (GtkApplication *application)
{
  return KF_GUESSING_SCENE (g_object_new (KF_TYPE_GUESSING_SCENE, "application", application, nullptr));
}

GtkButton *
guessing_scene_get_back_button (GuessingScene *self)
{
  g_return_val_if_fail (KF_IS_GUESSING_SCENE (self), nullptr);
  return self->back_button;
}
