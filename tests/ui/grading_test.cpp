// The card quiz with "Show the answer, then grade yourself": the prompt of each direction, "Show
// answer", the grades (Wrong and Right without scheduling; Again, Hard, Good and Easy with it,
// each with the wait it gives), the score they count, and the direction set only counting with
// the answer shown. The settings live in the memory backend of this process.
#include "data_paths.hpp"
#include "db.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/interval_text.hpp"
#include "schedule/review_clock_testing.hpp"
#include "schedule/schedule_store.hpp"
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
constexpr const char *undo_key = "is-undo-enabled";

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
    for (const char *key : { answer_mode_key, direction_key, undo_key, "is-scheduling-enabled",
                             "is-meaning-prompt-enabled", "is-romaji-input-enabled", "desired-retention" })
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
  // What Ctrl+Z does once the answer entry has nothing to step back to, and "Undo" does.
  void undo () { gtk_widget_activate_action (GTK_WIDGET (scene), "quiz.undo", nullptr); }
  bool can_undo ()
  {
    kf_test::iterate ();
    return gtk_widget_is_sensitive (child ("undo_button"));
  }
  // Ctrl+Z as the window's own shortcut hears it, before the answer entry: true when the quiz
  // took the key, false when it goes on to the entry.
  bool ctrl_z ()
  {
    GtkShortcutTrigger *trigger = gtk_shortcut_trigger_parse_string ("<Control>z");
    GListModel *controllers = gtk_widget_observe_controllers (GTK_WIDGET (scene));
    int found = 0;
    bool taken = false;
    for (guint i = 0; i < g_list_model_get_n_items (controllers); i++)
      {
        GObject *controller = G_OBJECT (g_list_model_get_item (controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER (controller))
          for (guint j = 0; j < g_list_model_get_n_items (G_LIST_MODEL (controller)); j++)
            {
              auto *shortcut = GTK_SHORTCUT (g_list_model_get_item (G_LIST_MODEL (controller), j));
              if (gtk_shortcut_trigger_equal (gtk_shortcut_get_trigger (shortcut), trigger))
                {
                  found++;
                  taken = gtk_shortcut_action_activate (gtk_shortcut_get_action (shortcut),
                                                        GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET (scene), nullptr);
                }
              g_object_unref (shortcut);
            }
        g_object_unref (controller);
      }
    g_object_unref (controllers);
    g_object_unref (trigger);
    EXPECT_EQ (found, 1) << "the window's Ctrl+Z";
    return taken;
  }
  void type_answer (const std::string &text)
  {
    GtkEntry *entry = card_display_get_answer_entry (display);
    gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ());
    g_signal_emit_by_name (entry, "activate");
  }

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

constexpr std::int64_t minute = kf::ms_per_minute;
constexpr std::int64_t day = kf::ms_per_day;

class ScheduledGrading : public Grading
{
protected:
  void SetUp () override
  {
    Grading::SetUp ();
    g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);
    kf_test::fill_cards ({ cat });
    card_id = std::stoll (kf_test::query_column ("SELECT id FROM cards").at (0));
  }
  void TearDown () override
  {
    kf::set_review_clock_for_testing (std::nullopt);
    Grading::TearDown ();
  }

  // The card's answers before the quiz, as the quiz stores them, at times from `now`.
  void history (std::int64_t now, const std::vector<std::pair<std::int64_t, kf::Rating>> &answers)
  {
    kf_test::exec_sql ("DROP TRIGGER IF EXISTS schedule_follows_card; DROP TABLE IF EXISTS schedule; "
                       "DROP TABLE IF EXISTS review_log;");
    kf::Connection db = kf::open_card_database ();
    kf::create_schedule_tables (db.get ());
    for (const auto &[offset, rating] : answers)
      {
        const std::int64_t at = now + offset;
        const kf::CardSchedule before = kf::read_schedule (db.get (), card_id).value_or (kf::CardSchedule {});
        ASSERT_TRUE (kf::record_review (db.get (), card_id, at, rating,
                                        kf::FsrsScheduler ().review (before, card_id, at, rating)));
      }
  }

  std::vector<std::string> intervals ()
  {
    std::vector<std::string> texts;
    for (const char *id : { "again_interval", "hard_interval", "good_interval", "easy_interval" })
      texts.push_back (shown (id) ? gtk_label_get_text (GTK_LABEL (child (id))) : "<hidden>");
    return texts;
  }

  std::int64_t card_id = -1;
};

// For a table of card states, each of the four buttons: the four waits shown, then the wait the
// answer stored for that button is the one it showed, and its rating and time are logged.
TEST_F (ScheduledGrading, EachButtonShowsTheWaitItsAnswerStores)
{
  using R = kf::Rating;
  const std::int64_t now = 1773000000000;  // a Sunday in March 2026, in the afternoon UTC
  const struct
  {
    const char *state;
    std::vector<std::pair<std::int64_t, R>> answers;
  } states[] = {
    { "new", {} },
    { "first learning step", { { -2 * minute, R::again } } },
    { "second learning step", { { -30 * minute, R::good } } },
    { "review, overdue", { { -20 * day, R::good }, { -20 * day + 10 * minute, R::good } } },
    { "review after Easy", { { -10 * day, R::easy } } },
    { "relearning", { { -20 * day, R::good }, { -20 * day + 10 * minute, R::good }, { -20 * minute, R::again } } },
  };
  const char *buttons[] = { "again_button", "hard_button", "good_button", "easy_button" };
  for (const auto &state : states)
    for (int b = 0; b < 4; b++)
      {
        SCOPED_TRACE (std::string (state.state) + ", " + buttons[b]);
        history (now, state.answers);
        kf::set_review_clock_for_testing (now);
        open ();
        ASSERT_EQ (asked (), "猫") << "the card is due";
        reveal ();
        ASSERT_EQ (grade_buttons ().size (), 4u);
        const std::vector<std::string> shown_waits = intervals ();
        if (state.answers.empty ())
          {
            EXPECT_EQ (std::vector<std::string> (shown_waits.begin (), shown_waits.begin () + 3),
                       (std::vector<std::string> { "1 min", "6 min", "10 min" }));
          }
        EXPECT_EQ (shown_texts (child (buttons[b])).at (1), shown_waits[b]);
        // Time passes between the showing and the grade: the answer is the one shown.
        kf::set_review_clock_for_testing (now + 7000);
        click (buttons[b]);
        const auto due = kf_test::query_column ("SELECT due FROM schedule WHERE card_id = " + std::to_string (card_id));
        ASSERT_EQ (due.size (), 1u);
        EXPECT_EQ (kf::interval_text (std::stoll (due[0]) - now), shown_waits[b]);
        EXPECT_EQ (
            kf_test::query_column ("SELECT rating || ' ' || reviewed_at FROM review_log ORDER BY id DESC LIMIT 1"),
            std::vector<std::string> { std::to_string (b + 1) + " " + std::to_string (now) });
        EXPECT_EQ (stats (), b == 0 ? "Correct|Incorrect: 0|1" : "Correct|Incorrect: 1|0");
        kf_test::destroy_windows ();
      }
}

// The desired retention is read before each answer, set after the quiz opened: a card in review
// answered Good, shown and graded or typed, gets the interval the scheduler gives at that
// retention, shorter at 0.95 than at 0.80.
TEST_F (ScheduledGrading, TheDesiredRetentionSetSpacesTheAnswer)
{
  const std::int64_t now = 1773000000000;
  for (const char *mode : { "show", "type" })
    {
      std::int64_t days[2] = {};
      int r = 0;
      for (const double retention : { 0.80, 0.95 })
        {
          SCOPED_TRACE (std::string (mode) + " " + std::to_string (retention));
          g_settings_set_string (settings, answer_mode_key, mode);
          history (now, { { -20 * day, kf::Rating::good }, { -20 * day + 10 * minute, kf::Rating::good } });
          kf::Connection db = kf::open_card_database ();
          const kf::CardSchedule before = *kf::read_schedule (db.get (), card_id);
          kf::set_review_clock_for_testing (now);
          open ();
          ASSERT_EQ (asked (), "猫");
          g_settings_set_double (settings, "desired-retention", retention);
          const kf::Review expected
            = kf::FsrsScheduler ({ .desired_retention = retention }).review (before, card_id, now, kf::Rating::good);
          if (g_str_equal (mode, "show"))
            {
              reveal ();
              EXPECT_EQ (gtk_label_get_text (GTK_LABEL (child ("good_interval"))),
                         kf::interval_text (expected.after.due - now));
              click ("good_button");
            }
          else
            type_answer ("猫");
          EXPECT_EQ (*kf::read_schedule (db.get (), card_id), expected.after);
          days[r++] = expected.after.scheduled_days;
          kf_test::destroy_windows ();
        }
      EXPECT_GT (days[0], days[1]) << mode;
    }
}

// Scheduling turned off while the answer is shown: the grade moves nothing, as a typed answer's.
TEST_F (ScheduledGrading, SchedulingTurnedOffBeforeTheGradeMovesNothing)
{
  history (0, {});
  open ();
  reveal ();
  ASSERT_EQ (grade_buttons ().size (), 4u);
  g_settings_set_boolean (settings, "is-scheduling-enabled", FALSE);
  click ("easy_button");
  EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
  EXPECT_EQ (kf_test::query_column ("SELECT count(*) FROM review_log"), std::vector<std::string> { "0" });
  reveal ();
  EXPECT_EQ (grade_buttons (), (std::vector<std::string> { "Wrong", "Right" }));
}

// Undo in either mode: each press takes back one answer, newest first, back to the start of the
// quiz; the score goes back and the card answered is asked again, as it was asked.
TEST_F (Grading, UndoTakesBackAnswersToTheStartOfTheQuiz)
{
  std::vector<kf_test::TestCard> cards;
  for (const char *word : { "A", "B", "C", "D", "E", "F" })
    cards.push_back ({ word, "", word, "1", "cat.png" });
  kf_test::fill_cards (cards);
  g_settings_set_boolean (settings, undo_key, TRUE);
  for (const char *mode : { "show", "type" })
    {
      SCOPED_TRACE (mode);
      g_settings_set_string (settings, answer_mode_key, mode);
      open ();
      EXPECT_TRUE (shown ("undo_button"));
      EXPECT_FALSE (can_undo ()) << "nothing to take back yet";
      EXPECT_STREQ (gtk_button_get_label (GTK_BUTTON (child ("undo_button"))), "Undo");
      std::vector<std::string> answered;
      std::vector<std::string> scores { stats () };
      for (int grade_key : { 3, 1, 3, 3 })
        {
          answered.push_back (asked ());
          if (mode == std::string ("show"))
            {
              reveal ();
              grade (grade_key);
            }
          else
            type_answer (grade_key == 3 ? asked () : "?");
          scores.push_back (stats ());
          EXPECT_TRUE (can_undo ());
        }
      ASSERT_EQ (scores.back (), "Correct|Incorrect: 3|1");
      while (!answered.empty ())
        {
          undo ();
          scores.pop_back ();
          EXPECT_EQ (stats (), scores.back ());
          EXPECT_EQ (asked (), answered.back ()) << "the card answered is asked again";
          answered.pop_back ();
          if (mode == std::string ("show"))
            {
              EXPECT_TRUE (shown ("reveal_button")) << "asked from its prompt";
              EXPECT_FALSE (shown ("grade_box"));
              EXPECT_TRUE (gtk_widget_has_focus (child ("reveal_button")));
            }
          else
            {
              GtkEntry *entry = card_display_get_answer_entry (display);
              EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (entry)), "");
              EXPECT_FALSE (gtk_widget_get_visible (GTK_WIDGET (card_display_get_incorrect_message (display))));
            }
        }
      EXPECT_FALSE (can_undo ()) << "back at the start";
      undo ();
      EXPECT_EQ (stats (), "Correct|Incorrect: 0|0");

      // Leaving the quiz forgets the answers; the score stays, as it always did.
      if (mode == std::string ("show"))
        {
          reveal ();
          grade (3);
        }
      else
        type_answer (asked ());
      EXPECT_TRUE (can_undo ());
      gtk_widget_set_visible (GTK_WIDGET (scene), FALSE);
      gtk_widget_set_visible (GTK_WIDGET (scene), TRUE);
      memory_cards_game_scene_load_random_card (scene);
      EXPECT_EQ (stats (), "Correct|Incorrect: 1|0");
      EXPECT_FALSE (can_undo ());
      kf_test::destroy_windows ();
    }
}

// A card state, answered then taken back, is in the store exactly as before, column by column,
// and its log row is gone; several answers, across cards, go back one by one.
TEST_F (ScheduledGrading, UndoLeavesTheScheduleAsItWas)
{
  using R = kf::Rating;
  const std::int64_t now = 1773000000000;
  const struct
  {
    const char *state;
    std::vector<std::pair<std::int64_t, R>> answers;
  } states[] = {
    { "new", {} },
    { "learning step", { { -30 * minute, R::good } } },
    { "review", { { -20 * day, R::good }, { -20 * day + 10 * minute, R::good } } },
    { "lapse", { { -20 * day, R::good }, { -20 * day + 10 * minute, R::good }, { -20 * minute, R::again } } },
  };
  // Every column, each as SQLite holds it (its type too).
  const auto schedule_rows = [] {
    return kf_test::query_column ("SELECT quote (card_id) || ',' || quote (state) || ',' || quote (step) || ',' || "
                                  "quote (due) || ',' || quote (stability) || ',' || quote (difficulty) || ',' || "
                                  "quote (scheduled_days) || ',' || quote (reps) || ',' || quote (lapses) || ',' || "
                                  "quote (last_review) FROM schedule");
  };
  const auto log_rows = [] { return kf_test::query_column ("SELECT id || ',' || rating FROM review_log ORDER BY id"); };
  g_settings_set_boolean (settings, undo_key, TRUE);
  for (const auto &state : states)
    for (const char *mode : { "show", "type" })
      {
        SCOPED_TRACE (std::string (state.state) + ", " + mode);
        g_settings_set_string (settings, answer_mode_key, mode);
        history (now, state.answers);
        kf::set_review_clock_for_testing (now);
        const auto schedule_before = schedule_rows ();
        const auto log_before = log_rows ();
        open ();
        ASSERT_EQ (asked (), "猫");
        std::vector<std::vector<std::string>> schedules { schedule_before };
        // Twice, the second after the card came due again.
        for (int i = 0; i < 2; i++)
          {
            if (mode == std::string ("show"))
              {
                reveal ();
                click ("hard_button");
              }
            else
              type_answer ("猫");
            schedules.push_back (schedule_rows ());
            EXPECT_NE (schedules.back (), schedules[schedules.size () - 2]);
            kf::set_review_clock_for_testing (now + (i + 1) * 200 * day);
            memory_cards_game_scene_load_random_card (scene);
          }
        EXPECT_EQ (log_rows ().size (), log_before.size () + 2);
        undo ();
        EXPECT_EQ (schedule_rows (), schedules[1]);
        EXPECT_EQ (log_rows ().size (), log_before.size () + 1);
        EXPECT_EQ (asked (), "猫");
        undo ();
        EXPECT_EQ (schedule_rows (), schedule_before) << "every column as before";
        EXPECT_EQ (log_rows (), log_before);
        EXPECT_EQ (stats (), "Correct|Incorrect: 0|0");
        EXPECT_FALSE (can_undo ());
        kf_test::destroy_windows ();
      }
}

// Scheduling turned off between the answer and the undo: only the score goes back, and the card
// asked again is answered without scheduling.
TEST_F (ScheduledGrading, UndoAfterSchedulingWasTurnedOffTakesBackOnlyTheScore)
{
  g_settings_set_boolean (settings, undo_key, TRUE);
  history (0, {});
  open ();
  reveal ();
  click ("good_button");
  const auto after = kf_test::query_column ("SELECT due FROM schedule");
  ASSERT_EQ (after.size (), 1u);
  g_settings_set_boolean (settings, "is-scheduling-enabled", FALSE);
  undo ();
  EXPECT_EQ (stats (), "Correct|Incorrect: 0|0");
  EXPECT_EQ (kf_test::query_column ("SELECT due FROM schedule"), after);
  EXPECT_EQ (kf_test::query_column ("SELECT count(*) FROM review_log"), std::vector<std::string> { "1" });
  reveal ();
  EXPECT_EQ (grade_buttons (), (std::vector<std::string> { "Wrong", "Right" }));
  click ("good_button");
  EXPECT_EQ (kf_test::query_column ("SELECT count(*) FROM review_log"), std::vector<std::string> { "1" });
}

// Undo off, as it is at first: the quiz window has no Undo, keeps no answers, and leaves Ctrl+Z
// to the answer entry in either mode; score and store stay as the answer left them. Switched off
// mid-quiz, the button goes at the next card and the answers kept are forgotten.
TEST_F (ScheduledGrading, WithUndoOffThereIsNoUndoAndCtrlZTakesNothingBack)
{
  EXPECT_FALSE (g_settings_get_boolean (settings, undo_key)) << "off by default";
  const std::int64_t now = 1773000000000;
  const auto store = [] {
    auto rows = kf_test::query_column ("SELECT reps || ',' || due FROM schedule");
    for (const std::string &row : kf_test::query_column ("SELECT id || ',' || rating FROM review_log"))
      rows.push_back (row);
    return rows;
  };
  const auto answer = [&] (const std::string &mode) {
    if (mode == "show")
      {
        reveal ();
        grade (3);
      }
    else
      type_answer ("猫");
  };
  int visit = 0;
  for (const std::string mode : { "show", "type" })
    {
      SCOPED_TRACE (mode);
      g_settings_set_string (settings, answer_mode_key, mode.c_str ());
      // Each visit a year on, when the card is due again.
      kf::set_review_clock_for_testing (now + visit++ * 365 * day);
      open ();
      ASSERT_EQ (asked (), "猫");
      EXPECT_FALSE (shown ("undo_button"));
      answer (mode);
      const std::string score = stats ();
      const auto answered = store ();
      EXPECT_FALSE (ctrl_z ()) << "the key goes on to the entry";
      undo ();
      EXPECT_FALSE (shown ("undo_button"));
      EXPECT_EQ (stats (), score);
      EXPECT_EQ (store (), answered);
      // Switched on after the answer: it was not kept.
      g_settings_set_boolean (settings, undo_key, TRUE);
      EXPECT_FALSE (ctrl_z ());
      EXPECT_EQ (stats (), score);
      EXPECT_EQ (store (), answered);
      g_settings_set_boolean (settings, undo_key, FALSE);
      kf_test::destroy_windows ();
    }

  // Off between an answer and the next card.
  g_settings_set_string (settings, answer_mode_key, "show");
  g_settings_set_boolean (settings, undo_key, TRUE);
  kf::set_review_clock_for_testing (now + visit * 365 * day);
  open ();
  EXPECT_TRUE (shown ("undo_button"));
  answer ("show");
  EXPECT_TRUE (can_undo ());
  g_settings_set_boolean (settings, undo_key, FALSE);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_FALSE (shown ("undo_button"));
  g_settings_set_boolean (settings, undo_key, TRUE);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_TRUE (shown ("undo_button"));
  EXPECT_FALSE (can_undo ()) << "the answer kept before was forgotten";
  const auto answered = store ();
  EXPECT_FALSE (ctrl_z ());
  EXPECT_EQ (store (), answered);
}

// "Both ways" with scheduling: the card and its reverse are asked as two cards, each answer moves
// its own direction's schedule only, and Undo takes back the answer of the direction it was in.
TEST_F (ScheduledGrading, BothWaysTwoSchedulesEachMovedByItsOwnAnswers)
{
  g_settings_set_string (settings, direction_key, "both");
  g_settings_set_boolean (settings, undo_key, TRUE);
  history (0, {});
  const std::int64_t now = 1773000000000;
  kf::set_review_clock_for_testing (now);
  open ();
  const auto word_prompt = std::vector<std::string> {};
  const auto meaning_prompt = std::vector<std::string> { "猫" };
  std::vector<std::vector<std::string>> prompts;
  prompts.push_back (shown_texts (GTK_WIDGET (display)));
  reveal ();
  click ("good_button");
  ASSERT_TRUE (gtk_widget_get_visible (GTK_WIDGET (display))) << "the reverse is new, and asked";
  prompts.push_back (shown_texts (GTK_WIDGET (display)));
  EXPECT_EQ (std::set<std::vector<std::string>> (prompts.begin (), prompts.end ()),
             (std::set<std::vector<std::string>> { word_prompt, meaning_prompt }));
  reveal ();
  click ("easy_button");
  const std::string word_dir = prompts[0] == word_prompt ? "0" : "1";
  const std::string easy_dir = word_dir == "0" ? "1" : "0";
  EXPECT_EQ (kf_test::query_column ("SELECT rating || ' ' || direction FROM review_log ORDER BY id"),
             (std::vector<std::string> { "3 " + word_dir, "4 " + easy_dir }));
  const auto word_schedule = [] { return kf_test::query_column ("SELECT reps || ' ' || due FROM schedule"); };
  const auto meaning_schedule
      = [] { return kf_test::query_column ("SELECT reps || ' ' || due FROM meaning_schedule"); };
  const std::string good_due = "1 " + std::to_string (now + 10 * minute);
  EXPECT_EQ ((word_dir == "0" ? word_schedule () : meaning_schedule ()), std::vector<std::string> { good_due });
  const auto easy_schedule = word_dir == "0" ? meaning_schedule () : word_schedule ();
  ASSERT_EQ (easy_schedule.size (), 1u);
  EXPECT_NE (easy_schedule[0], good_due);

  // The Easy answer taken back: its direction new again, the other as it was.
  undo ();
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), prompts[1]) << "asked again the way it was asked";
  EXPECT_EQ ((word_dir == "0" ? word_schedule () : meaning_schedule ()), std::vector<std::string> { good_due });
  EXPECT_EQ ((word_dir == "0" ? meaning_schedule () : word_schedule ()), std::vector<std::string> {});
  EXPECT_EQ (kf_test::query_column ("SELECT rating || ' ' || direction FROM review_log ORDER BY id"),
             (std::vector<std::string> { "3 " + word_dir }));

  // Back to the word only: the meaning's schedule stays as it was, and is not asked.
  reveal ();
  click ("easy_button");
  const auto meaning_before = meaning_schedule ();
  g_settings_set_string (settings, direction_key, "word");
  kf::set_review_clock_for_testing (now + 365 * day);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_EQ (shown_texts (GTK_WIDGET (display)), word_prompt);
  reveal ();
  click ("good_button");
  EXPECT_EQ (meaning_schedule (), meaning_before);
}

}  // namespace
