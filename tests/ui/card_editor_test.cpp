// The card editor, opened from the card list both ways: the file chooser, the picture stored
// under its content's name, and what Done does to the card store and the list.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "support.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/new/memory_cards_new_scene.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kf_test::boolean_property;
using kf_test::files_in;
using kf_test::listed_item;
using kf_test::listed_words;
using kf_test::query_column;
using kf_test::set_text;
using kf_test::string_property;
using Words = std::vector<std::string>;

// Collects the file choosers among all top-level windows. The list hands out a new reference for
// each item, which the autoptr drops, so the returned pointers are borrowed and go stale when a
// dialog is destroyed. Callers ask again after each step instead of keeping the vector.
std::vector<GtkFileChooserDialog *>
open_choosers ()
{
  std::vector<GtkFileChooserDialog *> dialogs;
  GListModel *toplevels = gtk_window_get_toplevels ();  // owned by GTK
  for (guint i = 0; i < g_list_model_get_n_items (toplevels); i++)
    {
      g_autoptr (GObject) window = G_OBJECT (g_list_model_get_item (toplevels, i));
      if (GTK_IS_FILE_CHOOSER_DIALOG (window))
        dialogs.push_back (GTK_FILE_CHOOSER_DIALOG (window));
    }
  return dialogs;
}

// Opens the card list on a fresh image folder for each test and gives the steps a person takes:
// load the list, open an editor by the plus button or by a row's edit button, and press Done.
// Tests drive the real buttons and then compare the card store, the image folder and the list.
class CardEditor : public testing::Test
{
protected:
  MemoryCardsEditScene *list = nullptr;
  std::string images;  // the image store folder, with a trailing "/"

  void SetUp () override
  {
    // Cleared first, so that the check at the end of TearDown sees only what was logged during
    // this test.
    kf_test::LogWatch::reset ();
    // The chooser records accepted files as recently used, under the program's name, which
    // a running application has and this test program would not.
    if (g_get_prgname () == nullptr)
      g_set_prgname ("kotoba-flashdeck-tests");
    images = kf::images_path ();
    // The last character, a slash, is cut off so that the path also names a plain file. One of the
    // tests puts such a file where the folder belongs, and it must not be left for the next one.
    std::filesystem::remove_all (images.substr (0, images.size () - 1));  // a file there too
    list = memory_cards_edit_scene_new (kf_test::application ());
    gtk_window_present (GTK_WINDOW (list));
  }

  // The log is checked last, so that a warning given while the windows are being destroyed fails
  // the test too.
  void TearDown () override
  {
    for (GtkFileChooserDialog *dialog : open_choosers ())
      gtk_window_destroy (GTK_WINDOW (dialog));
    kf_test::destroy_windows ();
    EXPECT_EQ (kf_test::LogWatch::messages (), Words {}) << "GTK warned";
  }

  // Reads the cards, builds the rows and waits for a frame, because the tests look for rows and
  // their labels right afterwards. Cards added to the store later are not listed until something
  // reads it again.
  void load ()
  {
    memory_cards_edit_scene_load_cards (list, nullptr);
    memory_cards_edit_scene_show_cards (list);
    kf_test::next_frame (GTK_WIDGET (list));
  }

  // The count is taken before the click, so that shown_editor can tell the new editor from those
  // already open.
  MemoryCardsNewScene *open_empty ()
  {
    const int before = kf_test::editor_count ();
    g_signal_emit_by_name (memory_cards_edit_scene_get_add_button (list), "clicked");
    return shown_editor (before);
  }

  // An ASSERT cannot be used in a function that returns a value. A missing row is therefore
  // recorded as a failure and null returned, which the caller has to assert on.
  MemoryCardsNewScene *open_for (const std::string &word)
  {
    CardEntry *row = kf_test::row_showing (list, word);
    EXPECT_NE (row, nullptr) << word;
    if (row == nullptr)
      return nullptr;
    const int before = kf_test::editor_count ();
    g_signal_emit_by_name (card_entry_get_edit_button (row), "clicked");
    return shown_editor (before);
  }

  // The editor opened after there were `before`, once it has drawn itself.
  static MemoryCardsNewScene *shown_editor (int before)
  {
    // The editor may appear on a later turn of the main loop. If none comes, null is returned
    // instead of an older editor, which newest_editor might otherwise give.
    if (!kf_test::iterate_until ([&] { return kf_test::editor_count () == before + 1; }, "an editor more"))
      return nullptr;
    MemoryCardsNewScene *editor = kf_test::newest_editor ();
    kf_test::next_frame (GTK_WIDGET (editor));
    return editor;
  }

  void done (MemoryCardsNewScene *editor)
  {
    // Done does its work inside the click; the rows of a rebuilt list come with the next frame.
    g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
    kf_test::next_frame (GTK_WIDGET (list));
  }

  // A picture outside the store, written anew.
  std::string picture (const std::string &name, guint32 rgba = 0x00ff00ff)
  {
    // Another colour gives other bytes and so another digest. Tests use this to get pictures whose
    // stored names differ, or to change a file under the same path.
    const std::string path = kf_test::home () + "/pictures/" + name;
    std::filesystem::create_directories (kf_test::home () + "/pictures");
    kf_test::write_png (path, rgba);
    return path;
  }

  // The column name is pasted into the query as it stands, so it must be a name written in the
  // test. The rows come in id order, which is the order in which the cards were added.
  static Words stored (const char *column)
  {
    return query_column (std::string ("SELECT ") + column + " FROM cards ORDER BY id");
  }
  static Words everything ()
  {
    // In SQL a text joined with NULL is NULL, so without coalesce a card lacking a flag or a
    // picture would lose its whole line. With it such a card reads like "犬|いぬ|dog|0|NULL".
    return query_column ("SELECT hieroglyph || '|' || reading || '|' || translation || '|' || "
                         "coalesce (is_learning, 'NULL') || '|' || coalesce (imagename, 'NULL') FROM cards ORDER BY id");
  }
};

// Shows what Done does in an empty editor without a file: the typed word and reading go nowhere,
// yet the list is read again from the store.
TEST_F (CardEditor, PlusOpensAnEmptyEditorWhoseDoneOnlyReloadsTheWholeList)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} }, { "犬", "いぬ", "dog", "1", {} } });
  load ();
  GtkSearchEntry *search = memory_cards_edit_scene_get_search_entry (list);
  gtk_editable_set_text (GTK_EDITABLE (search), "cat");
  g_signal_emit_by_name (search, "activate");
  // The search leaves one row, so the three rows expected after Done can only come from a full
  // reload.
  ASSERT_EQ (listed_words (list), Words { "猫" });

  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (editor)), "New memory card");
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (editor)));
  EXPECT_EQ (gtk_window_get_application (GTK_WINDOW (editor)), kf_test::application ());
  EXPECT_EQ (kf_test::text_of (memory_cards_new_scene_get_heiroglyph_entry (editor)), "");
  EXPECT_EQ (kf::shown_picture_path (GTK_WIDGET (memory_cards_new_scene_get_picture (editor))), nullptr);

  // Without a chosen file Done stores nothing, adds no card and keeps the editor open.
  kf_test::add_cards ({ { "鳥", "とり", "bird", "0", {} } });
  // Taken after the bird was added behind the list's back. Its row appearing after Done shows that
  // the store was read again, and the equal content shows that Done wrote nothing.
  const Words before = everything ();
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  set_text (memory_cards_new_scene_get_reading_entry (editor), "changed");
  done (editor);
  EXPECT_EQ (everything (), before);
  EXPECT_EQ (listed_words (list), (Words { "猫", "犬", "鳥" })) << "reloaded in full despite the search text";
  EXPECT_EQ (kf_test::editor_count (), 1);
  EXPECT_FALSE (std::filesystem::exists (images));

  // A second Done must behave as the first did, with the editor still open and the cards
  // unchanged.
  done (editor);
  EXPECT_EQ (everything (), before);
  EXPECT_EQ (kf_test::editor_count (), 1);
}

// Checks the chooser's settings and the way out through Cancel. The click itself hides the button
// and prints a line, while the dialog comes only when the main loop runs again.
TEST_F (CardEditor, ChooseFileHidesItselfAndOpensTheChooserOnALaterTurn)
{
  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  GtkButton *choose = memory_cards_new_scene_get_file_choose_button (editor);

  testing::internal::CaptureStdout ();
  g_signal_emit_by_name (choose, "clicked");
  EXPECT_EQ (testing::internal::GetCapturedStdout (), "test\n");
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (choose)));
  EXPECT_TRUE (open_choosers ().empty ()) << "opened inside the click";

  kf_test::iterate_until ([] { return !open_choosers ().empty (); }, "the file chooser");
  std::vector<GtkFileChooserDialog *> choosers = open_choosers ();
  // Asserted before the first element is taken, because the wait above may have ended without a
  // dialog.
  ASSERT_EQ (choosers.size (), 1u);
  GtkFileChooserDialog *dialog = choosers[0];
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog)), "Open File");
  EXPECT_EQ (gtk_window_get_transient_for (GTK_WINDOW (dialog)), GTK_WINDOW (editor));
  EXPECT_FALSE (gtk_window_get_modal (GTK_WINDOW (dialog)));
  EXPECT_EQ (gtk_file_chooser_get_action (GTK_FILE_CHOOSER (dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE (gtk_file_chooser_get_select_multiple (GTK_FILE_CHOOSER (dialog)));
  EXPECT_EQ (gtk_file_chooser_get_filter (GTK_FILE_CHOOSER (dialog)), nullptr);
  // The two buttons are found by their responses and not by their place, so their order can be
  // checked separately below.
  GtkWidget *cancel = gtk_dialog_get_widget_for_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
  GtkWidget *open = gtk_dialog_get_widget_for_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE (GTK_IS_BUTTON (cancel) && GTK_IS_BUTTON (open));
  EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (cancel)), "_Cancel");
  EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (open)), "_Open");
  EXPECT_EQ (gtk_widget_get_next_sibling (cancel), open) << "Cancel comes first";

  // Cancelled: the dialog goes, nothing is remembered, Done stores nothing.
  testing::internal::CaptureStdout ();
  gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
  kf_test::iterate_until ([] { return open_choosers ().empty (); }, "the file chooser gone");
  EXPECT_EQ (testing::internal::GetCapturedStdout (), "");
  EXPECT_TRUE (open_choosers ().empty ());
  EXPECT_EQ (kf::shown_picture_path (GTK_WIDGET (memory_cards_new_scene_get_picture (editor))), nullptr);
  // Cancelling does not bring the button back: it stays hidden after the first click.
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (choose)));
  done (editor);
  // The image folder is made when a file is accepted. After a cancelled choice even Done leaves it
  // unmade.
  EXPECT_FALSE (std::filesystem::exists (images));
}

// Follows a file through the real dialog and checks each stage by itself: accepting prints the
// path, shows the picture and makes the folder, while the copy and the card's change wait for
// Done.
TEST_F (CardEditor, TheChosenFileIsPrintedShownAndStoredAtDone)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} }, { "犬", "いぬ", "dog", "0", {} } });
  load ();
  const std::string path = picture ("cat.png");
  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  g_signal_emit_by_name (memory_cards_new_scene_get_file_choose_button (editor), "clicked");
  kf_test::iterate_until ([] { return !open_choosers ().empty (); }, "the file chooser");
  ASSERT_EQ (open_choosers ().size (), 1u);
  GtkFileChooserDialog *dialog = open_choosers ()[0];
  g_autoptr (GFile) file = g_file_new_for_path (path.c_str ());
  ASSERT_TRUE (gtk_file_chooser_set_file (GTK_FILE_CHOOSER (dialog), file, nullptr));
  // The chooser reads the folder before it selects the file in it.
  kf_test::iterate_until ([&] {
    g_autoptr (GFile) selected = gtk_file_chooser_get_file (GTK_FILE_CHOOSER (dialog));
    return selected != nullptr && g_file_equal (selected, file);
  }, "the file selected in the chooser");

  // Capturing starts after the file is selected, so the output compared below is only what
  // accepting the dialog prints.
  testing::internal::CaptureStdout ();
  gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
  kf_test::iterate_until ([] { return open_choosers ().empty (); }, "the file chooser gone");
  EXPECT_EQ (testing::internal::GetCapturedStdout (), path + "\n");
  EXPECT_TRUE (open_choosers ().empty ());
  const char *shown_path = kf::shown_picture_path (GTK_WIDGET (memory_cards_new_scene_get_picture (editor)));
  ASSERT_NE (shown_path, nullptr);
  EXPECT_EQ (std::string (shown_path), path);
  EXPECT_TRUE (std::filesystem::is_directory (images)) << "made when the file is accepted";
  EXPECT_EQ (files_in (images), Words {}) << "nothing is copied before Done";

  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  done (editor);
  // The name is computed from the source file by the test, so it is checked independently of the
  // one the editor made.
  const std::string name = kf_test::sha256_of_file (path) + ".png";
  EXPECT_EQ (files_in (images), Words { name });
  EXPECT_EQ (kf_test::read_file (images + name), kf_test::read_file (path));
  // Only the card whose word was typed gets the picture and the flag; the other row keeps NULL and
  // 0.
  EXPECT_EQ (stored ("imagename"), (Words { name, "<null>" }));
  EXPECT_EQ (stored ("is_learning"), (Words { "1", "0" }));
  // Stored before the list is reloaded: the reloaded list already shows the picture and flag.
  EXPECT_EQ (string_property (listed_item (list, "猫"), "imagepath"), images + name);
  EXPECT_TRUE (boolean_property (listed_item (list, "猫"), "islearning"));
}

TEST_F (CardEditor, TheStoredNameIsTheDigestAndTheExtensionAsWritten)
{
  struct Case
  {
    std::string file;
    std::string extension;  // what follows the digest
  };
  // The extension starts at the last dot and keeps its case, so "scan.tar.gz" gives ".gz" and
  // "Photo.JPG" gives ".JPG". A dot at the very start begins the name and not an extension, so
  // ".png" gives nothing, like "plain".
  const Case cases[] = {
    { "Photo.JPG", ".JPG" },
    { "scan.tar.gz", ".gz" },
    { "plain", "" },
    { ".png", "" },
  };
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} } });
  load ();
  guint32 colour = 0x112233ff;
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.file);
      // The colour moves on before each file is written: 0x122233ff for the first, 0x132233ff for
      // the second, and so on. Without this the files would share one digest, and the count at the
      // end would not match the number of cases.
      const std::string path = picture (c.file, colour += 0x01000000);
      const std::string expected = kf_test::sha256_of_file (path) + c.extension;
      MemoryCardsNewScene *editor = open_empty ();
      ASSERT_NE (editor, nullptr);
      testing::internal::CaptureStdout ();
      // Hands the path to the editor without the dialog. It prints and remembers the path as
      // accepting the dialog does, which keeps the other tests short.
      kf::take_chosen_path (editor, path.c_str (), nullptr);
      EXPECT_EQ (testing::internal::GetCapturedStdout (), path + "\n");
      set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
      done (editor);
      EXPECT_EQ (stored ("imagename"), Words { expected });
      EXPECT_TRUE (std::filesystem::exists (images + expected));
      // An empty editor stays open after Done, so it is closed here before the next case opens its
      // own.
      gtk_window_destroy (GTK_WINDOW (editor));
    }
  EXPECT_EQ (files_in (images).size (), std::size (cases)) << "no temporary left behind";
}

// One editor is used for several Done clicks and keeps its chosen path between them. What is
// stored each time depends on the file's content at that moment.
TEST_F (CardEditor, OnePictureForTwoWordsIsStoredOnceAndReadAgainAtEveryDone)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} }, { "犬", "いぬ", "dog", {}, {} }, { "鳥", "とり", "bird", "0", {} } });
  load ();
  const std::string path = picture ("pet.png");
  const std::string name = kf_test::sha256_of_file (path) + ".png";
  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, path.c_str (), nullptr);

  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  done (editor);
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "犬");
  done (editor);
  EXPECT_EQ (stored ("imagename"), (Words { name, name, "<null>" }));
  // The dog's flag was NULL and the cat's 0; both become 1 with the picture. The bird has not been
  // typed yet and keeps 0.
  EXPECT_EQ (stored ("is_learning"), (Words { "1", "1", "0" }));
  // Equal content gives an equal name, so the second Done meets the file already in the folder and
  // adds no other.
  EXPECT_EQ (files_in (images), Words { name });

  // Changed after the choice: Done stores the content it has now.
  kf_test::write_png (path, 0x0000ffff);
  const std::string changed = kf_test::sha256_of_file (path) + ".png";
  // If the rewritten picture had the old digest, the checks below would pass without showing that
  // the file was read again.
  ASSERT_NE (changed, name);
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "鳥");
  done (editor);
  EXPECT_EQ (stored ("imagename"), (Words { name, name, changed }));
  EXPECT_EQ (kf_test::read_file (images + changed), kf_test::read_file (path));

  // A word no card has: the picture is stored, no card changes, none is added.
  const Words before = everything ();
  // A third colour gives a name not yet in the folder, so finding that name below proves that this
  // Done stored the picture although no card took it.
  kf_test::write_png (path, 0xffffffff);
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "魚");
  done (editor);
  EXPECT_EQ (everything (), before);
  EXPECT_TRUE (std::filesystem::exists (images + kf_test::sha256_of_file (path) + ".png"));
  EXPECT_EQ (listed_words (list), (Words { "猫", "犬", "鳥" }));
}

// The chosen file is itself the stored one, so source and target of the copy are the same path.
// Opening the target for writing first would empty the picture, which is why its bytes are
// compared and not only its name.
TEST_F (CardEditor, ChoosingAnAlreadyStoredPictureLeavesItIntact)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} } });
  load ();
  const std::string source = picture ("cat.png");
  const std::string name = kf_test::sha256_of_file (source) + ".png";
  std::filesystem::create_directories (images);
  // Placed by the test under the digest's name, as if an earlier Done had stored it.
  std::filesystem::copy_file (source, images + name);
  const std::string bytes = kf_test::read_file (images + name);

  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, (images + name).c_str (), nullptr);
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  done (editor);
  EXPECT_EQ (kf_test::read_file (images + name), bytes);
  EXPECT_EQ (files_in (images), Words { name });
  EXPECT_EQ (stored ("imagename"), Words { name });
}

// Covers Done in the pre-filled editor with the word unchanged: the same row of the store is
// rewritten, the flag and the picture name stay, and the list keeps its search result and its item
// objects.
TEST_F (CardEditor, EditingSavesTheTextsKeepsFlagAndPictureAndClosesTheEditor)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" }, { "犬", "いぬ", "dog", "0", {} }, { "鳥", "とり", "bird", {}, {} } });
  load ();
  // A search result stays one: the list is rebuilt from its items, not read again.
  GtkSearchEntry *search = memory_cards_edit_scene_get_search_entry (list);
  // Of the three cards only "cat" has a "t" in its texts, so the result is one row.
  gtk_editable_set_text (GTK_EDITABLE (search), "t");
  g_signal_emit_by_name (search, "activate");
  kf_test::next_frame (GTK_WIDGET (list));
  ASSERT_EQ (listed_words (list), (Words { "猫" }));
  // This card matches the search too, but is added after it. Its absence from the list after Done
  // shows that the search was not run again.
  kf_test::add_cards ({ { "蛙", "かえる", "toad", "0", {} } });

  const Words ids = stored ("id");
  MemoryCardsNewScene *editor = open_for ("猫");
  ASSERT_NE (editor, nullptr);
  // Both pointers are kept for comparison: the item must be the same object after Done, while the
  // list view must be another one.
  CardItem *item = listed_item (list, "猫");
  GtkListView *before = memory_cards_edit_scene_get_list_view (list);
  set_text (memory_cards_new_scene_get_reading_entry (editor), "びょう");
  set_text (memory_cards_new_scene_get_translation_entry (editor), "cat; kitty");
  done (editor);

  EXPECT_EQ (kf_test::editor_count (), 0);
  // The edited card keeps flag 1 and cat.png, and the bird's NULL flag stays NULL and does not
  // turn into 0.
  EXPECT_EQ (everything (), (Words { "猫|びょう|cat; kitty|1|cat.png", "犬|いぬ|dog|0|NULL", "鳥|とり|bird|NULL|NULL",
                                     "蛙|かえる|toad|0|NULL" }));
  EXPECT_EQ (stored ("id"), ids) << "rewritten under the same id";
  EXPECT_NE (memory_cards_edit_scene_get_list_view (list), before);
  EXPECT_EQ (listed_words (list), Words { "猫" });
  EXPECT_EQ (listed_item (list, "猫"), item);
  EXPECT_EQ (string_property (item, "reading"), "びょう");
  EXPECT_EQ (string_property (item, "translation"), "cat; kitty");
  EXPECT_EQ (string_property (item, "imagepath"), images + "cat.png");
  // Looked up again, because the rows were rebuilt with the new list view and an earlier row could
  // be gone.
  CardEntry *row = kf_test::row_showing (list, "猫");
  ASSERT_NE (row, nullptr);
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_reading_label (row)), "びょう");
}

// An entry holds at most 65,534 bytes: a longer translation is shown cut short.
TEST_F (CardEditor, DoneKeepsATextTooLongForItsEntryUnlessTheShownPartWasChanged)
{
  // One long word, so that the entry cuts it at a known place.
  const std::string long_text (70'000, 'x');
  // Two cards with the same overlong text: the first is saved without touching the translation,
  // the second after replacing it.
  kf_test::fill_cards ({ { "猫", "ねこ", long_text, "1", {} }, { "犬", "いぬ", long_text, "0", {} } });
  load ();

  MemoryCardsNewScene *editor = open_for ("猫");
  ASSERT_NE (editor, nullptr);
  ASSERT_LT (std::string (gtk_editable_get_text (GTK_EDITABLE (memory_cards_new_scene_get_translation_entry (editor)))).size (),
             long_text.size ())
    << "the entry shows it whole: nothing to keep";
  // Only the reading changes. The translation entry still shows the cut text it was given, so Done
  // has to keep all 70,000 characters instead of saving the shorter part.
  set_text (memory_cards_new_scene_get_reading_entry (editor), "びょう");
  done (editor);
  EXPECT_EQ (query_column ("SELECT translation FROM cards WHERE hieroglyph = '猫'"), Words { long_text });
  EXPECT_EQ (string_property (listed_item (list, "猫"), "translation"), long_text);

  editor = open_for ("犬");
  ASSERT_NE (editor, nullptr);
  // Here the shown part was changed, so the typed text replaces the whole translation and no
  // hidden rest is appended to it.
  set_text (memory_cards_new_scene_get_translation_entry (editor), "dog");
  done (editor);
  EXPECT_EQ (query_column ("SELECT translation FROM cards WHERE hieroglyph = '犬'"), Words { "dog" });
}

// A word too long for its entry: the picture and the flag go to the card that Done saved, not
// to a card whose word is the part the entry shows.
TEST_F (CardEditor, EveryStepOfOneDoneActsOnTheWholeWord)
{
  // The second card's word is exactly the part of the first that an entry can show. A step of Done
  // that looked up the card by the entry's text would therefore hit the wrong card, and the
  // expected rows would tell.
  const std::string long_word (70'000, 'w');
  // A spare entry measures how much text is kept, so the test does not write the limit down. It
  // has no parent, so its reference is taken and dropped here.
  GtkWidget *probe = g_object_ref_sink (gtk_entry_new ());
  gtk_editable_set_text (GTK_EDITABLE (probe), long_word.c_str ());
  const std::string shown = gtk_editable_get_text (GTK_EDITABLE (probe));
  g_object_unref (probe);
  ASSERT_LT (shown.size (), long_word.size ()) << "the entry holds it whole: nothing to show";

  kf_test::fill_cards ({ { long_word, "ながい", "long", "0", {} }, { shown, "みじかい", "shown part", "0", {} } });
  load ();
  const std::string path = picture ("long.png");
  const std::string name = kf_test::sha256_of_file (path) + ".png";
  MemoryCardsNewScene *editor = open_for (long_word);
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, path.c_str (), nullptr);
  set_text (memory_cards_new_scene_get_translation_entry (editor), "very long");
  // The word entry is untouched, so saving the texts, storing the picture name and setting the
  // flag all have to use the word of 70,000 characters.
  done (editor);

  // The length stands in for the long word to keep a failure readable. The word is ASCII, so
  // characters and bytes agree; the second row has its old texts, flag 0 and no picture.
  EXPECT_EQ (query_column ("SELECT length (hieroglyph) || '|' || reading || '|' || translation || '|' || "
                           "coalesce (is_learning, 'NULL') || '|' || coalesce (imagename, 'NULL') FROM cards ORDER BY id"),
             (Words { "70000|ながい|very long|1|" + name, std::to_string (shown.size ()) + "|みじかい|shown part|0|NULL" }));
}

// A row lays out only the start of a very long text; the item, the editor and the card store
// keep the whole one.
TEST_F (CardEditor, ARowShowsTheStartOfAVeryLongTranslationAndTheEditorSavesItWhole)
{
  // The label is cut by characters and not by bytes: "ab" and 998 three-byte characters make 1000,
  // followed by the ellipsis. The two ASCII letters shift the rest, so a cut at byte 1000 would
  // fall inside a character, as 998 is no multiple of 3.
  std::string translation = "ab", shown = "ab";
  for (int i = 0; i < 350'000; i++)
    translation += "あ";  // over 1 MB, three bytes a character
  for (int i = 0; i < 998; i++)
    shown += "あ";
  shown += "…";
  // Longer than the row's 1000 characters but short enough for an entry, so only the label cuts
  // it.
  const std::string reading = std::string (1500, 'r');
  kf_test::fill_cards ({ { "長", reading, translation, "0", {} }, { "猫", "ねこ", "cat", "0", {} } });
  load ();

  CardEntry *row = kf_test::row_showing (list, "長");
  ASSERT_NE (row, nullptr);
  EXPECT_EQ (std::string (gtk_label_get_text (card_entry_get_translation_label (row))), shown);
  EXPECT_EQ (std::string (gtk_label_get_text (card_entry_get_reading_label (row))), std::string (1000, 'r') + "…");
  CardEntry *ordinary = kf_test::row_showing (list, "猫");
  ASSERT_NE (ordinary, nullptr);
  // An ordinary text gets no ellipsis.
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_translation_label (ordinary)), "cat") << "shown as ever";

  MemoryCardsNewScene *editor = open_for ("長");
  ASSERT_NE (editor, nullptr);
  // Changing the word makes Done write a new card, so the whole translation has to be carried over
  // to it. At 1,050,002 bytes it is far more than the entry holds and cannot come from there.
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "長い");
  done (editor);
  EXPECT_EQ (query_column ("SELECT translation FROM cards WHERE hieroglyph = '長い'"), Words { translation });
  EXPECT_EQ (query_column ("SELECT reading FROM cards WHERE hieroglyph = '長い'"), Words { reading });
  EXPECT_EQ (string_property (listed_item (list, "長い"), "translation"), translation);
  row = kf_test::row_showing (list, "長い");
  ASSERT_NE (row, nullptr);
  // The rebuilt row cuts the text again, although the item behind it holds the whole translation.
  EXPECT_EQ (std::string (gtk_label_get_text (card_entry_get_translation_label (row))), shown);
}

// The word identifies the card to write. A new word therefore adds a card with the edited texts,
// and the card that was opened stays in the store as it was.
TEST_F (CardEditor, EditingTheWordAddsACardAndKeepsTheOldOne)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" }, { "犬", "いぬ", "dog", "0", {} } });
  load ();
  MemoryCardsNewScene *editor = open_for ("猫");
  ASSERT_NE (editor, nullptr);
  testing::internal::CaptureStdout ();
  g_signal_emit_by_name (memory_cards_new_scene_get_file_choose_button (editor), "clicked");
  EXPECT_EQ (testing::internal::GetCapturedStdout (), "") << "only the empty editor announces";
  kf_test::iterate_until ([] { return !open_choosers ().empty (); }, "the file chooser");
  ASSERT_EQ (open_choosers ().size (), 1u);
  // The chooser is opened only to check the output and then cancelled, so the Done that follows
  // has no picture to store.
  gtk_dialog_response (GTK_DIALOG (open_choosers ()[0]), GTK_RESPONSE_CANCEL);
  kf_test::iterate_until ([] { return open_choosers ().empty (); }, "the file chooser gone");

  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "子猫");
  set_text (memory_cards_new_scene_get_translation_entry (editor), "kitten");
  done (editor);

  // The new card takes over the reading, which was not edited, but neither the flag nor the
  // picture of the old one: both are NULL.
  EXPECT_EQ (everything (), (Words { "猫|ねこ|cat|1|cat.png", "犬|いぬ|dog|0|NULL", "子猫|ねこ|kitten|NULL|NULL" }));
  // The list is rebuilt from its items, so the edited one stands in the old card's place and the
  // old card is not shown. Only the load below brings all three back, in id order.
  EXPECT_EQ (listed_words (list), (Words { "子猫", "犬" })) << "the edited row shows the new texts";
  load ();
  EXPECT_EQ (listed_words (list), (Words { "猫", "犬", "子猫" }));
  // A NULL flag reads as not learning, and a NULL picture name leaves the bare folder path with
  // nothing after it.
  EXPECT_FALSE (boolean_property (listed_item (list, "子猫"), "islearning"));
  EXPECT_EQ (string_property (listed_item (list, "子猫"), "imagepath"), images);
}

// After Done the store and the list name the picture differently: the card has the digest name,
// while the item has the path that was chosen, until the cards are read again.
TEST_F (CardEditor, EditingWithAChosenPictureStoresItAndTheItemKeepsTheChosenPath)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} }, { "犬", "いぬ", "dog", "0", {} } });
  load ();
  const std::string path = picture ("dog.png");
  const std::string name = kf_test::sha256_of_file (path) + ".png";
  MemoryCardsNewScene *editor = open_for ("犬");
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, path.c_str (), nullptr);
  // Fetched before Done and still used after it, as the edited item stays the same object when the
  // list is rebuilt.
  CardItem *item = listed_item (list, "犬");
  done (editor);

  EXPECT_EQ (everything (), (Words { "猫|ねこ|cat|0|NULL", "犬|いぬ|dog|1|" + name }));
  EXPECT_EQ (files_in (images), Words { name });
  EXPECT_EQ (string_property (item, "imagepath"), path);
  CardEntry *row = kf_test::row_showing (list, "犬");
  ASSERT_NE (row, nullptr);
  // The row loads its picture in the background, so its storage type is settled only after this
  // wait.
  EXPECT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row)), GTK_IMAGE_PAINTABLE) << "the new picture";
}

// A picture chosen in the pre-filled editor goes on the card that its Done writes, whether the
// word was kept, changed to a new one, or changed to another card's, and marks that card as
// being learnt; the card first opened keeps what it had.
TEST_F (CardEditor, APictureChosenWhileTheWordChangesGoesOnTheCardDoneWrites)
{
  struct Case
  {
    const char *word;  // typed over 猫
    Words cards;       // everything () after Done, "@" standing for the stored picture's name
  };
  // The editor was opened for 猫 and carries that card's reading. With 犬 typed, the existing dog
  // card is overwritten, so its reading becomes ねこ and its translation "big cat", while the cat
  // card keeps flag 0 and old.png.
  const Case cases[] = {
    { "猫", { "猫|ねこ|big cat|1|@", "犬|いぬ|dog|0|NULL" } },
    { "虎", { "猫|ねこ|cat|0|old.png", "犬|いぬ|dog|0|NULL", "虎|ねこ|big cat|1|@" } },
    { "犬", { "猫|ねこ|cat|0|old.png", "犬|ねこ|big cat|1|@" } },
  };
  const std::string path = picture ("tiger.png");
  const std::string name = kf_test::sha256_of_file (path) + ".png";
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.word);
      // Each case starts without a folder, so the one file found after Done was stored by that
      // case.
      std::filesystem::remove_all (images);
      kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", "old.png" }, { "犬", "いぬ", "dog", "0", {} } });
      load ();
      MemoryCardsNewScene *editor = open_for ("猫");
      ASSERT_NE (editor, nullptr);

      // Chosen through the chooser, as a person does, before the word is changed.
      g_signal_emit_by_name (memory_cards_new_scene_get_file_choose_button (editor), "clicked");
      ASSERT_TRUE (kf_test::iterate_until ([] { return !open_choosers ().empty (); }, "the file chooser"));
      GtkFileChooserDialog *dialog = open_choosers ()[0];
      // Released at the end of each pass of the loop, as it is declared inside it.
      g_autoptr (GFile) file = g_file_new_for_path (path.c_str ());
      ASSERT_TRUE (gtk_file_chooser_set_file (GTK_FILE_CHOOSER (dialog), file, nullptr));
      ASSERT_TRUE (kf_test::iterate_until ([&] {
        g_autoptr (GFile) selected = gtk_file_chooser_get_file (GTK_FILE_CHOOSER (dialog));
        return selected != nullptr && g_file_equal (selected, file);
      }, "the file selected in the chooser"));
      testing::internal::CaptureStdout ();
      gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
      ASSERT_TRUE (kf_test::iterate_until ([] { return open_choosers ().empty (); }, "the file chooser gone"));
      EXPECT_EQ (testing::internal::GetCapturedStdout (), path + "\n");
      ASSERT_TRUE (kf_test::wait_for_pictures ());

      // The word changes only after the picture was accepted, so the picture must not be tied to
      // the word the editor had at that time.
      set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), c.word);
      set_text (memory_cards_new_scene_get_translation_entry (editor), "big cat");
      done (editor);

      Words expected = c.cards;
      // Puts the real name in place of the mark: "虎|ねこ|big cat|1|@" ends in the digest and ".png".
      // Only a line ending in "|@" is changed, so old.png stays.
      for (std::string &card : expected)
        if (card.ends_with ("|@"))
          card.replace (card.size () - 1, 1, name);
      EXPECT_EQ (everything (), expected);
      EXPECT_EQ (files_in (images), Words { name });
      EXPECT_EQ (string_property (listed_item (list, c.word), "imagepath"), path) << "the edited row";
      // Until this reload the item holds the path that was chosen. Read from the store, it gets
      // the image folder joined with the stored name, and the flag.
      load ();
      EXPECT_EQ (string_property (listed_item (list, c.word), "imagepath"), images + name) << "read again";
      EXPECT_TRUE (boolean_property (listed_item (list, c.word), "islearning"));
    }
}

// The editor's picture is named as the card's row names its own: by the word, cut as a label
// shows it, so that a screen reader is never handed a very long word whole.
TEST_F (CardEditor, ThePictureIsNamedByTheWordCutAsTheRowsPictureIs)
{
  // Exactly 1000 characters but 3000 bytes, so a limit counted in bytes would cut it and fail the
  // second case.
  std::string word_of_1000;
  for (int i = 0; i < 1000; i++)
    word_of_1000 += "字";
  struct Case
  {
    std::string word, name;
  };
  // Empty when the accessible's name is `name`; otherwise what it is (its size when long).
  auto other_name = [] (gpointer accessible, const std::string &name) -> std::string {
    // GTK returns null when the property has the wanted value and otherwise a newly allocated text
    // of the value found, which is freed here.
    g_autofree char *other
      = gtk_test_accessible_check_property (GTK_ACCESSIBLE (accessible), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str ());
    if (other == nullptr)
      return "";
    const std::string text (other);
    // A long name is reported by its size only, so a failure does not print thousands of bytes.
    return text.size () < 80 ? "'" + text + "'" : "a name of " + std::to_string (text.size ()) + " bytes";
  };
  // The limit is tested on both sides: 1000 characters stay whole, and one more gives the first
  // 1000 and an ellipsis. The last case has the fixed name that both pictures fall back to.
  const Case cases[] = {
    { "猫", "猫" },
    { word_of_1000, word_of_1000 },
    { word_of_1000 + "x", word_of_1000 + "…" },
    { "", "Card picture" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::to_string (c.word.size ()) + " bytes");
      kf_test::fill_cards ({ { c.word, "よみ", "meaning", "0", {} } });
      load ();
      CardEntry *row = kf_test::row_showing (list, c.word);
      ASSERT_NE (row, nullptr);
      EXPECT_EQ (other_name (card_entry_get_image (row), c.name), "") << "the row's picture";
      MemoryCardsNewScene *editor = open_for (c.word);
      ASSERT_NE (editor, nullptr);
      EXPECT_EQ (other_name (memory_cards_new_scene_get_picture (editor), c.name), "") << "the editor's picture";
      // Closed without Done, so the next case finds no other editor open.
      gtk_window_destroy (GTK_WINDOW (editor));
    }
}

// Nothing of a closed editor outlives it: not the window, nor the picture it decoded, whatever
// was done in it before it closed.
TEST_F (CardEditor, NothingOfAClosedEditorOutlivesIt)
{
  enum class Mode { empty, prefilled };
  // What is done in the editor before it goes. The paths differ in which references might be left
  // behind: to the chosen picture, to the dialog, or to the editor from a chooser that is still
  // open.
  enum class Path { done, close, choose_then_done, choose_then_close, cancel_then_close, chooser_left_open };
  struct Case
  {
    const char *what;
    Mode mode;
    Path path;
  };
  const Case cases[] = {
    { "pre-filled, Done", Mode::prefilled, Path::done },
    { "pre-filled, closed", Mode::prefilled, Path::close },
    { "pre-filled, file chosen, Done", Mode::prefilled, Path::choose_then_done },
    { "pre-filled, file chosen, closed", Mode::prefilled, Path::choose_then_close },
    { "pre-filled, chooser cancelled, closed", Mode::prefilled, Path::cancel_then_close },
    { "pre-filled, closed with the chooser open", Mode::prefilled, Path::chooser_left_open },
    { "empty, closed", Mode::empty, Path::close },
    { "empty, Done, closed", Mode::empty, Path::done },
    { "empty, file chosen, Done, closed", Mode::empty, Path::choose_then_done },
    { "empty, file chosen, closed", Mode::empty, Path::choose_then_close },
    { "empty, chooser cancelled, closed", Mode::empty, Path::cancel_then_close },
    { "empty, closed with the chooser open", Mode::empty, Path::chooser_left_open },
  };
  std::filesystem::create_directories (images);
  // The card's own picture has to exist, since a pre-filled editor is expected to show one from
  // the start.
  kf_test::write_png (images + "cat.png", 0x336699ff);
  const std::string chosen = picture ("chosen.png");
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", "cat.png" } });
      load ();
      MemoryCardsNewScene *editor = c.mode == Mode::empty ? open_empty () : open_for ("猫");
      ASSERT_NE (editor, nullptr);
      GtkPicture *picture_widget = memory_cards_new_scene_get_picture (editor);
      gpointer window = editor;
      // A weak pointer holds no reference, so it does not keep the window alive. GObject sets the
      // variable to null when the window is finalized, which is what the checks below look at.
      g_object_add_weak_pointer (G_OBJECT (window), &window);

      const bool chooses = c.path == Path::choose_then_done || c.path == Path::choose_then_close
                           || c.path == Path::cancel_then_close || c.path == Path::chooser_left_open;
      if (chooses)
        {
          // The output is caught and dropped, because an empty editor prints a line at this click
          // and a pre-filled one does not.
          testing::internal::CaptureStdout ();
          g_signal_emit_by_name (memory_cards_new_scene_get_file_choose_button (editor), "clicked");
          kf_test::iterate (50);
          testing::internal::GetCapturedStdout ();
          ASSERT_EQ (open_choosers ().size (), 1u);
        }
      // The dialog is answered in these two paths only. In chooser_left_open it gets no response
      // and has to go with the editor.
      if (c.path == Path::choose_then_done || c.path == Path::choose_then_close)
        {
          GtkFileChooserDialog *dialog = open_choosers ()[0];
          g_autoptr (GFile) file = g_file_new_for_path (chosen.c_str ());
          ASSERT_TRUE (gtk_file_chooser_set_file (GTK_FILE_CHOOSER (dialog), file, nullptr));
          kf_test::iterate (100);
          testing::internal::CaptureStdout ();
          gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
          kf_test::iterate (20);
          EXPECT_EQ (testing::internal::GetCapturedStdout (), chosen + "\n");
        }
      if (c.path == Path::cancel_then_close)
        {
          gtk_dialog_response (GTK_DIALOG (open_choosers ()[0]), GTK_RESPONSE_CANCEL);
          kf_test::iterate (20);
        }

      // The empty editor shows a picture only once a file is chosen.
      const bool accepted = c.path == Path::choose_then_done || c.path == Path::choose_then_close;
      gpointer texture = gtk_picture_get_paintable (picture_widget);
      // A pre-filled editor shows the card's picture from the start, an empty one only an accepted
      // file. Without this check a picture that was never shown would pass as one that was
      // released.
      ASSERT_EQ (texture != nullptr, c.mode == Mode::prefilled || accepted) << "the picture shown";
      // The card's own picture is shown by its row too, and the picture cache may keep it; a
      // chosen file's picture is the editor's alone.
      if (!accepted)
        texture = nullptr;
      if (texture != nullptr)
        g_object_add_weak_pointer (G_OBJECT (texture), &texture);

      if (c.path == Path::done || c.path == Path::choose_then_done)
        done (editor);
      // Done closes a pre-filled editor by itself, so that one must not be closed again through a
      // pointer that may be stale. An empty editor stays open after Done and still needs closing.
      if (c.mode == Mode::empty || (c.path != Path::done && c.path != Path::choose_then_done))
        {
          ASSERT_NE (window, nullptr) << "closed too early";
          // As the window manager's close button does.
          gtk_window_close (GTK_WINDOW (editor));
        }
      // Gives the main loop time to finish the closing, as some references may be dropped only on
      // a later turn.
      kf_test::iterate (50);

      EXPECT_EQ (kf_test::editor_count (), 0);
      EXPECT_TRUE (open_choosers ().empty ()) << "the chooser closes with its editor";
      EXPECT_EQ (window, nullptr) << "the editor outlives its closing";
      EXPECT_EQ (texture, nullptr) << "its picture outlives it";
      // Reached only when something outlived the editor. The variables are local to this pass, so
      // the weak pointers are removed before GObject could write to them after they are gone.
      if (window != nullptr)
        g_object_remove_weak_pointer (G_OBJECT (window), &window);
      if (texture != nullptr)
        g_object_remove_weak_pointer (G_OBJECT (texture), &texture);
      // A chooser left behind by a failed case would be counted in the next one, so it is
      // destroyed here.
      for (GtkFileChooserDialog *dialog : open_choosers ())
        gtk_window_destroy (GTK_WINDOW (dialog));
    }
}

using CardEditorDeathTest = CardEditor;

// The image folder is made when a file is accepted, so the process has to end in that call already
// and not at Done.
TEST_F (CardEditorDeathTest, AnImageStoreThatCannotBeMadeEndsTheProcess)
{
  const std::string path = picture ("cat.png");
  std::filesystem::create_directories (kf::data_home_path ());
  // A plain file of the folder's name makes creating the folder fail. Its parent is made first, as
  // nothing else in this test creates it.
  kf_test::write_png (kf::data_home_path () + "/images");  // a file where the folder belongs
  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  // The pattern ties the message to the end of stderr and to a line of its own. Other lines may
  // come before it, but none after it.
  EXPECT_EXIT (kf::take_chosen_path (editor, path.c_str (), nullptr), testing::ExitedWithCode (1),
               "(^|\n)Could not create directory for storing images!\n$");
}

TEST_F (CardEditorDeathTest, AFileGoneBeforeDoneEndsTheProcess)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} } });
  const std::string path = picture ("gone.png");
  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, path.c_str (), nullptr);
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  // Removed after the choice and before Done, which reads the file anew and therefore has to
  // notice.
  std::filesystem::remove (path);
  EXPECT_EXIT (done (editor), testing::ExitedWithCode (1), "gone.png");
  EXPECT_EQ (files_in (images), Words {});
}

// The pre-filled editor too, and before it writes the edited card: the dying process holds
// the store's write lock, so a write tried first would wait and end with the lock's message.
// (The dying process has a HOME of its own, so this one's store cannot tell.)
TEST_F (CardEditorDeathTest, APictureGoneBeforeTheEditedCardsDoneEndsTheProcessBeforeAnyWrite)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} } });
  load ();
  const std::string path = picture ("gone.png");
  MemoryCardsNewScene *editor = open_for ("猫");
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, path.c_str (), nullptr);
  // With a new word Done would add a card, so there is a write that could wrongly come first.
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "虎");
  std::filesystem::remove (path);
  // The lock belongs to a connection of its own and stays held while Done runs. The pattern
  // accepts only the message about the image file, so ending on the lock instead would fail the
  // test; the system's reason after the colon is left open.
  EXPECT_EXIT (
    {
      kf::Connection writer = kf::open_card_database ();
      if (sqlite3_exec (writer.get (), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        kf::fail (writer.get ());
      done (editor);
    },
    testing::ExitedWithCode (1), "(^|\n)Error reading image file .*/gone\\.png: [^\n]*\n$");
}

TEST_F (CardEditorDeathTest, AFailedCopyEndsTheProcessWithTheSystemsReason)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} } });
  const std::string path = picture ("cat.png");
  MemoryCardsNewScene *editor = open_empty ();
  ASSERT_NE (editor, nullptr);
  kf::take_chosen_path (editor, path.c_str (), nullptr);
  // A folder already has the name that the copy would get, so reading the chosen file works and
  // only writing it to the store fails.
  std::filesystem::create_directories (images + kf_test::sha256_of_file (path) + ".png");  // in the way
  set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  EXPECT_EXIT (done (editor), testing::ExitedWithCode (1), "(^|\n)Error copying image to store: Is a directory\n$");
  // The card has no picture name after the failed copy, so it does not point to a file that was
  // never stored.
  EXPECT_EQ (stored ("imagename"), Words { "<null>" });
}

}  // namespace
