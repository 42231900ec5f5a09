// The card quiz with scheduling on, against a prepared store and on a clock the test sets:
// the due cards first, the earliest due first, then new cards within the day's allowance,
// counted from 04:00 local time; the wait for the next card in place of the card, with the
// score; the "Due · New" line after every answer; and with the option off, nothing scheduled.
#include "data_paths.hpp"
#include "db.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/review_clock_testing.hpp"
#include "schedule/schedule_store.hpp"
#include "support.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/card_display/card_display.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr std::int64_t minute = kf::ms_per_minute;

std::int64_t
local_time (int year, int month, int day, int hour, int minutes)
{
  g_autoptr (GTimeZone) zone = g_time_zone_new_local ();
  g_autoptr (GDateTime) t = g_date_time_new (zone, year, month, day, hour, minutes, 0);
  return g_date_time_to_unix (t) * 1000;
}

class ScheduledQuiz : public testing::Test
{
protected:
  void SetUp () override
  {
    kf::make_folders (kf::images_path ());
    kf_test::write_png (kf::images_path () + "a.png");
    kf_test::exec_sql ("DROP TRIGGER IF EXISTS schedule_follows_card; DROP TABLE IF EXISTS schedule; "
                       "DROP TABLE IF EXISTS review_log;");
    g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);
  }
  void TearDown () override
  {
    kf_test::destroy_windows ();
    kf::set_review_clock_for_testing (std::nullopt);
    g_settings_reset (settings, "is-scheduling-enabled");
    g_settings_reset (settings, "new-cards-per-day");
    g_settings_reset (settings, "is-meaning-prompt-enabled");
    g_object_unref (settings);
  }

  void set_clock (std::int64_t now)
  {
    kf::set_review_clock_for_testing (now);
    clock = now;
  }

  // Each card has a picture; the word is its translation in capitals, so answers are easy to type.
  void cards (std::initializer_list<const char *> words)
  {
    std::vector<kf_test::TestCard> rows;
    for (const char *word : words)
      rows.push_back ({ word, "", word, "1", "a.png" });
    kf_test::fill_cards (rows);
  }

  std::int64_t id_of (const std::string &word)
  {
    return std::stoll (kf_test::query_column ("SELECT id FROM cards WHERE hieroglyph = '" + word + "'").at (0));
  }

  // An answer given earlier, as the quiz stores it.
  void answered (const std::string &word, std::int64_t at, kf::Rating rating)
  {
    kf::Connection db = kf::open_card_database ();
    const std::int64_t id = id_of (word);
    const kf::CardSchedule before = kf::read_schedule (db.get (), id).value_or (kf::CardSchedule {});
    ASSERT_TRUE (kf::record_review (db.get (), id, at, rating, kf::FsrsScheduler ().review (before, id, at, rating)));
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
  std::string label (const char *id) { return gtk_label_get_text (GTK_LABEL (child (id))); }
  bool shown (const char *id) { return gtk_widget_get_visible (child (id)); }

  // The word asked, or "" when no card is on show.
  std::string asked ()
  {
    if (!gtk_widget_get_visible (GTK_WIDGET (display)))
      return "";
    g_autofree char *word = nullptr;
    g_object_get (display, "hieroglyph", &word, nullptr);
    return word;
  }

  void answer (bool right)
  {
    GtkEntry *entry = card_display_get_answer_entry (display);
    gtk_editable_set_text (GTK_EDITABLE (entry), right ? asked ().c_str () : "?");
    g_signal_emit_by_name (entry, "activate");
  }

  std::string waiting ()
  {
    EXPECT_FALSE (shown ("card_display"));
    EXPECT_TRUE (shown ("stats_label")) << "the score stays while nothing is due";
    EXPECT_FALSE (shown ("no_cards_label"));
    return shown ("nothing_due_label") ? label ("nothing_due_label") : "<not shown>";
  }

  GSettings *settings = kf::open_quiz_settings ();
  std::int64_t clock = 0;
  MemoryCardsGameScene *scene = nullptr;
  CardDisplay *display = nullptr;
};

TEST_F (ScheduledQuiz, DueCardsFirstEarliestFirstThenNewThenTheWait)
{
  const std::int64_t t = local_time (2026, 3, 10, 15, 0);
  cards ({ "A", "B", "C", "D" });
  answered ("A", t - 30 * minute, kf::Rating::good);   // due 20 minutes ago
  answered ("B", t - 10 * minute, kf::Rating::again);  // due 9 minutes ago
  answered ("C", t, kf::Rating::good);                 // due in 10 minutes
  set_clock (t);
  open ();
  EXPECT_EQ (asked (), "A");
  EXPECT_TRUE (shown ("due_new_label"));
  EXPECT_EQ (label ("due_new_label"), "Due: 2 · New: 1");

  answer (true);  // A leaves its steps for days
  EXPECT_EQ (asked (), "B");
  EXPECT_EQ (label ("due_new_label"), "Due: 1 · New: 1");
  answer (false);  // B again in a minute
  EXPECT_EQ (asked (), "D");
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 1");
  answer (true);
  EXPECT_EQ (waiting (), "Nothing is due now. The next card is due in 1 minute.");
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 0");
  EXPECT_EQ (label ("stats_label"), "Correct|Incorrect: 2|1");
  EXPECT_EQ (gtk_window_get_focus (GTK_WINDOW (scene)), child ("back_button"));

  // Each answer wrote its schedule and its row of the log: Good, Again, Good.
  const std::string answered_now = "SELECT rating FROM review_log WHERE reviewed_at = " + std::to_string (t)
                                   + " AND card_id <> " + std::to_string (id_of ("C")) + " ORDER BY id";
  EXPECT_EQ (kf_test::query_column ("SELECT group_concat(rating) FROM (" + answered_now + ")"),
             (std::vector<std::string> { "3,1,3" }));

  // A second before B is due it still waits; once due, the window asks it by itself.
  set_clock (t + minute - 1000);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_EQ (waiting (), "Nothing is due now. The next card is due in 1 minute.");
  set_clock (t + minute);
  EXPECT_TRUE (kf_test::iterate_until ([&] { return asked () == "B"; }, "B asked once due"));
  set_clock (t + 10 * minute);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_EQ (asked (), "B") << "B was due first";
  EXPECT_EQ (label ("due_new_label"), "Due: 3 · New: 0");
}

TEST_F (ScheduledQuiz, NewCardsAtMostTheDailyAllowanceCountedFromFourInTheMorning)
{
  g_settings_set_uint (settings, "new-cards-per-day", 1);
  cards ({ "A", "B", "C" });
  const std::int64_t early = local_time (2026, 3, 10, 3, 30);
  set_clock (early);
  open ();
  const std::string first = asked ();
  ASSERT_NE (first, "");
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 1");
  answer (true);  // due at 03:40
  EXPECT_EQ (waiting (), "Nothing is due now. The next card is due in 10 minutes.");
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 0");

  set_clock (local_time (2026, 3, 10, 3, 59));
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_EQ (asked (), first);
  EXPECT_EQ (label ("due_new_label"), "Due: 1 · New: 0");
  answer (true);  // due in days; the next new card comes with the day that starts at 04:00
  EXPECT_EQ (waiting (), "Nothing is due now. The next card is due in 1 minute.");

  set_clock (local_time (2026, 3, 10, 4, 0));
  memory_cards_game_scene_load_random_card (scene);
  const std::string second = asked ();
  EXPECT_NE (second, "");
  EXPECT_NE (second, first);
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 1");

  // The allowance is read again before every card.
  g_settings_set_uint (settings, "new-cards-per-day", 3);
  answer (true);
  EXPECT_NE (asked (), "");
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 1");
  g_settings_set_uint (settings, "new-cards-per-day", 0);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_EQ (waiting (), "Nothing is due now. The next card is due in 10 minutes.");
}

// A schedule another program wrote with a negative stability: its answer came out as NaN, which
// the store refused, and that ended the program. The card starts over as a new card's.
TEST_F (ScheduledQuiz, ADamagedScheduleStartsOverAsANewCards)
{
  const std::int64_t t = local_time (2026, 3, 10, 15, 0);
  cards ({ "A" });
  answered ("A", t - 30 * minute, kf::Rating::good);
  answered ("A", t - 20 * minute, kf::Rating::good);  // out of its steps, due in days
  kf_test::exec_sql ("UPDATE schedule SET stability = -2.5");
  set_clock (t + 5 * kf::ms_per_day);
  open ();
  EXPECT_EQ (asked (), "A");
  EXPECT_EQ (label ("due_new_label"), "Due: 1 · New: 0");
  testing::internal::CaptureStdout ();
  answer (true);
  const std::string said = testing::internal::GetCapturedStdout ();
  EXPECT_NE (said.find ("The schedule of card " + std::to_string (id_of ("A")) + " is damaged"), std::string::npos)
    << said;
  // Good on a new card: its second learning step, in ten minutes.
  EXPECT_EQ (kf_test::query_column ("SELECT state || ' ' || step || ' ' || reps || ' ' || (due - "
                                    + std::to_string (clock) + ") FROM schedule"),
             (std::vector<std::string> { "1 1 1 600000" }));
  EXPECT_EQ (waiting (), "Nothing is due now. The next card is due in 10 minutes.");
}

TEST_F (ScheduledQuiz, CandidatesAreTheCardsTheQuizCanAsk)
{
  // Learning without a picture: asked by its meaning only with that option.
  kf_test::fill_cards ({ { "犬", "いぬ", "dog", "1", {} }, { "鳥", "とり", "bird", "0", "a.png" } });
  set_clock (local_time (2026, 3, 10, 12, 0));
  open ();
  EXPECT_EQ (asked (), "");
  EXPECT_TRUE (shown ("no_cards_label"));
  EXPECT_FALSE (shown ("nothing_due_label"));
  EXPECT_FALSE (shown ("due_new_label"));
  g_settings_set_boolean (settings, "is-meaning-prompt-enabled", TRUE);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_EQ (asked (), "犬");
  EXPECT_EQ (label ("due_new_label"), "Due: 0 · New: 1");
}

TEST_F (ScheduledQuiz, WithTheOptionOffNothingIsScheduledOrStored)
{
  g_settings_set_boolean (settings, "is-scheduling-enabled", FALSE);
  cards ({ "A" });
  const std::vector<std::string> schema = kf_test::query_column ("SELECT name FROM sqlite_master ORDER BY name");
  open ();
  EXPECT_EQ (asked (), "A");
  EXPECT_FALSE (shown ("due_new_label"));
  answer (true);
  answer (false);
  EXPECT_EQ (asked (), "A");
  EXPECT_EQ (kf_test::query_column ("SELECT name FROM sqlite_master ORDER BY name"), schema);

  // Turned on, then off again while a card is asked: that card's answer moves nothing.
  g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);
  memory_cards_game_scene_load_random_card (scene);
  EXPECT_TRUE (shown ("due_new_label"));
  g_settings_set_boolean (settings, "is-scheduling-enabled", FALSE);
  answer (true);
  EXPECT_FALSE (shown ("due_new_label"));
  EXPECT_EQ (kf_test::query_column ("SELECT name FROM sqlite_master ORDER BY name"), schema);
}

}  // namespace
