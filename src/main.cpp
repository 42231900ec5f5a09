// Start-up: the locale and translations, the bundle, the data home and card store (and what stopped imports left
// unpacked), its daily backup, the dictionary, then
// the application.
#include "backup.hpp"
#include "data_paths.hpp"
#include "dictionary.hpp"
#include "i18n.hpp"
#include "exchange/card_files.hpp"
#include "exchange/scratch_folder.hpp"
#include "resources.hpp"
#include "scenes.hpp"
#include "storage.hpp"
#include "ui/cards/card_quiz_settings.hpp"
#include "ui/guessing/quiz_settings.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char *application_id = "org.brimvex.kotoba-flashdeck";

// The card store made ready, and whatever an import stopped midway (Ctrl+C, a crash) left
// unpacked removed: every start does both, the command line's too.
void
start_storage ()
{
  kf::init_storage ();
  kf::exchange::remove_abandoned_scratch (kf::import_scratch_path ());
}

// Ends the run like a closed window, so scripts can stop the program cleanly.
gboolean
quit_on_signal (gpointer application) noexcept
{
  g_application_quit (G_APPLICATION (application));
  return G_SOURCE_CONTINUE;
}

int
run_application (int argc, char **argv)
{
  GtkApplication *application = gtk_application_new (application_id, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect (application, "activate", G_CALLBACK (kf::build_scenes), nullptr);
  const guint term_source = g_unix_signal_add (SIGTERM, quit_on_signal, application);
  const guint int_source = g_unix_signal_add (SIGINT, quit_on_signal, application);
  const int status = g_application_run (G_APPLICATION (application), argc, argv);
  g_source_remove (term_source);
  g_source_remove (int_source);
  g_object_unref (application);
  return status;
}

constexpr const char *usage =
  "Usage: kotoba-flashdeck [OPTION]\n"
  "Without an option, opens the program's windows.\n"
  "\n"
  "  --import FILE   add the cards of FILE to the card store and print what was imported\n"
  "  --export FILE   write every card of the store to FILE\n"
  "  --help          show this text\n"
  "\n"
  "The format follows the extension: .tsv (tab-separated text), .txt (Anki text),\n"
  ".cards (Mnemosyne cards), .csv, .apkg and .colpkg (Anki packages; import only).\n"
  "An Anki package's fields are taken by their names, as the summary says.\n"
  "Pictures go beside the file, into the folder NAME-pictures.\n";

// Whether the card quiz schedules, which brings an Anki package's review history along, replayed
// at the desired retention and with the parameters set (into `replay`). The command line works without the settings
// schema (a script run from a build tree): then not.
bool
scheduling_is_on (kf::FsrsScheduler::Options &replay)
{
  GSettingsSchemaSource *source = g_settings_schema_source_get_default ();
  g_autoptr (GSettingsSchema) schema
    = source != nullptr ? g_settings_schema_source_lookup (source, kf::quiz_settings_schema_id, TRUE) : nullptr;
  if (schema == nullptr)
    return false;
  g_autoptr (GSettings) settings = g_settings_new_full (schema, nullptr, nullptr);
  // A schema installed before there was a desired retention leaves the default one.
  if (g_settings_schema_has_key (schema, kf::card_quiz_key::desired_retention))
    replay.desired_retention = g_settings_get_double (settings, kf::card_quiz_key::desired_retention);
  if (g_settings_schema_has_key (schema, kf::card_quiz_key::parameters))
    replay.parameters = kf::read_fitted_parameters (settings).value_or (kf::fsrs6_default_parameters);
  return g_settings_get_boolean (settings, kf::card_quiz_key::scheduling);
}

// The command line's own options, which run without a window; nothing when there are none.
std::optional<int>
run_command_line (int argc, char **argv)
{
  if (argc < 2)
    return std::nullopt;
  const bool import = std::strcmp (argv[1], "--import") == 0;
  const bool export_ = std::strcmp (argv[1], "--export") == 0;
  if (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
    {
      std::fputs (usage, stdout);
      return 0;
    }
  if (!import && !export_)
    return std::nullopt;
  if (argc != 3)
    {
      std::fprintf (stderr, "%s needs one FILE.\n%s", argv[1], usage);
      return 1;
    }
  // Scripts read what these options print: the lines stay in English, their numbers grouped as
  // in English, whatever the locale (the setup window's import shows them translated).
  std::setlocale (LC_MESSAGES, "C");
  std::setlocale (LC_NUMERIC, "C");
  start_storage ();
  if (import)
    kf::back_up_card_store ();
  const kf::exchange::StorePaths store { kf::database_path (), kf::images_path (), kf::import_scratch_path () };
  const std::atomic<bool> never_cancelled { false };
  kf::FsrsScheduler::Options replay;
  const bool with_history = import && scheduling_is_on (replay);
  auto outcome = import ? kf::exchange::import_card_file (argv[2], store, {}, never_cancelled, with_history, replay)
                        : kf::exchange::export_card_file (argv[2], store, {}, never_cancelled);
  if (auto *error = std::get_if<kf::exchange::ExchangeError> (&outcome))
    {
      std::fprintf (stderr, "%s\n", error->message.c_str ());
      return 1;
    }
  std::printf ("%s\n", std::get<kf::exchange::FileOutcome> (outcome).summary.c_str ());
  return 0;
}

}  // namespace

int
main (int argc, char **argv)
{
  kf::init_translations ();
  if (const std::optional<int> status = run_command_line (argc, argv))
    return *status;
  kf::register_resources ();
  start_storage ();
  kf::back_up_card_store ();
  kf::import_dictionary ("./dictionary.txt");
  return run_application (argc, argv);
}
