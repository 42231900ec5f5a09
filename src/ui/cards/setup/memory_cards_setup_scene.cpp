#include "memory_cards_setup_scene.hpp"

#include "ui/cards/card_quiz_settings.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

struct _MemoryCardsSetupScene
{
  GtkApplicationWindow parent_instance;

  GtkButton *edit_button;
  GtkButton *start_button;
  GtkButton *back_button;
  GtkButton *progress_button;
  LabledSwitch *meaning_prompt_enable;
  LabledSwitch *reading_accepted_enable;
  LabledSwitch *romaji_input_enable;
};

G_DEFINE_FINAL_TYPE (MemoryCardsSetupScene, memory_cards_setup_scene, GTK_TYPE_APPLICATION_WINDOW)

// As in the quiz settings window: the store is bound to the inner switch, since the
// LabledSwitch's own `active` only flows towards the switch.
static void
bind_to_switch (GSettings *settings, const char *key, LabledSwitch *labled)
{
  g_settings_bind (settings, key, labled_switch_get_switch (labled), "active", G_SETTINGS_BIND_DEFAULT);
}

static void
memory_cards_setup_scene_constructed (GObject *object) noexcept
{
  G_OBJECT_CLASS (memory_cards_setup_scene_parent_class)->constructed (object);
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (object);

  // Each binding keeps the settings object alive as long as its switch exists.
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  bind_to_switch (settings, kf::card_quiz_key::meaning_prompt, self->meaning_prompt_enable);
  bind_to_switch (settings, kf::card_quiz_key::reading_accepted, self->reading_accepted_enable);
  bind_to_switch (settings, kf::card_quiz_key::romaji_input, self->romaji_input_enable);
}

static void
memory_cards_setup_scene_class_init (MemoryCardsSetupSceneClass *klass)
{
  G_OBJECT_CLASS (klass)->constructed = memory_cards_setup_scene_constructed;

  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/setup/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, edit_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, start_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, back_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, progress_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, meaning_prompt_enable);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, reading_accepted_enable);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, romaji_input_enable);
}

static void
memory_cards_setup_scene_init (MemoryCardsSetupScene *self)
{
  g_type_ensure (KF_TYPE_LABLED_SWITCH);
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, edit_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, start_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, progress_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, meaning_prompt_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, reading_accepted_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, romaji_input_enable, KF_TYPE_LABLED_SWITCH);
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

GtkButton *
memory_cards_setup_scene_get_progress_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->progress_button;
}
