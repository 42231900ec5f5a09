// The card quiz with "Show the answer, then grade yourself": the prompt of each direction, "Show
// answer", the grades (Wrong and Right without scheduling; Again, Hard, Good and Easy with it,
// each with the wait it gives), the score they count, and the direction set only counting with
// the answer shown. The settings live in the memory backend of this process.
#include "data_paths.hpp"
#include "support.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/card_display/card_display.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char *answer_mode_key = "answer-mode";
constexpr const char *direction_key = "card-direction";

// Every label shown inside `widget`, depth first: what a user reads there.
void
collect_texts (GtkWidget *widget, std::vector<std::string> &texts)
{
  if (!gtk_widget_get_visible (widget))
    return;
  if (GTK_IS_ENTRY (widget))
    return;  // its placeholder is no part of the card
  if (GTK_IS_LABEL (widget) && gtk_label_get_text (GTK_LABEL (widget))[0] != '\0')
    texts.push_back (gtk_label_get_text (GTK_LABEL (widget)));
  for (GtkWidget *c = gtk_widget_get_first_child (widget); c; c = gtk_widget_get_next_sibling (c))
    collect_texts (c, texts);
}

std::vector<std::string>
shown_texts (GtkWidget *widget)
{
  std::vector<std::string> texts;
  collect_texts (widget, texts);
  return texts;
}

// The display's picture is on show (its template child "image").
bool
picture_shown (CardDisplay *display)
{
  return gtk_widget_get_visible (
      GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (display), KF_TYPE_CARD_DISPLAY, "image")));
}

class Grading : public testing::Test
{
protected:
  void SetUp () override
  {
    kf::make_folders (kf::images_path ());
    kf_test::write_png (kf::images_path () + "cat.png");
    g_settings_set_string (settings, answer_mode_key, "show");
  }
  void TearDown () override
  {
    kf_test::destroy_windows ();
    for (const char *key : { answer_mode_key, direction_key, "is-scheduling-enabled", "is-meaning-prompt-enabled",
                             "is-romaji-input-enabled" })
      g_settings_reset (settings, key);
    g_object_unref (settings);
  }

  void open ()
  {
    scene = memory_cards_game_scene_new (kf_test::application ());
    display = KF_CARD_DISPLAY (child ("card_display"));
    gtk_widget_set_visible (GTK_WIDGET (scene), TRUE);
  }

  GtkWidget *child (const char *id)
  {
    return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_MEMORY_CARDS_GAME_SCENE, id));
  }
  bool shown (const char *id) { return gtk_widget_get_visible (child (id)); }
  std::string stats () { return gtk_label_get_text (GTK_LABEL (child ("stats_label"))); }
  std::string asked ()
  {
    g_autofree char *word = nullptr;
    g_object_get (display, "hieroglyph", &word, nullptr);
    return word;
  }
  void click (const char *id) { g_signal_emit_by_name (child (id), "clicked"); }
  void reveal () { click ("reveal_button"); }
  // A grade by its key: the window's action that the keys 1 to 4 name.
  void grade (int key) { gtk_widget_activate_action (GTK_WIDGET (scene), "quiz.grade", "i", key); }

  // The grade buttons on show, each as its text and its accessible name's text.
  std::vector<std::string> grade_buttons ()
  {
    std::vector<std::string> found;
    for (const char *id : { "again_button", "hard_button", "good_button", "easy_button" })
      if (shown (id))
        {
          std::string text;
          for (const std::string &line : shown_texts (child (id)))
            text += (text.empty () ? "" : "/") + line;
          found.push_back (text);
        }
    return found;
  }

  GSettings *settings = kf::open_quiz_settings ();
  MemoryCardsGameScene *scene = nullptr;
  CardDisplay *display = nullptr;
};

const kf_test::TestCard cat { "猫", "ねこ", "cat", "1", "cat.png" };

TEST_F (Grading, ShowAnswerThenWrongOrRightWithoutScheduling)
{
  kf_test::fill_cards ({ cat });
  open ();
  // The prompt: the picture, no entry, nothing of the answer; the keyboard on "Show answer".
  EXPECT_TRUE (picture_shown (display));
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (card_display_get_answer_entry (display))));
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> {});
  ASSERT_TRUE (shown ("reveal_button"));
  EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (child ("reveal_button"))), "Show answer");
  EXPECT_TRUE (gtk_widget_has_focus (child ("reveal_button")));
  EXPECT_FALSE (shown ("grade_box"));
  grade (3);
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|0") << "no grade before the answer is shown";

  reveal ();
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), (std::vector<std::string> { "猫", "ねこ", "cat" }));
  EXPECT_TRUE (picture_shown (display));
  EXPECT_FALSE (shown ("reveal_button"));
  ASSERT_TRUE (shown ("grade_box"));
  EXPECT_EQ (grade_buttons (), (std::vector<std::string> { "Wrong", "Right" })) << "no intervals";
  EXPECT_TRUE (gtk_widget_has_focus (child ("good_button"))) << "Enter and Space mean Right";
  grade (2);
  grade (4);
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|0") << "Hard and Easy are not there to press";

  grade (3);
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  EXPECT_TRUE (shown ("reveal_button")) << "the next card is asked";
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> {});
  EXPECT_TRUE (gtk_widget_has_focus (child ("reveal_button")));
  grade (1);
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  reveal ();
  grade (1);
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");
  reveal ();
  click ("good_button");
  EXPECT_EQ (stats (), "Correct|Incorrect: 2|1");
}

// Asked for its meaning, a card shows its word, with its picture when it has one; the rest
// comes with the answer. A card without a picture is asked so too, unlike for its word.
TEST_F (Grading, TheMeaningDirectionAsksByTheWord)
{
  g_settings_set_string (settings, direction_key, "meaning");
  for (const char *picture : { "cat.png", "" })
    {
      SCOPED_TRACE (picture);
      kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", picture } });
      open ();
      ASSERT_TRUE (gtk_widget_get_visible (GTK_WIDGET (display)));
      EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> { "猫" });
      EXPECT_EQ (picture_shown (display), picture[0] != '\0');
      reveal ();
      EXPECT_EQ (shown_texts (GTK_WIDGET (display)), (std::vector<std::string> { "猫", "ねこ", "cat" }));
      EXPECT_EQ (picture_shown (display), picture[0] != '\0');
      kf_test::destroy_windows ();
    }
}

// "Both ways" without scheduling asks each card one way or the other; a card that can only be
// asked for its meaning (no picture, no meaning prompt) is asked so.
TEST_F (Grading, BothWaysAsksEitherWay)
{
  g_settings_set_string (settings, direction_key, "both");
  kf_test::fill_cards ({ cat });
  open ();
  std::set<std::vector<std::string>> prompts;
  for (int i = 0; i < 60 && prompts.size () < 2; i++)
    {
      prompts.insert (shown_texts (GTK_WIDGET (display)));
      reveal ();
      grade (3);
    }
  EXPECT_EQ (prompts, (std::set<std::vector<std::string>> { {}, { "猫" } }));

  kf_test::fill_cards ({ { "犬", "いぬ", "dog", "1", "" } });
  for (int i = 0; i < 10; i++)
    {
      reveal ();
      grade (3);
      EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> { "犬" });
    }
}

// With "Type the word" the direction set counts for nothing: the quiz is the typed one.
TEST_F (Grading, TypingAsksTheWordWhateverDirectionIsSet)
{
  g_settings_set_string (settings, answer_mode_key, "type");
  g_settings_set_string (settings, direction_key, "meaning");
  kf_test::fill_cards ({ cat });
  open ();
  GtkEntry *entry = card_display_get_answer_entry (display);
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (entry)));
  EXPECT_TRUE (picture_shown (display));
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> {});
  EXPECT_FALSE (shown ("reveal_button"));
  EXPECT_FALSE (shown ("grade_box"));

  // Switched to showing between cards, and back: the next card follows each time.
  g_settings_set_string (settings, answer_mode_key, "show");
  gtk_editable_set_text (GTK_EDITABLE (entry), "猫");
  g_signal_emit_by_name (entry, "activate");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (entry)));
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> { "猫" });
  reveal ();
  g_settings_set_string (settings, answer_mode_key, "type");
  grade (1);
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|1");
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (entry)));
  EXPECT_TRUE (gtk_widget_has_focus (GTK_WIDGET (gtk_editable_get_delegate (GTK_EDITABLE (entry)))))
      << "the keyboard goes back to the entry";
  EXPECT_TRUE (picture_shown (display));
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), std::vector<std::string> {});
  EXPECT_FALSE (shown ("grade_box"));
}

}  // namespace
