// The memory-cards setup window: edit the cards, start the card quiz or see the progress, the
// card quiz's options, and cards imported from and exported to files.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_MEMORY_CARDS_SETUP_SCENE (memory_cards_setup_scene_get_type ())
G_DECLARE_FINAL_TYPE (MemoryCardsSetupScene, memory_cards_setup_scene, KF, MEMORY_CARDS_SETUP_SCENE, GtkApplicationWindow)

MemoryCardsSetupScene *memory_cards_setup_scene_new (GtkApplication *application);
GtkButton *memory_cards_setup_scene_get_edit_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_start_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_back_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_progress_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_import_button (MemoryCardsSetupScene *self);
GtkButton *memory_cards_setup_scene_get_export_button (MemoryCardsSetupScene *self);
// What a chosen file starts: the work runs off the main thread, with its progress bar and its
// Cancel once it takes longer than half a second, and its summary in the window. An Anki
// package (.apkg, .colpkg) is opened first and its fields mapped in "Import from Anki".
void memory_cards_setup_scene_import_file (MemoryCardsSetupScene *self, const char *path);
void memory_cards_setup_scene_export_file (MemoryCardsSetupScene *self, const char *path);

G_END_DECLS
