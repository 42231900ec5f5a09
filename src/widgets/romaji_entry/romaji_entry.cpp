#include "romaji_entry.hpp"

#include "romaji_input.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *state_key = "kf-romaji-input";

// What the entry showed, to go back to.
struct Shown
{
  std::string text;
  int cursor = 0;
};

// Held by the entry for as long as it lives.
struct RomajiState
{
  bool enabled = false;
  // Set while the entry's text is rewritten here, so that the rewrite is neither converted
  // again nor taken for an edit of its own.
  bool rewriting = false;
  // Enter was pressed: the next change (the owner emptying the entry for the next question)
  // starts a new answer, with nothing to undo.
  bool answered = false;
  // The toolkit's own undo would replay a conversion as the deletion and the insertion it is
  // made of, showing texts that were never on screen; while converting, the entry keeps every
  // text it showed instead, and undo and redo step through those.
  std::vector<Shown> undo;
  std::vector<Shown> redo;
  // The entry's "romaji.undo" and "romaji.redo", held by the entry.
  GActionMap *actions = nullptr;
};

RomajiState *
state_of (GtkEntry *entry)
{
  return static_cast<RomajiState *> (g_object_get_data (G_OBJECT (entry), state_key));
}

Shown
shown_now (GtkEntry *entry)
{
  GtkEditable *editable = GTK_EDITABLE (entry);
  return { gtk_editable_get_text (editable), gtk_editable_get_position (editable) };
}

void
start_answer (GtkEntry *entry, RomajiState *state)
{
  state->undo.assign (1, shown_now (entry));
  state->redo.clear ();
  state->answered = false;
}

// After every edit: the text on show joins those undo goes back through.
void
remember (GtkEntry *entry, RomajiState *state)
{
  if (!state->enabled || state->rewriting)
    return;
  if (state->answered)
    {
      start_answer (entry, state);
      return;
    }
  Shown now = shown_now (entry);
  if (!state->undo.empty () && state->undo.back ().text == now.text)
    {
      state->undo.back ().cursor = now.cursor;
      return;
    }
  state->undo.push_back (std::move (now));
  state->redo.clear ();
}

void
show (GtkEntry *entry, RomajiState *state, const Shown &shown)
{
  state->rewriting = true;
  gtk_editable_set_text (GTK_EDITABLE (entry), shown.text.c_str ());
  gtk_editable_set_position (GTK_EDITABLE (entry), shown.cursor);
  state->rewriting = false;
}

// Text and cursor: the toolkit may move the cursor only after it reported the change.
void
on_changed (GtkEditable *editable, gpointer) noexcept
{
  if (RomajiState *state = state_of (GTK_ENTRY (editable)))
    remember (GTK_ENTRY (editable), state);
}

void
on_cursor_moved (GObject *entry, GParamSpec *, gpointer) noexcept
{
  if (RomajiState *state = state_of (GTK_ENTRY (entry)))
    remember (GTK_ENTRY (entry), state);
}

// A key, a paste, a drop or a set text is about to go in at `position` (in characters). When
// the letters waiting before it and the new text spell kana, the letters are replaced and the
// kana inserted in place of the new text; the cursor comes after them. Deleting and inserting
// as any edit does keeps what screen readers are told in step with the text.
void
on_insert_text (GtkEditable *editable, const char *text, int length, int *position, gpointer entry) noexcept
{
  RomajiState *state = state_of (GTK_ENTRY (entry));
  if (state == nullptr || !state->enabled || state->rewriting)
    return;
  const std::string_view inserted (text, length < 0 ? std::char_traits<char>::length (text) : std::size_t (length));
  const kf::RomajiReplacement replacement
      = kf::romaji_insertion (gtk_editable_get_text (editable), static_cast<std::size_t> (*position), inserted);
  if (replacement.start == static_cast<std::size_t> (*position) && replacement.text == inserted)
    return;

  state->rewriting = true;
  const int start = static_cast<int> (replacement.start);
  if (start < *position)
    gtk_editable_delete_text (editable, start, *position);
  int at = start;
  gtk_editable_insert_text (editable, replacement.text.c_str (), static_cast<int> (replacement.text.size ()), &at);
  state->rewriting = false;
  *position = at;
  // The caller moves the cursor after the kana, which records the text shown (on_cursor_moved).
  g_signal_stop_emission_by_name (editable, "insert-text");
}

// Enter: the answer is what the letters spell once nothing waits for another key.
void
on_activate (GtkEntry *entry, gpointer) noexcept
{
  RomajiState *state = state_of (entry);
  if (state == nullptr || !state->enabled)
    return;
  GtkEditable *editable = GTK_EDITABLE (entry);
  const std::string text = gtk_editable_get_text (editable);
  const std::string settled = kf::romaji_settled (text);
  if (settled != text)
    show (entry, state, { settled, -1 });
  state->answered = true;
}

void
on_undo (GSimpleAction *, GVariant *, gpointer entry) noexcept
{
  RomajiState *state = state_of (GTK_ENTRY (entry));
  if (state == nullptr || state->undo.size () < 2)
    return;
  state->redo.push_back (std::move (state->undo.back ()));
  state->undo.pop_back ();
  show (GTK_ENTRY (entry), state, state->undo.back ());
}

void
on_redo (GSimpleAction *, GVariant *, gpointer entry) noexcept
{
  RomajiState *state = state_of (GTK_ENTRY (entry));
  if (state == nullptr || state->redo.empty ())
    return;
  state->undo.push_back (std::move (state->redo.back ()));
  state->redo.pop_back ();
  show (GTK_ENTRY (entry), state, state->undo.back ());
}

void
free_state (gpointer data)
{
  delete static_cast<RomajiState *> (data);
}

// The keys of the toolkit's undo and redo, caught before the entry's text sees them while
// converting; otherwise they go on to the toolkit's own.
void
add_undo_keys (GtkEntry *entry, RomajiState *state)
{
  static const GActionEntry actions[] = {
    { "undo", on_undo, nullptr, nullptr, nullptr, {} },
    { "redo", on_redo, nullptr, nullptr, nullptr, {} },
  };
  g_autoptr (GSimpleActionGroup) group = g_simple_action_group_new ();
  g_action_map_add_action_entries (G_ACTION_MAP (group), actions, G_N_ELEMENTS (actions), entry);
  gtk_widget_insert_action_group (GTK_WIDGET (entry), "romaji", G_ACTION_GROUP (group));
  state->actions = G_ACTION_MAP (group);

  GtkEventController *keys = gtk_shortcut_controller_new ();
  gtk_event_controller_set_propagation_phase (keys, GTK_PHASE_CAPTURE);
  const struct
  {
    const char *trigger, *action;
  } shortcuts[] = {
    { "<Control>z", "romaji.undo" },
    { "<Control><Shift>z", "romaji.redo" },
    { "<Control>y", "romaji.redo" },
  };
  for (const auto &s : shortcuts)
    gtk_shortcut_controller_add_shortcut (
        GTK_SHORTCUT_CONTROLLER (keys),
        gtk_shortcut_new (gtk_shortcut_trigger_parse_string (s.trigger), gtk_named_action_new (s.action)));
  gtk_widget_add_controller (GTK_WIDGET (entry), keys);
}

// A disabled action lets its keys go on to the toolkit's own undo and redo.
void
enable_undo_keys (RomajiState *state)
{
  for (const char *name : { "undo", "redo" })
    g_simple_action_set_enabled (G_SIMPLE_ACTION (g_action_map_lookup_action (state->actions, name)), state->enabled);
}

}  // namespace

namespace kf {

void
set_romaji_input (GtkEntry *entry, bool enabled) noexcept
{
  g_return_if_fail (GTK_IS_ENTRY (entry));
  RomajiState *state = state_of (entry);
  if (state == nullptr)
    {
      state = new RomajiState;
      g_object_set_data_full (G_OBJECT (entry), state_key, state, free_state);
      // The entry's text lives in its delegate, which is where text goes in; the handler goes
      // with the entry.
      g_signal_connect_object (gtk_editable_get_delegate (GTK_EDITABLE (entry)), "insert-text",
                               G_CALLBACK (on_insert_text), entry, G_CONNECT_DEFAULT);
      g_signal_connect (entry, "changed", G_CALLBACK (on_changed), nullptr);
      g_signal_connect (entry, "notify::cursor-position", G_CALLBACK (on_cursor_moved), nullptr);
      g_signal_connect (entry, "activate", G_CALLBACK (on_activate), nullptr);
      add_undo_keys (entry, state);
    }
  state->enabled = enabled;
  gtk_editable_set_enable_undo (GTK_EDITABLE (entry), !enabled);
  enable_undo_keys (state);
  start_answer (entry, state);
}

bool
is_romaji_input_on (GtkEntry *entry) noexcept
{
  g_return_val_if_fail (GTK_IS_ENTRY (entry), false);
  const RomajiState *state = state_of (entry);
  return state != nullptr && state->enabled;
}

}  // namespace kf
