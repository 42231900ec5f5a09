// "Import from Anki": an opened package's note types, each with its number of notes, its
// fields and for each a choice of what it becomes on a card, and the first notes of each type
// as they would become cards. "Import" hands the package and the chosen mapping on and closes
// the window; "Cancel" closes it, and the package's scratch folder goes with it.
#pragma once

#include "exchange/anki_mapping.hpp"
#include "exchange/anki_package.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <variant>

G_BEGIN_DECLS

#define KF_TYPE_ANKI_IMPORT_WINDOW (anki_import_window_get_type ())
G_DECLARE_FINAL_TYPE (AnkiImportWindow, anki_import_window, KF, ANKI_IMPORT_WINDOW, GtkApplicationWindow)

G_END_DECLS

// Called on "Import" with the package (now the callee's) and the mapping the learner chose;
// it must not throw.
using AnkiImportChosen = std::function<void (std::unique_ptr<kf::exchange::AnkiPackage> package,
                                             const kf::exchange::AnkiMapping &mapping)>;

// A window for the package, its drop-downs at the pre-selected mapping; not yet shown.
AnkiImportWindow *anki_import_window_new (GtkApplication *application,
                                          std::unique_ptr<kf::exchange::AnkiPackage> package,
                                          AnkiImportChosen on_import);

// Opens the package at path and makes its window; the package's error when it cannot be read.
std::variant<AnkiImportWindow *, kf::exchange::ExchangeError>
anki_import_window_open (GtkApplication *application, const std::string &path, AnkiImportChosen on_import);

GtkButton *anki_import_window_get_import_button (AnkiImportWindow *self);
GtkButton *anki_import_window_get_cancel_button (AnkiImportWindow *self);
// The mapping as the drop-downs show it now.
kf::exchange::AnkiMapping anki_import_window_get_mapping (AnkiImportWindow *self);
