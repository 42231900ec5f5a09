// Romaji typed into the card quiz's answer entry, with its option on: the entry's text after
// every key (sent as the entry's key bindings send them), Backspace, the cursor moved back, a
// paste, a selection replaced, undo; Enter settling a trailing n before the answer is judged;
// the option read before every card, and no other entry of the program converting anything.
#include "data_paths.hpp"
#include "support.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/edit/memory_cards_edit_scene_testing.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/new/memory_cards_new_scene.hpp"
#include "ui/guessing/game/guessing_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/card_display/card_display.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char *romaji_key = "is-romaji-input-enabled";
constexpr const char *reading_key = "is-reading-accepted-enabled";
constexpr const char *kana_hint = "Type kana that image means";
constexpr const char *romaji_hint = "Type the word, or its reading in romaji";

std::string
text_of (GtkEditable *editable)
{
  return gtk_editable_get_text (editable);
}

// Where an entry's keys arrive: the text widget inside it.
GtkWidget *
text_widget (GtkEntry *entry)
{
  return GTK_WIDGET (gtk_editable_get_delegate (GTK_EDITABLE (entry)));
}

// Each character of `keys` as the text of one key press, at the cursor.
void
type (GtkEntry *entry, const std::string &keys)
{
  for (const char *p = keys.c_str (); *p != '\0'; p = g_utf8_next_char (p))
    {
      const std::string key (p, static_cast<std::size_t> (g_utf8_next_char (p) - p));
      g_signal_emit_by_name (text_widget (entry), "insert-at-cursor", key.c_str ());
    }
}

// Ctrl+V with `text` on the clipboard; the clipboard is read on a later turn of the main loop.
void
paste (GtkEntry *entry, const std::string &text)
{
  g_autoptr (GBytes) content = g_bytes_new (text.data (), text.size ());
  g_autoptr (GdkContentProvider) provider = gdk_content_provider_new_for_bytes ("text/plain;charset=utf-8", content);
  ASSERT_TRUE (gdk_clipboard_set_content (gtk_widget_get_clipboard (GTK_WIDGET (entry)), provider));
  const std::string before = text_of (GTK_EDITABLE (entry));
  g_signal_emit_by_name (text_widget (entry), "paste-clipboard");
  kf_test::iterate_until ([&] { return text_of (GTK_EDITABLE (entry)) != before; }, "the pasted text");
}

class RomajiInput : public testing::Test
{
protected:
  void SetUp () override
  {
    kf::make_folders (kf::images_path ());
    kf_test::write_png (kf::images_path () + "cat.png");
  }
  void TearDown () override
  {
    kf_test::destroy_windows ();
    g_settings_reset (settings, romaji_key);
    g_settings_reset (settings, reading_key);
    g_object_unref (settings);
  }

  void open (const kf_test::TestCard &card, bool romaji, bool reading = false)
  {
    g_settings_set_boolean (settings, romaji_key, romaji);
    g_settings_set_boolean (settings, reading_key, reading);
    kf_test::fill_cards ({ card });
    scene = memory_cards_game_scene_new (kf_test::application ());
    display = KF_CARD_DISPLAY (
        gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_MEMORY_CARDS_GAME_SCENE, "card_display"));
    entry = card_display_get_answer_entry (display);
    gtk_widget_set_visible (GTK_WIDGET (scene), TRUE);
    ASSERT_TRUE (gtk_widget_has_focus (text_widget (entry))) << "the answer entry has the keyboard";
  }

  std::string text () { return text_of (GTK_EDITABLE (entry)); }
  int cursor () { return gtk_editable_get_position (GTK_EDITABLE (entry)); }
  void clear () { gtk_editable_set_text (GTK_EDITABLE (entry), ""); }
  void key (const char *signal) { g_signal_emit_by_name (text_widget (entry), signal); }
  void left (int count)
  {
    g_signal_emit_by_name (text_widget (entry), "move-cursor", GTK_MOVEMENT_VISUAL_POSITIONS, -count, FALSE);
  }
  // Enter, as the text widget reports it to the entry.
  void enter () { g_signal_emit_by_name (text_widget (entry), "activate"); }
  // What Ctrl+Z and Ctrl+Shift+Z do in the entry.
  bool undo () { return gtk_widget_activate_action (GTK_WIDGET (entry), "romaji.undo", nullptr); }
  bool redo () { return gtk_widget_activate_action (GTK_WIDGET (entry), "romaji.redo", nullptr); }
  std::string stats ()
  {
    return gtk_label_get_text (
        GTK_LABEL (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_MEMORY_CARDS_GAME_SCENE, "stats_label")));
  }

  GSettings *settings = kf::open_quiz_settings ();
  MemoryCardsGameScene *scene = nullptr;
  CardDisplay *display = nullptr;
  GtkEntry *entry = nullptr;
};

const kf_test::TestCard cat { "猫", "ねこ", "cat", "1", "cat.png" };

TEST_F (RomajiInput, EachKeyTurnsTheLettersIntoKanaAsSoonAsTheySpellThem)
{
  open (cat, true);
  struct Step
  {
    const char *keys, *text;
  };
  const std::vector<std::vector<Step>> sequences = {
    { { "n", "n" }, { "e", "ね" }, { "k", "ねk" }, { "o", "ねこ" } },
    { { "n", "n" }, { "n", "んn" }, { "a", "んな" } },
    { { "mi", "み" }, { "n", "みn" }, { "n", "みんn" }, { "a", "みんな" } },
    { { "hon", "ほn" }, { "n", "ほんn" }, { "k", "ほんk" } },
    { { "mat", "まt" }, { "c", "まtc" }, { "h", "まtch" }, { "a", "まっちゃ" } },
    { { "n", "n" }, { "a", "な" } },
    { { "k", "k" }, { "k", "kk" }, { "a", "っか" } },
    { { "ra", "ら" }, { "-", "らー" }, { "men", "らーめn" } },
    { { "RAMEN", "ラメN" } },
    { { "ltu", "っ" }, { "xya", "っゃ" } },
    { { "ねこ", "ねこ" }, { "123", "ねこ123" } },  // kana and digits as they come
  };
  for (const auto &steps : sequences)
    {
      clear ();
      std::string typed;
      for (const Step &step : steps)
        {
          typed += step.keys;
          SCOPED_TRACE ("typed " + typed);
          type (entry, step.keys);
          EXPECT_EQ (text (), step.text);
          EXPECT_EQ (cursor (), g_utf8_strlen (step.text, -1)) << "the cursor follows the kana";
        }
    }
}

TEST_F (RomajiInput, BackspaceTheCursorMovedBackAPasteAndASelectionReplaced)
{
  open (cat, true);
  type (entry, "nekko");
  EXPECT_EQ (text (), "ねっこ");
  key ("backspace");
  EXPECT_EQ (text (), "ねっ") << "one kana goes";
  key ("backspace");
  type (entry, "ko");
  EXPECT_EQ (text (), "ねこ");

  // Typed between ね and こ, only the new letters convert.
  left (1);
  type (entry, "k");
  EXPECT_EQ (text (), "ねkこ");
  EXPECT_EQ (cursor (), 2);
  type (entry, "a");
  EXPECT_EQ (text (), "ねかこ");
  EXPECT_EQ (cursor (), 2);

  clear ();
  paste (entry, "neko desu");
  EXPECT_EQ (text (), "ねこ です");
  EXPECT_EQ (cursor (), 5);
  clear ();
  type (entry, "k");
  paste (entry, "ana");  // the letter waiting before the paste joins it
  EXPECT_EQ (text (), "かな");

  // A selection is replaced by what the letters spell. One selection only, made once the
  // main loop is idle: the toolkit hands each selection to the primary clipboard, and a second
  // one made right after a paste was now and then dropped before the next paste arrived.
  kf_test::iterate ();
  gtk_editable_select_region (GTK_EDITABLE (entry), 0, 1);
  paste (entry, "inu");
  EXPECT_EQ (text (), "いぬな");
  EXPECT_EQ (cursor (), 2);
}

TEST_F (RomajiInput, UndoStepsBackThroughWhatWasShownAndRedoComesBack)
{
  open (cat, true);
  std::vector<std::string> shown { "" };
  for (const char *k : { "n", "e", "k", "o" })
    {
      type (entry, k);
      if (shown.back () != text ())
        shown.push_back (text ());
    }
  ASSERT_EQ (shown, (std::vector<std::string> { "", "n", "ね", "ねk", "ねこ" }));

  // Undo steps back through the texts shown, one key at a time, with the cursor where it was;
  // redo comes forward through them again, never through letters the kana were made of.
  const std::vector<std::string> back (shown.rbegin (), shown.rend ());
  std::vector<std::string> undone { text () };
  while (undo () && undone.size () < 10 && text () != undone.back ())
    {
      undone.push_back (text ());
      EXPECT_EQ (cursor (), g_utf8_strlen (text ().c_str (), -1)) << text ();
    }
  EXPECT_EQ (undone, back);
  std::vector<std::string> redone { text () };
  while (redo () && redone.size () < 10 && text () != redone.back ())
    redone.push_back (text ());
  EXPECT_EQ (redone, shown);

  // An edit after undo goes on from the text undo showed, and leaves nothing to redo.
  undo ();
  undo ();
  ASSERT_EQ (text (), "ね");
  type (entry, "ko");
  EXPECT_EQ (text (), "ねこ");
  redo ();
  EXPECT_EQ (text (), "ねこ");
  std::vector<std::string> again { text () };
  while (undo () && again.size () < 10 && text () != again.back ())
    again.push_back (text ());
  EXPECT_EQ (again, back);
}

TEST_F (RomajiInput, AfterEnterUndoOnTheNextCardStopsAtItsEmptyEntry)
{
  open ({ "本", "ほん", "book", "1", "cat.png" }, true, true);
  type (entry, "hon");
  enter ();
  ASSERT_EQ (stats (), "Correct|Incorrect: 1|0");
  ASSERT_EQ (text (), "") << "the next card is asked";

  // Nothing typed for this card yet: nothing to undo, and the last answer does not come back.
  undo ();
  EXPECT_EQ (text (), "");
  type (entry, "ne");
  std::vector<std::string> undone { text () };
  for (int i = 0; i < 6; i++)
    {
      undo ();
      if (text () != undone.back ())
        undone.push_back (text ());
    }
  EXPECT_EQ (undone, (std::vector<std::string> { "ね", "n", "" }));
  redo ();
  EXPECT_EQ (text (), "n");

  // And so after every answer, not only the first.
  type (entry, "e");
  enter ();
  ASSERT_EQ (text (), "");
  undo ();
  EXPECT_EQ (text (), "");
}

TEST_F (RomajiInput, EnterTurnsATrailingNIntoNBeforeTheAnswerIsJudged)
{
  open ({ "本", "ほん", "book", "1", "cat.png" }, true, true);
  std::string judged;
  // Connected after the window's own handler: the entry is emptied for the next card by then,
  // so the text is caught as it changes.
  g_signal_connect (entry, "notify::text", G_CALLBACK (+[] (GObject *object, GParamSpec *, gpointer data) noexcept {
                      const std::string now = text_of (GTK_EDITABLE (object));
                      if (!now.empty ())
                        *static_cast<std::string *> (data) = now;
                    }),
                    &judged);
  type (entry, "hon");
  EXPECT_EQ (text (), "ほn");
  enter ();
  EXPECT_EQ (judged, "ほん");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  EXPECT_EQ (text (), "") << "emptied for the next card";

  // As an input method has it, "nn" at the end is one ん: the second n waits, and Enter drops it.
  type (entry, "honn");
  EXPECT_EQ (text (), "ほんn");
  enter ();
  EXPECT_EQ (judged, "ほん");
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|0");

  // Letters that spell nothing are judged as they are.
  type (entry, "hok");
  enter ();
  EXPECT_EQ (judged, "ほk");
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|1");
}

TEST_F (RomajiInput, AReadingInKatakanaIsRightTypedInLowerCase)
{
  open ({ "猫", "ネコ", "cat", "1", "cat.png" }, true, true);
  type (entry, "neko");
  EXPECT_EQ (text (), "ねこ");
  enter ();
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  type (entry, "NEKO");
  EXPECT_EQ (text (), "ネコ");
  enter ();
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|0");
  type (entry, "nego");
  enter ();
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|1");
}

TEST_F (RomajiInput, OffTheLettersStayAsTypedAndTheOptionIsReadBeforeEveryCard)
{
  open (cat, false, true);
  EXPECT_STREQ (gtk_entry_get_placeholder_text (entry), kana_hint);
  EXPECT_EQ (gtk_editable_get_width_chars (GTK_EDITABLE (entry)), -1) << "the entry's width as the template has it";
  type (entry, "neko");
  EXPECT_EQ (text (), "neko");
  g_settings_set_boolean (settings, romaji_key, TRUE);
  type (entry, "n");
  EXPECT_EQ (text (), "nekon") << "the card on show keeps the option it was asked with";
  enter ();
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|1");

  // The next card is asked with the option on, in an entry wide enough to say so.
  EXPECT_STREQ (gtk_entry_get_placeholder_text (entry), romaji_hint);
  EXPECT_GE (gtk_editable_get_width_chars (GTK_EDITABLE (entry)), g_utf8_strlen (romaji_hint, -1));
  type (entry, "neko");
  EXPECT_EQ (text (), "ねこ");
  g_settings_set_boolean (settings, romaji_key, FALSE);
  enter ();
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");
  EXPECT_STREQ (gtk_entry_get_placeholder_text (entry), kana_hint);
  EXPECT_EQ (gtk_editable_get_width_chars (GTK_EDITABLE (entry)), -1);
  type (entry, "neko");
  EXPECT_EQ (text (), "neko");
}

TEST_F (RomajiInput, NoOtherEntryOfTheProgramConverts)
{
  open (cat, true);
  auto *list = memory_cards_edit_scene_new (kf_test::application ());
  auto *editor = memory_cards_new_scene_new (kf_test::application ());
  auto *kana_quiz = guessing_scene_new (kf_test::application ());
  const std::vector<GtkEntry *> others {
    GTK_ENTRY (gtk_widget_get_template_child (GTK_WIDGET (kana_quiz), KF_TYPE_GUESSING_SCENE, "answer_entry")),
    memory_cards_new_scene_get_heiroglyph_entry (editor),
    memory_cards_new_scene_get_reading_entry (editor),
    memory_cards_new_scene_get_translation_entry (editor),
  };
  for (GtkEntry *other : others)
    {
      type (other, "neko");
      EXPECT_EQ (text_of (GTK_EDITABLE (other)), "neko");
      paste (other, " shinbun");
      EXPECT_EQ (text_of (GTK_EDITABLE (other)), "neko shinbun");
    }
  GtkEditable *search = GTK_EDITABLE (memory_cards_edit_scene_get_search_entry (list));
  g_signal_emit_by_name (gtk_editable_get_delegate (search), "insert-at-cursor", "neko");
  EXPECT_EQ (text_of (search), "neko");

  type (entry, "neko");
  EXPECT_EQ (text (), "ねこ") << "while the answer entry does";
}

}  // namespace
