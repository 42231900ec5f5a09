#include "card_editor.hpp"

#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "fatal.hpp"
#include "i18n.hpp"
#include "image_store.hpp"
#include "ui/closure_data.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <variant>

namespace kf {
namespace {

const char *
text_of (GtkEntry *entry)
{
  return gtk_editable_get_text (GTK_EDITABLE (entry));
}

// An entry holds at most 65,534 bytes and shows a longer text cut short. As long as the part
// shown is left as it was, Done saves the whole text: opening a card and pressing Done must not
// shorten it. The whole text is kept with the entry, so that every step of one Done (storing
// the picture, saving the card) reads the same word.
struct LongText
{
  std::string whole;
  std::string shown;
};

GQuark
long_text_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-long-text");
  return quark;
}

void
free_long_text (gpointer data) noexcept
{
  delete static_cast<LongText *> (data);
}

void
fill_entry (GtkEntry *entry, const char *text)
{
  gtk_editable_set_text (GTK_EDITABLE (entry), text);
  const char *shown = text_of (entry);
  if (std::strcmp (shown, text) != 0)
    g_object_set_qdata_full (G_OBJECT (entry), long_text_quark (), new LongText { text, shown }, free_long_text);
}

const char *
text_to_save (GtkEntry *entry)
{
  const char *shown = text_of (entry);
  const auto *long_text = static_cast<const LongText *> (g_object_get_qdata (G_OBJECT (entry), long_text_quark ()));
  return long_text && long_text->shown == shown ? long_text->whole.c_str () : shown;
}

// What the Done step of the empty editor holds: the window that opened it, and what that
// window asked to be done after Done.
struct Opener
{
  GtkWindow *window;
  AfterEditorDone after_done;
};

void
free_opener (gpointer data, GClosure *) noexcept
{
  auto *opener = static_cast<Opener *> (data);
  g_object_unref (opener->window);
  delete opener;
}

// What the Done step of the pre-filled editor holds. The handler is connected to the editor's
// own Done button, so it must not own the editor: a reference there would keep the window, its
// picture, the item and the opener alive after the editor closed, since disposing the editor is
// what drops the handler.
struct EditedCard
{
  MemoryCardsNewScene *editor;  // not owned
  CardItem *item;
  Opener opener;
  BeforeEditorSaves before_saves;
};

void
free_edited_card (gpointer data, GClosure *) noexcept
{
  auto *edited = static_cast<EditedCard *> (data);
  g_object_unref (edited->item);
  g_object_unref (edited->opener.window);
  delete edited;
}

// The file chosen in an editor, kept with the editor until it closes. Done stores it: the
// pre-filled editor only once the card is written, since the word may have changed to one no
// card had.
struct ChosenImage
{
  std::string folder;
  std::string path;
};

GQuark
chosen_image_quark ()
{
  static const GQuark quark = g_quark_from_static_string ("kf-chosen-image");
  return quark;
}

void
free_chosen_image (gpointer data) noexcept
{
  delete static_cast<ChosenImage *> (data);
}

// The file is read when Done is pressed, not when it was chosen, so a picture changed in
// between is stored as it now is. It is hashed while it is copied, so the stored name always
// matches the stored bytes. The stored name, or nothing when no file was chosen.
std::optional<std::string>
store_chosen_image (MemoryCardsNewScene *editor)
{
  const auto *chosen = static_cast<const ChosenImage *> (g_object_get_qdata (G_OBJECT (editor), chosen_image_quark ()));
  if (chosen == nullptr)
    return std::nullopt;
  auto stored = store_image_file (chosen->path, chosen->folder);
  if (const auto *failure = std::get_if<StoreFailure> (&stored))
    fatal (failure->message);
  return std::move (std::get<std::string> (stored));
}

// A card given a picture is being learnt.
void
put_image_on_cards (sqlite3 *db, const std::string &image_name, const char *word)
{
  set_image (db, image_name, word);
  mark_learning (db, word);
}

void
take_chosen_image (GtkDialog *dialog, int response, gpointer data) noexcept
{
  // One choice per editor: this handler runs once.
  auto *editor = KF_MEMORY_CARDS_NEW_SCENE (data);
  g_signal_handlers_disconnect_by_func (dialog, reinterpret_cast<gpointer> (take_chosen_image), data);

  if (response != GTK_RESPONSE_ACCEPT)
    {
      gtk_window_destroy (GTK_WINDOW (dialog));
      return;
    }
  g_autoptr (GFile) file = gtk_file_chooser_get_file (GTK_FILE_CHOOSER (dialog));
  g_autofree char *path = file ? g_file_get_path (file) : nullptr;
  // The editor works on local UTF-8 paths; anything else is treated as no choice.
  if (path == nullptr || !g_utf8_validate (path, -1, nullptr))
    {
      gtk_window_destroy (GTK_WINDOW (dialog));
      return;
    }
  take_chosen_path (editor, path, GTK_WINDOW (dialog));
}

// The chooser belongs to its editor: it closes with it, and neither keeps the other alive.
void
open_file_chooser (GObject *alive) noexcept
{
  auto *editor = KF_MEMORY_CARDS_NEW_SCENE (alive);
  GtkWidget *dialog = gtk_file_chooser_dialog_new (_("Open File"), GTK_WINDOW (editor), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                   _("_Cancel"), GTK_RESPONSE_CANCEL, _("_Open"), GTK_RESPONSE_ACCEPT,
                                                   nullptr);
  gtk_window_set_destroy_with_parent (GTK_WINDOW (dialog), TRUE);
  g_signal_connect_object (dialog, "response", G_CALLBACK (take_chosen_image), editor, G_CONNECT_DEFAULT);
  gtk_window_present (GTK_WINDOW (dialog));
}

// The chooser opens on a later turn of the main loop, not inside the click, and answers
// through its "response" signal: nothing waits for it. An editor closed before then opens none.
void
queue_file_chooser (GtkButton *button, MemoryCardsNewScene *editor)
{
  gtk_widget_set_visible (GTK_WIDGET (button), FALSE);
  run_when_idle (G_OBJECT (editor), open_file_chooser);
}

void
choose_image (GtkButton *button, gpointer editor) noexcept
{
  queue_file_chooser (button, KF_MEMORY_CARDS_NEW_SCENE (editor));
}

void
choose_image_announced (GtkButton *button, gpointer editor) noexcept
{
  queue_file_chooser (button, KF_MEMORY_CARDS_NEW_SCENE (editor));
  print_line ("test");
}

void
finish_empty_editor (GtkButton *done_button, gpointer data) noexcept
{
  const auto *opener = static_cast<const Opener *> (data);
  // Connected to the editor's own Done button.
  auto *editor = KF_MEMORY_CARDS_NEW_SCENE (gtk_widget_get_root (GTK_WIDGET (done_button)));
  if (const std::optional<std::string> image_name = store_chosen_image (editor))
    {
      const char *word = text_to_save (memory_cards_new_scene_get_heiroglyph_entry (editor));
      Connection db = open_card_database ();
      put_image_on_cards (db.get (), *image_name, word);
    }
  opener->after_done (opener->window);
}

void
save_edited_card (GtkButton *, gpointer data) noexcept
{
  auto *edited = static_cast<EditedCard *> (data);
  // Closing the editor disposes it, which drops this handler and what it holds: keep them
  // until the end.
  g_autoptr (MemoryCardsNewScene) editor = KF_MEMORY_CARDS_NEW_SCENE (g_object_ref (edited->editor));
  g_autoptr (GtkWindow) opener = GTK_WINDOW (g_object_ref (edited->opener.window));
  const AfterEditorDone after_done = edited->opener.after_done;
  CardItem *item = edited->item;

  Connection db = open_card_database ();
  const char *word = text_to_save (memory_cards_new_scene_get_heiroglyph_entry (editor));
  const char *reading = text_to_save (memory_cards_new_scene_get_reading_entry (editor));
  const char *translation = text_to_save (memory_cards_new_scene_get_translation_entry (editor));
  const char *shown_path = kf::shown_picture_path (GTK_WIDGET (memory_cards_new_scene_get_picture (editor)));
  g_autoptr (GFile) picture_file = shown_path ? g_file_new_for_path (shown_path) : nullptr;

  // Stored first: a file that cannot be stored ends the program before anything is written.
  const std::optional<std::string> image_name = store_chosen_image (editor);
  if (edited->before_saves != nullptr)
    edited->before_saves (opener, word);
  upsert_card (db.get (), word, reading, translation);
  if (image_name)
    put_image_on_cards (db.get (), *image_name, word);

  // The chosen file's own path, not the stored copy's. The item is never shown: the rebuilt
  // list loads the picture when it binds the row.
  g_autofree char *image_path = picture_file ? g_file_get_path (picture_file) : nullptr;
  g_object_set (item, "imagepath", image_path ? image_path : "", nullptr);
  g_object_set (item, "hieroglyph", word, "reading", reading, "translation", translation, nullptr);

  after_done (opener);
  gtk_window_destroy (GTK_WINDOW (editor));
}

void
present_editor (gpointer editor) noexcept
{
  gtk_window_present (GTK_WINDOW (editor));
}

// The preview is decoded off the main thread, at most as large as a screen: the window never
// shows it larger. An editor opened on a picture appears once the picture is there, so that the
// window takes the size the picture asks for, as it did when the picture was read at once.
void
show_preview (MemoryCardsNewScene *editor, const char *path, bool present_when_shown)
{
  GtkPicture *picture = memory_cards_new_scene_get_picture (editor);
  if (present_when_shown)
    show_picture (picture, path, screen_box (GTK_WIDGET (picture)), present_editor, g_object_ref (editor),
                  g_object_unref);
  else
    show_picture (picture, path, screen_box (GTK_WIDGET (picture)));
}

MemoryCardsNewScene *
create_editor (GtkWindow *opener)
{
  return memory_cards_new_scene_new (gtk_window_get_application (opener));
}

}  // namespace

void
open_empty_card_editor (GtkWindow *opener, AfterEditorDone after_done)
{
  MemoryCardsNewScene *editor = create_editor (opener);
  g_signal_connect (memory_cards_new_scene_get_file_choose_button (editor), "clicked",
                    G_CALLBACK (choose_image_announced), editor);
  g_signal_connect_data (memory_cards_new_scene_get_done_button (editor), "clicked", G_CALLBACK (finish_empty_editor),
                         new Opener { GTK_WINDOW (g_object_ref (opener)), after_done }, free_opener, G_CONNECT_AFTER);
  gtk_window_present (GTK_WINDOW (editor));
}

void
open_card_editor_on_item (GtkWindow *opener, CardItem *item, AfterEditorDone after_done, BeforeEditorSaves before_saves)
{
  MemoryCardsNewScene *editor = create_editor (opener);
  // The picture is the edited card's, named as in its row of the card list: by the word, cut as
  // a label shows it.
  if (const std::string name = display_text (card_item_get_hieroglyph (item)); !name.empty ())
    gtk_accessible_update_property (GTK_ACCESSIBLE (memory_cards_new_scene_get_picture (editor)),
                                    GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str (), -1);
  fill_entry (memory_cards_new_scene_get_heiroglyph_entry (editor), card_item_get_hieroglyph (item));
  fill_entry (memory_cards_new_scene_get_reading_entry (editor), card_item_get_reading (item));
  fill_entry (memory_cards_new_scene_get_translation_entry (editor), card_item_get_translation (item));
  auto *edited = new EditedCard { editor, KF_CARD_ITEM (g_object_ref (item)),
                                  Opener { GTK_WINDOW (g_object_ref (opener)), after_done }, before_saves };
  g_signal_connect (memory_cards_new_scene_get_file_choose_button (editor), "clicked", G_CALLBACK (choose_image),
                    editor);
  g_signal_connect_data (memory_cards_new_scene_get_done_button (editor), "clicked", G_CALLBACK (save_edited_card),
                         edited, free_edited_card, G_CONNECT_AFTER);
  show_preview (editor, card_item_get_imagepath (item), true);
}

void
take_chosen_path (MemoryCardsNewScene *editor, const char *path, GtkWindow *dialog)
{
  print_line (path);
  auto *chosen = new ChosenImage { images_path (), path };
  if (dialog != nullptr)
    gtk_window_destroy (dialog);

  // A FIFO would hold the decoding until another program writes to it, and a device such as
  // /dev/zero never ends. Anything but a regular file is not shown; Done refuses it with the
  // reading error.
  if (g_file_test (path, G_FILE_TEST_IS_REGULAR))
    show_preview (editor, path, false);

  if (ensure_image_folder (chosen->folder) != 0)
    fatal ("Could not create directory for storing images!");

  // A later choice takes the place of an earlier one.
  g_object_set_qdata_full (G_OBJECT (editor), chosen_image_quark (), chosen, free_chosen_image);
}

}  // namespace kf
