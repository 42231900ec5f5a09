// Fitting the scheduler to the learner's reviews in the Progress window, on a seeded log of a
// simulated learner: the line of what it learns from, the fit on its worker held and cancelled,
// the figures against the core's own, "Use these parameters" and the next answer spaced by them,
// "Keep the current ones", "Reset to the default parameters", a setting that is not 21 usable
// numbers, too few reviews, and nothing of it without scheduling.
#include "card_helpers.hpp"
#include "db.hpp"
#include "i18n.hpp"
#include "schedule/fsrs_fit.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/review_clock.hpp"
#include "schedule/review_clock_testing.hpp"
#include "schedule/schedule_store.hpp"
#include "simulated_learner.hpp"
#include "support.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "ui/cards/progress/progress_scene.hpp"
#include "ui/cards/progress/progress_scene_testing.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "widgets/card_display/card_display.hpp"

#include "worker_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t day = kf::ms_per_day;

using kf_test::Gate;

class FitWindow : public testing::Test
{
protected:
  void SetUp () override
  {
    kf_test::fill_cards ({{"猫", "ねこ", "cat", "1", ""}});
    card_id = std::stoll (kf_test::query_column ("SELECT id FROM cards").at (0));
    g_settings_set_boolean (settings, "is-meaning-prompt-enabled", TRUE);
    g_settings_set_boolean (settings, "is-scheduling-enabled", TRUE);
    g_settings_set_string (settings, "answer-mode", "type");
    kf::Connection db = kf::open_card_database ();
    kf::create_schedule_tables (db.get ());
  }
  void TearDown () override
  {
    gate.open ();
    kf_test::destroy_windows ();
    kf_test::exec_sql ("DROP TRIGGER IF EXISTS schedule_follows_card; DROP TABLE IF EXISTS schedule; "
                       "DROP TABLE IF EXISTS review_log");
    kf::set_review_clock_for_testing (std::nullopt);
    for (const char *key : {"is-scheduling-enabled", "is-meaning-prompt-enabled", "answer-mode", "fsrs-parameters"})
      g_settings_reset (settings, key);
    g_object_unref (settings);
  }

  // A simulated learner's log of `cards` cards (none of them the store's card), two bad rows
  // (a rating of 7 and a review after now), and the store's card learnt 20 days before now.
  void seed (int cards, int reviews_per_card)
  {
    const auto rows = kf::testing::simulate_learner (kf::testing::learner_parameters (7), 7, cards, reviews_per_card);
    std::int64_t last = kf::testing::simulation_start;
    std::string sql = "BEGIN;";
    for (const auto &r : rows)
      {
        sql += "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days, "
               "stability, difficulty, direction) VALUES ("
               + std::to_string (r.card_id + 100000) + ", " + std::to_string (r.reviewed_at) + ", "
               + std::to_string (r.rating) + ", " + std::to_string (r.state_before) + ", 0, 0, "
               + std::to_string (r.stability) + ", " + std::to_string (r.difficulty) + ", 0);";
        last = std::max (last, r.reviewed_at);
      }
    now = last + 30 * day;
    sql += "INSERT INTO review_log (card_id, reviewed_at, rating, state_before, elapsed_days, scheduled_days, "
           "stability, difficulty) VALUES (200000, "
           + std::to_string (now - 2 * day)
           + ", 7, 0, 0, 0, 1, 5), "
             "(200001, "
           + std::to_string (now + day) + ", 3, 0, 0, 0, 1, 5);COMMIT;";
    kf_test::exec_sql (sql);
    kf::Connection db = kf::open_card_database ();
    for (const std::int64_t at : {now - 20 * day, now - 20 * day + 10 * kf::ms_per_minute})
      {
        const kf::CardSchedule before = kf::read_schedule (db.get (), card_id).value_or (kf::CardSchedule{});
        ASSERT_TRUE (kf::record_review (db.get (), card_id, at, kf::Rating::good,
                                        kf::FsrsScheduler ().review (before, card_id, at, kf::Rating::good)));
      }
    kf::set_review_clock_for_testing (now);
  }

  // The log's items as the core reads them, at the same time.
  kf::FitItems items ()
  {
    kf::Connection db = kf::open_card_database ();
    GTimeZone *zone = g_time_zone_new_local ();
    kf::FitItems fit_items = kf::build_fit_items (kf::read_logged_reviews (db.get ()), now, zone);
    g_time_zone_unref (zone);
    return fit_items;
  }

  ProgressScene *open ()
  {
    scene = progress_scene_new (kf_test::application ());
    progress_scene_load (scene);
    gtk_window_present (GTK_WINDOW (scene));
    EXPECT_TRUE (kf_test::iterate_until ([this] { return !progress_scene_is_working (scene); }, "the reviews counted"));
    return scene;
  }
  GtkWidget *child (const char *id)
  {
    return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (scene), KF_TYPE_PROGRESS_SCENE, id));
  }
  std::string text (const char *id) { return gtk_label_get_text (GTK_LABEL (child (id))); }
  bool shown (const char *id) { return gtk_widget_get_visible (child (id)); }
  bool sensitive (const char *id) { return gtk_widget_get_sensitive (child (id)); }
  void click (const char *id) { g_signal_emit_by_name (child (id), "clicked"); }
  void fit ()
  {
    click ("fit_button");
    ASSERT_TRUE (kf_test::iterate_until ([this] { return !progress_scene_is_working (scene); }, "the fit's end"));
  }
  std::vector<double> stored ()
  {
    g_autoptr (GVariant) value = g_settings_get_value (settings, "fsrs-parameters");
    gsize count = 0;
    const auto *values = static_cast<const double *> (g_variant_get_fixed_array (value, &count, sizeof (double)));
    return std::vector<double> (values, values + count);
  }
  // The widgets Tab reaches from the window's first, once round.
  std::set<GtkWidget *> tab_chain ()
  {
    std::set<GtkWidget *> reached;
    for (int i = 0; i < 40; ++i)
      {
        gtk_widget_child_focus (GTK_WIDGET (scene), GTK_DIR_TAB_FORWARD);
        if (GtkWidget *focus = gtk_window_get_focus (GTK_WINDOW (scene)))
          reached.insert (focus);
      }
    return reached;
  }

  GSettings *settings = kf::open_quiz_settings ();
  Gate gate{3};
  ProgressScene *scene = nullptr;
  std::int64_t card_id = -1;
  std::int64_t now = 0;
};

// The line before a fit, the fit held on its worker with the window drawing, Tab reaching the
// new controls, and Cancel leaving everything as it was.
TEST_F (FitWindow, TheLineTheProgressAndCancel)
{
  seed (60, 8);
  const kf::FitItems expected = items ();
  ASSERT_GE (expected.item_count, kf::fit_minimum_items_for_all);
  ASSERT_EQ (expected.left_out.total (), 2u);
  open ();
  ASSERT_TRUE (shown ("fit"));
  EXPECT_EQ (text ("fit_line"), "Fitting can learn from " + std::to_string (expected.item_count)
                                  + " reviews in your log. 2 rows were left out as bad.");
  EXPECT_FALSE (shown ("fit_progress_row"));
  EXPECT_FALSE (sensitive ("reset_button")) << "no fitted parameters in use";
  const std::set<GtkWidget *> before = tab_chain ();
  EXPECT_TRUE (before.count (child ("fit_button")));

  progress_scene_set_fit_hook (scene, [this] { gate.hold (); });
  click ("fit_button");
  ASSERT_TRUE (kf_test::iterate_until ([this] { return gate.reached (); }, "the fit held after two steps"));
  ASSERT_TRUE (
    kf_test::
      iterate_until ([this] { return gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (child ("fit_progress"))) > 0; },
                     "the progress bar moved"));
  EXPECT_TRUE (kf_test::next_frame (GTK_WIDGET (scene))) << "the window draws while the fit works";
  EXPECT_TRUE (shown ("fit_progress_row"));
  EXPECT_FALSE (sensitive ("fit_button"));
  EXPECT_FALSE (sensitive ("reset_button"));
  g_autofree char *differs = gtk_test_accessible_check_property (GTK_ACCESSIBLE (child ("fit_progress")),
                                                                 GTK_ACCESSIBLE_PROPERTY_LABEL, "Fitting progress");
  EXPECT_EQ (differs, nullptr) << differs;
  EXPECT_TRUE (tab_chain ().count (child ("fit_cancel_button")));
  EXPECT_EQ (gtk_button_get_label (GTK_BUTTON (child ("fit_cancel_button"))), std::string ("Cancel"));

  click ("fit_cancel_button");
  gate.open ();
  ASSERT_TRUE (kf_test::iterate_until ([this] { return !progress_scene_is_working (scene); }, "the fit cancelled"));
  EXPECT_EQ (text ("fit_result"), "Fitting cancelled: the parameters are as they were.");
  EXPECT_FALSE (shown ("fit_progress_row"));
  EXPECT_FALSE (shown ("fit_choice"));
  EXPECT_TRUE (sensitive ("fit_button"));
  EXPECT_TRUE (stored ().empty ());
}

// A whole fit: the figures are the core's for the parameters in use and the fitted ones; Keep
// stores nothing; Use stores the fitted parameters and the quiz's next answer is spaced by them;
// Reset goes back to the defaults.
TEST_F (FitWindow, FiguresThenKeepUseAndReset)
{
  seed (60, 8);
  const kf::FitItems log = items ();
  const kf::FitOutcome outcome = kf::fit_parameters (log);
  ASSERT_EQ (outcome.kind, kf::FitKind::all_parameters);
  ASSERT_NE (outcome.parameters, kf::fsrs6_default_parameters);
  const kf::FitEvaluation current = kf::evaluate_parameters (log, kf::fsrs6_default_parameters);
  const kf::FitEvaluation fitted = kf::evaluate_parameters (log, outcome.parameters);
  EXPECT_LT (fitted.log_loss, current.log_loss);
  const std::string figures
    = kf::format_text ("Log loss: %.4f with the current parameters, %.4f with the fitted ones.\n"
                       "RMSE (bins): %.4f with the current parameters, %.4f with the fitted ones.",
                       current.log_loss, fitted.log_loss, current.rmse_bins, fitted.rmse_bins);
  open ();

  fit ();
  EXPECT_EQ (text ("fit_result"), figures);
  ASSERT_TRUE (shown ("fit_choice"));
  EXPECT_TRUE (gtk_widget_has_focus (child ("use_button")));
  const std::set<GtkWidget *> chain = tab_chain ();
  EXPECT_TRUE (chain.count (child ("use_button")));
  EXPECT_TRUE (chain.count (child ("keep_button")));
  click ("keep_button");
  EXPECT_EQ (text ("fit_result"), "The current parameters stay.");
  EXPECT_FALSE (shown ("fit_choice"));
  EXPECT_TRUE (stored ().empty ());
  EXPECT_FALSE (sensitive ("reset_button"));

  fit ();
  EXPECT_EQ (text ("fit_result"), figures) << "the same log, the same fit";
  click ("use_button");
  EXPECT_EQ (stored (), std::vector<double> (outcome.parameters.begin (), outcome.parameters.end ()));
  EXPECT_EQ (text ("fit_result"), "The fitted parameters are used from the next answer on. The cards' schedules "
                                  "are as they were until their next review.");
  EXPECT_TRUE (sensitive ("reset_button"));
  EXPECT_TRUE (tab_chain ().count (child ("reset_button")));
  EXPECT_EQ (kf::read_card_quiz_options (settings).parameters, outcome.parameters);

  // A fit measured against the parameters now in use: the fitted ones on both sides.
  fit ();
  EXPECT_EQ (text ("fit_result"),
             kf::format_text ("Log loss: %.4f with the current parameters, %.4f with the fitted ones.\n"
                              "RMSE (bins): %.4f with the current parameters, %.4f with the fitted ones.",
                              fitted.log_loss, fitted.log_loss, fitted.rmse_bins, fitted.rmse_bins));
  click ("keep_button");

  // The store's card, due again, answered right in the quiz: spaced as the fitted parameters
  // space it, which the defaults do not.
  kf::Connection db = kf::open_card_database ();
  const kf::CardSchedule before = *kf::read_schedule (db.get (), card_id);
  const kf::Review expected
    = kf::FsrsScheduler ({.parameters = outcome.parameters}).review (before, card_id, now, kf::Rating::good);
  const kf::Review with_defaults = kf::FsrsScheduler ().review (before, card_id, now, kf::Rating::good);
  ASSERT_NE (expected.after.stability, with_defaults.after.stability);
  MemoryCardsGameScene *quiz = memory_cards_game_scene_new (kf_test::application ());
  gtk_widget_set_visible (GTK_WIDGET (quiz), TRUE);
  auto *display = KF_CARD_DISPLAY (
    gtk_widget_get_template_child (GTK_WIDGET (quiz), KF_TYPE_MEMORY_CARDS_GAME_SCENE, "card_display"));
  EXPECT_EQ (kf_test::string_property (display, "hieroglyph"), "猫");
  GtkEntry *entry = card_display_get_answer_entry (display);
  gtk_editable_set_text (GTK_EDITABLE (entry), "猫");
  g_signal_emit_by_name (entry, "activate");
  EXPECT_EQ (*kf::read_schedule (db.get (), card_id), expected.after);
  gtk_window_destroy (GTK_WINDOW (quiz));

  click ("reset_button");
  EXPECT_TRUE (stored ().empty ());
  EXPECT_EQ (text ("fit_result"), "The default parameters are used from the next answer on.");
  EXPECT_FALSE (sensitive ("reset_button"));
  EXPECT_EQ (kf::read_card_quiz_options (settings).parameters, kf::fsrs6_default_parameters);
}

// A setting holding anything but 21 finite numbers within the fit's bounds is the defaults:
// the quiz uses them and there is nothing to reset.
TEST_F (FitWindow, AStoredSettingThatIsNotUsableIsTheDefaults)
{
  const double nan = std::numeric_limits<double>::quiet_NaN (), inf = std::numeric_limits<double>::infinity ();
  std::vector<double> defaults (kf::fsrs6_default_parameters.begin (), kf::fsrs6_default_parameters.end ());
  auto with = [&] (std::size_t i, double value) {
    std::vector<double> v = defaults;
    v[i] = value;
    return v;
  };
  std::vector<double> shorter = defaults, longer = defaults;
  shorter.pop_back ();
  longer.push_back (0.1);
  const struct
  {
    const char *what;
    std::vector<double> values;
    bool usable;
  } cases[] = {
    {"empty", {}, false},
    {"20 numbers", shorter, false},
    {"22 numbers", longer, false},
    {"NaN", with (5, nan), false},
    {"infinite", with (0, inf), false},
    {"negative", with (8, -1), false},
    {"below a bound", with (4, 0.5), false},
    {"above a bound", with (20, 0.9), false},
    {"the highest bounds", std::vector<double> (kf::fsrs_fit_high.begin (), kf::fsrs_fit_high.end ()), true},
    {"within bounds", with (0, 1.5), true},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      g_settings_set_value (settings, "fsrs-parameters",
                            g_variant_new_fixed_array (G_VARIANT_TYPE_DOUBLE, c.values.data (), c.values.size (),
                                                       sizeof (double)));
      const kf::FsrsParameters read = kf::read_card_quiz_options (settings).parameters;
      EXPECT_EQ (std::vector<double> (read.begin (), read.end ()), c.usable ? c.values : defaults);
      open ();
      EXPECT_EQ (sensitive ("reset_button"), c.usable);
      gtk_window_destroy (GTK_WINDOW (scene));
    }
}

// Under 8 items the window says so and keeps the parameters; without scheduling none of it shows.
TEST_F (FitWindow, TooFewReviewsAndSchedulingOff)
{
  seed (3, 3);
  ASSERT_LT (items ().item_count, kf::fit_minimum_items);
  open ();
  fit ();
  EXPECT_EQ (text ("fit_result"), "Too few reviews to fit: at least 8 are needed. The parameters stay as they are.");
  EXPECT_FALSE (shown ("fit_choice"));
  EXPECT_TRUE (stored ().empty ());
  gtk_window_destroy (GTK_WINDOW (scene));

  g_settings_set_boolean (settings, "is-scheduling-enabled", FALSE);
  open ();
  EXPECT_FALSE (shown ("fit"));
}

}  // namespace
