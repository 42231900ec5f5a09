#include "card_display.hpp"
#include "card_display_testing.hpp"

#include "display_text.hpp"
#include "i18n.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/picture_loader/picture_loader.hpp"
#include "widgets/romaji_entry/romaji_entry.hpp"

struct _CardDisplay
{
  GtkWidget parent_instance;

  // template children
  GtkImage *image;
  GtkEntry *answer_entry;
  GtkLabel *error_message;
  GtkLabel *incorrect_message;
  // The question of a card asked by its meaning; made when first needed, so that a quiz that
  // never asks so has exactly the template's children.
  GtkLabel *meaning_label;
  // The card's word, reading and translation, for the answer shown (and the word alone, when
  // the card is asked for its meaning); made when first needed, as the meaning is.
  GtkBox *answer_box;
  GtkLabel *word_label;
  GtkLabel *reading_label;
  GtkLabel *translation_label;

  // What the entry asks for when romaji input is off: the template's placeholder.
  char *kana_hint;

  // the card's texts, exposed as properties; never NULL
  char *imagepath;
  char *hieroglyph;
  char *reading;
  char *translation;
};

G_DEFINE_FINAL_TYPE (CardDisplay, card_display, GTK_TYPE_WIDGET)

enum { PROP_0, PROP_IMAGEPATH, PROP_HIEROGLYPH, PROP_READING, PROP_TRANSLATION, N_PROPS };
static GParamSpec *properties[N_PROPS];

static char **
text_field (CardDisplay *self, guint prop_id)
{
  switch (prop_id)
    {
    case PROP_IMAGEPATH: return &self->imagepath;
    case PROP_HIEROGLYPH: return &self->hieroglyph;
    case PROP_READING: return &self->reading;
    case PROP_TRANSLATION: return &self->translation;
    default: return nullptr;
    }
}

static void
card_display_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  char **field = text_field (KF_CARD_DISPLAY (object), prop_id);
  if (field == nullptr)
    {
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
      return;
    }
  g_value_set_string (value, *field);
}

static void
card_display_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  char **field = text_field (KF_CARD_DISPLAY (object), prop_id);
  if (field == nullptr)
    {
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
      return;
    }
  // Only stored: the owner calls show_card once all four are set. NULL reads back as empty,
  // so the owner can compare and quote the texts without checking.
  const char *given = g_value_get_string (value);
  const char *text = given ? given : "";
  if (g_strcmp0 (*field, text) == 0)
    return;
  g_free (*field);
  *field = g_strdup (text);
  g_object_notify_by_pspec (object, pspec);
}

static void
card_display_dispose (GObject *object)
{
  auto *self = KF_CARD_DISPLAY (object);
  // Not a template child: the template's disposal does not know it.
  if (self->meaning_label != nullptr)
    gtk_widget_unparent (GTK_WIDGET (g_steal_pointer (&self->meaning_label)));
  if (self->answer_box != nullptr)
    gtk_widget_unparent (GTK_WIDGET (g_steal_pointer (&self->answer_box)));
  gtk_widget_dispose_template (GTK_WIDGET (object), KF_TYPE_CARD_DISPLAY);
  G_OBJECT_CLASS (card_display_parent_class)->dispose (object);
}

static void
card_display_finalize (GObject *object)
{
  auto *self = KF_CARD_DISPLAY (object);
  g_free (self->kana_hint);
  g_free (self->imagepath);
  g_free (self->hieroglyph);
  g_free (self->reading);
  g_free (self->translation);
  G_OBJECT_CLASS (card_display_parent_class)->finalize (object);
}

static void
card_display_class_init (CardDisplayClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  auto *widget_class = GTK_WIDGET_CLASS (klass);

  object_class->get_property = card_display_get_property;
  object_class->set_property = card_display_set_property;
  object_class->dispose = card_display_dispose;
  object_class->finalize = card_display_finalize;

  const auto flags = static_cast<GParamFlags> (G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  properties[PROP_IMAGEPATH] = g_param_spec_string ("imagepath", nullptr, nullptr, "", flags);
  properties[PROP_HIEROGLYPH] = g_param_spec_string ("hieroglyph", nullptr, nullptr, "", flags);
  properties[PROP_READING] = g_param_spec_string ("reading", nullptr, nullptr, "", flags);
  properties[PROP_TRANSLATION] = g_param_spec_string ("translation", nullptr, nullptr, "", flags);
  g_object_class_install_properties (object_class, N_PROPS, properties);

  gtk_widget_class_set_template_from_resource (widget_class,
                                               "/org/brimvex/kotoba-flashdeck/widgets/card_display/template.ui.xml");
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, image);
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, answer_entry);
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, error_message);
  gtk_widget_class_bind_template_child (widget_class, CardDisplay, incorrect_message);
  gtk_widget_class_set_layout_manager_type (widget_class, GTK_TYPE_BOX_LAYOUT);
  // A group of controls, as a box is: screen readers otherwise announce the class name.
  gtk_widget_class_set_accessible_role (widget_class, GTK_ACCESSIBLE_ROLE_GROUP);
}

static void
card_display_init (CardDisplay *self)
{
  self->imagepath = g_strdup ("");
  self->hieroglyph = g_strdup ("");
  self->reading = g_strdup ("");
  self->translation = g_strdup ("");

  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, image, GTK_TYPE_IMAGE);
  KF_CHECK_TEMPLATE_CHILD (self, answer_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, error_message, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, incorrect_message, GTK_TYPE_LABEL);

  // The class's box layout is horizontal; the children stand top to bottom.
  gtk_widget_set_layout_manager (GTK_WIDGET (self), gtk_box_layout_new (GTK_ORIENTATION_VERTICAL));
  // The template asks for 512 by 512; the quiz shows pictures smaller.
  g_object_set (self->image, "width-request", 256, "height-request", 256, nullptr);

  self->kana_hint = g_strdup (gtk_entry_get_placeholder_text (self->answer_entry));
  // Prepared now, off, so that Enter settles romaji before the owner's handler reads the answer.
  kf::set_romaji_input (self->answer_entry, false);
}

GtkWidget *
card_display_new (void)
{
  return GTK_WIDGET (g_object_new (KF_TYPE_CARD_DISPLAY, nullptr));
}

// The picture's place goes back to the picture.
static void
hide_meaning (CardDisplay *self)
{
  if (self->meaning_label == nullptr)
    return;
  gtk_widget_set_visible (GTK_WIDGET (self->meaning_label), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->image), TRUE);
}

static GtkLabel *
make_meaning_label (CardDisplay *self)
{
  auto *label = GTK_LABEL (gtk_label_new (nullptr));
  gtk_label_set_wrap (label, TRUE);
  gtk_label_set_wrap_mode (label, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_justify (label, GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars (label, 40);
  // The size of the picture it stands in for, so that the window keeps its shape between cards.
  gtk_widget_set_size_request (GTK_WIDGET (label), 256, 256);
  gtk_widget_set_vexpand (GTK_WIDGET (label), TRUE);
  gtk_widget_add_css_class (GTK_WIDGET (label), "title-2");
  gtk_widget_insert_after (GTK_WIDGET (label), GTK_WIDGET (self), GTK_WIDGET (self->image));
  return label;
}

// The picture's place goes back to the picture, from the answer shown.
static void
hide_answer (CardDisplay *self)
{
  if (self->answer_box == nullptr)
    return;
  gtk_widget_set_visible (GTK_WIDGET (self->answer_box), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->image), TRUE);
}

static GtkLabel *
add_answer_label (GtkBox *box, const char *css_class)
{
  auto *label = GTK_LABEL (gtk_label_new (nullptr));
  gtk_label_set_wrap (label, TRUE);
  gtk_label_set_wrap_mode (label, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_justify (label, GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars (label, 40);
  gtk_label_set_selectable (label, FALSE);
  if (css_class != nullptr)
    gtk_widget_add_css_class (GTK_WIDGET (label), css_class);
  gtk_box_append (box, GTK_WIDGET (label));
  return label;
}

static void
make_answer_box (CardDisplay *self)
{
  self->answer_box = GTK_BOX (gtk_box_new (GTK_ORIENTATION_VERTICAL, 6));
  gtk_widget_set_valign (GTK_WIDGET (self->answer_box), GTK_ALIGN_CENTER);
  self->word_label = add_answer_label (self->answer_box, "title-1");
  self->reading_label = add_answer_label (self->answer_box, "title-3");
  self->translation_label = add_answer_label (self->answer_box, "title-4");
  gtk_widget_insert_after (GTK_WIDGET (self->answer_box), GTK_WIDGET (self), GTK_WIDGET (self->image));
}

// The picture, when the card has one (no missing-picture label: the card is asked by its word,
// or its answer is shown, either way without one), and the word; with `whole`, its reading and
// translation below.
static void
show_answer_part (CardDisplay *self, bool whole)
{
  hide_meaning (self);
  if (self->answer_box == nullptr)
    make_answer_box (self);
  gtk_widget_set_visible (GTK_WIDGET (self->error_message), FALSE);
  const bool has_picture = self->imagepath[0] != '\0';
  gtk_widget_set_visible (GTK_WIDGET (self->image), has_picture);
  if (has_picture)
    kf::show_picture (self->image, self->imagepath, kf::requested_box (GTK_WIDGET (self->image)));
  // Plain text, bounded as the meaning is.
  gtk_label_set_text (self->word_label, kf::display_text (self->hieroglyph).c_str ());
  gtk_label_set_text (self->reading_label, whole ? kf::display_text (self->reading).c_str () : "");
  gtk_label_set_text (self->translation_label, whole ? kf::display_text (self->translation).c_str () : "");
  gtk_widget_set_visible (GTK_WIDGET (self->reading_label), whole && self->reading[0] != '\0');
  gtk_widget_set_visible (GTK_WIDGET (self->translation_label), whole && self->translation[0] != '\0');
  gtk_widget_set_visible (GTK_WIDGET (self->answer_box), TRUE);
}

void
card_display_show_word (CardDisplay *self)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  show_answer_part (self, false);
}

void
card_display_show_answer (CardDisplay *self)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  show_answer_part (self, true);
}

void
card_display_set_typing (CardDisplay *self, gboolean typing)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  gtk_widget_set_visible (GTK_WIDGET (self->answer_entry), typing);
  if (!typing)
    gtk_widget_set_visible (GTK_WIDGET (self->incorrect_message), FALSE);
}

void
card_display_show_meaning (CardDisplay *self)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  hide_answer (self);
  if (self->meaning_label == nullptr)
    self->meaning_label = make_meaning_label (self);
  // Plain text, bounded as the card list's rows are: a huge translation must not freeze the layout.
  gtk_label_set_text (self->meaning_label, kf::display_text (self->translation).c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->image), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->error_message), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->meaning_label), TRUE);
}

void
card_display_show_card (CardDisplay *self)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  hide_meaning (self);
  hide_answer (self);
  if (self->imagepath[0] == '\0')
    {
      gtk_widget_set_visible (GTK_WIDGET (self->error_message), TRUE);
      return;
    }
  // A file that is missing or no picture shows GTK's missing-image icon; that is no failure.
  // The picture is decoded at the size shown, off the main thread: the card is there at once.
  kf::show_picture (self->image, self->imagepath, kf::requested_box (GTK_WIDGET (self->image)));
}

void
card_display_set_romaji_input (CardDisplay *self, gboolean enabled)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  if (kf::is_romaji_input_on (self->answer_entry) == bool (enabled))
    return;
  kf::set_romaji_input (self->answer_entry, enabled);
  // The placeholder is the entry's name for screen readers too. The longer one gets the room
  // it needs, so that it is not cut short; the template's keeps the entry as it was.
  // Translators: the card quiz's answer entry when the letters typed become kana.
  const char *hint = enabled ? _("Type the word, or its reading in romaji") : self->kana_hint;
  gtk_entry_set_placeholder_text (self->answer_entry, hint);
  gtk_editable_set_width_chars (GTK_EDITABLE (self->answer_entry), enabled ? int (g_utf8_strlen (hint, -1)) : -1);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self->answer_entry), GTK_ACCESSIBLE_PROPERTY_LABEL, hint, -1);
}

void
card_display_clear_answer (CardDisplay *self)
{
  g_return_if_fail (KF_IS_CARD_DISPLAY (self));
  gtk_editable_set_text (GTK_EDITABLE (self->answer_entry), "");
  gtk_widget_set_visible (GTK_WIDGET (self->incorrect_message), FALSE);
  // A new answer: the romaji typed for the card left have nothing to go back to.
  kf::set_romaji_input (self->answer_entry, kf::is_romaji_input_on (self->answer_entry));
}

GtkEntry *
card_display_get_answer_entry (CardDisplay *self)
{
  g_return_val_if_fail (KF_IS_CARD_DISPLAY (self), nullptr);
  return self->answer_entry;
}

GtkLabel *
card_display_get_incorrect_message (CardDisplay *self)
{
  g_return_val_if_fail (KF_IS_CARD_DISPLAY (self), nullptr);
  return self->incorrect_message;
}
