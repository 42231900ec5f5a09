/*
 * Shows the note types of an Anki package, lets the user choose what each field becomes, and hands
 * package and choice to a callback. Opening builds one section for each note type from a
 * preselected mapping. After that the drop-downs themselves hold the choice: a change reads them
 * all back into a mapping, redraws that type's preview and renews the summary. The sections in
 * ImportState stand at the same indices as the package's note types, and the handlers depend on
 * that. Importing moves package and callback out before the window is destroyed, while cancelling
 * only destroys it.
 */
#include "anki_import_window.hpp"

#include "data_paths.hpp"
#include "exchange/anki_card_reader.hpp"
#include "i18n.hpp"
#include "toolkit/template_check.hpp"

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kf::exchange;

// How many cards each note type previews.
constexpr std::size_t preview_count = 3;

// The widgets of one note type, in the package's order of types.
struct TypeParts
{
  // These pointers are borrowed: the widget tree owns the widgets, and they last as long as the
  // section stays in the window.
  GtkLabel *heading = nullptr;
  // One for each field, at the field's index in the note type.
  std::vector<GtkDropDown *> drop_downs;
  GtkBox *preview = nullptr;
};

// The window's C++ state, made in init and deleted in finalize.
struct ImportState
{
  // Empty until anki_import_window_new fills it, and again once import_clicked has moved it out.
  std::unique_ptr<AnkiPackage> package;
  AnkiImportChosen on_import;
  std::vector<TypeParts> types;
};

// "12 notes", for the texts that count notes.
std::string
notes_text (std::uint64_t notes)
{
  // The number is passed twice: as a number to pick the plural form of the language, and as text
  // to fill the %s.
  return kf::format_text (g_dngettext (GETTEXT_PACKAGE, "%s note", "%s notes", notes), std::to_string (notes).c_str ());
}

// Empty parts are skipped together with their separator. A card with word "inu", no reading,
// translation "dog" and picture "/tmp/dog.png" gives "inu  ·  dog  ·  picture dog.png" in English.
std::string
preview_line (const ExchangeCard &card)
{
  std::string line = card.word;
  for (const std::string *part : { &card.reading, &card.translation })
    if (!part->empty ())
      line += "  ·  " + *part;
  if (!card.picture.empty ())
    {
      g_autofree char *name = g_path_get_basename (card.picture.c_str ());
      line += "  ·  " + kf::format_text (_("picture %s"), name);
    }
  return line;
}

}  // namespace

struct _AnkiImportWindow
{
  GtkApplicationWindow parent_instance;

  GtkLabel *package_label;
  GtkBox *types_box;
  GtkLabel *summary_label;
  GtkButton *cancel_button;
  GtkButton *import_button;

  // GObject allocates the instance as zeroed memory and runs no C++ constructors, so members that
  // need them live behind this pointer.
  ImportState *state;
};

// Defines the type function and the parent class pointer that finalize chains up to.
G_DEFINE_FINAL_TYPE (AnkiImportWindow, anki_import_window, GTK_TYPE_APPLICATION_WINDOW)

static void
anki_import_window_finalize (GObject *object) noexcept
{
  delete KF_ANKI_IMPORT_WINDOW (object)->state;
  // The parent's finalize comes last, as the instance must not be touched after it.
  G_OBJECT_CLASS (anki_import_window_parent_class)->finalize (object);
}

static void
anki_import_window_class_init (AnkiImportWindowClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = anki_import_window_finalize;
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  // Each name bound below has to be a field of the struct and also the id of a child in this
  // template.
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/anki_import/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, AnkiImportWindow, package_label);
  gtk_widget_class_bind_template_child (widget_class, AnkiImportWindow, types_box);
  gtk_widget_class_bind_template_child (widget_class, AnkiImportWindow, summary_label);
  gtk_widget_class_bind_template_child (widget_class, AnkiImportWindow, cancel_button);
  gtk_widget_class_bind_template_child (widget_class, AnkiImportWindow, import_button);
}

static void
anki_import_window_init (AnkiImportWindow *self)
{
  // Fills the bound fields, so it has to run before the checks that read them.
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, package_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, types_box, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, summary_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, cancel_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, import_button, GTK_TYPE_BUTTON);
  self->state = new ImportState ();
}

// Builds the mapping afresh from the drop-downs at each call; no second copy of the choice exists
// that could fall out of step with them.
AnkiMapping
anki_import_window_get_mapping (AnkiImportWindow *self)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), AnkiMapping ());
  AnkiMapping mapping;
  const auto &types = self->state->package->collection ().note_types ();
  // Bounded by both lists, so only types that already have a section enter the mapping.
  for (std::size_t t = 0; t < types.size () && t < self->state->types.size (); ++t)
    {
      AnkiNoteTypeMapping chosen { types[t].id, {} };
      for (GtkDropDown *drop_down : self->state->types[t].drop_downs)
        {
          // Positions match anki_field_roles because add_note_type fills the choices in that
          // order. With nothing selected GTK returns its largest guint, which fails the range test
          // and becomes not_used.
          const guint selected = gtk_drop_down_get_selected (drop_down);
          chosen.roles.push_back (selected < std::size (anki_field_roles) ? anki_field_roles[selected] : AnkiFieldRole::not_used);
        }
      mapping.push_back (std::move (chosen));
    }
  return mapping;
}

// The preview of one type and the summary under the list, from the drop-downs as they are.
static void
show_type_preview (AnkiImportWindow *self, std::size_t type, const AnkiNoteTypeMapping &mapping)
{
  GtkBox *box = self->state->types[type].preview;
  // Removing a child makes its sibling the first one, so the loop ends with an empty box.
  while (GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (box)))
    gtk_box_remove (box, child);
  std::vector<std::string> lines;
  // Without a word field no card can come out, so the package is not read at all.
  if (!mapping.has_word ())
    lines.push_back (_("Left out: no field becomes the word."));
  else
    {
      // A failure to read is shown as the preview's only line, and the window stays open so that
      // other choices can be made.
      auto preview = preview_anki_cards (*self->state->package, mapping, preview_count);
      if (auto *failed = std::get_if<ExchangeError> (&preview))
        lines.push_back (failed->message);
      else
        for (const auto &card : std::get<std::vector<ExchangeCard>> (preview))
          lines.push_back (preview_line (card));
      // Tested after the failure case, so this text appears only when reading worked but produced
      // no card.
      if (lines.empty ())
        lines.push_back (_("No note of this type becomes a card."));
    }
  for (const auto &line : lines)
    {
      GtkWidget *label = gtk_label_new (line.c_str ());
      gtk_label_set_xalign (GTK_LABEL (label), 0);
      gtk_label_set_wrap (GTK_LABEL (label), TRUE);
      gtk_label_set_selectable (GTK_LABEL (label), FALSE);
      gtk_widget_add_css_class (label, "dim-label");
      gtk_box_append (box, label);
    }
}

static void
show_summary (AnkiImportWindow *self, const AnkiMapping &mapping)
{
  // Works from the note counts of the types and reads no notes. Types of 12, 5 and 0 notes, with a
  // word only in the first, give 12 cards, 1 type left out and 5 notes left out; the empty type is
  // not mentioned.
  std::uint64_t cards = 0, left_out_types = 0, left_out_notes = 0;
  const auto &types = self->state->package->collection ().note_types ();
  for (std::size_t t = 0; t < mapping.size () && t < types.size (); ++t)
    {
      if (mapping[t].has_word ())
        cards += types[t].note_count;
      else if (types[t].note_count > 0)
        {
          ++left_out_types;
          left_out_notes += types[t].note_count;
        }
    }
  std::string text = kf::format_text (
    g_dngettext (GETTEXT_PACKAGE, "%s note becomes a card.", "%s notes become cards.", cards),
    std::to_string (cards).c_str ());
  if (left_out_types > 0)
    {
      // The number of types is formatted on its own first, since one message can pick a plural
      // form for only one number, and this sentence holds two.
      const std::string types_left_out = kf::format_text (
        g_dngettext (GETTEXT_PACKAGE, "%s note type", "%s note types", left_out_types),
        std::to_string (left_out_types).c_str ());
      // TRANSLATORS: "2 note types left out (5 notes).", after the number of cards to come.
      text += " " + kf::format_text (_("%1$s left out (%2$s)."), types_left_out.c_str (),
                                     notes_text (left_out_notes).c_str ());
    }
  gtk_label_set_text (self->summary_label, text.c_str ());
  // A mapped type without notes adds nothing to the sum, so it does not enable the button by
  // itself.
  gtk_widget_set_sensitive (GTK_WIDGET (self->import_button), cards > 0);
}

static void
role_chosen (GtkDropDown *drop_down, GParamSpec *, gpointer data) noexcept
{
  auto *self = KF_ANKI_IMPORT_WINDOW (data);
  // The index that add_note_type stored on the drop-down. Index 0 is stored as a null pointer,
  // which reads back as 0.
  const auto type = GPOINTER_TO_SIZE (g_object_get_data (G_OBJECT (drop_down), "kf-note-type"));
  // The summary needs the choices of all types, but only the changed type has its preview redrawn,
  // as that reads from the package.
  const AnkiMapping mapping = anki_import_window_get_mapping (self);
  if (type < mapping.size ())
    show_type_preview (self, type, mapping[type]);
  show_summary (self, mapping);
}

static void
import_clicked (GtkButton *, gpointer data) noexcept
{
  auto *self = KF_ANKI_IMPORT_WINDOW (data);
  // Read while the package and the drop-downs are still there; after the destroy below neither can
  // be relied on.
  const AnkiMapping mapping = anki_import_window_get_mapping (self);
  // Callback and package move into locals because destroying the window can finalize it, and
  // finalize deletes the state that held them.
  AnkiImportChosen on_import = std::move (self->state->on_import);
  std::unique_ptr<AnkiPackage> package = std::move (self->state->package);
  // The window goes first: whatever the import shows next is not behind it.
  gtk_window_destroy (GTK_WINDOW (self));
  if (on_import)
    on_import (std::move (package), mapping);
}

static void
cancel_clicked (GtkButton *, gpointer data) noexcept
{
  // The callback is not run; the package is still in the state and is deleted with it in finalize.
  gtk_window_destroy (GTK_WINDOW (data));
}

// Appends one section to the window and its parts to the state. `index` must equal the number of
// sections added so far, as it is stored on the drop-downs and later used to look up these parts.
static void
add_note_type (AnkiImportWindow *self, std::size_t index, const AnkiNoteType &type, const AnkiNoteTypeMapping &mapping)
{
  TypeParts parts;
  GtkWidget *frame = gtk_frame_new (nullptr);
  GtkWidget *box = gtk_box_new (GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_margin_start (box, 12);
  gtk_widget_set_margin_end (box, 12);
  gtk_widget_set_margin_top (box, 6);
  gtk_widget_set_margin_bottom (box, 12);
  gtk_frame_set_child (GTK_FRAME (frame), box);

  const std::string heading = type.name + ": " + notes_text (type.note_count);
  parts.heading = GTK_LABEL (gtk_label_new (heading.c_str ()));
  gtk_label_set_xalign (parts.heading, 0);
  gtk_widget_add_css_class (GTK_WIDGET (parts.heading), "heading");
  gtk_box_append (GTK_BOX (box), GTK_WIDGET (parts.heading));

  GtkWidget *grid = gtk_grid_new ();
  gtk_grid_set_row_spacing (GTK_GRID (grid), 6);
  gtk_grid_set_column_spacing (GTK_GRID (grid), 12);
  // One element longer than the roles and zeroed, which leaves the null pointer that
  // gtk_drop_down_new_from_strings needs at the end.
  const char *choices[std::size (anki_field_roles) + 1] = {};
  for (std::size_t r = 0; r < std::size (anki_field_roles); ++r)
    choices[r] = _(anki_field_role_name (anki_field_roles[r]).data ());
  for (std::size_t f = 0; f < type.fields.size (); ++f)
    {
      GtkWidget *name = gtk_label_new (type.fields[f].c_str ());
      gtk_label_set_xalign (GTK_LABEL (name), 0);
      gtk_widget_set_hexpand (name, TRUE);
      auto *drop_down = GTK_DROP_DOWN (gtk_drop_down_new_from_strings (choices));
      // A field beyond the end of the mapping's roles starts as not used.
      const AnkiFieldRole role = f < mapping.roles.size () ? mapping.roles[f] : AnkiFieldRole::not_used;
      // The role is searched for, since its position in the list need not equal its enum value.
      for (std::size_t r = 0; r < std::size (anki_field_roles); ++r)
        if (anki_field_roles[r] == role)
          gtk_drop_down_set_selected (drop_down, static_cast<guint> (r));
      // The type's name is included because several note types can have fields of the same name,
      // which a screen reader could not tell apart. The -1 below ends the argument list.
      const std::string label = type.name + ": " + type.fields[f];
      gtk_accessible_update_property (GTK_ACCESSIBLE (drop_down), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str (), -1);
      g_object_set_data (G_OBJECT (drop_down), "kf-note-type", GSIZE_TO_POINTER (index));
      // Connected after the preselection, so that setting the first value does not call
      // role_chosen while the section is only half built. The connection ends by itself when the
      // window goes.
      g_signal_connect_object (drop_down, "notify::selected", G_CALLBACK (role_chosen), self, G_CONNECT_DEFAULT);
      gtk_grid_attach (GTK_GRID (grid), name, 0, static_cast<int> (f), 1, 1);
      gtk_grid_attach (GTK_GRID (grid), GTK_WIDGET (drop_down), 1, static_cast<int> (f), 1, 1);
      parts.drop_downs.push_back (drop_down);
    }
  gtk_box_append (GTK_BOX (box), grid);

  GtkWidget *preview_heading = gtk_label_new (_("As cards:"));
  gtk_label_set_xalign (GTK_LABEL (preview_heading), 0);
  gtk_box_append (GTK_BOX (box), preview_heading);
  parts.preview = GTK_BOX (gtk_box_new (GTK_ORIENTATION_VERTICAL, 2));
  gtk_accessible_update_property (GTK_ACCESSIBLE (parts.preview), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                  kf::format_text (_("%s: preview"), type.name.c_str ()).c_str (), -1);
  gtk_box_append (GTK_BOX (box), GTK_WIDGET (parts.preview));
  gtk_box_append (self->types_box, frame);
  // From here on show_type_preview can find the section; before this it has no entry in the state.
  self->state->types.push_back (std::move (parts));
}

// Returns the window without presenting it, which is left to the caller. A null package or an
// invalid application gives nullptr.
AnkiImportWindow *
anki_import_window_new (GtkApplication *application, std::unique_ptr<AnkiPackage> package, AnkiImportChosen on_import)
{
  g_return_val_if_fail (GTK_IS_APPLICATION (application) && package != nullptr, nullptr);
  // Runs anki_import_window_init, so the state exists before the next lines fill it.
  auto *self = KF_ANKI_IMPORT_WINDOW (g_object_new (KF_TYPE_ANKI_IMPORT_WINDOW, "application", application, nullptr));
  self->state->package = std::move (package);
  self->state->on_import = std::move (on_import);
  // Taken from the state, because the parameter is empty after the move above.
  const AnkiPackage &opened = *self->state->package;
  const auto &types = opened.collection ().note_types ();
  const std::string media = kf::format_text (
    g_dngettext (GETTEXT_PACKAGE, "%s media file", "%s media files", opened.media_count ()),
    std::to_string (opened.media_count ()).c_str ());
  // TRANSLATORS: the second sentence names "12 notes" and "3 media files".
  const std::string about = kf::format_text (
    _("Choose what each field becomes on a card. The package holds %s and %s."),
    notes_text (opened.collection ().note_count ()).c_str (), media.c_str ());
  gtk_label_set_text (self->package_label, about.c_str ());
  // Indexed below without a check, so it has to hold an entry for each note type, in the same
  // order.
  const AnkiMapping mapping = preselected_mapping (types);
  for (std::size_t t = 0; t < types.size (); ++t)
    add_note_type (self, t, types[t], mapping[t]);
  // Filled by direct calls, since the preselection sent no signal to role_chosen.
  for (std::size_t t = 0; t < types.size (); ++t)
    show_type_preview (self, t, mapping[t]);
  show_summary (self, mapping);
  g_signal_connect_object (self->import_button, "clicked", G_CALLBACK (import_clicked), self, G_CONNECT_DEFAULT);
  g_signal_connect_object (self->cancel_button, "clicked", G_CALLBACK (cancel_clicked), self, G_CONNECT_DEFAULT);
  return self;
}

// When the package cannot be opened, its error is returned, no window is made and the callback is
// never run.
std::variant<AnkiImportWindow *, ExchangeError>
anki_import_window_open (GtkApplication *application, const std::string &path, AnkiImportChosen on_import)
{
  auto opened = AnkiPackage::open (path, kf::import_scratch_path ());
  // The error is copied out of `opened`, which is destroyed on return.
  if (auto *failed = std::get_if<ExchangeError> (&opened))
    return *failed;
  return anki_import_window_new (application, std::move (std::get<std::unique_ptr<AnkiPackage>> (opened)),
                                 std::move (on_import));
}

GtkButton *
anki_import_window_get_import_button (AnkiImportWindow *self)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), nullptr);
  return self->import_button;
}

GtkButton *
anki_import_window_get_cancel_button (AnkiImportWindow *self)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), nullptr);
  return self->cancel_button;
}

GtkDropDown *
anki_import_window_get_role_drop_down (AnkiImportWindow *self, std::size_t type, std::size_t field)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), nullptr);
  // The type is tested first, as the field can only be checked against a section that exists.
  if (type >= self->state->types.size () || field >= self->state->types[type].drop_downs.size ())
    return nullptr;
  return self->state->types[type].drop_downs[field];
}

std::string
anki_import_window_get_type_heading (AnkiImportWindow *self, std::size_t type)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), std::string ());
  // The label owns its text; the returned string is a copy that outlives the window.
  return type < self->state->types.size () ? gtk_label_get_text (self->state->types[type].heading) : "";
}

// Returns what the labels show at the moment, messages such as a failed read included, not the
// cards themselves. An unknown type gives an empty list.
std::vector<std::string>
anki_import_window_get_preview (AnkiImportWindow *self, std::size_t type)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), std::vector<std::string> ());
  std::vector<std::string> lines;
  if (type >= self->state->types.size ())
    return lines;
  for (GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (self->state->types[type].preview)); child != nullptr;
       child = gtk_widget_get_next_sibling (child))
    lines.push_back (gtk_label_get_text (GTK_LABEL (child)));
  return lines;
}

std::string
anki_import_window_get_summary (AnkiImportWindow *self)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), std::string ());
  return gtk_label_get_text (self->summary_label);
}

// The window keeps ownership: the pointer must not be deleted or kept beyond the window. It is
// null once import_clicked has moved the package out.
const AnkiPackage *
anki_import_window_get_package (AnkiImportWindow *self)
{
  g_return_val_if_fail (KF_IS_ANKI_IMPORT_WINDOW (self), nullptr);
  return self->state->package.get ();
}
