#include "memory_cards_game_scene.hpp"

#include "ui/template_check.hpp"
#include "widgets/card_display/card_display.hpp"

struct _MemoryCardsGameScene
{
  GtkApplicationWindow parent_instance;

  CardDisplay *card_display;
  GtkLabel *stats_label;
  GtkBox *content;
  GtkLabel *no_cards_label;
  GtkButton *back_button;
};

G_DEFINE_FINAL_TYPE (MemoryCardsGameScene, memory_cards_game_scene, GTK_TYPE_APPLICATION_WINDOW)

static void
memory_cards_game_scene_class_init (MemoryCardsGameSceneClass *klass)
{
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/game/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, card_display);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, stats_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, content);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, no_cards_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, back_button);
}

static void
memory_cards_game_scene_init (MemoryCardsGameScene *self)
{
  g_type_ensure (KF_TYPE_CARD_DISPLAY);
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, card_display, KF_TYPE_CARD_DISPLAY);
  KF_CHECK_TEMPLATE_CHILD (self, stats_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, content, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, no_cards_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
}

MemoryCardsGameScene *
memory_cards_game_scene_new (GtkApplication *application)
{
  return KF_MEMORY_CARDS_GAME_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_GAME_SCENE, "application", application, nullptr));
}

GtkButton *
memory_cards_game_scene_get_back_button (MemoryCardsGameScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_GAME_SCENE (self), nullptr);
  return self->back_button;
}
