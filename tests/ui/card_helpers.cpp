/*
 * Gives the card window tests a view of what the windows hold and show. The list is read on two
 * levels: the items of its model, and the row widgets found by walking the widget tree. Card
 * editors are counted and picked out among the application's windows, so a test takes the count,
 * triggers the opening and then waits for one more. A log writer shared by the whole process
 * collects warnings and criticals under a mutex, and a test clears them before the steps it
 * watches. Windows, rows and items are returned as borrowed pointers.
 */
#include "card_helpers.hpp"

#include "support.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>

namespace kf_test {
namespace {

// Guards the collected messages, as GLib calls the writer on whichever thread logs.
std::mutex log_mutex;
// Run without a session bus of its own, GTK finds none for accessibility: a matter of the
// machine, not of the windows under test.
constexpr const char *accessibility_bus_notice = "Unable to connect to the accessibility bus";
std::vector<std::string> logged;

GLogWriterOutput
watch_writer (GLogLevelFlags level, const GLogField *fields, gsize n_fields, gpointer) noexcept
{
  // Only these two levels are recorded, but every message is passed on to the default writer
  // below, so the test output stays complete.
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    for (gsize i = 0; i < n_fields; i++)
      if (g_strcmp0 (fields[i].key, "MESSAGE") == 0
          && !g_str_has_prefix (static_cast<const char *> (fields[i].value), accessibility_bus_notice))
        {
          std::lock_guard<std::mutex> lock (log_mutex);
          logged.emplace_back (static_cast<const char *> (fields[i].value));
        }
  return g_log_writer_default (level, fields, n_fields, nullptr);
}

// Walks the tree depth first and stops at a row, without searching the row's own children.
void
collect_rows (GtkWidget *widget, std::vector<CardEntry *> &rows)
{
  if (KF_IS_CARD_ENTRY (widget))
    {
      rows.push_back (KF_CARD_ENTRY (widget));
      return;
    }
  for (GtkWidget *child = gtk_widget_get_first_child (widget); child; child = gtk_widget_get_next_sibling (child))
    collect_rows (child, rows);
}

}  // namespace

// The pointers are borrowed: each stays valid as long as the model holds its item, so they should
// not be kept across a change of the list.
std::vector<CardItem *>
listed_items (MemoryCardsEditScene *scene)
{
  GListModel *model = G_LIST_MODEL (gtk_list_view_get_model (memory_cards_edit_scene_get_list_view (scene)));
  std::vector<CardItem *> items;
  for (guint i = 0; i < g_list_model_get_n_items (model); i++)
    {
      auto *item = KF_CARD_ITEM (g_list_model_get_item (model, i));
      items.push_back (item);
      g_object_unref (item);  // the model keeps it
    }
  return items;
}

std::vector<std::string>
listed_words (MemoryCardsEditScene *scene)
{
  std::vector<std::string> words;
  for (CardItem *item : listed_items (scene))
    words.emplace_back (card_item_get_hieroglyph (item));
  return words;
}

// A missing word is recorded as a test failure, but the test goes on with a null that the caller
// has to expect.
CardItem *
listed_item (MemoryCardsEditScene *scene, const std::string &word)
{
  for (CardItem *item : listed_items (scene))
    if (word == card_item_get_hieroglyph (item))
      return item;
  ADD_FAILURE () << "no listed item for " << word;
  return nullptr;
}

std::vector<CardEntry *>
row_widgets (MemoryCardsEditScene *scene)
{
  std::vector<CardEntry *> rows;
  collect_rows (GTK_WIDGET (memory_cards_edit_scene_get_list_view (scene)), rows);
  return rows;
}

// Returns null without a failure. A list view creates widgets only for the part near the visible
// area, so a listed card may have no row.
CardEntry *
row_showing (MemoryCardsEditScene *scene, const std::string &word)
{
  for (CardEntry *row : row_widgets (scene))
    if (string_property (row, "hieroglyph") == word)
      return row;
  return nullptr;
}

std::string
string_property (gpointer object, const char *name)
{
  g_autofree char *value = nullptr;
  g_object_get (object, name, &value, nullptr);
  return value ? value : "<null>";
}

gboolean
boolean_property (gpointer object, const char *name)
{
  gboolean value = FALSE;
  g_object_get (object, name, &value, nullptr);
  return value;
}

MemoryCardsNewScene *
newest_editor ()
{
  // The application lists its windows newest first, until one is focused.
  MemoryCardsNewScene *newest = nullptr;
  for (GList *item = gtk_application_get_windows (application ()); item; item = item->next)
    if (KF_IS_MEMORY_CARDS_NEW_SCENE (item->data))
      {
        auto *editor = KF_MEMORY_CARDS_NEW_SCENE (item->data);
        // Window ids grow as windows are added, so the highest id marks the newest editor whatever
        // the focus has done to the order.
        if (newest == nullptr || gtk_application_window_get_id (GTK_APPLICATION_WINDOW (editor))
                                   > gtk_application_window_get_id (GTK_APPLICATION_WINDOW (newest)))
          newest = editor;
      }
  return newest;
}

int
editor_count ()
{
  int count = 0;
  for (GList *item = gtk_application_get_windows (application ()); item; item = item->next)
    count += KF_IS_MEMORY_CARDS_NEW_SCENE (item->data) ? 1 : 0;
  return count;
}

// Takes the editor count from before the action that opens one. The wait is for exactly one more,
// and null means it did not come.
MemoryCardsNewScene *
opened_editor (int before)
{
  if (!iterate_until ([before] { return editor_count () == before + 1; }, "a card editor more"))
    return nullptr;
  return newest_editor ();
}

std::string text_of (GtkEntry *entry) { return gtk_editable_get_text (GTK_EDITABLE (entry)); }
void set_text (GtkEntry *entry, const std::string &text) { gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ()); }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

std::string
sha256_of_file (const std::string &path)
{
  const std::string bytes = read_file (path);
  g_autofree char *digest = g_compute_checksum_for_data (G_CHECKSUM_SHA256,
                                                         reinterpret_cast<const guchar *> (bytes.data ()), bytes.size ());
  return digest;
}

std::vector<std::string>
files_in (const std::string &folder)
{
  std::vector<std::string> names;
  std::error_code error;
  // With the error code a missing folder gives an empty list instead of an exception.
  for (const auto &entry : std::filesystem::directory_iterator (folder, error))
    names.push_back (entry.path ().filename ().string ());
  // Directory order is unspecified, so the names are sorted to let tests compare whole lists.
  std::sort (names.begin (), names.end ());
  return names;
}

void
LogWatch::reset ()
{
  // GLib accepts a writer function only once in a process, so a static initialiser installs it on
  // the first call. Nothing is recorded before that.
  static const bool installed = (g_log_set_writer_func (watch_writer, nullptr, nullptr), true);
  (void) installed;
  std::lock_guard<std::mutex> lock (log_mutex);
  logged.clear ();
}

std::vector<std::string>
LogWatch::messages ()
{
  // The copy is made under the lock, so other threads may go on logging while the test reads it.
  std::lock_guard<std::mutex> lock (log_mutex);
  return logged;
}

}  // namespace kf_test
