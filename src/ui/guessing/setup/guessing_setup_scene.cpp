#include "guessing_setup_scene.hpp"

#include "ui/template_check.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

struct _GuessingSetupScene
{
  GtkApplicationWindow parent_instance;

  LabledSwitch *hiragana_enable;
  LabledSwitch *katakana_enable;
  LabledSwitch *ktr_enable;
  LabledSwitch *rtk_enable;
  GtkButton *start_button;
  GtkButton *back_button;
};

G_DEFINE_FINAL_TYPE (GuessingSetupScene, guessing_setup_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
guessing_setup_scene_class_init (GuessingSetupSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/guessing/setup/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, hiragana_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, katakana_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, ktr_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, rtk_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, start_button);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, back_button);
}

static void
guessing_setup_scene_init (GuessingSetupScene *self)
{
  g_type_ensure (KF_TYPE_LABLED_SWITCH);
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, hiragana_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, katakana_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, ktr_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, rtk_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, start_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
}

GuessingSetupScene *
guessing_setup_scene_new (GtkApplication *application)
{
  return KF_GUESSING_SETUP_SCENE (g_object_new (KF_TYPE_GUESSING_SETUP_SCENE, "application", application, nullptr));
}

GtkButton *
guessing_setup_scene_get_start_button (GuessingSetupScene *self)
{
  g_return_val_if_fail (KF_IS_GUESSING_SETUP_SCENE (self), nullptr);
  return self->start_button;
}

GtkButton *
guessing_setup_scene_get_back_button (GuessingSetupScene *self)
{
  g_return_val_if_fail (KF_IS_GUESSING_SETUP_SCENE (self), nullptr);
  return self->back_button;
}
