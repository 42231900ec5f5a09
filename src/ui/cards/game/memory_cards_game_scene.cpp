#include "memory_cards_game_scene.hpp"

#include "card_quiz.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "i18n.hpp"
#include "schedule/answer_preview.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/interval_text.hpp"
#include "schedule/next_card.hpp"
#include "schedule/review_clock.hpp"
#include "schedule/review_day.hpp"
#include "schedule/schedule_store.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/card_display/card_display.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct QuizRun;

struct _MemoryCardsGameScene
{
  GtkApplicationWindow parent_instance;

  CardDisplay *card_display;
  GtkLabel *stats_label;
  GtkBox *content;
  GtkLabel *no_cards_label;
  GtkLabel *nothing_due_label;
  GtkLabel *due_new_label;
  GtkButton *back_button;
  // With the answer shown: "Show answer", then the grades (Again, Hard, Good, Easy in the
  // order of kf::Rating, or only the first and third as "Wrong" and "Right"), each its name and
  // the wait it gives; and Undo, with its option, in either mode.
  GtkButton *reveal_button;
  GtkBox *grade_box;
  GtkButton *grade_buttons[4];
  GtkLabel *grade_labels[4];
  GtkLabel *grade_intervals[4];
  GtkButton *undo_button;
  GSimpleActionGroup *actions;
  QuizRun *run;

  // The id of the card shown, when the scheduler picked it; -1 otherwise, and its answer then
  // moves no schedule.
  gint64 scheduled_card_id;
  // Looks again while nothing is due, so that the wait shown stays true and the next card comes
  // when it is due.
  guint wait_source;

  // Every answer of the run, across all visits: the window lives until the program ends.
  guint64 correct;
  guint64 incorrect;

  // The card quiz's options, read again before every card and every answer.
  GSettings *settings;
};

// The card on show, as the window keeps it: its texts copied, so that it can be asked again.
struct AskedCard
{
  std::string imagename;  // empty: none
  std::string hieroglyph;
  std::string reading;
  std::string translation;
  kf::CardDirection direction = kf::CardDirection::word;
  // The card's id when the scheduler picked it, else -1.
  std::int64_t scheduled_card_id = -1;
};

// An answer of this visit, as Undo takes it back.
struct GivenAnswer
{
  AskedCard card;
  bool right = false;
  // With scheduling: what takes it back in the store.
  std::optional<kf::ReviewUndo> undo;
};

struct QuizRun
{
  AskedCard card;
  // The answer is shown and a grade awaited.
  bool revealed = false;
  // With scheduling, the four answers to the card as it was when its answer was shown: the
  // grade chosen stores the one its button showed.
  std::optional<kf::AnswerPreview> preview;
  // Newest last; forgotten when the window is left, and kept only while Undo is switched on.
  std::vector<GivenAnswer> answers;
};

G_DEFINE_FINAL_TYPE (MemoryCardsGameScene, memory_cards_game_scene, GTK_TYPE_APPLICATION_WINDOW)

namespace {

using kf::Rating;

bool
is_showing_answers (MemoryCardsGameScene *self)
{
  return gtk_widget_get_visible (GTK_WIDGET (self->reveal_button))
         || gtk_widget_get_visible (GTK_WIDGET (self->grade_box));
}

GtkButton *
grade_button (MemoryCardsGameScene *self, Rating rating)
{
  return self->grade_buttons[static_cast<int> (rating) - 1];
}

// A card store's text as the display needs it: the store's own writers never leave NULL there,
// but a NULL from elsewhere is shown as empty rather than refused.
std::string
text_or_empty (const kf::Text &text)
{
  return std::string (text.value_or (""));
}

// The keyboard goes where an answer is typed or, with no card to answer, to "go back". The
// entry's text is not selected, so that nothing typed is replaced unasked.
void
focus_first_control (MemoryCardsGameScene *self) noexcept
{
  if (!gtk_widget_get_visible (GTK_WIDGET (self->card_display)))
    gtk_widget_grab_focus (GTK_WIDGET (self->back_button));
  else if (gtk_widget_get_visible (GTK_WIDGET (self->reveal_button)))
    gtk_widget_grab_focus (GTK_WIDGET (self->reveal_button));
  else if (gtk_widget_get_visible (GTK_WIDGET (self->grade_box)))
    // Enter and Space mean Good (or Right), as in the card programs.
    gtk_widget_grab_focus (GTK_WIDGET (grade_button (self, Rating::good)));
  else
    gtk_entry_grab_focus_without_selecting (card_display_get_answer_entry (self->card_display));
}

void
hide_grading (MemoryCardsGameScene *self)
{
  gtk_widget_set_visible (GTK_WIDGET (self->reveal_button), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->grade_box), FALSE);
  self->run->revealed = false;
  self->run->preview.reset ();
}

void
on_show (GtkWidget *window, gpointer) noexcept
{
  focus_first_control (KF_MEMORY_CARDS_GAME_SCENE (window));
}

void
show_no_cards (MemoryCardsGameScene *self)
{
  hide_grading (self);
  gtk_widget_set_visible (GTK_WIDGET (self->card_display), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->stats_label), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->no_cards_label), TRUE);
  gtk_widget_set_visible (GTK_WIDGET (self->nothing_due_label), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->due_new_label), FALSE);
}

// In place of the card, with the score still there.
void
show_nothing_due (MemoryCardsGameScene *self, std::int64_t wait_ms)
{
  gtk_label_set_text (self->nothing_due_label, kf::nothing_due_text (wait_ms).c_str ());
  hide_grading (self);
  gtk_widget_set_visible (GTK_WIDGET (self->card_display), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->stats_label), TRUE);
  gtk_widget_set_visible (GTK_WIDGET (self->no_cards_label), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->nothing_due_label), TRUE);
}

// Puts the card kept in the run on the display, asked as the options say.
void
present_card (MemoryCardsGameScene *self, const kf::CardQuizOptions &options)
{
  const AskedCard &card = self->run->card;
  self->scheduled_card_id = card.scheduled_card_id;
  const bool has_image_name = !card.imagename.empty ();
  const kf::CardPrompt prompt = kf::card_prompt (true, has_image_name, options, card.direction);
  const bool typed = options.answer_mode == kf::AnswerMode::type;
  // Romaji typed for this card become kana, or not, as the option is now.
  card_display_set_romaji_input (self->card_display, typed && options.is_romaji_input_enabled);

  // images_path already ends in "/": the doubled separator is harmless. A card asked by its
  // meaning has no picture to name; with the answer shown, the picture is part of the answer.
  const bool names_picture = prompt == kf::CardPrompt::picture || (!typed && has_image_name);
  const std::string imagepath = names_picture ? kf::images_path () + "/" + card.imagename : std::string ();
  g_object_set (self->card_display, "imagepath", imagepath.c_str (), "hieroglyph", card.hieroglyph.c_str (),
                "reading", card.reading.c_str (), "translation", card.translation.c_str (), nullptr);
  if (prompt == kf::CardPrompt::picture)
    card_display_show_card (self->card_display);
  else if (prompt == kf::CardPrompt::word)
    card_display_show_word (self->card_display);
  else
    card_display_show_meaning (self->card_display);

  if (typed)
    {
      if (is_showing_answers (self))
        card_display_set_typing (self->card_display, TRUE);
      hide_grading (self);
      return;
    }
  card_display_set_typing (self->card_display, FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->grade_box), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->reveal_button), TRUE);
  self->run->revealed = false;
  self->run->preview.reset ();
}

// Puts the picked card on the display, asked as the options say; false when it cannot be asked,
// which counts as no card.
bool
ask_card (MemoryCardsGameScene *self, const kf::CardRow &card, const kf::CardQuizOptions &options,
          kf::CardDirection direction, std::int64_t scheduled_card_id)
{
  // A learning card without a picture counts as no card, even when others have one, unless the
  // options let it be asked by its meaning. An empty image name names no picture, as in the card
  // list: it is asked as a NULL one is, not as a missing picture file.
  const bool has_image_name = card.imagename.has_value () && !card.imagename->empty ();
  if (kf::card_prompt (true, has_image_name, options, direction) == kf::CardPrompt::none)
    return false;
  AskedCard &asked = self->run->card;
  asked.imagename = has_image_name ? std::string (*card.imagename) : std::string ();
  asked.hieroglyph = text_or_empty (card.hieroglyph);
  asked.reading = text_or_empty (card.reading);
  asked.translation = text_or_empty (card.translation);
  asked.direction = direction;
  asked.scheduled_card_id = scheduled_card_id;
  present_card (self, options);
  return true;
}

// Without scheduling, a card asked both ways is asked one way or the other at random; a card
// that cannot be asked for its word (no picture, no meaning prompt) is asked for its meaning.
kf::CardDirection
unscheduled_direction (const kf::CardRow &card, const kf::CardQuizOptions &options)
{
  const kf::AskedDirections asked = kf::asked_directions (options);
  if (asked == kf::AskedDirections::word)
    return kf::CardDirection::word;
  const kf::CardDirection drawn = kf::unscheduled_direction (options, g_random_boolean ());
  const bool has_image_name = card.imagename.has_value () && !card.imagename->empty ();
  if (kf::card_prompt (true, has_image_name, options) == kf::CardPrompt::none)
    return kf::CardDirection::meaning;
  return drawn;
}

void
update_card_stats (MemoryCardsGameScene *self)
{
  // The words of the kana quiz's score line; the bar, the colon and the digits never change.
  const std::string stats = std::string (C_ ("score line", "Correct")) + "|" + C_ ("score line", "Incorrect") + ": "
                            + std::to_string (self->correct) + "|" + std::to_string (self->incorrect);
  gtk_label_set_text (self->stats_label, stats.c_str ());
}

gboolean reload_while_waiting (gpointer data) noexcept;

void
stop_waiting (MemoryCardsGameScene *self)
{
  if (self->wait_source != 0)
    g_source_remove (self->wait_source);
  self->wait_source = 0;
}

// The scheduled quiz: the card due first, else a new card within today's allowance, else the
// wait for the next one; false when no card can be asked at all.
bool
load_scheduled_card (MemoryCardsGameScene *self, sqlite3 *db, const kf::CardQuizOptions &options)
{
  g_autoptr (GTimeZone) zone = g_time_zone_new_local ();
  bool asked = false;
  const auto ask = [&] (std::int64_t card_id, kf::CardDirection direction, const kf::CardRow &card) {
    asked = ask_card (self, card, options, direction, card_id);
    self->scheduled_card_id = asked ? card_id : -1;
  };
  const kf::QueueChoice choice
      = kf::next_scheduled_card (db, kf::review_clock_now (), zone, options, kf::asked_directions (options), ask);
  gtk_label_set_text (self->due_new_label, kf::due_new_line (choice.due, choice.new_allowed).c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->due_new_label), TRUE);
  if (choice.step == kf::QueueStep::wait)
    {
      show_nothing_due (self, choice.wait_ms);
      // Once a minute at most, so that the minutes shown count down.
      self->wait_source = g_timeout_add (static_cast<guint> (std::clamp<std::int64_t> (choice.wait_ms, 1000, 60000)),
                                         reload_while_waiting, self);
      return true;
    }
  return asked;
}

gboolean
reload_while_waiting (gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (data);
  self->wait_source = 0;
  // A hidden window looks again when it is next opened, as every arrival loads a card.
  if (gtk_widget_get_visible (GTK_WIDGET (self)))
    memory_cards_game_scene_load_random_card (self);
  return G_SOURCE_REMOVE;
}

// The answer moves the scheduled card: a typed one Good when right, Again when wrong; a graded
// one as its button said when the answer was shown. Nothing moves when scheduling was turned off
// since the card was asked.
std::optional<kf::ReviewUndo>
schedule_answer (MemoryCardsGameScene *self, kf::Rating rating)
{
  const std::int64_t card_id = self->scheduled_card_id;
  self->scheduled_card_id = -1;
  std::optional<kf::AnswerPreview> preview = std::move (self->run->preview);
  self->run->preview.reset ();
  const kf::CardQuizOptions options = kf::read_card_quiz_options (self->settings);
  if (card_id < 0 || !options.is_scheduling_enabled)
    return std::nullopt;
  const kf::CardDirection direction = self->run->card.direction;
  kf::Connection db = kf::open_card_database ();
  if (preview)
    return kf::record_undoable_review (db.get (), card_id, preview->shown_at, rating, preview->of (rating), direction);
  const std::int64_t now = kf::review_clock_now ();
  const kf::Review review = kf::answer_review (kf::answer_scheduler (options),
                                               kf::read_schedule (db.get (), card_id, direction), card_id, now, rating);
  return kf::record_undoable_review (db.get (), card_id, now, rating, review, direction);
}

void
update_undo (MemoryCardsGameScene *self)
{
  GAction *undo = g_action_map_lookup_action (G_ACTION_MAP (self->actions), "undo");
  g_simple_action_set_enabled (G_SIMPLE_ACTION (undo), !self->run->answers.empty ());
}

// Undo is an option: off, the window shows no Undo and keeps no answers, and Ctrl+Z is left to
// the answer entry as it was before the quiz could take answers back. Switched off mid-quiz, the
// answers kept so far are forgotten.
bool
follow_undo_option (MemoryCardsGameScene *self)
{
  const bool enabled = kf::read_card_quiz_options (self->settings).is_undo_enabled;
  if (!enabled)
    self->run->answers.clear ();
  gtk_widget_set_visible (GTK_WIDGET (self->undo_button), enabled);
  update_undo (self);
  return enabled;
}

// The answer joins those Undo takes back; the card on show is the one answered.
void
remember_answer (MemoryCardsGameScene *self, bool right, std::optional<kf::ReviewUndo> undo)
{
  if (!follow_undo_option (self))
    return;
  self->run->answers.push_back ({ self->run->card, right, std::move (undo) });
  update_undo (self);
}

// Enter in the answer entry: judge the answer against the card still held by the display, so
// that the feedback names the card just answered, then move on to the next card.
void
check_card_answer (GtkEntry *entry, gpointer user_data) noexcept
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (user_data);
  GtkLabel *incorrect_message = card_display_get_incorrect_message (self->card_display);
  gtk_widget_set_visible (GTK_WIDGET (incorrect_message), FALSE);

  g_autofree char *hieroglyph = nullptr;
  g_autofree char *reading = nullptr;
  g_autofree char *translation = nullptr;
  g_object_get (self->card_display, "hieroglyph", &hieroglyph, "reading", &reading, "translation", &translation,
                nullptr);

  // Exactly the stored bytes of the word, or of the reading with that option: no trimming, case
  // folding or normalisation.
  const bool right = kf::is_right_answer (gtk_editable_get_text (GTK_EDITABLE (entry)), hieroglyph, reading,
                                          kf::read_card_quiz_options (self->settings));
  if (right)
    self->correct++;
  else
    {
      self->incorrect++;
      // Only the start of a very long text is laid out; the answer was judged on the whole texts.
      // Translators: the card quiz's line after a wrong answer: the card's word, its reading and
      // its meaning, in this order (%1$s, %2$s, %3$s can be reordered).
      const std::string feedback = kf::format_text (_("Incorrect! It was %s reading as %s with meaning %s"),
                                                    kf::display_text (hieroglyph).c_str (),
                                                    kf::display_text (reading).c_str (),
                                                    kf::display_text (translation).c_str ());
      // Plain text: a translation such as "<b>" or "a & b" is shown as written.
      gtk_label_set_text (incorrect_message, feedback.c_str ());
      gtk_widget_set_visible (GTK_WIDGET (incorrect_message), TRUE);
    }

  update_card_stats (self);
  remember_answer (self, right, schedule_answer (self, right ? Rating::good : Rating::again));
  memory_cards_game_scene_load_random_card (self);
  gtk_editable_set_text (GTK_EDITABLE (entry), "");
}

// The grades as the scheduling of the card shown allows: four, each with the wait it gives the
// card from now, or without scheduling "Wrong" and "Right" where Again and Good stand, so that
// their keys stay 1 and 3.
void
show_grades (MemoryCardsGameScene *self, const kf::CardQuizOptions &options)
{
  const bool scheduled = self->scheduled_card_id >= 0 && options.is_scheduling_enabled;
  if (scheduled)
    {
      kf::Connection db = kf::open_card_database ();
      const std::int64_t card_id = self->scheduled_card_id;
      const auto schedule = kf::read_schedule (db.get (), card_id, self->run->card.direction);
      self->run->preview
        = kf::preview_answers (kf::answer_scheduler (options), schedule, card_id, kf::review_clock_now ());
    }
  // Translators: the grades of the card quiz with the answer shown, as the card programs name
  // them; without scheduling the first and third are "Wrong" and "Right".
  const char *names[4] = { scheduled ? C_ ("grade", "Again") : _("Wrong"), C_ ("grade", "Hard"),
                           scheduled ? C_ ("grade", "Good") : _("Right"), C_ ("grade", "Easy") };
  for (int i = 0; i < 4; i++)
    {
      const bool shown = scheduled || i == 0 || i == 2;
      gtk_widget_set_visible (GTK_WIDGET (self->grade_buttons[i]), shown);
      gtk_label_set_text (self->grade_labels[i], names[i]);
      gtk_widget_set_visible (GTK_WIDGET (self->grade_intervals[i]), scheduled);
      std::string name = names[i];
      if (scheduled)
        {
          const std::string wait = kf::interval_text (self->run->preview->wait (kf::every_rating[i]));
          gtk_label_set_text (self->grade_intervals[i], wait.c_str ());
          // What a screen reader says of the button: the grade, then when the card comes back
          // with it ("Good, 10 min"), both already in the user's language.
          name += ", " + wait;
        }
      gtk_accessible_update_property (GTK_ACCESSIBLE (self->grade_buttons[i]), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                      name.c_str (), -1);
    }
}

// "Show answer": the whole card, and the grades.
void
reveal_answer (MemoryCardsGameScene *self) noexcept
{
  if (!gtk_widget_get_visible (GTK_WIDGET (self->reveal_button)))
    return;
  card_display_show_answer (self->card_display);
  show_grades (self, kf::read_card_quiz_options (self->settings));
  gtk_widget_set_visible (GTK_WIDGET (self->reveal_button), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->grade_box), TRUE);
  self->run->revealed = true;
  focus_first_control (self);
}

void
on_reveal_clicked (GtkButton *, gpointer data) noexcept
{
  reveal_answer (KF_MEMORY_CARDS_GAME_SCENE (data));
}

// A grade of the answer shown: Again (or Wrong) counts as incorrect, the other three as correct.
void
grade_answer (MemoryCardsGameScene *self, Rating rating) noexcept
{
  if (!self->run->revealed || !gtk_widget_get_visible (GTK_WIDGET (grade_button (self, rating))))
    return;
  self->run->revealed = false;
  if (rating == Rating::again)
    self->incorrect++;
  else
    self->correct++;
  update_card_stats (self);
  remember_answer (self, rating != Rating::again, schedule_answer (self, rating));
  memory_cards_game_scene_load_random_card (self);
}

// Back from the no-cards or nothing-due state, if the last load ended there.
void
show_card_area (MemoryCardsGameScene *self)
{
  gtk_widget_set_visible (GTK_WIDGET (self->card_display), TRUE);
  gtk_widget_set_visible (GTK_WIDGET (self->stats_label), TRUE);
  gtk_widget_set_visible (GTK_WIDGET (self->no_cards_label), FALSE);
  gtk_widget_set_visible (GTK_WIDGET (self->nothing_due_label), FALSE);
}

// The "Due · New" line as the store is now, the card to ask being known already.
void
update_due_new_line (MemoryCardsGameScene *self, const kf::CardQuizOptions &options)
{
  kf::Connection db = kf::open_card_database ();
  g_autoptr (GTimeZone) zone = g_time_zone_new_local ();
  const kf::QueueChoice choice
      = kf::next_scheduled_card (db.get (), kf::review_clock_now (), zone, options, kf::asked_directions (options),
                                 [] (std::int64_t, kf::CardDirection, const kf::CardRow &) {});
  gtk_label_set_text (self->due_new_label, kf::due_new_line (choice.due, choice.new_allowed).c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->due_new_label), TRUE);
}

// Ctrl+Z or "Undo": the last answer taken back. The score goes back and the card is asked again;
// with scheduling on, its schedule and log are as they were before the answer (with scheduling
// turned off since, only the score goes back). A card deleted since is not asked again.
void
take_back_answer (MemoryCardsGameScene *self) noexcept
{
  std::vector<GivenAnswer> &answers = self->run->answers;
  if (answers.empty ())
    return;
  GivenAnswer last = std::move (answers.back ());
  answers.pop_back ();
  update_undo (self);
  if (last.right)
    self->correct--;
  else
    self->incorrect--;
  update_card_stats (self);

  const kf::CardQuizOptions options = kf::read_card_quiz_options (self->settings);
  if (last.undo && options.is_scheduling_enabled)
    {
      kf::Connection db = kf::open_card_database ();
      if (kf::undo_review (db.get (), *last.undo) == kf::UndoOutcome::gone)
        {
          memory_cards_game_scene_load_random_card (self);
          return;
        }
    }
  stop_waiting (self);
  self->run->card = std::move (last.card);
  if (!options.is_scheduling_enabled)
    self->run->card.scheduled_card_id = -1;
  present_card (self, options);
  card_display_clear_answer (self->card_display);
  show_card_area (self);
  if (options.is_scheduling_enabled)
    update_due_new_line (self, options);
  else
    gtk_widget_set_visible (GTK_WIDGET (self->due_new_label), FALSE);
  if (gtk_widget_get_visible (GTK_WIDGET (self)))
    focus_first_control (self);
}

void
on_undo_action (GSimpleAction *, GVariant *, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (data);
  if (follow_undo_option (self))
    take_back_answer (self);
}

// Ctrl+Z, with Undo on: while the answer entry holds typing for the card on show, the entry's own
// undo steps back through it; once it is empty (and with the answer shown, always), the last
// answer is taken back. False lets the key go on to the entry, as it always does with Undo off.
gboolean
on_undo_key (GtkWidget *window, GVariant *, gpointer) noexcept
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (window);
  if (!follow_undo_option (self))
    return FALSE;
  GtkEntry *entry = card_display_get_answer_entry (self->card_display);
  GtkWidget *focus = gtk_root_get_focus (GTK_ROOT (self));
  const bool in_entry
      = focus != nullptr && (focus == GTK_WIDGET (entry) || gtk_widget_is_ancestor (focus, GTK_WIDGET (entry)));
  if (in_entry && gtk_editable_get_text (GTK_EDITABLE (entry))[0] != '\0')
    return FALSE;
  if (self->run->answers.empty ())
    return FALSE;
  take_back_answer (self);
  return TRUE;
}

// Leaving the quiz forgets its answers: Undo takes back only those of this visit.
void
on_hide (GtkWidget *window, gpointer) noexcept
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (window);
  self->run->answers.clear ();
  update_undo (self);
}

void
on_grade_clicked (GtkButton *button, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (data);
  for (Rating rating : { Rating::again, Rating::hard, Rating::good, Rating::easy })
    if (button == grade_button (self, rating))
      grade_answer (self, rating);
}

void
on_grade_action (GSimpleAction *, GVariant *parameter, gpointer data) noexcept
{
  const gint32 grade = g_variant_get_int32 (parameter);
  if (grade >= 1 && grade <= 4)
    grade_answer (KF_MEMORY_CARDS_GAME_SCENE (data), static_cast<Rating> (grade));
}

// The quiz's keys, heard by the window after the control with the keyboard: 1 to 4 grade the
// answer shown (the answer entry takes them as text while an answer is typed); Ctrl+Z takes
// back the last answer, with Undo on (on_undo_key).
void
add_quiz_keys (MemoryCardsGameScene *self)
{
  static const GActionEntry actions[] = {
    { "grade", on_grade_action, "i", nullptr, nullptr, {} },
    { "undo", on_undo_action, nullptr, nullptr, nullptr, {} },
  };
  self->actions = g_simple_action_group_new ();
  g_action_map_add_action_entries (G_ACTION_MAP (self->actions), actions, G_N_ELEMENTS (actions), self);
  gtk_widget_insert_action_group (GTK_WIDGET (self), "quiz", G_ACTION_GROUP (self->actions));

  GtkEventController *keys = gtk_shortcut_controller_new ();
  const struct
  {
    const char *trigger;
    int grade;
  } shortcuts[] = {
    { "1", 1 }, { "2", 2 }, { "3", 3 }, { "4", 4 }, { "KP_1", 1 }, { "KP_2", 2 }, { "KP_3", 3 }, { "KP_4", 4 },
  };
  for (const auto &s : shortcuts)
    {
      GtkShortcut *shortcut = gtk_shortcut_new (gtk_shortcut_trigger_parse_string (s.trigger),
                                                gtk_named_action_new ("quiz.grade"));
      gtk_shortcut_set_arguments (shortcut, g_variant_new_int32 (s.grade));
      gtk_shortcut_controller_add_shortcut (GTK_SHORTCUT_CONTROLLER (keys), shortcut);
    }
  gtk_widget_add_controller (GTK_WIDGET (self), keys);

  // Before the entry sees the key, which would take it for its own undo even with nothing to undo.
  GtkEventController *undo_key = gtk_shortcut_controller_new ();
  gtk_event_controller_set_propagation_phase (undo_key, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut (GTK_SHORTCUT_CONTROLLER (undo_key),
                                        gtk_shortcut_new (gtk_shortcut_trigger_parse_string ("<Control>z"),
                                                          gtk_callback_action_new (on_undo_key, self, nullptr)));
  gtk_widget_add_controller (GTK_WIDGET (self), undo_key);
}

}  // namespace

static void
memory_cards_game_scene_constructed (GObject *object)
{
  G_OBJECT_CLASS (memory_cards_game_scene_parent_class)->constructed (object);
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (object);

  // The window is built at start-up, so a card is ready before the user first opens it; the
  // options decide already how that card is asked.
  self->settings = kf::open_quiz_settings ();
  memory_cards_game_scene_load_random_card (self);
  g_signal_connect (card_display_get_answer_entry (self->card_display), "activate", G_CALLBACK (check_card_answer),
                    self);
  g_signal_connect (self, "show", G_CALLBACK (on_show), nullptr);
  g_signal_connect (self, "hide", G_CALLBACK (on_hide), nullptr);
  g_signal_connect (self->reveal_button, "clicked", G_CALLBACK (on_reveal_clicked), self);
  for (GtkButton *button : self->grade_buttons)
    g_signal_connect (button, "clicked", G_CALLBACK (on_grade_clicked), self);
}

static void
memory_cards_game_scene_finalize (GObject *object)
{
  auto *self = KF_MEMORY_CARDS_GAME_SCENE (object);
  stop_waiting (self);
  g_clear_object (&self->settings);
  g_clear_object (&self->actions);
  delete self->run;
  G_OBJECT_CLASS (memory_cards_game_scene_parent_class)->finalize (object);
}

static void
memory_cards_game_scene_class_init (MemoryCardsGameSceneClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  auto *widget_class = GTK_WIDGET_CLASS (klass);
  object_class->constructed = memory_cards_game_scene_constructed;
  object_class->finalize = memory_cards_game_scene_finalize;

  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/game/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, card_display);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, stats_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, content);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, no_cards_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, nothing_due_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, due_new_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, back_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, reveal_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, grade_box);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsGameScene, undo_button);
  gtk_widget_class_bind_template_child_full (widget_class, "again_button", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_buttons[0]));
  gtk_widget_class_bind_template_child_full (widget_class, "hard_button", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_buttons[1]));
  gtk_widget_class_bind_template_child_full (widget_class, "good_button", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_buttons[2]));
  gtk_widget_class_bind_template_child_full (widget_class, "easy_button", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_buttons[3]));
  gtk_widget_class_bind_template_child_full (widget_class, "again_label", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_labels[0]));
  gtk_widget_class_bind_template_child_full (widget_class, "hard_label", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_labels[1]));
  gtk_widget_class_bind_template_child_full (widget_class, "good_label", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_labels[2]));
  gtk_widget_class_bind_template_child_full (widget_class, "easy_label", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_labels[3]));
  gtk_widget_class_bind_template_child_full (widget_class, "again_interval", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_intervals[0]));
  gtk_widget_class_bind_template_child_full (widget_class, "hard_interval", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_intervals[1]));
  gtk_widget_class_bind_template_child_full (widget_class, "good_interval", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_intervals[2]));
  gtk_widget_class_bind_template_child_full (widget_class, "easy_interval", FALSE,
                                             G_STRUCT_OFFSET (MemoryCardsGameScene, grade_intervals[3]));
}

static void
memory_cards_game_scene_init (MemoryCardsGameScene *self)
{
  g_type_ensure (KF_TYPE_CARD_DISPLAY);
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, card_display, KF_TYPE_CARD_DISPLAY);
  KF_CHECK_TEMPLATE_CHILD (self, stats_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, content, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, no_cards_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, nothing_due_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, due_new_label, GTK_TYPE_LABEL);
  self->scheduled_card_id = -1;
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, reveal_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, grade_box, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, undo_button, GTK_TYPE_BUTTON);
  for (int i = 0; i < 4; i++)
    {
      KF_CHECK_TEMPLATE_CHILD (self, grade_buttons[i], GTK_TYPE_BUTTON);
      KF_CHECK_TEMPLATE_CHILD (self, grade_labels[i], GTK_TYPE_LABEL);
      KF_CHECK_TEMPLATE_CHILD (self, grade_intervals[i], GTK_TYPE_LABEL);
    }
  self->run = new QuizRun;
  add_quiz_keys (self);
  update_undo (self);
}

MemoryCardsGameScene *
memory_cards_game_scene_new (GtkApplication *application)
{
  return KF_MEMORY_CARDS_GAME_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_GAME_SCENE, "application", application, nullptr));
}

GtkButton *
memory_cards_game_scene_get_back_button (MemoryCardsGameScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_GAME_SCENE (self), nullptr);
  return self->back_button;
}

void
memory_cards_game_scene_load_random_card (MemoryCardsGameScene *self) noexcept
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_GAME_SCENE (self));
  stop_waiting (self);
  self->scheduled_card_id = -1;
  const kf::CardQuizOptions options = kf::read_card_quiz_options (self->settings);
  follow_undo_option (self);
  // The connection lives only as long as this call.
  kf::Connection db = kf::open_card_database ();
  bool asked = false;
  if (options.is_scheduling_enabled)
    asked = load_scheduled_card (self, db.get (), options);
  else
    {
      gtk_widget_set_visible (GTK_WIDGET (self->due_new_label), FALSE);
      kf::select_random_learning_card (db.get (), [&] (const kf::CardRow &card) {
        asked = ask_card (self, card, options, unscheduled_direction (card, options), -1);
      });
    }
  if (self->wait_source != 0)
    {
      // Nothing is due: the window says so, and the keyboard goes to "go back".
      if (gtk_widget_get_visible (GTK_WIDGET (self)))
        focus_first_control (self);
      return;
    }
  if (!asked)
    {
      show_no_cards (self);
      // On arrival the window is shown before the card is loaded, so its "show" handler placed
      // the focus for the state the last load left; it is placed again for this one.
      if (gtk_widget_get_visible (GTK_WIDGET (self)))
        focus_first_control (self);
      return;
    }

  show_card_area (self);
  if (gtk_widget_get_visible (GTK_WIDGET (self)))
    focus_first_control (self);
}
