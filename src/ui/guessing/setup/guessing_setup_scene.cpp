/*
 * Shows a window whose eight switches edit the kana quiz's options directly in the settings store.
 * Class setup names the template's children, instance setup builds them, and construction then
 * binds each inner switch to its key. From there GSettings carries changes in both directions, so
 * there is no save step and the window keeps nothing but widget pointers. The two buttons are
 * handed out through getters, and this code connects no click handlers to them.
 */
#include "guessing_setup_scene.hpp"

#include "ui/guessing/quiz_settings.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

// The template fills in the child pointers during init. Binding goes by name, so a field and the
// id of its object in ui.xml must be renamed together.
struct _GuessingSetupScene
{
  GtkApplicationWindow parent_instance;

  LabledSwitch *hiragana_enable;
  LabledSwitch *katakana_enable;
  LabledSwitch *ktr_enable;
  LabledSwitch *rtk_enable;
  LabledSwitch *dakuten_enable;
  LabledSwitch *yoon_enable;
  LabledSwitch *hepburn_enable;
  LabledSwitch *correction_enable;
  GtkButton *start_button;
  GtkButton *back_button;
};

G_DEFINE_FINAL_TYPE (GuessingSetupScene, guessing_setup_scene, GTK_TYPE_APPLICATION_WINDOW)

// The store is bound to the inner switch, not to the LabledSwitch: its own `active` only
// flows towards the switch, so a flip would never reach the store through it.
static void
bind_to_switch (GSettings *settings, const char *key, LabledSwitch *labled)
{
  // The default flags bind in both directions and also make the switch insensitive while the key
  // is not writable.
  g_settings_bind (settings, key, labled_switch_get_switch (labled), "active", G_SETTINGS_BIND_DEFAULT);
}

static void
guessing_setup_scene_constructed (GObject *object) noexcept
{
  G_OBJECT_CLASS (guessing_setup_scene_parent_class)->constructed (object);
  auto *self = KF_GUESSING_SETUP_SCENE (object);

  // Each binding keeps the settings object alive as long as its switch exists.
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  // Binding copies the stored value into the switch at once, so the window opens with the saved
  // options already showing.
  bind_to_switch (settings, kf::quiz_key::hiragana, self->hiragana_enable);
  bind_to_switch (settings, kf::quiz_key::katakana, self->katakana_enable);
  bind_to_switch (settings, kf::quiz_key::ktr, self->ktr_enable);
  bind_to_switch (settings, kf::quiz_key::rtk, self->rtk_enable);
  bind_to_switch (settings, kf::quiz_key::dakuten, self->dakuten_enable);
  bind_to_switch (settings, kf::quiz_key::yoon, self->yoon_enable);
  bind_to_switch (settings, kf::quiz_key::hepburn, self->hepburn_enable);
  bind_to_switch (settings, kf::quiz_key::correction, self->correction_enable);
}

static void
guessing_setup_scene_class_init (GuessingSetupSceneClass *klass)
{
  G_OBJECT_CLASS (klass)->constructed = guessing_setup_scene_constructed;

  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/guessing/setup/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, hiragana_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, katakana_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, ktr_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, rtk_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, dakuten_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, yoon_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, hepburn_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, correction_enable);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, start_button);
  gtk_widget_class_bind_template_child (widget_class, GuessingSetupScene, back_button);
}

static void
guessing_setup_scene_init (GuessingSetupScene *self)
{
  // The template refers to LabledSwitch by its type name, so the type must be registered before
  // the template is built.
  g_type_ensure (KF_TYPE_LABLED_SWITCH);
  gtk_widget_init_template (GTK_WIDGET (self));
  // The type given for each child has to agree with the field's type in the struct, since the
  // getters and bindings use the pointer as that type.
  KF_CHECK_TEMPLATE_CHILD (self, hiragana_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, katakana_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, ktr_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, rtk_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, dakuten_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, yoon_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, hepburn_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, correction_enable, KF_TYPE_LABLED_SWITCH);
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
  // The button still belongs to the window; a null or foreign `self` logs a critical warning and
  // gives null.
  g_return_val_if_fail (KF_IS_GUESSING_SETUP_SCENE (self), nullptr);
  return self->start_button;
}

GtkButton *
guessing_setup_scene_get_back_button (GuessingSetupScene *self)
{
  g_return_val_if_fail (KF_IS_GUESSING_SETUP_SCENE (self), nullptr);
  return self->back_button;
}
