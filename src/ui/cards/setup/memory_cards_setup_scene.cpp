/*
 * Shows the window where the card quiz is set up and card files are imported and exported. The
 * options live in the quiz settings: most are bound straight to their widgets, while the two
 * drop-downs and the retention cost are refreshed by handlers of changed keys. File work runs as
 * one CardFileJob at a time, started through start_made_job, watched by the timer in poll_job and
 * closed by finish_job, all on the main thread. An Anki package takes two jobs, with the mapping
 * window between them: the first opens it, the second imports it. The pointers job and anki_window
 * say what is under way, and busy refuses new work while either is set.
 */
#include "memory_cards_setup_scene.hpp"

#include "card_file_job.hpp"
#include "data_paths.hpp"
#include "exchange/anki_package.hpp"
#include "db.hpp"
#include "i18n.hpp"
#include "schedule/next_card.hpp"
#include "schedule/review_forecast.hpp"
#include "ui/cards/anki_import/anki_import_window.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/guessing/quiz_settings.hpp"
#include "toolkit/template_check.hpp"
#include "widgets/labled_switch/labled_switch.hpp"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The instance memory comes zeroed from GObject and no C++ constructor runs on it, so the C++
// objects it needs, the job and the hook, are held by plain pointers that start as null and are
// deleted in dispose.
struct _MemoryCardsSetupScene
{
  GtkApplicationWindow parent_instance;

  GtkButton *edit_button;
  GtkButton *start_button;
  GtkButton *back_button;
  GtkButton *progress_button;
  LabledSwitch *meaning_prompt_enable;
  LabledSwitch *reading_accepted_enable;
  LabledSwitch *romaji_input_enable;
  GtkButton *import_button;
  GtkButton *export_button;
  GtkWidget *progress_row;
  GtkProgressBar *progress_bar;
  GtkButton *cancel_button;
  GtkLabel *summary_label;

  // The import or export under way, if any, and the timer that watches it.
  kf::CardFileJob *job;
  // The timer's source id, 0 while no timer runs; dispose relies on that to know whether there is
  // one to remove.
  guint poll_source;
  // Monotonic time in microseconds, so a change of the system clock does not disturb the delay
  // before the progress row appears.
  gint64 job_started;
  guint progress_delay_ms;
  // Owned, null when no hook is set; start_made_job gives each job a copy.
  kf::CardFileJob::WorkHook *work_hook;
  // The open file dialog, of which this window holds the reference; while it is set, neither
  // Import nor Export opens another.
  GtkFileChooserNative *chooser;
  // Borrowed pointers, in the order of export_formats, kept just to be compared with the filter
  // chosen in the export dialog. The array's size must follow the number of formats.
  GtkFileFilter *export_filters[3];
  LabledSwitch *scheduling_enable;
  GtkLabel *new_cards_label;
  GtkSpinButton *new_cards_per_day;
  GtkLabel *retention_label;
  GtkSpinButton *desired_retention;
  GtkLabel *retention_cost_label;

  // An Anki package is opened by a job, then its fields mapped in a window of its own;
  // meanwhile no other work starts.
  AnkiImportWindow *anki_window;
  // Set at the start of dispose, so that a mapping window's late "Import" starts no job on a
  // window being taken down.
  gboolean disposed;

  // "How you answer" and "What is asked", written to the store as they change and set again
  // from it; `showing_options` is set while they are set from it.
  GtkLabel *answer_mode_label;
  GtkDropDown *answer_mode;
  GtkLabel *card_direction_label;
  GtkDropDown *card_direction;
  // A reference of the window's own, for reading the options and for the handlers of changed keys;
  // dropped in dispose.
  GSettings *settings;
  gboolean showing_options;
  LabledSwitch *undo_enable;
};

namespace {

// The export formats, as the chooser offers them; the extension is added to a name without one.
struct ExportFormat
{
  // Marked with N_ for the translators and translated with _ only when the filter is made, since a
  // constant cannot call gettext.
  const char *name;
  const char *pattern;
  const char *extension;
};
constexpr ExportFormat export_formats[] = {
  { N_ ("Tab-separated text (.tsv)"), "*.tsv", ".tsv" },
  { N_ ("Anki text (.txt)"), "*.txt", ".txt" },
  { N_ ("Mnemosyne cards (.cards)"), "*.cards", ".cards" },
};
constexpr guint poll_interval_ms = 50;
// Work that ends sooner shows no progress bar at all.
constexpr guint default_progress_delay_ms = 500;

}  // namespace

G_DEFINE_FINAL_TYPE (MemoryCardsSetupScene, memory_cards_setup_scene, GTK_TYPE_APPLICATION_WINDOW)

// As in the quiz settings window: the store is bound to the inner switch, since the
// LabledSwitch's own `active` only flows towards the switch.
static void
bind_to_switch (GSettings *settings, const char *key, LabledSwitch *labled)
{
  // The default binding goes both ways: flipping the switch writes the key, and a change of the
  // key from elsewhere moves the switch.
  g_settings_bind (settings, key, labled_switch_get_switch (labled), "active", G_SETTINGS_BIND_DEFAULT);
}

// The position of the key's value among `values`, the drop-down's items in the same order; the
// schema lets no other value in.
template <std::size_t N>
static guint
choice_position (GSettings *settings, const char *key, const char *const (&values)[N])
{
  // A value equal to the second entry of `values` gives position 1. The array and the drop-down's
  // items must therefore be kept in the same order.
  g_autofree char *value = g_settings_get_string (settings, key);
  for (std::size_t i = 0; i < N; ++i)
    if (g_strcmp0 (value, values[i]) == 0)
      return static_cast<guint> (i);
  // Reached only when no entry matches; the first item is then shown.
  return 0;
}

// What the keyboard reaches of a drop-down is the toolkit's button inside it, which has no name
// of its own: it is named by the row's label and described by the item shown.
static GtkWidget *
popup_button (GtkDropDown *drop_down)
{
  // This leans on how GTK builds the drop-down. Should the first child be something other than a
  // button, the result is null and the callers leave the naming, describing or greying out of it
  // undone.
  GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (drop_down));
  return GTK_IS_BUTTON (child) ? child : nullptr;
}

static void
describe_choice (GtkDropDown *drop_down, const char *tooltip)
{
  GtkWidget *button = popup_button (drop_down);
  if (button == nullptr)
    return;
  // The items must be those of a string list, as the cast expects; with nothing selected the item
  // is null and the description starts from an empty text.
  auto *item = GTK_STRING_OBJECT (gtk_drop_down_get_selected_item (drop_down));
  const std::string shown = item ? gtk_string_object_get_string (item) : "";
  // With an item "A" and a tooltip "B" the description reads "A. B"; without a tooltip it is "A"
  // alone.
  const std::string description = tooltip ? shown + ". " + tooltip : shown;
  gtk_accessible_update_property (GTK_ACCESSIBLE (button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str (),
                                  -1);
}

static void
name_popup_button (GtkDropDown *drop_down, GtkLabel *label)
{
  if (GtkWidget *button = popup_button (drop_down))
    gtk_accessible_update_relation (GTK_ACCESSIBLE (button), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
}

// A typed answer is always the word: while "Type the word" is chosen, "What is asked" shows the
// word, greyed out with the reason, and the direction chosen before is kept for when the answer
// is shown again.
static void
show_answer_options (MemoryCardsSetupScene *self) noexcept
{
  // Setting the drop-downs below emits notify::selected, which would reach
  // on_answer_option_chosen. Without this flag the word shown in place of a kept direction would
  // be written to the store and the learner's choice lost.
  self->showing_options = TRUE;
  const kf::CardQuizOptions options = kf::read_card_quiz_options (self->settings);
  const bool shown = options.answer_mode == kf::AnswerMode::show;
  gtk_drop_down_set_selected (self->answer_mode, choice_position (self->settings, kf::card_quiz_key::answer_mode,
                                                                  kf::answer_mode_values));
  gtk_drop_down_set_selected (self->card_direction,
                              shown ? choice_position (self->settings, kf::card_quiz_key::card_direction,
                                                       kf::card_direction_values)
                                    : 0);
  // Translators: why "What is asked" is greyed out; the quoted texts are those of the drop-downs.
  const char *why = shown ? nullptr : _("The meaning is asked only with “Show the answer, then grade yourself”");
  // Each is set itself, since the accessibility tree reports only a widget's own sensitivity.
  GtkWidget *direction_widgets[] = { GTK_WIDGET (self->card_direction), GTK_WIDGET (self->card_direction_label),
                                     popup_button (self->card_direction) };
  for (GtkWidget *widget : direction_widgets)
    if (widget != nullptr)
      {
        gtk_widget_set_sensitive (widget, shown);
        gtk_widget_set_tooltip_text (widget, why);
      }
  // The descriptions are made last, since they quote the items just selected.
  describe_choice (self->answer_mode, nullptr);
  describe_choice (self->card_direction, why);
  self->showing_options = FALSE;
}

static void
on_answer_option_changed (GSettings *, const char *, gpointer data) noexcept
{
  // Runs for changes made in this window too: a choice in a drop-down is written to the settings,
  // and their signal comes back here to set both drop-downs and the greying out from the store.
  show_answer_options (KF_MEMORY_CARDS_SETUP_SCENE (data));
}

static void
on_answer_option_chosen (GObject *drop_down, GParamSpec *, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  // The change came from show_answer_options, which is copying the store into the drop-downs;
  // writing it back would be wrong.
  if (self->showing_options)
    return;
  // With nothing selected GTK reports the largest guint, which fails the bounds checks below, so
  // nothing is written.
  const guint chosen = gtk_drop_down_get_selected (GTK_DROP_DOWN (drop_down));
  if (drop_down == G_OBJECT (self->answer_mode) && chosen < G_N_ELEMENTS (kf::answer_mode_values))
    g_settings_set_string (self->settings, kf::card_quiz_key::answer_mode, kf::answer_mode_values[chosen]);
  else if (drop_down == G_OBJECT (self->card_direction) && chosen < G_N_ELEMENTS (kf::card_direction_values))
    g_settings_set_string (self->settings, kf::card_quiz_key::card_direction, kf::card_direction_values[chosen]);
}

// What the desired retention costs, beside it, worked out again whenever it or scheduling
// changes; with scheduling off the line is not shown, and the spin button is greyed out.
static void
show_retention_cost (MemoryCardsSetupScene *self) noexcept
{
  // The options are read afresh, so the line matches the store whichever key changed.
  const kf::CardQuizOptions options = kf::read_card_quiz_options (self->settings);
  GtkWidget *cost = GTK_WIDGET (self->retention_cost_label);
  if (!options.is_scheduling_enabled)
    {
      gtk_widget_set_visible (cost, FALSE);
      // The description is the cost line itself, so it has to go along with the label; otherwise a
      // screen reader would still read out a cost that is no longer shown.
      gtk_accessible_reset_property (GTK_ACCESSIBLE (self->desired_retention), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
      return;
    }
  // Declared outside the block so that the cards outlast the connection, which is closed before
  // the forecast is worked out.
  std::vector<kf::CardSchedule> cards;
  {
    kf::Connection db = kf::open_card_database ();
    // The same options decide which cards are candidates and in which directions they are asked,
    // so the cost is counted over what the quiz would ask, not over the whole store.
    cards = kf::read_scheduled_cards (db.get (), kf::quiz_candidates (options, kf::asked_directions (options)));
  }
  // The forecast counts from the present local time, so the line can differ from one day to the
  // next with the same settings.
  g_autoptr (GDateTime) now = g_date_time_new_now_local ();
  const std::string line = kf::reviews_a_day_line (kf::reviews_a_day (cards, now, options.desired_retention));
  gtk_label_set_text (self->retention_cost_label, line.c_str ());
  gtk_widget_set_visible (cost, TRUE);
  gtk_accessible_update_property (GTK_ACCESSIBLE (self->desired_retention), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                  line.c_str (), -1);
}

static void
on_retention_option_changed (GSettings *, const char *, gpointer data) noexcept
{
  show_retention_cost (KF_MEMORY_CARDS_SETUP_SCENE (data));
}

// While a file is worked on, the store is busy: the buttons that read or write it wait.
static void
set_idle (MemoryCardsSetupScene *self, gboolean idle)
{
  // Back and Progress are left as they are, so the learner can still leave or look at the progress
  // while a job runs.
  for (GtkButton *button : { self->edit_button, self->start_button, self->import_button, self->export_button })
    gtk_widget_set_sensitive (GTK_WIDGET (button), idle);
}

static void show_mapping_window (MemoryCardsSetupScene *self, std::unique_ptr<kf::exchange::AnkiPackage> package);

static void
finish_job (MemoryCardsSetupScene *self)
{
  // The package and the text are taken out first, since both live in the job, which is deleted a
  // few lines below.
  std::unique_ptr<kf::exchange::AnkiPackage> package = self->job->take_package ();
  const std::string text = self->job->result_text ();
  gtk_widget_set_visible (self->progress_row, FALSE);
  // The worker has set finished_ by now, so the join in the destructor has next to nothing to wait
  // for.
  delete self->job;
  self->job = nullptr;
  // A package means that an opening went well. The buttons stay greyed out, as the mapping window
  // comes next, and are given back when it closes or cannot be made. A failed or cancelled opening
  // has no package and goes on to the summary like any other job.
  if (package)
    {
      show_mapping_window (self, std::move (package));
      return;
    }
  gtk_label_set_text (self->summary_label, text.c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->summary_label), TRUE);
  // Must come before the focus is moved, since a greyed-out button cannot take it. The focus may
  // have been on Cancel, in the row just hidden.
  set_idle (self, TRUE);
  gtk_widget_grab_focus (GTK_WIDGET (self->import_button));
}

static gboolean
poll_job (gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  if (self->job->finished ())
    {
      // Returning G_SOURCE_REMOVE ends the timer, so its id is forgotten first; dispose would
      // otherwise try to remove a source that no longer exists.
      self->poll_source = 0;
      finish_job (self);
      return G_SOURCE_REMOVE;
    }
  // Microseconds to milliseconds. With a tick each 50 ms and a delay of 500 ms, the row is still
  // hidden at about 450 ms and appears on the tick at or just after 500 ms.
  const gint64 elapsed_ms = (g_get_monotonic_time () - self->job_started) / 1000;
  if (elapsed_ms >= self->progress_delay_ms && !gtk_widget_get_visible (self->progress_row))
    {
      gtk_widget_set_visible (self->progress_row, TRUE);
      // Import or Export was greyed out when the job started, so the focus goes to the one control
      // that matters now. This happens once for a job, as the row is visible on later ticks.
      gtk_widget_grab_focus (GTK_WIDGET (self->cancel_button));
    }
  const double fraction = self->job->fraction ();
  // A negative fraction means the amount of work is unknown: the bar then moves to and fro, one
  // step for each tick, instead of filling.
  if (fraction < 0)
    gtk_progress_bar_pulse (self->progress_bar);
  else
    gtk_progress_bar_set_fraction (self->progress_bar, fraction);
  return G_SOURCE_CONTINUE;
}

static kf::exchange::StorePaths
store_paths ()
{
  // In the order the fields of StorePaths are filled: the database, the images folder and the
  // scratch folder into which packages are unpacked.
  return { kf::database_path (), kf::images_path (), kf::import_scratch_path () };
}

static bool
busy (MemoryCardsSetupScene *self)
{
  // An open mapping window counts as work, although no job runs then: its package is waiting to be
  // imported.
  return self->job || self->anki_window;
}

// Runs the job made once the progress area is reset, the same for every kind of work.
static void
start_made_job (MemoryCardsSetupScene *self, const std::function<kf::CardFileJob *(kf::CardFileJob::WorkHook)> &make)
{
  gtk_widget_set_visible (GTK_WIDGET (self->summary_label), FALSE);
  gtk_progress_bar_set_fraction (self->progress_bar, 0);
  // The last job may have left Cancel greyed out by a click.
  gtk_widget_set_sensitive (GTK_WIDGET (self->cancel_button), TRUE);
  set_idle (self, FALSE);
  self->job_started = g_get_monotonic_time ();
  // The hook is copied, so replacing or deleting the window's own does not touch a job already
  // running.
  self->job = make (self->work_hook ? *self->work_hook : kf::CardFileJob::WorkHook {});
  self->poll_source = g_timeout_add (poll_interval_ms, poll_job, self);
}

static void
start_job (MemoryCardsSetupScene *self, kf::CardFileJob::Kind kind, const std::string &path)
{
  // A second request is dropped without a message; it is not queued.
  if (busy (self))
    return;
  start_made_job (self, [&] (kf::CardFileJob::WorkHook hook) {
    return new kf::CardFileJob (kind, path, store_paths (), std::move (hook));
  });
}

static void
show_summary (MemoryCardsSetupScene *self, const std::string &text)
{
  gtk_label_set_text (self->summary_label, text.c_str ());
  gtk_widget_set_visible (GTK_WIDGET (self->summary_label), TRUE);
}

static bool
is_anki_package (const std::string &path)
{
  // Compared in lower case, so "Deck.APKG" is taken for a package as well. Only the ending of the
  // name counts; the content is not looked at here.
  g_autofree char *lower = g_ascii_strdown (path.c_str (), -1);
  return g_str_has_suffix (lower, ".apkg") || g_str_has_suffix (lower, ".colpkg");
}

// The mapping window's "Import": the same worker, progress bar and Cancel as any import. The
// setup window may be gone by then; the package then goes unused.
static void
on_anki_mapping_chosen (GWeakRef *setup_window, std::unique_ptr<kf::exchange::AnkiPackage> package,
                        const kf::exchange::AnkiMapping &mapping) noexcept
{
  // Either null or a new reference, which keeps the window alive until this function returns and
  // is released by g_autoptr.
  g_autoptr (GObject) object = static_cast<GObject *> (g_weak_ref_get (setup_window));
  if (object == nullptr)
    return;
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (object);
  // A disposed window may still be referenced elsewhere, so the weak reference alone does not tell
  // that it is closed. Returning here drops the package with the parameter that owns it.
  if (self->disposed || self->job)
    return;
  // The history comes along only for a learner who schedules: without scheduling it means nothing.
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  // Read now and not when the package was opened: the options in force at "Import" decide whether
  // the history is replayed and with which retention and parameters.
  const kf::CardQuizOptions options = kf::read_card_quiz_options (settings);
  const bool with_history = options.is_scheduling_enabled;
  const kf::FsrsScheduler::Options replay
    = { .desired_retention = options.desired_retention, .parameters = options.parameters };
  // Starting the worker can throw after start_made_job has greyed out the buttons. Without giving
  // them back here, the learner could start nothing more in this window.
  try
    {
      start_made_job (self, [&] (kf::CardFileJob::WorkHook hook) {
        return new kf::CardFileJob (std::move (package), mapping, store_paths (), with_history, replay,
                                    std::move (hook));
      });
    }
  catch (const std::exception &error)
    {
      set_idle (self, TRUE);
      show_summary (self, error.what ());
    }
}

static void
on_anki_window_destroyed (GtkWidget *, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  // Cleared first, so that busy no longer refuses work on account of a window that is gone.
  self->anki_window = nullptr;
  // "Cancel" leaves everything as it was; "Import" starts its job right after this.
  if (!self->job)
    set_idle (self, TRUE);
}

// The package opened: its fields are mapped in a window of its own, meanwhile no other work
// starts; the mapping window's "Import" then starts the import.
static void
show_mapping_window (MemoryCardsSetupScene *self, std::unique_ptr<kf::exchange::AnkiPackage> package)
{
  try
    {
      // A GWeakRef is registered with GObject by its address and must not be moved or copied as
      // bytes, while the callback holding it has to be copyable. So it sits on the heap behind a
      // shared_ptr, whose deleter clears it before freeing it when the last copy of the callback
      // goes.
      std::shared_ptr<GWeakRef> setup_window (new GWeakRef, [] (GWeakRef *weak) {
        g_weak_ref_clear (weak);
        delete weak;
      });
      g_weak_ref_init (setup_window.get (), self);
      self->anki_window = anki_import_window_new (
        gtk_window_get_application (GTK_WINDOW (self)), std::move (package),
        [setup_window] (std::unique_ptr<kf::exchange::AnkiPackage> chosen, const kf::exchange::AnkiMapping &mapping) {
          on_anki_mapping_chosen (setup_window.get (), std::move (chosen), mapping);
        });
    }
  catch (const std::exception &failure)
    {
      // No mapping window was made, so no "destroy" signal will come to give the buttons back; it
      // is done here, with the reason in the summary.
      set_idle (self, TRUE);
      show_summary (self, failure.what ());
      return;
    }
  // This is how anki_window becomes null again, however the mapping window is closed.
  g_signal_connect (self->anki_window, "destroy", G_CALLBACK (on_anki_window_destroyed), self);
  gtk_window_set_transient_for (GTK_WINDOW (self->anki_window), GTK_WINDOW (self));
  // Modal, so the learner finishes or cancels the mapping before using the setup window again.
  gtk_window_set_modal (GTK_WINDOW (self->anki_window), TRUE);
  gtk_window_present (GTK_WINDOW (self->anki_window));
}

// Opening a large package takes a while (its collection is unpacked and checked): it is a job
// like an import, with the progress bar and Cancel, and a package that cannot be read says
// why in the summary area.
static void
open_anki_package (MemoryCardsSetupScene *self, const std::string &path)
{
  start_job (self, kf::CardFileJob::Kind::open_anki_package, path);
}

static void
on_cancel_clicked (GtkButton *, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  // This only asks: the timer keeps running until the worker notices and ends, and the job's text
  // then says that it was cancelled.
  if (self->job)
    self->job->cancel ();
  // Greyed out to show that the click was taken; start_made_job makes it usable again for the next
  // job.
  gtk_widget_set_sensitive (GTK_WIDGET (self->cancel_button), FALSE);
}

static std::string
chosen_path (GtkFileChooser *chooser)
{
  g_autoptr (GFile) file = gtk_file_chooser_get_file (chooser);
  if (file == nullptr)
    return {};
  // A file without a local path, such as one on some remote locations, gives null here. That
  // becomes an empty path, which both response handlers treat as nothing chosen.
  g_autofree char *path = g_file_get_path (file);
  return path ? path : "";
}

static void
on_import_response (GtkNativeDialog *dialog, int response, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  // The path is read before the chooser is let go, as it comes from the dialog.
  const std::string path = response == GTK_RESPONSE_ACCEPT ? chosen_path (GTK_FILE_CHOOSER (dialog)) : "";
  // Dropped after any response, Cancel included; while the pointer is set, the Import and Export
  // buttons do nothing.
  g_clear_object (&self->chooser);
  if (!path.empty ())
    memory_cards_setup_scene_import_file (self, path.c_str ());
}

static void
on_export_response (GtkNativeDialog *dialog, int response, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  std::string path = response == GTK_RESPONSE_ACCEPT ? chosen_path (GTK_FILE_CHOOSER (dialog)) : "";
  // Borrowed from the dialog, and compared below before the dialog is let go.
  GtkFileFilter *filter = gtk_file_chooser_get_filter (GTK_FILE_CHOOSER (dialog));
  if (!path.empty ())
    {
      // Only the last part of the path is searched, so a dot in a folder's name does not count.
      // With the Anki text filter "deck" becomes "deck.txt", while "my.deck" has a dot already and
      // is kept as typed.
      g_autofree char *base = g_path_get_basename (path.c_str ());
      if (std::strchr (base, '.') == nullptr)
        for (std::size_t i = 0; i < G_N_ELEMENTS (export_formats); ++i)
          if (filter == self->export_filters[i])
            path += export_formats[i].extension;
    }
  g_clear_object (&self->chooser);
  if (!path.empty ())
    memory_cards_setup_scene_export_file (self, path.c_str ());
}

static void
on_import_clicked (GtkButton *, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  if (self->chooser || busy (self))
    return;
  // A native chooser belongs to no container that would keep it alive, so the reference is held in
  // self->chooser until the response or dispose.
  self->chooser = gtk_file_chooser_native_new (_("Import cards"), GTK_WINDOW (self), GTK_FILE_CHOOSER_ACTION_OPEN,
                                               _("_Import"), _("_Cancel"));
  GtkFileFilter *cards = gtk_file_filter_new ();
  gtk_file_filter_set_name (cards, _("Card files (.tsv, .txt, .csv, .cards, .apkg, .colpkg)"));
  for (const char *pattern : { "*.tsv", "*.txt", "*.csv", "*.cards", "*.apkg", "*.colpkg" })
    gtk_file_filter_add_pattern (cards, pattern);
  gtk_file_chooser_add_filter (GTK_FILE_CHOOSER (self->chooser), cards);
  GtkFileFilter *all = gtk_file_filter_new ();
  gtk_file_filter_set_name (all, _("All files"));
  gtk_file_filter_add_pattern (all, "*");
  gtk_file_chooser_add_filter (GTK_FILE_CHOOSER (self->chooser), all);
  // The chooser took references of its own when the filters were added; these give up the ones
  // from gtk_file_filter_new.
  g_object_unref (cards);
  g_object_unref (all);
  gtk_native_dialog_set_modal (GTK_NATIVE_DIALOG (self->chooser), TRUE);
  g_signal_connect (self->chooser, "response", G_CALLBACK (on_import_response), self);
  gtk_native_dialog_show (GTK_NATIVE_DIALOG (self->chooser));
}

static void
on_export_clicked (GtkButton *, gpointer data) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (data);
  if (self->chooser || busy (self))
    return;
  self->chooser = gtk_file_chooser_native_new (_("Export cards"), GTK_WINDOW (self), GTK_FILE_CHOOSER_ACTION_SAVE,
                                               _("_Export"), _("_Cancel"));
  for (std::size_t i = 0; i < G_N_ELEMENTS (export_formats); ++i)
    {
      GtkFileFilter *filter = gtk_file_filter_new ();
      gtk_file_filter_set_name (filter, _(export_formats[i].name));
      gtk_file_filter_add_pattern (filter, export_formats[i].pattern);
      gtk_file_chooser_add_filter (GTK_FILE_CHOOSER (self->chooser), filter);
      // The chooser holds the filters as long as the dialog, which outlives every response.
      self->export_filters[i] = filter;
      g_object_unref (filter);
    }
  // The name offered fits the first format. It has an extension, so it is kept as it stands unless
  // the learner edits it.
  gtk_file_chooser_set_current_name (GTK_FILE_CHOOSER (self->chooser), "cards.tsv");
  gtk_native_dialog_set_modal (GTK_NATIVE_DIALOG (self->chooser), TRUE);
  g_signal_connect (self->chooser, "response", G_CALLBACK (on_export_response), self);
  gtk_native_dialog_show (GTK_NATIVE_DIALOG (self->chooser));
}

static void
memory_cards_setup_scene_dispose (GObject *object) noexcept
{
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (object);
  // Dispose may run more than once, so each step leaves its pointer or id cleared and does nothing
  // the second time.
  self->disposed = TRUE;
  if (self->anki_window)
    {
      // Disconnected before the window is destroyed; on_anki_window_destroyed would otherwise run
      // on a window halfway through its own disposal.
      g_signal_handlers_disconnect_by_data (self->anki_window, self);
      gtk_window_destroy (GTK_WINDOW (self->anki_window));
      self->anki_window = nullptr;
    }
  // The timer goes before the job, since poll_job uses the job without checking for null.
  if (self->poll_source)
    g_source_remove (self->poll_source);
  self->poll_source = 0;
  // Waits for the worker, which gives up at its next card.
  delete self->job;
  self->job = nullptr;
  delete self->work_hook;
  self->work_hook = nullptr;
  if (self->chooser)
    gtk_native_dialog_destroy (GTK_NATIVE_DIALOG (self->chooser));
  g_clear_object (&self->chooser);
  // The switches' bindings can keep the settings object alive after this window lets go of it, so
  // the handlers carrying `self` must be taken off first.
  if (self->settings)
    g_signal_handlers_disconnect_by_data (self->settings, self);
  g_clear_object (&self->settings);
  G_OBJECT_CLASS (memory_cards_setup_scene_parent_class)->dispose (object);
}

static void
memory_cards_setup_scene_constructed (GObject *object) noexcept
{
  // The parent is completed first. The template's children already exist by now, since init runs
  // before constructed.
  G_OBJECT_CLASS (memory_cards_setup_scene_parent_class)->constructed (object);
  auto *self = KF_MEMORY_CARDS_SETUP_SCENE (object);

  // Each binding keeps the settings object alive as long as its switch exists.
  g_autoptr (GSettings) settings = kf::open_quiz_settings ();
  bind_to_switch (settings, kf::card_quiz_key::meaning_prompt, self->meaning_prompt_enable);
  bind_to_switch (settings, kf::card_quiz_key::reading_accepted, self->reading_accepted_enable);
  bind_to_switch (settings, kf::card_quiz_key::romaji_input, self->romaji_input_enable);
  bind_to_switch (settings, kf::card_quiz_key::scheduling, self->scheduling_enable);
  bind_to_switch (settings, kf::card_quiz_key::undo, self->undo_enable);
  g_settings_bind (settings, kf::card_quiz_key::new_cards_per_day, self->new_cards_per_day, "value",
                   G_SETTINGS_BIND_DEFAULT);
  // The allowance means nothing without scheduling: greyed out, with its label, while it is off.
  // Each is bound itself, since the accessibility tree reports only a widget's own sensitivity.
  g_settings_bind (settings, kf::card_quiz_key::scheduling, self->new_cards_per_day, "sensitive",
                   G_SETTINGS_BIND_GET);
  g_settings_bind (settings, kf::card_quiz_key::scheduling, self->new_cards_label, "sensitive", G_SETTINGS_BIND_GET);
  g_settings_bind (settings, kf::card_quiz_key::desired_retention, self->desired_retention, "value",
                   G_SETTINGS_BIND_DEFAULT);
  g_settings_bind (settings, kf::card_quiz_key::scheduling, self->desired_retention, "sensitive",
                   G_SETTINGS_BIND_GET);
  g_settings_bind (settings, kf::card_quiz_key::scheduling, self->retention_label, "sensitive", G_SETTINGS_BIND_GET);

  name_popup_button (self->answer_mode, self->answer_mode_label);
  name_popup_button (self->card_direction, self->card_direction_label);
  self->settings = G_SETTINGS (g_object_ref (settings));
  // Filled before the handlers below are connected, so the first filling sets off none of them.
  show_answer_options (self);
  // What follows "::" is the name of the settings key, written out here; it must match the key
  // exactly, or the handler is never called.
  for (const char *signal : { "changed::answer-mode", "changed::card-direction" })
    g_signal_connect (self->settings, signal, G_CALLBACK (on_answer_option_changed), self);
  for (GtkDropDown *drop_down : { self->answer_mode, self->card_direction })
    g_signal_connect (drop_down, "notify::selected", G_CALLBACK (on_answer_option_chosen), self);
  // The cards counted are those the quiz asks, which its options decide too.
  show_retention_cost (self);
  // A new answer mode or direction therefore runs two handlers, one for the drop-downs and one for
  // the cost. Another key that changes which cards are asked has to be added to this list.
  for (const char *signal : { "changed::desired-retention", "changed::is-scheduling-enabled",
                              "changed::is-meaning-prompt-enabled", "changed::answer-mode", "changed::card-direction" })
    g_signal_connect (self->settings, signal, G_CALLBACK (on_retention_option_changed), self);
}

static void
memory_cards_setup_scene_class_init (MemoryCardsSetupSceneClass *klass)
{
  G_OBJECT_CLASS (klass)->constructed = memory_cards_setup_scene_constructed;
  G_OBJECT_CLASS (klass)->dispose = memory_cards_setup_scene_dispose;

  auto *widget_class = GTK_WIDGET_CLASS (klass);
  // Each name bound below must be both a field of the instance struct and the id of an object in
  // this template; init_template fills the fields from it.
  gtk_widget_class_set_template_from_resource (widget_class, "/org/brimvex/kotoba-flashdeck/cards/setup/ui.xml");
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, edit_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, start_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, back_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, progress_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, meaning_prompt_enable);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, reading_accepted_enable);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, romaji_input_enable);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, import_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, export_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, progress_row);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, progress_bar);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, cancel_button);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, summary_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, scheduling_enable);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, new_cards_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, new_cards_per_day);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, retention_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, desired_retention);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, retention_cost_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, answer_mode_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, answer_mode);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, card_direction_label);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, card_direction);
  gtk_widget_class_bind_template_child (widget_class, MemoryCardsSetupScene, undo_enable);
}

static void
memory_cards_setup_scene_init (MemoryCardsSetupScene *self)
{
  // The template names LabledSwitch by its type name, which GtkBuilder can find only once the type
  // is registered; so this comes before the template is built.
  g_type_ensure (KF_TYPE_LABLED_SWITCH);
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, edit_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, start_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, back_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, progress_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, meaning_prompt_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, reading_accepted_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, romaji_input_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, import_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, export_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, progress_row, GTK_TYPE_BOX);
  KF_CHECK_TEMPLATE_CHILD (self, progress_bar, GTK_TYPE_PROGRESS_BAR);
  KF_CHECK_TEMPLATE_CHILD (self, cancel_button, GTK_TYPE_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, summary_label, GTK_TYPE_LABEL);
  // Set here since zeroed memory would mean no delay at all. The other plain fields start rightly
  // as null or 0.
  self->progress_delay_ms = default_progress_delay_ms;
  g_signal_connect (self->import_button, "clicked", G_CALLBACK (on_import_clicked), self);
  g_signal_connect (self->export_button, "clicked", G_CALLBACK (on_export_clicked), self);
  g_signal_connect (self->cancel_button, "clicked", G_CALLBACK (on_cancel_clicked), self);
  KF_CHECK_TEMPLATE_CHILD (self, scheduling_enable, KF_TYPE_LABLED_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, new_cards_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, new_cards_per_day, GTK_TYPE_SPIN_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, retention_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, desired_retention, GTK_TYPE_SPIN_BUTTON);
  KF_CHECK_TEMPLATE_CHILD (self, retention_cost_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, answer_mode_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, answer_mode, GTK_TYPE_DROP_DOWN);
  KF_CHECK_TEMPLATE_CHILD (self, card_direction_label, GTK_TYPE_LABEL);
  KF_CHECK_TEMPLATE_CHILD (self, card_direction, GTK_TYPE_DROP_DOWN);
  KF_CHECK_TEMPLATE_CHILD (self, undo_enable, KF_TYPE_LABLED_SWITCH);
}

MemoryCardsSetupScene *
memory_cards_setup_scene_new (GtkApplication *application)
{
  // GTK holds the reference to a top-level window until it is destroyed, so the caller does not
  // own the one returned.
  return KF_MEMORY_CARDS_SETUP_SCENE (g_object_new (KF_TYPE_MEMORY_CARDS_SETUP_SCENE, "application", application, nullptr));
}

GtkButton *
memory_cards_setup_scene_get_edit_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  // Borrowed, as from the getters that follow: the button lives as long as the window. No click on
  // it is handled here, so the caller connects what it should do.
  return self->edit_button;
}

GtkButton *
memory_cards_setup_scene_get_start_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->start_button;
}

GtkButton *
memory_cards_setup_scene_get_back_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->back_button;
}

GtkButton *
memory_cards_setup_scene_get_progress_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->progress_button;
}

GtkButton *
memory_cards_setup_scene_get_import_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  // Its click already opens the import dialog through on_import_clicked; a handler connected by a
  // caller runs besides that one.
  return self->import_button;
}

GtkButton *
memory_cards_setup_scene_get_export_button (MemoryCardsSetupScene *self)
{
  g_return_val_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self), nullptr);
  return self->export_button;
}

void
memory_cards_setup_scene_import_file (MemoryCardsSetupScene *self, const char *path)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self));
  // The dialog's response comes through here too, so a path given directly takes the same way. A
  // package goes to the mapping window first, any other file straight to the import. The path must
  // not be null, as it is made into a std::string.
  if (is_anki_package (path))
    open_anki_package (self, path);
  else
    start_job (self, kf::CardFileJob::Kind::import, path);
}

void
memory_cards_setup_scene_export_file (MemoryCardsSetupScene *self, const char *path)
{
  g_return_if_fail (KF_IS_MEMORY_CARDS_SETUP_SCENE (self));
  // The path is used as given: an extension is added only in on_export_response, for a name chosen
  // in the dialog.
  start_job (self, kf::CardFileJob::Kind::export_, path);
}

// What memory_cards_setup_scene_testing.hpp declares for the tests; defined without including
// it, which would make the two headers include each other round.
GtkWidget *
memory_cards_setup_scene_get_progress_row (MemoryCardsSetupScene *self)
{
  return self->progress_row;
}

GtkProgressBar *
memory_cards_setup_scene_get_progress_bar (MemoryCardsSetupScene *self)
{
  return self->progress_bar;
}

GtkButton *
memory_cards_setup_scene_get_cancel_button (MemoryCardsSetupScene *self)
{
  return self->cancel_button;
}

GtkLabel *
memory_cards_setup_scene_get_summary_label (MemoryCardsSetupScene *self)
{
  return self->summary_label;
}

gboolean
memory_cards_setup_scene_is_working (MemoryCardsSetupScene *self)
{
  // True from start_made_job until finish_job has deleted the job, so it is false while the
  // mapping window is open, although busy still refuses work then.
  return self->job != nullptr;
}

AnkiImportWindow *
memory_cards_setup_scene_get_anki_window (MemoryCardsSetupScene *self)
{
  // Null unless a mapping window is open; borrowed, and no longer valid once that window is
  // destroyed.
  return self->anki_window;
}

void
memory_cards_setup_scene_set_progress_delay (MemoryCardsSetupScene *self, guint delay_ms)
{
  // Read at every tick, so it also affects a job already running. With 0 the row appears at the
  // first tick, about 50 ms after the start, if the job has not ended by then.
  self->progress_delay_ms = delay_ms;
}

void
memory_cards_setup_scene_set_work_hook (MemoryCardsSetupScene *self, std::function<void ()> hook)
{
  // Takes effect from the next job on, as a running one has its own copy. The hook is called on
  // the worker thread, so it must not touch widgets.
  delete self->work_hook;
  self->work_hook = new kf::CardFileJob::WorkHook (std::move (hook));
}
