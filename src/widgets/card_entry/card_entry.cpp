#include "card_entry.hpp"
#include "card_entry_testing.hpp"

#include "card_properties.hpp"
#include "display_text.hpp"
#include "i18n.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <string>

struct _CardEntry
{
  GtkWidget parent_instance;

  GtkImage *image;
  GtkLabel *hieroglyph_label;
  GtkLabel *reading_label;
  GtkLabel *translation_label;
  GtkButton *edit_button;
  GtkButton *delete_button;
  GtkSwitch *is_learning_switch;

  char *imagepath;
  char *hieroglyph;
  char *reading;
  char *translation;
  gboolean islearning;
};

G_DEFINE_FINAL_TYPE (CardEntry, card_entry, GTK_TYPE_WIDGET)

namespace {

// Stores and notifies the text only when it differs, so that a row bound again to a card with
// the same text does not refill its label. Whether the text changed.
bool
replace_text (CardEntry *self, char **field, const GValue *value, GParamSpec *pspec) noexcept
{
  const char *text = kf::card_text (G_OBJECT (self), value, pspec);
  if (g_strcmp0 (*field, text) == 0)
    return false;
  g_free (*field);
  *field = g_strdup (text);
  g_object_notify_by_pspec (G_OBJECT (self), pspec);
  return true;
}

// What a screen reader says of the row's picture and controls: each names the card, since a
// list of rows would otherwise offer many a "delete" and a switch that says nothing.
void
describe_card (CardEntry *self) noexcept
{
  const std::string word = kf::display_text (self->hieroglyph);
  const char *text = word.c_str ();
  const std::string picture = word.empty () ? _("Card picture") : word;
  // Translators: what a screen reader says of a card's switch; %s is the card's word.
  const std::string learning = word.empty () ? _("Learning") : kf::format_text (_("Learning %s"), text);
  // Translators: what a screen reader says of a card's "edit" button; %s is the card's word.
  const std::string edit = word.empty () ? _("Edit the card") : kf::format_text (_("Edit %s"), text);
  // Translators: what a screen reader says of a card's "delete" button; %s is the card's word.
  const std::string remove = word.empty () ? _("Delete the card") : kf::format_text (_("Delete %s"), text);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self->image), GTK_ACCESSIBLE_PROPERTY_LABEL, picture.c_str (), -1);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self->is_learning_switch), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                  learning.c_str (), -1);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self->edit_button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                  edit.c_str (), -1);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self->delete_button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                  remove.c_str (), -1);
}

// A label lays out all of its text, and a wrapping one does so again at every width it is
// measured for: what it shows of a card's text is bounded. The property keeps the whole text.
gboolean
to_display_text (GBinding *, const GValue *from, GValue *to, gpointer) noexcept
{
  const char *text = g_value_get_string (from);
  g_value_take_string (to, g_strdup (kf::display_text (text ? text : "").c_str ()));
  return TRUE;
}

void
show_bounded (CardEntry *self, const char *property, GtkLabel *label)
{
  g_object_bind_property_full (self, property, label, "label", G_BINDING_SYNC_CREATE, to_display_text, nullptr,
                               nullptr, nullptr);
}

}  // namespace

static void
card_entry_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  const auto *self = KF_CARD_ENTRY (object);
  kf::get_card_property (object, prop_id, value, pspec,
                         { self->imagepath, self->hieroglyph, self->reading, self->translation, self->islearning });
}

static void
card_entry_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  auto *self = KF_CARD_ENTRY (object);
  switch (prop_id)
    {
    case kf::CARD_PROP_IMAGEPATH: replace_text (self, &self->imagepath, value, pspec); break;
    case kf::CARD_PROP_HIEROGLYPH:
      // The names a screen reader hears follow the word, so they are redone only when it
      // changes: init has described the row without a word, and card_entry_new then sets one
      // that is still empty.
      if (replace_text (self, &self->hieroglyph, value, pspec))
        describe_card (self);
      break;
    case kf::CARD_PROP_READING: replace_text (self, &self->reading, value, pspec); break;
    case kf::CARD_PROP_TRANSLATION: replace_text (self, &self->translation, value, pspec); break;
    // Notified on every set, by GObject: the switch may have been flipped by hand since, and a
    // row bound again to a card with the same flag must show that card's flag.
    case kf::CARD_PROP_ISLEARNING: self->islearning = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    }
}

static void
card_entry_constructed (GObject *object)
{
  G_OBJECT_CLASS (card_entry_parent_class)->constructed (object);
  auto *self = KF_CARD_ENTRY (object);

  // One way only: flipping the switch by hand leaves `islearning` as it was last set.
  show_bounded (self, "hieroglyph", self->hieroglyph_label);
  show_bounded (self, "reading", self->reading_label);
  show_bounded (self, "translation", self->translation_label);
  g_object_bind_property (self, "islearning", self->is_learning_switch, "active", G_BINDING_SYNC_CREATE);
}

static void
card_entry_dispose (GObject *object)
{
  gtk_widget_dispose_template (GTK_WIDGET (object), KF_TYPE_CARD_ENTRY);
  G_OBJECT_CLASS (card_entry_parent_class)->dispose (object);
}

static void
card_entry_finalize (GObject *object)
{
  auto *self = KF_CARD_ENTRY (object);
  g_free (self->imagepath);
  g_free (self->hieroglyph);
  g_free (self->reading);
  g_free (self->translation);
  G_OBJECT_CLASS (card_entry_parent_class)->finalize (object);
}

static void
card_entry_class_init (CardEntryClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  auto *widget_class = GTK_WIDGET_CLASS (klass);

  object_class->get_property = card_entry_get_property;
  object_class->set_property = card_entry_set_property;
  object_class->constructed = card_entry_constructed;
  object_class->dispose = card_entry_dispose;
  object_class->finalize = card_entry_finalize;

  kf::install_card_properties (object_class, kf::LearningNotify::on_every_set);

  gtk_widget_class_set_template_from_resource (widget_class,
                                               "/org/brimvex/kotoba-flashdeck/widgets/card_entry/template.ui.xml");
  gtk_widget_class_bind_template_child (widget_class, CardEntry, image);
  gtk_widget_class_bind_template_child (widget_class, CardEntry, hieroglyph_label);
  gtk_widget_class_bind_template_child (widget_class, CardEntry, reading_label);
  gtk_widget_class_bind_template_child (widget_class, CardEntry, translation_label);
  gtk_widget_class_bind_template_child (widget_class, CardEntry, edit_button);
  gtk_widget_class_bind_template_child (widget_class, CardEntry, delete_button);
  gtk_widget_class_bind_template_child (widget_class, CardEntry, is_learning_switch);
  gtk_widget_class_set_layout_manager_type (widget_class, GTK_TYPE_BOX_LAYOUT);
  // A group of controls, as a box is: screen readers otherwise announce the class name.
  gtk_widget_class_set_accessible_role (widget_class, GTK_ACCESSIBLE_ROLE_GROUP);
}

static void
card_entry_init (CardEntry *self)
{
  self->imagepath = g_strdup ("");
  self->hieroglyph = g_strdup ("");
  self->reading = g_strdup ("");
  self->translation = g_strdup ("");
  self->islearning = FALSE;
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, image, GTK_TYPE_IMAGE);
  KF_CHECK_TEMPLATE_CHILD (self, hieroglyph_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, reading_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, translation_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, edit_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, delete_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, is_learning_switch, GTK_TYPE_SWITCH);
  describe_card (self);

  // A switch has no keys of its own: it leaves Space and Enter to the window, and inside a list
  // the row around it takes them first. The switch keeps them, as a button does.
  GtkEventController *keys = gtk_shortcut_controller_new ();
  gtk_shortcut_controller_add_shortcut (
    GTK_SHORTCUT_CONTROLLER (keys),
    gtk_shortcut_new (gtk_shortcut_trigger_parse_string ("space|KP_Space|Return|KP_Enter|ISO_Enter"),
                      g_object_ref (gtk_activate_action_get ())));
  gtk_widget_add_controller (GTK_WIDGET (self->is_learning_switch), keys);
}

// Properties are set after creation, not passed to g_object_new: with GLib 2.74 values given
// there reach no binding made in constructed(), and the labels would stay empty.
GtkWidget *
card_entry_new (void)
{
  auto *self = g_object_new (KF_TYPE_CARD_ENTRY, nullptr);
  g_object_set (self, "imagepath", "", "hieroglyph", "", "reading", "", "translation", "", "islearning", FALSE,
                nullptr);
  return GTK_WIDGET (self);
}

void
card_entry_refresh_image (CardEntry *self)
{
  g_return_if_fail (KF_IS_CARD_ENTRY (self));
  card_entry_show_picture (self, self->imagepath);
}

void
card_entry_show_picture (CardEntry *self, const char *path)
{
  g_return_if_fail (KF_IS_CARD_ENTRY (self));
  // Decoded at the size the row shows it, off the main thread: a row bound to another card in
  // the meantime never shows this one's picture.
  kf::show_picture (self->image, path, kf::requested_box (GTK_WIDGET (self->image)));
}

GtkImage *
card_entry_get_image (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->image;
}

GtkLabel *
card_entry_get_hieroglyph_label (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->hieroglyph_label;
}

GtkLabel *
card_entry_get_reading_label (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->reading_label;
}

GtkLabel *
card_entry_get_translation_label (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->translation_label;
}

GtkButton *
card_entry_get_edit_button (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->edit_button;
}

GtkButton *
card_entry_get_delete_button (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->delete_button;
}

GtkSwitch *
card_entry_get_is_learning_switch (CardEntry *self)
{
  g_return_val_if_fail (KF_IS_CARD_ENTRY (self), nullptr);
  return self->is_learning_switch;
}
