// What only the tests of the setup window use: its progress area, and ways to hold the work
// at a known point and to show the progress bar at once.
#pragma once

#include "memory_cards_setup_scene.hpp"
#include "ui/cards/anki_import/anki_import_window.hpp"

#include <functional>

GtkWidget *memory_cards_setup_scene_get_progress_row (MemoryCardsSetupScene *self);
GtkProgressBar *memory_cards_setup_scene_get_progress_bar (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_cancel_button (MemoryCardsSetupScene *self);
GtkLabel *memory_cards_setup_scene_get_summary_label (MemoryCardsSetupScene *self);
// True while a file is worked on, an Anki package being opened included.
gboolean memory_cards_setup_scene_is_working (MemoryCardsSetupScene *self);
// The "Import from Anki" window of the package chosen, while it is open.
AnkiImportWindow *memory_cards_setup_scene_get_anki_window (MemoryCardsSetupScene *self);
void memory_cards_setup_scene_set_progress_delay (MemoryCardsSetupScene *self, guint delay_ms);
// Called on the worker thread after every progress report of the next jobs.
void memory_cards_setup_scene_set_work_hook (MemoryCardsSetupScene *self, std::function<void ()> hook);
