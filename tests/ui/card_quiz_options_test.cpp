// The card quiz's two options: a card without a picture asked by its meaning, the reading taken
// as an answer, both read again before every card and answer; and their switches in the
// memory-cards setup window. The settings live in the memory backend of this process.
#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "schedule/review_forecast.hpp"
#include "schedule/schedule_store.hpp"
#include "support.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/card_display/card_display.hpp"
#include "widgets/card_display/card_display_testing.hpp"
#include "widgets/labled_switch/labled_switch.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char *meaning_key = "is-meaning-prompt-enabled";
constexpr const char *reading_key = "is-reading-accepted-enabled";
constexpr const char *romaji_key = "is-romaji-input-enabled";
constexpr const char *scheduling_key = "is-scheduling-enabled";
constexpr const char *new_cards_key = "new-cards-per-day";
constexpr const char *answer_mode_key = "answer-mode";
constexpr const char *direction_key = "card-direction";
constexpr const char *retention_key = "desired-retention";
constexpr const char *undo_key = "is-undo-enabled";

// Turns a NULL property into "<null>", so a check can tell an unset string from an empty one. The
// string handed over by g_object_get is a copy; it is freed on return, after the std::string has
// been built from it.
std::string
text_property (gpointer object, const char *name)
{
  g_autofree char *value = nullptr;
  g_object_get (object, name, &value, nullptr);
  return value ? value : "<null>";
}

// The class type passed here must be the one whose template declares the id, which is why the game
// scene has its own lookup in the fixture.
GtkWidget *
display_child (CardDisplay *display, const char *id)
{
  return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (display), KF_TYPE_CARD_DISPLAY, id));
}

// The display's label that is none of its template's: the meaning, once it has been asked for.
GtkLabel *
meaning_label (CardDisplay *display)
{
  // Only direct children are walked, and the two template labels are told apart by pointer, not by
  // text. Another label added directly to the display's template would have to be excluded here
  // too, or it could be taken for the meaning.
  for (GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (display)); child;
       child = gtk_widget_get_next_sibling (child))
    if (GTK_IS_LABEL (child) && child != display_child (display, "error_message")
        && child != display_child (display, "incorrect_message"))
      return GTK_LABEL (child);
  return nullptr;
}

class CardQuizOptions : public testing::Test
{
protected:
  // Both options start off and cat.png exists on disk, so a test only states what differs. The
  // folder has to be made before the picture is written into it.
  void SetUp () override
  {
    set_options (false, false);
    kf::make_folders (kf::images_path ());
    kf_test::write_png (kf::images_path () + "cat.png");
  }
  void TearDown () override
  {
    // Windows go first, so none is still open when the options change; the settings reference is
    // dropped last because set_options still needs it. Putting the options back matters because
    // the settings outlive the fixture within the process.
    kf_test::destroy_windows ();
    set_options (false, false);
    g_object_unref (settings);
  }

  // As the setup window's switches would: a settings object other than the window's.
  void set_options (bool meaning, bool reading)
  {
    // The arguments are the meaning prompt first, then the reading: set_options (true, false) asks
    // by meaning and accepts only the word.
    g_settings_set_boolean (settings, meaning_key, meaning);
    g_settings_set_boolean (settings, reading_key, reading);
  }

  // Makes a new window and takes its widgets again, so a test that opens several windows must not
  // keep pointers from an earlier one. The references are borrowed: the fixture never unrefs them.
  void open ()
  {
    scene = memory_cards_game_scene_new (kf_test::application ());
    display = KF_CARD_DISPLAY (child ("card_display"));
    entry = card_display_get_answer_entry (display);
    feedback = card_display_get_incorrect_message (display);
    gtk_widget_set_visible (GTK_WIDGET (scene), TRUE);
  }

  GtkWidget *child (const char *id)
  {
    return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_MEMORY_CARDS_GAME_SCENE, id));
  }

  // Does what pressing Enter in the entry does. The signal runs its handlers before returning, so
  // the score, the feedback and the next card can be checked right after the call without running
  // the main loop.
  void answer (const std::string &text)
  {
    gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ());
    g_signal_emit_by_name (entry, "activate");
  }

  // Reads the label's text whether or not the label is visible, so the score can still be checked
  // once the no-cards state has hidden it.
  std::string stats () { return gtk_label_get_text (GTK_LABEL (child ("stats_label"))); }
  std::string shown_word () { return text_property (display, "hieroglyph"); }
  // Tests the widget's own visible flag, not whether it is on screen. A null widget counts as not
  // visible, which lets a meaning label that was never created pass as hidden.
  bool visible (GtkWidget *widget) { return widget != nullptr && gtk_widget_get_visible (widget); }
  bool feedback_shown () { return visible (GTK_WIDGET (feedback)); }

  bool no_cards ()
  {
    // The label's visibility is taken as the state, and the card and the score must both be its
    // opposite. A window showing both or neither therefore fails here, whichever answer the caller
    // expected.
    const bool none = visible (child ("no_cards_label"));
    EXPECT_NE (none, visible (GTK_WIDGET (display))) << "the no-cards label stands in for the card";
    EXPECT_NE (none, visible (child ("stats_label"))) << "and for the score";
    return none;
  }

  // The card on show is asked by its meaning: that text alone, in place of the picture.
  void expect_meaning (const std::string &meaning)
  {
    // A failed ASSERT leaves only this helper, not the test that called it; it guards the lines
    // below from a null label.
    ASSERT_FALSE (no_cards ());
    GtkLabel *label = meaning_label (display);
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (visible (GTK_WIDGET (label)));
    EXPECT_EQ (gtk_label_get_text (label), meaning);
    // Without markup, characters such as < and & in a meaning appear as they were typed.
    EXPECT_FALSE (gtk_label_get_use_markup (label));
    EXPECT_FALSE (visible (display_child (display, "image")));
    EXPECT_FALSE (visible (display_child (display, "error_message")));
    // The path must be emptied as well, so that a picture from the previous card does not linger
    // behind the meaning.
    EXPECT_EQ (text_property (display, "imagepath"), "");
    EXPECT_TRUE (visible (GTK_WIDGET (entry)));
  }

  // The card on show is asked by its picture, and the meaning is gone.
  void expect_picture (const std::string &imagename)
  {
    ASSERT_FALSE (no_cards ());
    EXPECT_TRUE (visible (display_child (display, "image")));
    // The label may not exist yet, if no card of this window was asked by meaning, or may exist
    // but be hidden; both pass.
    EXPECT_FALSE (visible (GTK_WIDGET (meaning_label (display))));
    // The comparison is textual, so the "/" put between folder and name is part of the expected
    // value. The path is checked twice: as the display's property and as what the image widget
    // reports as shown.
    EXPECT_EQ (text_property (display, "imagepath"), kf::images_path () + "/" + imagename);
    EXPECT_STREQ (kf::shown_picture_path (display_child (display, "image")),
                  (kf::images_path () + "/" + imagename).c_str ());
  }

  // Opened when the fixture object is built, so it is ready for SetUp. The fixture owns this
  // reference and TearDown releases it.
  GSettings *settings = kf::open_quiz_settings ();
  MemoryCardsGameScene *scene = nullptr;
  CardDisplay *display = nullptr;
  GtkEntry *entry = nullptr;
  GtkLabel *feedback = nullptr;
};

TEST_F (CardQuizOptions, BothOffOrOnlyTheReadingOnALearningCardWithoutAPictureIsNoCard)
{
  // The card's values are word, reading, meaning, learning flag and image name; {} stands for
  // NULL. The flag "1" matters: a card not being learnt would give the no-cards state for a
  // different reason.
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", {} } });
  for (bool reading : { false, true })
    {
      SCOPED_TRACE (reading ? "reading accepted" : "both off");
      set_options (false, reading);
      open ();
      EXPECT_TRUE (no_cards ());
      EXPECT_EQ (meaning_label (display), nullptr) << "the display keeps the template's children only";
      kf_test::destroy_windows ();
    }
}

TEST_F (CardQuizOptions, TheMeaningPromptAsksByTheTranslationAndJudgesAsForAPicture)
{
  // With a single card in the store the same card returns after each answer, so the score and
  // feedback change while the question stays the same.
  kf_test::fill_cards ({ { "猫", "ねこ", "cat;kitty", "1", {} } });
  set_options (true, false);
  open ();
  expect_meaning ("cat;kitty");
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|0");

  answer ("ねこ");  // the reading is still wrong with its option off
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|1");
  EXPECT_TRUE (feedback_shown ());
  // The feedback gives word, reading and the whole meaning, including the ";" between its parts.
  EXPECT_STREQ (gtk_label_get_text (feedback), "Incorrect! It was 猫 reading as ねこ with meaning cat;kitty");
  EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (entry)), "");
  expect_meaning ("cat;kitty");

  answer ("猫");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");
  // A right answer must also clear away the feedback left by the wrong one before it.
  EXPECT_FALSE (feedback_shown ());
  EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (entry)), "");
}

// An empty image name names no picture, as in the card list: such a card is asked exactly as
// one whose image name is NULL, by its meaning with that option on and not at all without it,
// also right after a card that had a picture.
TEST_F (CardQuizOptions, AnEmptyImageNameIsNoPictureAsNullIs)
{
  // Two kinds of missing image name, times two values for each option, give eight rounds. Each
  // round checks the card twice: following a card with a picture, and as the first card of a new
  // window.
  for (const kf_test::Stored &imagename : { kf_test::Stored {}, kf_test::Stored { "" } })
    for (bool meaning : { false, true })
      for (bool reading : { false, true })
        {
          SCOPED_TRACE (std::string (imagename ? "empty" : "NULL") + " image name, meaning " + (meaning ? "on" : "off")
                        + ", reading " + (reading ? "on" : "off"));
          set_options (meaning, reading);
          kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" } });
          open ();
          expect_picture ("cat.png");
          // The store is replaced while 猫 is still on show. The answer is judged against the card
          // shown, and only the card drawn afterwards comes from the new store, which leaves 犬 as
          // the only choice.
          kf_test::fill_cards ({ { "犬", "いぬ", "dog", "1", imagename } });
          answer ("猫");
          if (meaning)
            expect_meaning ("dog");
          else
            EXPECT_TRUE (no_cards ());

          kf_test::destroy_windows ();
          open ();  // the first card of a window too
          if (meaning)
            expect_meaning ("dog");
          else
            EXPECT_TRUE (no_cards ());
          kf_test::destroy_windows ();
        }
}

TEST_F (CardQuizOptions, EachCardIsAskedInItsOwnWayAndThePictureComesBack)
{
  // Each store holds only the card that must come next.
  const kf_test::TestCard with_picture { "猫", "ねこ", "cat", "1", "cat.png" };
  // Swapping the store before each answer makes the random draw predictable, so the switches from
  // picture to meaning and back can be checked one by one.
  const kf_test::TestCard without { "犬", "いぬ", "dog", "1", {} };
  set_options (true, false);
  kf_test::fill_cards ({ with_picture });
  open ();
  expect_picture ("cat.png");
  EXPECT_EQ (meaning_label (display), nullptr);

  kf_test::fill_cards ({ without });
  answer ("猫");
  expect_meaning ("dog");
  kf_test::fill_cards ({ with_picture });
  // This answer is wrong for 犬 and brings up 猫, so the feedback checked below names the card just
  // answered, not the one now on show.
  answer ("x");
  expect_picture ("cat.png");
  EXPECT_STREQ (gtk_label_get_text (feedback), "Incorrect! It was 犬 reading as いぬ with meaning dog");
  kf_test::fill_cards ({ without });
  answer ("猫");
  expect_meaning ("dog");
  // 猫 right, x wrong, 猫 right: two correct and one incorrect.
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|1");

  // Random picks from a mixed store: never the no-cards state, each card in its own way.
  kf_test::fill_cards ({ with_picture, without, { "鳥", "とり", "bird", "0", {} } });
  std::set<std::string> seen;
  // If both learning cards are equally likely, the chance that one of them is missing from sixty
  // draws is 2 × 0.5^60, so the check on the seen words does not fail by bad luck in practice.
  for (int i = 0; i < 60; i++)
    {
      // Answering with the word on show is right each time, so sixty rounds raise the score from
      // 2|1 to 62|1.
      answer (shown_word ());
      const std::string word = shown_word ();
      seen.insert (word);
      if (word == "猫")
        expect_picture ("cat.png");
      else
        {
          EXPECT_EQ (word, "犬");
          expect_meaning ("dog");
        }
    }
  EXPECT_EQ (seen, (std::set<std::string> { "猫", "犬" }));
  EXPECT_EQ (stats (), "Correct|Incorrect: 62|1");

  // The last card is still on show at this point; the change takes effect when the next one is
  // drawn after the answer.
  kf_test::exec_sql ("UPDATE cards SET is_learning = 0");
  answer ("x");
  EXPECT_TRUE (no_cards ()) << "with no card being learnt, the no-cards state after all";
}

TEST_F (CardQuizOptions, TheKeysAreReadAgainBeforeEveryCardAndEveryAnswer)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", {} } });
  set_options (true, false);
  open ();
  expect_meaning ("cat");

  // Switched on while the card is on show: this very answer is judged with it.
  set_options (true, true);
  answer ("ねこ");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  set_options (true, false);
  // The same text for the same card was right a moment ago; only the key has changed, so the score
  // moves from 1|0 to 1|1.
  answer ("ねこ");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");

  // The meaning prompt switched off: the next card is no card again, until it is back on.
  set_options (false, false);
  answer ("猫");
  // The answer itself still counts: the word is right with both options off. Only the draw that
  // follows finds no card it can ask.
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|1");
  EXPECT_TRUE (no_cards ());
  set_options (true, false);
  // In the no-cards state the entry is hidden with the display, so the test asks for a new draw
  // directly instead of going through an answer.
  memory_cards_game_scene_load_random_card (scene);
  expect_meaning ("cat");
}

TEST_F (CardQuizOptions, TheReadingIsRightOnlyWithItsOptionAndOnlyWhenThereIsOne)
{
  struct Case
  {
    const char *word, *reading, *typed;
    // The expected verdict with the reading option off and on. For 猫 answered with ねこ these are
    // false and true, giving 0|1 and then 1|0.
    bool right_off, right_on;
  };
  const Case cases[] = {
    { "猫", "ねこ", "猫", true, true },
    { "猫", "ねこ", "ねこ", false, true },
    { "猫", "ねこ", "ねこ ", false, false },  // byte for byte, no trimming
    { "猫", "ねこ", "ネコ", false, false },
    { "猫", "ねこ", "cat", false, false },
    { "ねこ", "ねこ", "ねこ", true, true },   // a reading equal to its word
    { "ねこ", "ねこ", "猫", false, false },
    { "猫", "", "", false, false },            // an empty reading accepts only the word
    { "猫", "", "猫", true, true },
  };
  for (const Case &c : cases)
    for (bool on : { false, true })
      {
        SCOPED_TRACE (std::string (c.word) + " read '" + c.reading + "' answered '" + c.typed + "', reading "
                      + (on ? "accepted" : "not accepted"));
        // The meaning prompt stays off, since the card has a picture and is asked by it. That
        // keeps the reading option the only thing that varies between the two rounds of a case.
        set_options (false, on);
        kf_test::fill_cards ({ { c.word, kf_test::text_or_null (c.reading), "cat", "1", "cat.png" } });
        // A new window for each of the eighteen rounds starts the score at 0|0, so one answer
        // decides the whole text of the label.
        open ();
        answer (c.typed);
        const bool right = on ? c.right_on : c.right_off;
        EXPECT_EQ (stats (), right ? "Correct|Incorrect: 1|0" : "Correct|Incorrect: 0|1");
        EXPECT_EQ (feedback_shown (), !right);
        kf_test::destroy_windows ();
      }
}

TEST_F (CardQuizOptions, AHugeMeaningIsShownBoundedWhileTheCardKeepsItAll)
{
  // 1500 characters of three UTF-8 bytes each, 4500 bytes in all, so a limit counted in bytes
  // would give a different result from one counted in characters.
  std::string huge;
  for (int i = 0; i < 1500; i++)
    huge += "意";
  kf_test::fill_cards ({ { "猫", "ねこ", huge, "1", {} } });
  set_options (true, false);
  open ();
  expect_meaning (kf::display_text (huge));
  // The expected text above comes from display_text itself, so this length is the independent
  // check of the bound. It counts characters, not bytes.
  EXPECT_EQ (g_utf8_strlen (gtk_label_get_text (meaning_label (display)), -1), 1001);
  EXPECT_EQ (text_property (display, "translation"), huge) << "the display keeps the whole text";
}

TEST (CardDisplayMeaning, TheMeaningStandsWhereThePictureWasAndGivesItBack)
{
  // A new widget has a floating reference; sinking it makes the test the owner, as there is no
  // parent to take it. The unref at the end matches it.
  auto *display = KF_CARD_DISPLAY (g_object_ref_sink (card_display_new ()));
  GtkWidget *image = display_child (display, "image");
  GtkWidget *error_message = display_child (display, "error_message");
  // An empty path makes show_card bring up the missing-picture label, so the later check that it
  // is hidden has something to prove. The meaning holds markup characters to show that they come
  // through literally.
  g_object_set (display, "imagepath", "", "translation", "<b>dog</b> & cat", nullptr);
  card_display_show_card (display);
  ASSERT_TRUE (gtk_widget_get_visible (error_message));

  card_display_show_meaning (display);
  GtkLabel *label = meaning_label (display);
  ASSERT_NE (label, nullptr);
  EXPECT_EQ (gtk_widget_get_prev_sibling (GTK_WIDGET (label)), image) << "in the picture's place";
  EXPECT_STREQ (gtk_label_get_text (label), "<b>dog</b> & cat");
  EXPECT_FALSE (gtk_widget_get_visible (image));
  EXPECT_FALSE (gtk_widget_get_visible (error_message)) << "the missing-picture label stays hidden";

  // Changing the property is followed by another call to show the meaning, and the label must then
  // carry the new text while staying the same widget.
  g_object_set (display, "translation", "bird", nullptr);
  card_display_show_meaning (display);
  EXPECT_EQ (meaning_label (display), label) << "one label, reused";
  EXPECT_STREQ (gtk_label_get_text (label), "bird");

  const std::string path = kf::images_path () + "cat.png";
  kf_test::write_png (path);
  g_object_set (display, "imagepath", path.c_str (), nullptr);
  card_display_show_card (display);
  EXPECT_TRUE (gtk_widget_get_visible (image));
  // The label is hidden, not removed, so the pointer taken earlier is still valid here.
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (label)));
  EXPECT_STREQ (kf::shown_picture_path (image), path.c_str ());
  g_object_unref (display);
}

// The setup window: its three buttons as they were, the switches below them bound both ways.
class CardQuizSwitches : public testing::Test
{
protected:
  void SetUp () override { g_object_set (gtk_settings_get_default (), "gtk-enable-animations", FALSE, nullptr); }
  void TearDown () override
  {
    kf_test::destroy_windows ();
    g_settings_reset (settings, meaning_key);
    g_settings_reset (settings, reading_key);
    g_settings_reset (settings, romaji_key);
    g_settings_reset (settings, scheduling_key);
    g_settings_reset (settings, new_cards_key);
    g_settings_reset (settings, answer_mode_key);
    g_settings_reset (settings, direction_key);
    g_settings_reset (settings, retention_key);
    g_settings_reset (settings, undo_key);
    g_object_unref (settings);
  }

  std::string value_of (const char *key)
  {
    g_autofree char *value = g_settings_get_string (settings, key);
    return value;
  }

  // Lists direct children in their layout order, so an index stands for a position in the window.
  // The pointers are borrowed and last only as long as the window.
  std::vector<GtkWidget *> children (GtkWidget *parent)
  {
    std::vector<GtkWidget *> found;
    for (GtkWidget *c = gtk_widget_get_first_child (parent); c; c = gtk_widget_get_next_sibling (c))
      found.push_back (c);
    return found;
  }

  GtkSwitch *inner (GtkWidget *labled) { return labled_switch_get_switch (KF_LABLED_SWITCH (labled)); }

  GSettings *settings = kf::open_quiz_settings ();
};

TEST_F (CardQuizSwitches, TheButtonsStayAndTheSwitchesFollowAndWriteTheirKeys)
{
  EXPECT_FALSE (g_settings_get_boolean (settings, meaning_key)) << "off by default";
  EXPECT_FALSE (g_settings_get_boolean (settings, reading_key)) << "off by default";
  EXPECT_FALSE (g_settings_get_boolean (settings, romaji_key)) << "off by default";
  EXPECT_FALSE (g_settings_get_boolean (settings, scheduling_key)) << "off by default";
  EXPECT_EQ (g_settings_get_uint (settings, new_cards_key), 20u) << "20 by default";
  g_settings_set_boolean (settings, reading_key, TRUE);
  MemoryCardsSetupScene *window = memory_cards_setup_scene_new (kf_test::application ());

  const auto all_rows = children (gtk_window_get_child (GTK_WINDOW (window)));
  // The desired retention (DesiredRetention), then the two drop-downs of how a card is answered
  // and asked (CardQuizDropDowns), then the Undo switch (TheUndoSwitchComesLast).
  ASSERT_EQ (all_rows.size (), 11u);
  const auto buttons = children (all_rows[0]);
  ASSERT_EQ (buttons.size (), 6u);
  EXPECT_EQ (buttons[0], GTK_WIDGET (memory_cards_setup_scene_get_edit_button (window)));
  EXPECT_EQ (buttons[1], GTK_WIDGET (memory_cards_setup_scene_get_start_button (window)));
  EXPECT_EQ (buttons[2], GTK_WIDGET (memory_cards_setup_scene_get_back_button (window)));
  EXPECT_EQ (buttons[3], GTK_WIDGET (memory_cards_setup_scene_get_import_button (window)));
  EXPECT_EQ (buttons[4], GTK_WIDGET (memory_cards_setup_scene_get_export_button (window)));
  EXPECT_EQ (gtk_button_get_label (GTK_BUTTON (buttons[3])), std::string ("Import cards…"));
  EXPECT_EQ (gtk_button_get_label (GTK_BUTTON (buttons[4])), std::string ("Export cards…"));
  EXPECT_EQ (buttons[5], GTK_WIDGET (memory_cards_setup_scene_get_progress_button (window)));
  EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (buttons[5])), "Progress");
  EXPECT_EQ (gtk_orientable_get_orientation (GTK_ORIENTABLE (all_rows[0])), GTK_ORIENTATION_HORIZONTAL);
  // The progress area below the buttons: its progress row and summary, hidden until a file is
  // worked on.
  const auto exchange = children (all_rows[1]);
  ASSERT_EQ (exchange.size (), 2u);
  EXPECT_FALSE (gtk_widget_get_visible (exchange[0]));
  EXPECT_TRUE (GTK_IS_LABEL (exchange[1]));
  EXPECT_FALSE (gtk_widget_get_visible (exchange[1]));
  // The switches, as the rows of the window were before the progress area came.
  const std::vector<GtkWidget *> rows { all_rows[0], all_rows[2], all_rows[3], all_rows[4], all_rows[5], all_rows[6] };
  ASSERT_TRUE (KF_IS_LABLED_SWITCH (rows[1]));
  ASSERT_TRUE (KF_IS_LABLED_SWITCH (rows[2]));
  ASSERT_TRUE (KF_IS_LABLED_SWITCH (rows[3]));
  EXPECT_EQ (text_property (rows[1], "label"), "Ask cards without a picture by their meaning");
  EXPECT_EQ (text_property (rows[2], "label"), "Accept the reading as an answer");
  EXPECT_EQ (text_property (rows[3], "label"), "Type kana as romaji (neko → ねこ)");
  ASSERT_TRUE (KF_IS_LABLED_SWITCH (rows[4]));
  EXPECT_EQ (text_property (rows[4], "label"), "Schedule reviews (spaced repetition)");
  // The allowance of new cards: its label, then its spin button, both greyed out while
  // scheduling is off.
  const auto allowance = children (rows[5]);
  ASSERT_EQ (allowance.size (), 2u);
  ASSERT_TRUE (GTK_IS_LABEL (allowance[0]));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (allowance[0])), "New cards a day");
  ASSERT_TRUE (GTK_IS_SPIN_BUTTON (allowance[1]));
  GtkSpinButton *spin = GTK_SPIN_BUTTON (allowance[1]);

  EXPECT_FALSE (gtk_switch_get_active (inner (rows[1])));
  EXPECT_TRUE (gtk_switch_get_active (inner (rows[2])));
  EXPECT_FALSE (gtk_switch_get_active (inner (rows[3])));
  EXPECT_FALSE (gtk_switch_get_active (inner (rows[4])));
  EXPECT_EQ (gtk_spin_button_get_value_as_int (spin), 20);
  EXPECT_FALSE (gtk_widget_is_sensitive (GTK_WIDGET (spin)));
  EXPECT_FALSE (gtk_widget_is_sensitive (allowance[0]));
  double lower = 0, upper = 0;
  gtk_spin_button_get_range (spin, &lower, &upper);
  EXPECT_EQ (lower, 0);
  EXPECT_EQ (upper, 9999);

  gtk_widget_activate (GTK_WIDGET (inner (rows[1])));
  EXPECT_TRUE (g_settings_get_boolean (settings, meaning_key));
  gtk_widget_activate (GTK_WIDGET (inner (rows[2])));
  EXPECT_FALSE (g_settings_get_boolean (settings, reading_key));
  gtk_widget_activate (GTK_WIDGET (inner (rows[3])));
  EXPECT_TRUE (g_settings_get_boolean (settings, romaji_key));
  gtk_widget_activate (GTK_WIDGET (inner (rows[4])));
  EXPECT_TRUE (g_settings_get_boolean (settings, scheduling_key));
  EXPECT_TRUE (gtk_widget_is_sensitive (GTK_WIDGET (spin)));
  gtk_spin_button_set_value (spin, 35);
  EXPECT_EQ (g_settings_get_uint (settings, new_cards_key), 35u);
  g_settings_set_uint (settings, new_cards_key, 9999);
  kf_test::iterate ();
  EXPECT_EQ (gtk_spin_button_get_value_as_int (spin), 9999);

  g_settings_set_boolean (settings, meaning_key, FALSE);
  g_settings_set_boolean (settings, reading_key, TRUE);
  g_settings_set_boolean (settings, romaji_key, FALSE);
  kf_test::iterate ();
  EXPECT_FALSE (gtk_switch_get_active (inner (rows[1])));
  EXPECT_TRUE (gtk_switch_get_active (inner (rows[2])));
  EXPECT_FALSE (gtk_switch_get_active (inner (rows[3])));

  g_settings_set_boolean (settings, scheduling_key, FALSE);
  kf_test::iterate ();
  EXPECT_FALSE (gtk_switch_get_active (inner (rows[4])));
  EXPECT_FALSE (gtk_widget_is_sensitive (GTK_WIDGET (spin)));
}

// "How you answer" and "What is asked": each its label and drop-down, named by the label, the
// items in the schema's order; a choice writes its key and a key written elsewhere shows. The
// direction only counts with the answer shown: with "Type the word" it shows the word, greyed
// out with the reason, and keeps what was chosen.
TEST_F (CardQuizSwitches, CardQuizDropDowns)
{
  EXPECT_EQ (value_of (answer_mode_key), "type") << "typed by default";
  EXPECT_EQ (value_of (direction_key), "word") << "the word by default";
  MemoryCardsSetupScene *window = memory_cards_setup_scene_new (kf_test::application ());
  const auto all_rows = children (gtk_window_get_child (GTK_WINDOW (window)));
  ASSERT_EQ (all_rows.size (), 11u);

  struct Row
  {
    const char *label;
    std::vector<std::string> items;
  };
  const Row expected[] = {
    { "How you answer", { "Type the word", "Show the answer, then grade yourself" } },
    { "What is asked", { "The word (from its picture or meaning)", "The meaning (from the word)", "Both ways, as two cards" } },
  };
  GtkDropDown *drop_downs[2] = {};
  for (int r = 0; r < 2; r++)
    {
      const auto row = children (all_rows[8 + r]);
      ASSERT_EQ (row.size (), 2u);
      ASSERT_TRUE (GTK_IS_LABEL (row[0]));
      EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (row[0])), expected[r].label);
      ASSERT_TRUE (GTK_IS_DROP_DOWN (row[1]));
      drop_downs[r] = GTK_DROP_DOWN (row[1]);
      GListModel *model = gtk_drop_down_get_model (drop_downs[r]);
      std::vector<std::string> items;
      for (guint i = 0; i < g_list_model_get_n_items (model); i++)
        items.push_back (gtk_string_list_get_string (GTK_STRING_LIST (model), i));
      EXPECT_EQ (items, expected[r].items);
      EXPECT_TRUE (gtk_widget_get_focusable (row[1]) || gtk_widget_get_focusable (gtk_widget_get_first_child (row[1])))
          << "reached by Tab";
    }
  GtkDropDown *mode = drop_downs[0], *direction = drop_downs[1];

  // Typed: the word only, greyed out, saying why.
  EXPECT_EQ (gtk_drop_down_get_selected (mode), 0u);
  EXPECT_EQ (gtk_drop_down_get_selected (direction), 0u);
  EXPECT_FALSE (gtk_widget_is_sensitive (GTK_WIDGET (direction)));
  EXPECT_STREQ (gtk_widget_get_tooltip_text (GTK_WIDGET (direction)),
                "The meaning is asked only with “Show the answer, then grade yourself”");

  gtk_drop_down_set_selected (mode, 1);
  EXPECT_EQ (value_of (answer_mode_key), "show");
  EXPECT_TRUE (gtk_widget_is_sensitive (GTK_WIDGET (direction)));
  EXPECT_EQ (gtk_widget_get_tooltip_text (GTK_WIDGET (direction)), nullptr);
  for (guint chosen : { 2u, 1u, 0u, 2u })
    {
      gtk_drop_down_set_selected (direction, chosen);
      EXPECT_EQ (value_of (direction_key), (std::vector<std::string> { "word", "meaning", "both" }[chosen]));
    }

  // Back to typing: the word is shown, "both" is kept for the next time the answer is shown.
  g_settings_set_string (settings, answer_mode_key, "type");
  kf_test::iterate ();
  EXPECT_EQ (gtk_drop_down_get_selected (mode), 0u);
  EXPECT_EQ (gtk_drop_down_get_selected (direction), 0u);
  EXPECT_FALSE (gtk_widget_is_sensitive (GTK_WIDGET (direction)));
  EXPECT_EQ (value_of (direction_key), "both");
  g_settings_set_string (settings, answer_mode_key, "show");
  kf_test::iterate ();
  EXPECT_EQ (gtk_drop_down_get_selected (direction), 2u);
  g_settings_set_string (settings, direction_key, "meaning");
  kf_test::iterate ();
  EXPECT_EQ (gtk_drop_down_get_selected (direction), 1u);
}

// The desired retention beside the allowance: its label naming its spin button, from 0.70 to 0.99
// in two decimals, bound to its key both ways, greyed out with scheduling off; beside it what it
// costs, shown only with scheduling on, counted from the store's scheduled cards and counted
// again as the retention changes.
TEST_F (CardQuizSwitches, DesiredRetention)
{
  EXPECT_DOUBLE_EQ (g_settings_get_double (settings, retention_key), 0.9) << "0.90 by default";
  // Forty cards the quiz asks, each with a stability of 5 days and overdue: at 0.80 each comes
  // back after the month, at 0.95 twice within it.
  kf_test::fill_cards ({});
  kf::Connection db = kf::open_card_database ();
  kf::create_schedule_tables (db.get ());
  const std::int64_t now_ms = g_get_real_time () / 1000;
  for (int i = 0; i < 40; ++i)
    {
      kf_test::exec_sql ("INSERT INTO cards (hieroglyph, reading, translation, is_learning, imagename) VALUES ('w"
                         + std::to_string (i) + "', '', '', TRUE, 'cat.png')");
      kf_test::exec_sql ("INSERT INTO schedule SELECT max(id), 2, 0, " + std::to_string (now_ms - kf::ms_per_day)
                         + ", 5.0, 5.0, 4, 3, 0, " + std::to_string (now_ms - 5 * kf::ms_per_day) + " FROM cards");
    }
  const auto expected_line = [&] (double retention) {
    g_autoptr (GDateTime) now = g_date_time_new_now_local ();
    return kf::reviews_a_day_line (kf::reviews_a_day (kf::read_scheduled_cards (db.get (), {}), now, retention));
  };

  MemoryCardsSetupScene *window = memory_cards_setup_scene_new (kf_test::application ());
  const auto all_rows = children (gtk_window_get_child (GTK_WINDOW (window)));
  ASSERT_EQ (all_rows.size (), 11u);
  const auto row = children (all_rows[7]);
  ASSERT_EQ (row.size (), 3u);
  ASSERT_TRUE (GTK_IS_LABEL (row[0]));
  ASSERT_TRUE (GTK_IS_SPIN_BUTTON (row[1]));
  ASSERT_TRUE (GTK_IS_LABEL (row[2]));
  GtkLabel *label = GTK_LABEL (row[0]), *cost = GTK_LABEL (row[2]);
  GtkSpinButton *spin = GTK_SPIN_BUTTON (row[1]);
  EXPECT_STREQ (gtk_label_get_text (label), "Desired retention");
  EXPECT_EQ (gtk_label_get_mnemonic_widget (label), row[1]);
  double lower = 0, upper = 0;
  gtk_spin_button_get_range (spin, &lower, &upper);
  EXPECT_DOUBLE_EQ (lower, 0.7);
  EXPECT_DOUBLE_EQ (upper, 0.99);
  EXPECT_EQ (gtk_spin_button_get_digits (spin), 2u);
  EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (spin)), "0.90");

  // Scheduling off: greyed out like the allowance, and no estimate.
  EXPECT_FALSE (gtk_widget_is_sensitive (row[1]));
  EXPECT_FALSE (gtk_widget_is_sensitive (row[0]));
  EXPECT_FALSE (gtk_widget_get_visible (row[2]));

  g_settings_set_boolean (settings, scheduling_key, TRUE);
  kf_test::iterate ();
  EXPECT_TRUE (gtk_widget_is_sensitive (row[1]));
  EXPECT_TRUE (gtk_widget_is_sensitive (row[0]));
  EXPECT_TRUE (gtk_widget_get_visible (row[2]));
  const std::string at_90 = gtk_label_get_text (cost);
  EXPECT_EQ (at_90, expected_line (0.9));

  gtk_spin_button_set_value (spin, 0.95);
  EXPECT_NEAR (g_settings_get_double (settings, retention_key), 0.95, 1e-9);
  const std::string at_95 = gtk_label_get_text (cost);
  EXPECT_EQ (at_95, expected_line (0.95));
  g_settings_set_double (settings, retention_key, 0.8);
  kf_test::iterate ();
  EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (spin)), "0.80");
  const std::string at_80 = gtk_label_get_text (cost);
  EXPECT_EQ (at_80, expected_line (0.8));
  EXPECT_EQ (at_80, "About 1 review a day over the next 30 days");
  EXPECT_NE (at_80, at_90);
  EXPECT_NE (at_90, at_95);
  // Out of range the spin button stops at its ends, which the key accepts.
  gtk_spin_button_set_value (spin, 1.5);
  EXPECT_NEAR (g_settings_get_double (settings, retention_key), 0.99, 1e-9);

  g_settings_set_boolean (settings, scheduling_key, FALSE);
  kf_test::iterate ();
  EXPECT_FALSE (gtk_widget_is_sensitive (row[1]));
  EXPECT_FALSE (gtk_widget_get_visible (row[2]));
  kf_test::exec_sql ("DELETE FROM cards");
}

// Undo, after the drop-downs: a switch off at first, named by its text, reached by Tab, bound
// both ways to its key.
TEST_F (CardQuizSwitches, TheUndoSwitchComesLast)
{
  EXPECT_FALSE (g_settings_get_boolean (settings, undo_key)) << "off by default";
  MemoryCardsSetupScene *window = memory_cards_setup_scene_new (kf_test::application ());
  const auto all_rows = children (gtk_window_get_child (GTK_WINDOW (window)));
  ASSERT_EQ (all_rows.size (), 11u);
  ASSERT_TRUE (KF_IS_LABLED_SWITCH (all_rows[10]));
  EXPECT_EQ (text_property (all_rows[10], "label"), "Take back answers (Undo, Ctrl+Z)");
  GtkSwitch *undo = inner (all_rows[10]);
  EXPECT_TRUE (gtk_widget_get_focusable (GTK_WIDGET (undo))) << "reached by Tab";
  EXPECT_FALSE (gtk_switch_get_active (undo));

  gtk_widget_activate (GTK_WIDGET (undo));
  EXPECT_TRUE (g_settings_get_boolean (settings, undo_key));
  g_settings_set_boolean (settings, undo_key, FALSE);
  kf_test::iterate ();
  EXPECT_FALSE (gtk_switch_get_active (undo));
}

}  // namespace
