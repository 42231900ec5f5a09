#include "guessing_scene.hpp"

#include "fatal.hpp"
#include "game.hpp"
#include "quiz_score.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "toolkit/template_check.hpp"

#include <new>
#include <string>

namespace {

// The quiz's C++ state, constructed in the instance's private area in init and destroyed in
// finalize: GType zero-fills instances and runs no constructors.
struct QuizState
{
  kf::QuizOptions options;

  // The question now shown, its answer script, its expected answer and every accepted text.
  kf::PreparedQuestion prepared;

  // Never reset: leaving the quiz and starting again keeps counting for the whole run.
  kf::QuizScore score;
};

}  // namespace

using GuessingScenePrivate = QuizState;

struct _GuessingScene
{
  GtkApplicationWindow parent_instance;

  GtkLabel *question_label;
  GtkEntry *answer_entry;
  GtkLabel *stats_label;
  GtkButton *back_button;
  GtkLabel *correction_label;
};

G_DEFINE_FINAL_TYPE_WITH_PRIVATE (GuessingScene, guessing_scene, GTK_TYPE_APPLICATION_WINDOW)

static QuizState &
state_of (GuessingScene *self) noexcept
{
  return *static_cast<QuizState *> (guessing_scene_get_instance_private (self));
}

// Draws a question from the options as they were last read; the entry and the score line are
// left alone.
static void
prepare_question (GuessingScene *self) noexcept
{
  QuizState &state = state_of (self);
  state.prepared = kf::prepare_question (state.options);
  gtk_label_set_label (self->question_label, state.prepared.question_line.c_str ());
}

// After a wrong answer, while the option is on, the right-answer line at the foot of the window
// names the expected answer; a right answer, or the option off, hides it.
static void
show_correction (GuessingScene *self, const kf::Judgement &judgement) noexcept
{
  const QuizState &state = state_of (self);
  const bool is_shown = state.options.is_correction_enabled && !judgement.is_right;
  if (is_shown)
    gtk_label_set_text (self->correction_label, kf::correction_line (state.prepared, judgement).c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->correction_label), is_shown);
}

// Enter in the answer entry: judge the text byte for byte against the accepted answers, count
// it, show the score and, if asked for, the right answer, then move on.
static void
check_answer (GtkEntry *entry, gpointer data) noexcept
{
  auto *self = KF_GUESSING_SCENE (data);
  QuizState &state = state_of (self);
  guessing_scene_reload_settings (self);

  const std::string typed = gtk_editable_get_text (GTK_EDITABLE (entry));
  const kf::Judgement judgement = kf::judge_answer (state.prepared, typed);
  const bool is_right = judgement.is_right;
  kf::print_line (typed + " <-> " + state.prepared.answer.text + "(" + state.prepared.question.text + ")? = "
                  + (is_right ? "true" : "false"));

  state.score.count (is_right);
  gtk_label_set_label (self->stats_label, kf::score_line (state.score).c_str ());
  show_correction (self, judgement);

  prepare_question (self);
  gtk_editable_set_text (GTK_EDITABLE (entry), "");
}

// Every arrival puts the keyboard in the answer entry, wherever the focus was left. The text
// is not selected: an answer typed before going back goes on where it stopped.
static void
focus_answer_entry (GtkWidget *window, gpointer) noexcept
{
  gtk_entry_grab_focus_without_selecting (KF_GUESSING_SCENE (window)->answer_entry);
}

static void
guessing_scene_constructed (GObject *object) noexcept
{
  G_OBJECT_CLASS (guessing_scene_parent_class)->constructed (object);
  auto *self = KF_GUESSING_SCENE (object);

  // The window is never seen without a question.
  guessing_scene_new_question (self);
  state_of (self).score = kf::QuizScore {};
  g_signal_connect_object (self->answer_entry, "activate", G_CALLBACK (check_answer), self, G_CONNECT_DEFAULT);
  // "show" runs its class handler first, so this comes after the window's own choice of focus.
  g_signal_connect (self, "show", G_CALLBACK (focus_answer_entry), nullptr);
}

static void
guessing_scene_finalize (GObject *object) noexcept
{
  state_of (KF_GUESSING_SCENE (object)).~QuizState ();
  G_OBJECT_CLASS (guessing_scene_parent_class)->finalize (object);
}

static void
guessing_scene_class_init (GuessingSceneClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  object_class->constructed = guessing_scene_constructed;
  object_class->finalize = guessing_scene_finalize;

  auto *widget_class = GTK_WIDGET_CLASS (klass);
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/guessing/game/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, question_label);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, answer_entry);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, stats_label);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, back_button);
  gtk_widget_class_bind_template_child (widget_class, GuessingScene, correction_label);
}

static void
guessing_scene_init (GuessingScene *self)
{
  new (guessing_scene_get_instance_private (self)) QuizState ();
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, question_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, answer_entry, GTK_TYPE_ENTRY);
  KF_CHECK_TEMPLATE_CHILD (self, stats_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, correction_label, GTK_TYPE_LABEL);
}

GuessingScene *
guessing_scene_new (GtkApplication *application)
{
  return KF_GUESSING_SCENE (g_object_new (KF_TYPE_GUESSING_SCENE, "application", application, nullptr));
}

GtkButton *
guessing_scene_get_back_button (GuessingScene *self)
{
  g_return_val_if_fail (KF_IS_GUESSING_SCENE (self), nullptr);
  return self->back_button;
}

void
guessing_scene_reload_settings (GuessingScene *self)
{
  g_return_if_fail (KF_IS_GUESSING_SCENE (self));
  QuizState &state = state_of (self);
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  kf::QuizOptions &options = state.options;
  options.is_ktr_enabled = g_settings_get_boolean (settings, kf::quiz_key::ktr);
  options.is_rtk_enabled = g_settings_get_boolean (settings, kf::quiz_key::rtk);
  options.is_hiragana_enabled = g_settings_get_boolean (settings, kf::quiz_key::hiragana);
  options.is_katakana_enabled = g_settings_get_boolean (settings, kf::quiz_key::katakana);
  options.is_dakuten_enabled = g_settings_get_boolean (settings, kf::quiz_key::dakuten);
  options.is_yoon_enabled = g_settings_get_boolean (settings, kf::quiz_key::yoon);
  options.is_hepburn_enabled = g_settings_get_boolean (settings, kf::quiz_key::hepburn);
  options.is_correction_enabled = g_settings_get_boolean (settings, kf::quiz_key::correction);
}

void
guessing_scene_new_question (GuessingScene *self)
{
  g_return_if_fail (KF_IS_GUESSING_SCENE (self));
  guessing_scene_reload_settings (self);
  // A line left from before the option was turned off goes with it.
  if (!state_of (self).options.is_correction_enabled)
    gtk_widget_set_visible (GTK_WIDGET (self->correction_label), FALSE);
  prepare_question (self);
}
