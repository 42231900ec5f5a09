// What the card list and card editor tests share: reading the list on show, finding its row
// widgets and the editor window, and watching for GTK's warnings.
#pragma once

#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "ui/cards/edit/memory_cards_edit_scene_testing.hpp"
#include "ui/cards/new/memory_cards_new_scene.hpp"
#include "widgets/card_entry/card_entry.hpp"
#include "widgets/card_entry/card_entry_testing.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <string>
#include <vector>

namespace kf_test {

// The items of the list model on show, in order.
std::vector<CardItem *> listed_items (MemoryCardsEditScene *scene);
// Their words.
std::vector<std::string> listed_words (MemoryCardsEditScene *scene);
// The item on show with that word; fails the test when there is none.
CardItem *listed_item (MemoryCardsEditScene *scene, const std::string &word);

// The row widgets that the list view has made, each filled from the item it is bound to.
std::vector<CardEntry *> row_widgets (MemoryCardsEditScene *scene);
// The row widget showing the word, or nullptr.
CardEntry *row_showing (MemoryCardsEditScene *scene, const std::string &word);
std::string string_property (gpointer object, const char *name);
gboolean boolean_property (gpointer object, const char *name);

// The most recently opened card editor, or nullptr.
MemoryCardsNewScene *newest_editor ();
// The number of card editor windows open.
int editor_count ();
// Runs the main loop until one card editor more than `before` is open (an editor opened on a
// picture shows once the picture is decoded); the newest, or nullptr with a test failure.
MemoryCardsNewScene *opened_editor (int before);

// The text of an entry.
std::string text_of (GtkEntry *entry);
// Sets an entry's text.
void set_text (GtkEntry *entry, const std::string &text);

// The whole content of a file, and its SHA-256 in lower-case hex.
std::string read_file (const std::string &path);
std::string sha256_of_file (const std::string &path);
// The names of the files in a folder, sorted; empty when it does not exist.
std::vector<std::string> files_in (const std::string &folder);

// Counts the warnings and criticals logged since the last reset, and keeps their texts.
struct LogWatch
{
  static void reset ();  // the first call starts watching
  static std::vector<std::string> messages ();
};

}  // namespace kf_test
