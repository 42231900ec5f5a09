// The card quiz window against a prepared card store: which card or state it shows, how it
// judges answers, the feedback and score lines, and arriving again.
#include "data_paths.hpp"
#include "scenes.hpp"
#include "support.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "widgets/card_display/card_display.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Reads a string property. g_object_get hands back an allocated copy, which g_autofree releases
// after the returned std::string is built. NULL comes back as "<null>", so a comparison with ""
// fails for an unset text instead of passing by accident.
std::string
text_property (gpointer object, const char *name)
{
  g_autofree char *value = nullptr;
  g_object_get (object, name, &value, nullptr);
  return value ? value : "<null>";
}

class CardQuizTest : public testing::Test
{
protected:
  // Only the picture files are prepared here. Each test fills the card store itself and must do so
  // before open, because the window picks its card while it is being created.
  void SetUp () override
  {
    kf::make_folders (kf::images_path ());
    kf_test::write_png (kf::images_path () + "cat.png");
    kf_test::write_png (kf::images_path () + "dog.png", 0x0000ffff);
  }
  void TearDown () override { kf_test::destroy_windows (); }

  // A window created now, as build_scenes creates it: its first card is loaded at once.
  void open ()
  {
    scene = memory_cards_game_scene_new (kf_test::application ());
    display = KF_CARD_DISPLAY (child ("card_display"));
    entry = card_display_get_answer_entry (display);
    feedback = card_display_get_incorrect_message (display);
    // A GTK 4 window starts hidden. The checks below read each widget's own visible flag, so they
    // do not wait for the window to be drawn.
    gtk_widget_set_visible (GTK_WIDGET (scene), TRUE);
  }

  // The type passed must be the class whose template declares the id. Parts of the card display,
  // such as its image, are therefore looked up with KF_TYPE_CARD_DISPLAY instead of through this
  // helper.
  GtkWidget *child (const char *id)
  {
    return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_MEMORY_CARDS_GAME_SCENE, id));
  }

  // Replaces the whole text, then emits the signal that Enter raises in an entry, so no focus or
  // key event is needed. Emission is synchronous: the handlers have run when this returns, and
  // tests can check the score right after it.
  void answer (const std::string &text)
  {
    gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ());
    g_signal_emit_by_name (entry, "activate");
  }

  std::string stats () { return gtk_label_get_text (GTK_LABEL (child ("stats_label"))); }
  std::string shown_word () { return text_property (display, "hieroglyph"); }
  bool feedback_shown () { return gtk_widget_get_visible (GTK_WIDGET (feedback)); }
  // Reads the label string as it was set, tags included, whereas gtk_label_get_text gives the text
  // after any markup is parsed. The plain-text test compares the two.
  std::string feedback_text () { return gtk_label_get_label (feedback); }

  // Besides giving the state, each call checks that the window is consistent. With card and score
  // visible and the no-cards label hidden it returns true. If card and label are both visible it
  // records a failure and returns false, and the test goes on.
  bool shows_card ()
  {
    const bool card = gtk_widget_get_visible (GTK_WIDGET (display));
    const bool score = gtk_widget_get_visible (child ("stats_label"));
    const bool none = gtk_widget_get_visible (child ("no_cards_label"));
    EXPECT_EQ (card, score) << "the card and the score come and go together";
    EXPECT_NE (card, none) << "the no-cards label stands in for the card";
    return card && !none;
  }

  // What the window showed when the entry was emptied.
  struct
  {
    // Filled by on_text_changed and overwritten at each emptying, so the last one counts. If the
    // handler has not run, the texts are empty and feedback is false, which the test using them
    // rejects.
    std::string word, score;
    bool feedback = false;
  } seen;
  // The fixture arrives as the signal's user data. GTK calls this from C, and noexcept ends the
  // program rather than letting an exception unwind through C frames. Typing a text also notifies,
  // so changes that leave the entry filled are skipped.
  static void on_text_changed (GtkEntry *changed, GParamSpec *, gpointer data) noexcept
  {
    auto *self = static_cast<CardQuizTest *> (data);
    if (gtk_editable_get_text (GTK_EDITABLE (changed))[0] == '\0')
      self->seen = { self->shown_word (), self->stats (), self->feedback_shown () };
  }

  // All four are set by open, and the fixture takes no reference of its own. After destroy_windows
  // they must not be used until open has run again.
  MemoryCardsGameScene *scene = nullptr;
  CardDisplay *display = nullptr;
  GtkEntry *entry = nullptr;
  GtkLabel *feedback = nullptr;
};

TEST_F (CardQuizTest, WithoutALearningCardWithAPictureShowsOnlyTheNoCardsLabel)
{
  // The fields are word, reading, translation, learning flag and picture file, with {} for NULL.
  // In the second store both cards have pictures but their flags are "0" and NULL. In the third
  // each card meets just one of the two conditions.
  const std::vector<std::vector<kf_test::TestCard>> stores = {
    {},
    { { "猫", "ねこ", "cat", "0", "cat.png" }, { "犬", "いぬ", "dog", {}, "dog.png" } },
    // A learning card without a picture counts as none.
    { { "猫", "ねこ", "cat", "1", {} }, { "犬", "いぬ", "dog", "0", "dog.png" } },
  };
  for (std::size_t i = 0; i < stores.size (); i++)
    {
      SCOPED_TRACE ("store " + std::to_string (i));
      kf_test::fill_cards (stores[i]);
      open ();
      EXPECT_FALSE (shows_card ());
      EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (child ("no_cards_label"))), "No card found. Please, add some.");
      // The card is picked at construction, so each store needs a window of its own.
      kf_test::destroy_windows ();
    }
}

TEST_F (CardQuizTest, ShowsTheLearningCardWithItsPictureFromTheImageStore)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" }, { "犬", "いぬ", "dog", "0", "dog.png" } });
  open ();
  ASSERT_TRUE (shows_card ());
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|0");
  // images_path already ends in a slash, as SetUp relies on, so the added one gives a double
  // slash. The property is compared byte for byte, and the next check keeps this spelling from
  // changing unnoticed.
  const std::string path = kf::images_path () + "/cat.png";
  EXPECT_NE (path.find ("/images//cat.png"), std::string::npos);
  EXPECT_EQ (text_property (display, "imagepath"), path);
  EXPECT_EQ (shown_word (), "猫");
  EXPECT_EQ (text_property (display, "reading"), "ねこ");
  EXPECT_EQ (text_property (display, "translation"), "cat");
  GtkImage *image = GTK_IMAGE (gtk_widget_get_template_child (GTK_WIDGET (display), KF_TYPE_CARD_DISPLAY, "image"));
  // Has to come before the checks on the image, which look at the finished picture.
  EXPECT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (gtk_image_get_storage_type (image), GTK_IMAGE_PAINTABLE);
  EXPECT_STREQ (kf::shown_picture_path (GTK_WIDGET (image)), path.c_str ());
  EXPECT_FALSE (feedback_shown ());
}

TEST_F (CardQuizTest, AMissingPictureFileShowsTheCardWithTheMissingImageIcon)
{
  // SetUp writes no such file. A picture name in the store is enough for the card to be picked,
  // unlike a NULL picture, which makes it count as none.
  kf_test::fill_cards ({ { "鳥", "とり", "bird", "1", "gone.png" } });
  open ();
  ASSERT_TRUE (shows_card ());
  GtkImage *image = GTK_IMAGE (gtk_widget_get_template_child (GTK_WIDGET (display), KF_TYPE_CARD_DISPLAY, "image"));
  EXPECT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_STREQ (gtk_image_get_icon_name (image), "image-missing");
  answer ("鳥");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  EXPECT_TRUE (shows_card ());
}

// One round: the card's three texts, what is typed, and whether it must be judged right.
struct Answer
{
  const char *word, *reading, *translation, *typed;
  bool correct;
};

TEST_F (CardQuizTest, OnlyTheWordByteForByteIsCorrect)
{
  // Trimming, case folding or accepting the reading would each turn one of the false rows into a
  // right answer. In the last row が is one code point of three UTF-8 bytes, while か with U+3099 is
  // two code points and six bytes. They look alike but must not match.
  const Answer answers[] = {
    { "猫", "ねこ", "cat", "猫", true },
    { "Tokyo ", "とうきょう", "Tokyo", "Tokyo ", true },  // stored spaces are part of the word
    { "ねこ", "ねこ", "cat", "ねこ", true },              // a word written in kana equals its reading
    { "猫", "ねこ", "cat", "ねこ", false },               // the reading
    { "猫", "ねこ", "cat", "猫 ", false },                // a trailing space
    { "猫", "ねこ", "cat", " 猫", false },
    { "猫", "ねこ", "cat", "", false },
    { "猫", "ねこ", "cat", "cat", false },                // the meaning
    { "Tokyo", "とうきょう", "Tokyo", "tokyo", false },
    { "が", "が", "moth", "か\u3099", false },            // the same letter, decomposed
  };
  for (const Answer &a : answers)
    {
      SCOPED_TRACE (std::string (a.word) + " answered with '" + a.typed + "'");
      kf_test::fill_cards ({ { a.word, a.reading, a.translation, "1", "cat.png" } });
      // A new window starts at 0|0, so the expected score of a round is either 1|0 or 0|1.
      open ();
      answer (a.typed);
      if (a.correct)
        {
          EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
          EXPECT_FALSE (feedback_shown ());
        }
      else
        {
          EXPECT_EQ (stats (), "Correct|Incorrect: 0|1");
          EXPECT_TRUE (feedback_shown ());
          EXPECT_EQ (feedback_text (), std::string ("Incorrect! It was ") + a.word + " reading as " + a.reading
                                         + " with meaning " + a.translation);
        }
      EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (entry)), "") << "the entry is cleared";
      kf_test::destroy_windows ();
    }
}

TEST_F (CardQuizTest, TheFeedbackIsPlainTextAndStaysUntilTheNextAnswer)
{
  // The tags and the bare ampersand would be altered or rejected if the label parsed markup. As
  // plain text they come through unchanged in both the label string and the displayed text.
  kf_test::fill_cards ({ { "A", "B", "<b>C</b> & D", "1", "cat.png" } });
  open ();
  answer ("x");
  EXPECT_EQ (feedback_text (), "Incorrect! It was A reading as B with meaning <b>C</b> & D");
  EXPECT_FALSE (gtk_label_get_use_markup (feedback));
  EXPECT_STREQ (gtk_label_get_text (feedback), "Incorrect! It was A reading as B with meaning <b>C</b> & D");
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|1");
  EXPECT_EQ (shown_word (), "A") << "the only learning card comes again";

  answer ("y");
  EXPECT_TRUE (feedback_shown ());
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|2");
  answer ("A");
  EXPECT_FALSE (feedback_shown ()) << "a right answer hides it";
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|2");
}

// The feedback line lays out only the start of a very long text; the answer is still judged
// against the whole word.
TEST_F (CardQuizTest, TheFeedbackShowsTheStartOfAVeryLongTranslation)
{
  // The limit is 1000 characters, not bytes. For the translation that is "ab" plus 998 kana, which
  // makes 2996 bytes.
  std::string translation = "ab", shown = "ab", reading = "よ", shown_reading = "よ";
  for (int i = 0; i < 500'000; i++)
    translation += "あ";  // 1.5 MB, three bytes a character
  for (int i = 0; i < 998; i++)
    shown += "あ";
  for (int i = 0; i < 999; i++)
    shown_reading += "み";  // a thousand characters with the first
  // The two further み put three-byte characters on both sides of the cut, so a cut inside a
  // character or one place too late would show.
  reading = shown_reading + "みみ" + std::string (5000, 'x');
  const std::string word = "長" + std::string (2000, 'w');
  kf_test::fill_cards ({ { word, reading, translation, "1", "cat.png" } });
  open ();

  answer ("x");
  // The word has 2001 characters. The first 1000 are 長 and 999 letters, and the ellipsis is added
  // on top of them.
  const std::string bounded_word = "長" + std::string (999, 'w') + "…";
  EXPECT_EQ (feedback_text (), "Incorrect! It was " + bounded_word + " reading as " + shown_reading + "…" + " with meaning "
                                 + shown + "…");
  EXPECT_EQ (text_property (display, "translation"), translation) << "the card keeps the whole text";
  answer (word);
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1") << "judged against the whole word";
}

TEST_F (CardQuizTest, WithOneLearningCardEveryAnswerShowsItAgainAndTheScoreRuns)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" }, { "犬", "いぬ", "dog", "0", "dog.png" },
                         { "鳥", "とり", "bird", {}, "cat.png" } });
  open ();
  // Answers and scores run in step: two right, the reading as a wrong one, one right, then an
  // empty text that counts as wrong and ends at 3|2. The loop bound must match both arrays.
  const char *answers[] = { "猫", "猫", "ねこ", "猫", "" };
  const char *scores[] = { "1|0", "2|0", "2|1", "3|1", "3|2" };
  for (int i = 0; i < 5; i++)
    {
      answer (answers[i]);
      EXPECT_EQ (stats (), std::string ("Correct|Incorrect: ") + scores[i]);
      EXPECT_EQ (shown_word (), "猫");
      EXPECT_EQ (text_property (display, "imagepath"), kf::images_path () + "/cat.png");
      EXPECT_TRUE (shows_card ());
    }
}

TEST_F (CardQuizTest, TheFeedbackNamesTheCardAnsweredAndTheEntryIsClearedLast)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" } });
  // The window now holds the cat, and refilling the store afterwards does not change the card
  // being asked.
  open ();
  // The next pick can only be the dog.
  kf_test::fill_cards ({ { "犬", "いぬ", "dog", "1", "dog.png" } });

  const gulong handler = g_signal_connect (entry, "notify::text", G_CALLBACK (on_text_changed), this);
  answer ("ねこ");
  // Keeps later changes of the text from overwriting what was seen.
  g_signal_handler_disconnect (entry, handler);

  // The dog is already on display here, so the feedback has to be made from the texts of the card
  // that was answered.
  EXPECT_EQ (feedback_text (), "Incorrect! It was 猫 reading as ねこ with meaning cat");
  EXPECT_EQ (shown_word (), "犬");
  EXPECT_EQ (text_property (display, "imagepath"), kf::images_path () + "/dog.png");
  // When the entry empties, the score, the feedback and the next card are already there.
  EXPECT_EQ (seen.word, "犬");
  EXPECT_EQ (seen.score, "Correct|Incorrect: 0|1");
  EXPECT_TRUE (seen.feedback);
}

TEST_F (CardQuizTest, ACardWithoutTextsIsShownWithEmptyTexts)
{
  kf_test::fill_cards ({ { {}, {}, {}, "1", "cat.png" } });  // NULL word, reading and translation
  open ();
  ASSERT_TRUE (shows_card ());
  // text_property would give "<null>" for an unset property, so this also shows that NULL texts
  // reach the display as empty strings.
  EXPECT_EQ (shown_word (), "");
  EXPECT_EQ (text_property (display, "reading"), "");
  answer ("x");
  EXPECT_EQ (feedback_text (), "Incorrect! It was  reading as  with meaning ");
  // The word is empty, so an empty answer equals it and counts as right.
  answer ("");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");
}

TEST_F (CardQuizTest, LeavingAndComingBackKeepsTheScoreAndLoadsANewCard)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" } });
  open ();
  GtkWidget *elsewhere = gtk_application_window_new (kf_test::application ());
  // A scene id is the window's id within its application, so a plain application window can serve
  // as the other scene.
  const auto here = static_cast<kf::SceneId> (gtk_application_window_get_id (GTK_APPLICATION_WINDOW (scene)));
  const auto there = static_cast<kf::SceneId> (gtk_application_window_get_id (GTK_APPLICATION_WINDOW (elsewhere)));
  answer ("猫");
  answer ("x");

  // Every learning card is dropped while the user is away: the next arrival has nothing to show.
  kf::switch_scene (kf_test::application (), there);
  kf_test::exec_sql ("UPDATE cards SET is_learning = 0");
  kf::switch_scene (kf_test::application (), here);
  // An arrival is two steps here, the switch and then the load. The state is checked after both.
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_FALSE (shows_card ());

  // A card is marked as learning elsewhere; the arrival after that shows it and the old score.
  kf::switch_scene (kf_test::application (), there);
  kf_test::fill_cards ({ { "犬", "いぬ", "dog", "1", "dog.png" } });
  kf::switch_scene (kf_test::application (), here);
  memory_cards_game_scene_load_random_card (scene);
  ASSERT_TRUE (shows_card ());
  EXPECT_EQ (shown_word (), "犬");
  // One right and one wrong answer from before leaving, kept even though the arrival in between
  // found no card.
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");
  answer ("犬");
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|1");
}

}  // namespace
