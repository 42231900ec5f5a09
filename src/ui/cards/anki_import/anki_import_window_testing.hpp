// What the window tests reach into: a note type's drop-downs and what its parts show. The
// source defines them without including this header, which would make the two include each
// other round.
#pragma once

#include "ui/cards/anki_import/anki_import_window.hpp"

#include <string>
#include <vector>

// The drop-down of a field of the note type, by their positions in the package; nullptr when
// there is none.
GtkDropDown *anki_import_window_get_role_drop_down (AnkiImportWindow *self, std::size_t type, std::size_t field);
// The note type's heading ("Japanese: 120 notes").
std::string anki_import_window_get_type_heading (AnkiImportWindow *self, std::size_t type);
// The preview's lines of the note type, one per card, or the line saying it is left out.
std::vector<std::string> anki_import_window_get_preview (AnkiImportWindow *self, std::size_t type);
std::string anki_import_window_get_summary (AnkiImportWindow *self);
// The package the window holds; nullptr once "Import" handed it on.
const kf::exchange::AnkiPackage *anki_import_window_get_package (AnkiImportWindow *self);
