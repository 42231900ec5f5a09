// Hostile input through the program's own entries: search texts longer than SQLite's LIKE
// takes and longer than an entry holds, bytes that are not UTF-8 pasted from the clipboard
// into the search field and the card editor, and a chosen picture that is no regular file.
// Nothing ends the program but the failures that must, and the card store keeps its rows.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "support.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using kf_test::listed_words;
using kf_test::query_column;
using Words = std::vector<std::string>;

// The most an entry's buffer holds: 64 KiB less one byte for the terminating NUL and one more
// that GTK keeps free, cut back to a whole character.
constexpr std::size_t entry_capacity_bytes = 65534;

GtkText *
inner_text (GtkWidget *entry)
{
  for (GtkWidget *child = gtk_widget_get_first_child (entry); child != nullptr; child = gtk_widget_get_next_sibling (child))
    if (GTK_IS_TEXT (child))
      return GTK_TEXT (child);
  ADD_FAILURE () << "no text widget inside the entry";
  return nullptr;
}

std::string
text_of (GtkWidget *entry)
{
  return gtk_editable_get_text (GTK_EDITABLE (entry));
}

std::string
repeated (std::string_view piece, std::size_t times)
{
  std::string text;
  text.reserve (piece.size () * times);
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Puts the bytes on the clipboard as UTF-8 text, which is what another program offering text
// claims to give, and pastes them into the emptied entry as Ctrl+V does.
void
paste_into (GtkWidget *entry, const std::string &bytes)
{
  gtk_editable_set_text (GTK_EDITABLE (entry), "");
  g_autoptr (GBytes) content = g_bytes_new (bytes.data (), bytes.size ());
  g_autoptr (GdkContentProvider) provider = gdk_content_provider_new_for_bytes ("text/plain;charset=utf-8", content);
  ASSERT_TRUE (gdk_clipboard_set_content (gtk_widget_get_clipboard (entry), provider));
  GtkText *text = inner_text (entry);
  ASSERT_NE (text, nullptr);
  g_signal_emit_by_name (text, "paste-clipboard");
  // The clipboard is read asynchronously; the text arrives on a later turn of the main loop,
  // all of it at once. Every case pastes something.
  kf_test::iterate_until ([entry] { return !text_of (entry).empty (); }, "the pasted text in the entry", 2000);
}

class HostileInput : public testing::Test
{
protected:
  MemoryCardsEditScene *scene = nullptr;
  const std::string long_translation = std::string (60000, 'y');

  void SetUp () override
  {
    kf_test::LogWatch::reset ();
    kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} }, { "長", "なが", long_translation, "1", {} } });
    scene = memory_cards_edit_scene_new (kf_test::application ());
    gtk_window_present (GTK_WINDOW (scene));
    kf_test::next_frame (GTK_WIDGET (scene));
  }

  void TearDown () override
  {
    kf_test::destroy_windows ();
    EXPECT_EQ (kf_test::LogWatch::messages (), Words {}) << "GTK warned";
  }

  GtkWidget *search_entry () { return GTK_WIDGET (memory_cards_edit_scene_get_search_entry (scene)); }

  void press_enter_in_search () { g_signal_emit_by_name (search_entry (), "activate"); }

  static Words everything ()
  {
    return query_column ("SELECT hieroglyph || '|' || reading || '|' || length (translation) || '|' || "
                         "coalesce (is_learning, 'NULL') || '|' || coalesce (imagename, 'NULL') FROM cards ORDER BY id");
  }
};

TEST_F (HostileInput, SearchTextsLongerThanLikeTakesListNothingAndEndNothing)
{
  const Words before = everything ();
  struct Case
  {
    const char *what;
    std::string text;
    Words found;
  };
  // LIKE refuses a pattern over 50,000 bytes; the search pattern is the text between two
  // percent signs.
  const Case cases[] = {
    { "the longest text LIKE takes", std::string (49998, 'y'), { "長" } },
    { "one byte more", std::string (49999, 'y'), {} },
    { "100,000 letters", std::string (100000, 'x'), {} },
    { "100,000 percent signs", std::string (100000, '%'), {} },
    { "100,000 kana", repeated ("ね", 100000), {} },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      gtk_editable_set_text (GTK_EDITABLE (search_entry ()), c.text.c_str ());
      // The entry keeps what fits its buffer, in whole characters.
      const std::string held = text_of (search_entry ());
      EXPECT_LE (held.size (), entry_capacity_bytes);
      EXPECT_EQ (held, c.text.substr (0, held.size ()));
      EXPECT_GT (held.size (), std::min (c.text.size (), entry_capacity_bytes) - 3);
      press_enter_in_search ();
      EXPECT_EQ (listed_words (scene), c.found);
    }
  EXPECT_EQ (everything (), before);

  // An ordinary search afterwards works as before.
  gtk_editable_set_text (GTK_EDITABLE (search_entry ()), "CAT");
  press_enter_in_search ();
  EXPECT_EQ (listed_words (scene), Words { "猫" });
}

TEST_F (HostileInput, BytesThatAreNotUtf8ArePastedAsValidText)
{
  const Words before = everything ();
  struct Case
  {
    const char *what;
    std::string bytes;
    std::string pasted;  // what the toolkit puts into the entry
    Words found;
  };
  const Case cases[] = {
    { "valid text", "cat", "cat", { "猫" } },
    { "a byte that starts no character", "ca\xfft", "ca\\FFt", {} },
    { "only such bytes", "\xff\xfe", "\\FF\\FE", {} },
    { "a character cut short at the end", "c\xe3\x81", "c", { "猫" } },
    { "a NUL byte", std::string ("ca\0t", 4), "ca", { "猫" } },
    { "a lone surrogate", "\xed\xa0\x80y", "\\ED\\A0\\80y", {} },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      paste_into (search_entry (), c.bytes);
      const std::string held = text_of (search_entry ());
      EXPECT_TRUE (g_utf8_validate (held.data (), static_cast<gssize> (held.size ()), nullptr));
      EXPECT_EQ (held, c.pasted);
      press_enter_in_search ();
      EXPECT_EQ (listed_words (scene), c.found);
    }
  EXPECT_EQ (everything (), before);

  // The card editor's entries take a paste the same way, and Done stores what they show.
  memory_cards_edit_scene_load_cards (scene, nullptr);
  memory_cards_edit_scene_show_cards (scene);
  const int editors = kf_test::editor_count ();
  kf::open_card_editor_for_entry (scene, kf_test::listed_item (scene, "猫"));
  MemoryCardsNewScene *editor = kf_test::opened_editor (editors);
  ASSERT_NE (editor, nullptr);
  paste_into (GTK_WIDGET (memory_cards_new_scene_get_reading_entry (editor)), "ne\xffko");
  paste_into (GTK_WIDGET (memory_cards_new_scene_get_translation_entry (editor)), "\xc0\xaf" "cat");
  // Done saves inside the click.
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  EXPECT_EQ (query_column ("SELECT reading || '|' || translation FROM cards WHERE hieroglyph = '猫'"),
             Words { "ne\\FFko|\\C0\\AFcat" });
  EXPECT_EQ (query_column ("SELECT count (*) FROM cards"), Words { "2" });
  EXPECT_EQ (query_column ("SELECT length (translation) FROM cards WHERE hieroglyph = '長'"), Words { "60000" });
}

using HostileInputDeathTest = HostileInput;

TEST_F (HostileInputDeathTest, APictureThatIsAFifoOrAFolderIsNotReadUntilDoneRefusesIt)
{
  const Words before = everything ();
  const std::string images = kf::images_path ();
  const std::string folder = kf_test::home () + "/hostile-pictures";
  std::filesystem::create_directories (folder + "/folder.png");
  const std::string fifo = folder + "/pipe.png";
  // The dying process runs this test again from the start on the same HOME.
  std::filesystem::remove (fifo);
  ASSERT_EQ (mkfifo (fifo.c_str (), 0666), 0);
  struct Case
  {
    std::string path;
    const char *message;
  };
  const Case cases[] = {
    // With no program writing to it, a read of the FIFO would wait for ever.
    { fifo, "(^|\n)Error reading image file .*/pipe\\.png: Not a regular file\n$" },
    { folder + "/folder.png", "(^|\n)Error reading image file .*/folder\\.png: Is a directory\n$" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.path);
      const int editors = kf_test::editor_count ();
      g_signal_emit_by_name (memory_cards_edit_scene_get_add_button (scene), "clicked");
      MemoryCardsNewScene *editor = kf_test::opened_editor (editors);
      ASSERT_NE (editor, nullptr);
      // The choice returns at once and shows nothing: only a regular file is read for the picture.
      kf::take_chosen_path (editor, c.path.c_str (), nullptr);
      EXPECT_EQ (kf::shown_picture_path (GTK_WIDGET (memory_cards_new_scene_get_picture (editor))), nullptr);
      gtk_editable_set_text (GTK_EDITABLE (memory_cards_new_scene_get_heiroglyph_entry (editor)), "猫");
      EXPECT_EXIT (g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked"),
                   testing::ExitedWithCode (1), c.message);
      EXPECT_EQ (everything (), before);
      EXPECT_EQ (kf_test::files_in (images), Words {});
    }
}

}  // namespace
