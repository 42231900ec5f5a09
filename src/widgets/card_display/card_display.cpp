#include "card_display.hpp"

#include "ui/template_check.hpp"

struct _CardDisplay
{
  GtkWidget parent_instance;

  GtkImage *image;
  GtkEntry *answer_entry;
  GtkLabel *error_message;
  GtkLabel *incorrect_message;
};

G_DEFINE_FINAL_TYPE (CardDisplay, card_display, GTK_TYPE_WIDGET)

static void
card_display_dispose (GObject *object)
{
  gtk_widget_dispose_template (GTK_WIDGET (object), KF_TYPE_CARD_DISPLAY);
  G_OBJECT_CLASS (card_display_parent_class)->dispose (object);
}

static void
card_display_class_init (CardDisplayClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  object_class->dispose = card_display_dispose;

  gtk_widget_class_set_template_from_resource (widget_class,
                                               "/org/brimvex/kotoba-flashdeck/widgets/card_display/template.ui.xml");
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, image);
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, answer_entry);
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, error_message);
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, incorrect_message);
  gtk_widget_class_set_layout_manager_type (widget_class, GTK_TYPE_BOX_LAYOUT);
}

static void
card_display_init (CardDisplay *self)
{
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, image, GTK_TYPE_IMAGE);
  KF_CHECK_TEMPLATE_CHILD (self, answer_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, error_message, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, incorrect_message, GTK_TYPE_LABEL);
}
