// The Progress window against a card store with the scheduler's tables seeded directly, on a
// fixed clock: its lines, the charts' accessible descriptions, the state with no reviews; and a
// second visit after answers in the real card quiz, on the same clock.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "scenes.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/review_clock_testing.hpp"
#include "schedule/schedule_sql.hpp"
#include "schedule/schedule_store.hpp"
#include "support.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/progress/progress_scene.hpp"
#include "ui/cards/progress/progress_scene_testing.hpp"
#include "ui/cards/setup/memory_cards_setup_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "ui/menu/menu_scene.hpp"
#include "widgets/card_display/card_display.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char *no_reviews = "No reviews yet. Switch on \"Schedule reviews (spaced repetition)\" and answer a "
                                   "few cards.";

// Monday 21 December 2026, 10:00 at UTC+01:00.
GDateTime *
fixed_now ()
{
  GTimeZone *zone = g_time_zone_new_identifier ("+01:00");
  GDateTime *now = g_date_time_new (zone, 2026, 12, 21, 10, 0, 0);
  g_time_zone_unref (zone);
  return now;
}

// UTC milliseconds of a local time, calendar days from the fixed day.
std::string
at (int days, int hour, int minute = 0)
{
  GDateTime *now = fixed_now ();
  GDateTime *day = g_date_time_add_days (now, days);
  GDateTime *moment = g_date_time_add_full (day, 0, 0, 0, hour - 10, minute, 0);
  const std::string ms = std::to_string (g_date_time_to_unix (moment) * 1000);
  for (GDateTime *t : { now, day, moment })
    g_date_time_unref (t);
  return ms;
}

void
create_schedule_tables ()
{
  for (const char *statement : { kf::sql::create_schedule_table, kf::sql::create_schedule_due_index,
                                 kf::sql::create_review_log_table, kf::sql::create_review_log_time_index,
                                 kf::sql::create_review_log_card_index })
    kf_test::exec_sql (statement);
}

void
add_review (const std::string &card, const std::string &when, int rating, int state_before)
{
  kf_test::exec_sql ("INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, "
                     "scheduled_days, stability, difficulty) SELECT id, " + when + ", " + std::to_string (rating)
                     + ", " + std::to_string (state_before) + ", 0, 0, 1.0, 5.0 FROM cards WHERE hieroglyph = '"
                     + card + "'");
}

void
add_schedule (const std::string &card, int state, int scheduled_days, const std::string &due)
{
  kf_test::exec_sql ("INSERT INTO schedule SELECT id, " + std::to_string (state) + ", 0, " + due + ", 1.0, 5.0, "
                     + std::to_string (scheduled_days) + ", 1, 0, 0 FROM cards WHERE hieroglyph = '" + card + "'");
}

std::int64_t
id_of (const std::string &card)
{
  return std::stoll (kf_test::query_column ("SELECT id FROM cards WHERE hieroglyph = '" + card + "'").at (0));
}

// An answer given before the test's time, stored as the card quiz stores it.
void
answered_before (const std::string &card, const std::string &when, kf::Rating rating)
{
  kf::Connection db = kf::open_card_database ();
  const std::int64_t id = id_of (card), at = std::stoll (when);
  const kf::CardSchedule before = kf::read_schedule (db.get (), id).value_or (kf::CardSchedule {});
  ASSERT_TRUE (kf::record_review (db.get (), id, at, rating, kf::FsrsScheduler ().review (before, id, at, rating)));
}

// How the due chart names the day the card's schedule falls due on, worked out from the stored
// time: the days of the fixed zone are all 24 hours long.
std::string
due_day (const std::string &card)
{
  const std::int64_t due = std::stoll (kf_test::query_column ("SELECT due FROM schedule WHERE card_id = "
                                                              + std::to_string (id_of (card))).at (0));
  const std::int64_t day_ms = 24 * 60 * 60 * 1000;
  const std::int64_t days = (due - std::stoll (at (0, 4))) / day_ms;
  if (days == 1)
    return "tomorrow";
  GDateTime *now = fixed_now ();
  GDateTime *day = g_date_time_add_days (now, static_cast<int> (days));
  g_autofree char *text = g_date_time_format (day, "%-d %b");
  g_date_time_unref (day);
  g_date_time_unref (now);
  return text;
}

GtkWidget *
child (gpointer scene, const char *id)
{
  return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_PROGRESS_SCENE, id));
}

std::string
label (gpointer scene, const char *id)
{
  return gtk_label_get_text (GTK_LABEL (child (scene, id)));
}

bool
shown (gpointer scene, const char *id)
{
  return gtk_widget_get_visible (child (scene, id));
}

// The chart's accessible description, or what differs from it.
::testing::AssertionResult
described_as (gpointer scene, const char *chart, const std::string &description)
{
  g_autofree char *differs = gtk_test_accessible_check_property (GTK_ACCESSIBLE (child (scene, chart)),
                                                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                                 description.c_str ());
  if (differs == nullptr)
    return ::testing::AssertionSuccess ();
  return ::testing::AssertionFailure () << chart << " is described as \"" << differs << "\"";
}

class ProgressWindow : public testing::Test
{
protected:
  void SetUp () override
  {
    kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "" }, { "犬", "いぬ", "dog", "1", "" },
                           { "鳥", "とり", "bird", "1", "" }, { "魚", "さかな", "fish", "1", "" },
                           { "木", "き", "tree", "0", "" } });
    // The cards have no picture: the quiz asks them, and the window counts them, by their meaning.
    g_autoptr (GSettings) settings = kf::open_quiz_settings ();
    g_settings_set_boolean (settings, "is-meaning-prompt-enabled", TRUE);
    now = fixed_now ();
  }
  void TearDown () override
  {
    kf_test::destroy_windows ();
    kf_test::exec_sql ("DROP TRIGGER IF EXISTS schedule_follows_card; DROP TABLE IF EXISTS schedule; "
                       "DROP TABLE IF EXISTS review_log");
    kf::set_review_clock_for_testing (std::nullopt);
    g_autoptr (GSettings) settings = kf::open_quiz_settings ();
    g_settings_reset (settings, "is-scheduling-enabled");
    g_settings_reset (settings, "is-meaning-prompt-enabled");
    g_date_time_unref (now);
  }

  ProgressScene *open ()
  {
    ProgressScene *scene = progress_scene_new (kf_test::application ());
    progress_scene_set_now (scene, now);
    progress_scene_load (scene);
    gtk_window_present (GTK_WINDOW (scene));
    return scene;
  }

  GDateTime *now;
};

TEST_F (ProgressWindow, ShowsTheCountsTheRetentionAndDescribesBothCharts)
{
  create_schedule_tables ();
  add_schedule ("猫", 2, 30, at (-2, 9));  // mature, overdue: today's bar
  add_schedule ("犬", 2, 5, at (1, 12));   // young, tomorrow
  add_schedule ("鳥", 3, 0, at (0, 11));   // relearning: young, today
  add_review ("猫", at (0, 9), 3, 2);
  add_review ("犬", at (0, 9, 5), 3, 2);
  add_review ("鳥", at (0, 9, 10), 1, 2);  // a lapse
  add_review ("鳥", at (0, 9, 20), 3, 3);  // its relearning step: an answer, not retention
  add_review ("犬", at (-1, 20), 3, 0);    // a new card's first answer
  add_review ("猫", at (-3, 3, 30), 3, 2); // before 04:00: the day before
  add_review ("犬", at (-10, 12), 1, 2);   // in the month, not the week

  ProgressScene *scene = open ();
  ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (scene))) << "both charts drawn";
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (scene)), "Progress");
  EXPECT_EQ (label (scene, "counts_label"), "Learning: 4 · New: 1 · Young: 2 · Mature: 1");
  EXPECT_EQ (label (scene, "retention_label"),
             "Right on the first try, last 7 days: 75 % (3 of 4) · last 30 days: 60 % (3 of 5)");
  EXPECT_TRUE (described_as (scene, "answers_chart",
                             "Answers in the last 30 days: today 3 right, 1 wrong; yesterday 1 right, 0 wrong; "
                             "17 Dec 1 right, 0 wrong; 11 Dec 0 right, 1 wrong; no answers on the other 26 days."));
  EXPECT_TRUE (described_as (scene, "due_chart",
                             "Cards due in the next 30 days: today 2 (overdue included); tomorrow 1; "
                             "none on the other 28 days."));
  EXPECT_TRUE (shown (scene, "charts"));
  EXPECT_FALSE (shown (scene, "no_reviews_label"));
  EXPECT_STREQ (gtk_button_get_label (progress_scene_get_back_button (scene)), "go back");
}

// The year at a glance, for a seeded log with scheduling on: the calendar's description and the
// days in a row, the focus moved between its days by the arrow keys telling each; with
// scheduling off neither shows.
TEST_F (ProgressWindow, TheYearOfReviewsAndTheDaysInARow)
{
  create_schedule_tables ();
  for (int minute : { 0, 1, 2 })
    add_review ("猫", at (0, 9, minute), 3, 2);            // today, 3
  add_review ("犬", at (0, 3, 30), 3, 2);                  // before 04:00: yesterday
  add_review ("犬", at (-2, 12), 3, 2);
  for (int minute = 0; minute < 7; ++minute)
    add_review ("鳥", at (-40, 12, minute), minute % 2 ? 3 : 1, 2);  // the busiest day, 7
  for (int day : { -4, -5, -6, -7 })
    add_review ("魚", at (day, 12), 3, 2);                 // a run of 4 before a gap
  add_review ("魚", at (-400, 12), 3, 2);                  // before the calendar: only in the longest run
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);

  ProgressScene *scene = open ();
  ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (scene)));
  EXPECT_TRUE (shown (scene, "year"));
  EXPECT_EQ (label (scene, "streak_label"), "Days in a row: 3 (longest: 4)");
  const std::string summary
    = "Reviews in the last 365 days: 8 days studied; the busiest Wed 11 Nov 2026 with 7 reviews.";
  gtk_widget_grab_focus (GTK_WIDGET (progress_scene_get_back_button (scene)));
  EXPECT_TRUE (described_as (scene, "calendar", summary));

  // Today first, then a day back, a week back and on to the first day, each told in turn.
  GtkWidget *calendar = child (scene, "calendar");
  gtk_widget_grab_focus (calendar);
  ASSERT_TRUE (gtk_widget_has_focus (calendar));
  EXPECT_TRUE (described_as (scene, "calendar", "Mon 21 Dec 2026: 3 reviews. " + summary));
  const struct { guint key; const char *day; } steps[] = {
    { GDK_KEY_Up, "Sun 20 Dec 2026: 1 review" }, { GDK_KEY_Up, "Sat 19 Dec 2026: 1 review" },
    { GDK_KEY_Left, "Sat 12 Dec 2026: no reviews" }, { GDK_KEY_Home, "Mon 22 Dec 2025: no reviews" },
  };
  for (const auto &step : steps)
    {
      GListModel *controllers = gtk_widget_observe_controllers (calendar);
      for (guint i = 0; i < g_list_model_get_n_items (controllers); ++i)
        {
          GObject *controller = G_OBJECT (g_list_model_get_item (controllers, i));
          gboolean handled = FALSE;
          if (GTK_IS_EVENT_CONTROLLER_KEY (controller))
            g_signal_emit_by_name (controller, "key-pressed", step.key, 0U, static_cast<GdkModifierType> (0), &handled);
          g_object_unref (controller);
        }
      g_object_unref (controllers);
      EXPECT_TRUE (described_as (scene, "calendar", std::string (step.day) + ". " + summary)) << step.day;
    }
  gtk_window_destroy (GTK_WINDOW (scene));

  g_settings_set_boolean (settings, "is-scheduling-enabled", FALSE);
  scene = open ();
  ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (scene)));
  EXPECT_TRUE (shown (scene, "charts")) << "the reviews made are still charted";
  EXPECT_FALSE (shown (scene, "year")) << "neither the calendar nor the days in a row without scheduling";
}

// Without the scheduler's tables, and with them but empty: the window says how to get reviews
// instead of showing empty charts, and leaves the store as it was.
TEST_F (ProgressWindow, NoReviewsYet)
{
  for (bool tables : { false, true })
    {
      SCOPED_TRACE (tables ? "empty tables" : "no tables");
      if (tables)
        create_schedule_tables ();
      ProgressScene *scene = open ();
      ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (scene)));
      EXPECT_EQ (label (scene, "counts_label"), "Learning: 4 · New: 4 · Young: 0 · Mature: 0");
      EXPECT_TRUE (shown (scene, "no_reviews_label"));
      EXPECT_EQ (label (scene, "no_reviews_label"), no_reviews);
      EXPECT_FALSE (shown (scene, "charts"));
      EXPECT_EQ (kf_test::query_column ("SELECT count (*) FROM sqlite_master WHERE name IN ('schedule', 'review_log')"),
                 std::vector<std::string> { tables ? "2" : "0" });
      gtk_window_destroy (GTK_WINDOW (scene));
    }
}

// The Progress window counts the cards the quiz can ask, as its "Due" line does: a learning card
// without a picture only while such cards are asked by their meaning.
TEST_F (ProgressWindow, CountsTheCardsTheQuizCanAskAsItsDueLineDoes)
{
  kf::make_folders (kf::images_path ());
  kf_test::write_png (kf::images_path () + "a.png");
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "a.png" }, { "犬", "いぬ", "dog", "1", "" },
                         { "鳥", "とり", "bird", "1", "a.png" }, { "魚", "さかな", "fish", "1", "" } });
  create_schedule_tables ();
  add_schedule ("猫", 2, 5, at (-1, 9));   // overdue
  add_schedule ("犬", 2, 30, at (-1, 9));  // overdue, no picture
  add_review ("猫", at (-6, 9), 3, 2);
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);
  kf::set_review_clock_for_testing (g_date_time_to_unix (now) * 1000);

  const struct
  {
    bool meaning_prompt;
    const char *counts;
    const char *due_today;
    const char *quiz_line;
  } cases[] = {
    { false, "Learning: 2 · New: 1 · Young: 1 · Mature: 0", "today 1", "Due: 1 · New: 1" },
    { true, "Learning: 4 · New: 2 · Young: 1 · Mature: 1", "today 2", "Due: 2 · New: 2" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.meaning_prompt ? "asked by their meaning" : "only cards with a picture");
      g_settings_set_boolean (settings, "is-meaning-prompt-enabled", c.meaning_prompt);
      ProgressScene *scene = open ();
      EXPECT_EQ (label (scene, "counts_label"), c.counts);
      EXPECT_TRUE (described_as (scene, "due_chart", std::string ("Cards due in the next 30 days: ") + c.due_today
                                                       + " (overdue included); none on the other 29 days."));
      MemoryCardsGameScene *quiz = memory_cards_game_scene_new (kf_test::application ());
      EXPECT_EQ (gtk_label_get_text (GTK_LABEL (gtk_widget_get_template_child (
                   GTK_WIDGET (quiz), KF_TYPE_MEMORY_CARDS_GAME_SCENE, "due_new_label"))),
                 std::string (c.quiz_line));
      gtk_window_destroy (GTK_WINDOW (quiz));
      gtk_window_destroy (GTK_WINDOW (scene));
    }
}

// Counting happens on arrival: answers given in the card quiz between two visits, with
// scheduling on, are there on the second, each where the quiz's own log row puts it.
TEST_F (ProgressWindow, AVisitAfterAnswersInTheCardQuizShowsThem)
{
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);
  kf::set_review_clock_for_testing (g_date_time_to_unix (now) * 1000);

  GtkApplication *app = gtk_application_new ("org.brimvex.kotoba-flashdeck.progress", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE (g_application_register (G_APPLICATION (app), nullptr, nullptr));
  kf::build_scenes (app, nullptr);
  auto *setup = KF_MEMORY_CARDS_SETUP_SCENE (gtk_application_get_window_by_id (app, kf::scene::memory_cards_setup));
  auto *quiz = gtk_application_get_window_by_id (app, kf::scene::memory_cards_game);
  auto *scene = KF_PROGRESS_SCENE (gtk_application_get_window_by_id (app, kf::scene::progress));
  ASSERT_NE (scene, nullptr);
  progress_scene_set_now (scene, now);

  g_signal_emit_by_name (memory_cards_setup_scene_get_progress_button (setup), "clicked");
  ASSERT_TRUE (gtk_widget_get_visible (GTK_WIDGET (scene)));
  EXPECT_TRUE (shown (scene, "no_reviews_label"));
  g_signal_emit_by_name (progress_scene_get_back_button (scene), "clicked");
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (setup)));

  // 鳥 learnt four days ago: right twice, ten minutes apart, out of its learning steps and due
  // two days later, so it is the quiz's first card now. The others were never asked.
  answered_before ("鳥", at (-4, 9), kf::Rating::good);
  answered_before ("鳥", at (-4, 9, 10), kf::Rating::good);

  // The overdue 鳥 right, then a new card wrong.
  g_signal_emit_by_name (memory_cards_setup_scene_get_start_button (setup), "clicked");
  ASSERT_TRUE (gtk_widget_get_visible (GTK_WIDGET (quiz)));
  auto *display = KF_CARD_DISPLAY (gtk_widget_get_template_child (GTK_WIDGET (quiz), KF_TYPE_MEMORY_CARDS_GAME_SCENE,
                                                                  "card_display"));
  GtkEntry *entry = card_display_get_answer_entry (display);
  EXPECT_EQ (kf_test::string_property (display, "hieroglyph"), "鳥");
  gtk_editable_set_text (GTK_EDITABLE (entry), "鳥");
  g_signal_emit_by_name (entry, "activate");
  const std::string asked = kf_test::string_property (display, "hieroglyph");
  EXPECT_TRUE (asked == "猫" || asked == "犬" || asked == "魚") << "a new card, not " << asked;
  gtk_editable_set_text (GTK_EDITABLE (entry), "?");
  g_signal_emit_by_name (entry, "activate");
  g_signal_emit_by_name (memory_cards_game_scene_get_back_button (KF_MEMORY_CARDS_GAME_SCENE (quiz)), "clicked");

  g_signal_emit_by_name (memory_cards_setup_scene_get_progress_button (setup), "clicked");
  ASSERT_TRUE (gtk_widget_get_visible (GTK_WIDGET (scene)));
  EXPECT_FALSE (shown (scene, "no_reviews_label"));
  EXPECT_TRUE (shown (scene, "charts"));
  EXPECT_EQ (label (scene, "counts_label"), "Learning: 4 · New: 2 · Young: 2 · Mature: 0");
  EXPECT_EQ (label (scene, "retention_label"),
             "Right on the first try, last 7 days: 100 % (1 of 1) · last 30 days: 100 % (1 of 1)");
  EXPECT_TRUE (described_as (scene, "answers_chart",
                             "Answers in the last 30 days: today 1 right, 1 wrong; 17 Dec 2 right, 0 wrong; "
                             "no answers on the other 28 days."));
  // The new card again in a minute; 鳥 on the day its fuzzed interval ends.
  EXPECT_TRUE (described_as (scene, "due_chart",
                             "Cards due in the next 30 days: today 1 (overdue included); " + due_day ("鳥")
                               + " 1; none on the other 28 days."));

  while (GList *windows = gtk_application_get_windows (app))
    gtk_window_destroy (GTK_WINDOW (windows->data));
  g_object_unref (app);
}

}  // namespace
