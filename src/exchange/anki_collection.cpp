/*
 * Opens a package's collection as a read-only SQLite database, refuses one that is damaged or
 * built from views or virtual tables, and hands out its note types, notes and review answers. open
 * prepares the connection, checks the file and loads the types and note counts; each_note and
 * each_answer then run their own queries on demand. SQLite calls on_steps while statements run,
 * and it charges their work to a shared ReadBound and looks at the cancel flag. begin_read refills
 * that bound before a read, and interruption is asked after a failure, so that a stop of our own
 * is not reported as an SQLite error.
 */
#include "anki_collection.hpp"
#include "i18n.hpp"

#include <algorithm>
#include <glib.h>
#include <glib/gstdio.h>
#include <json-glib/json-glib.h>
#include <map>

namespace kf::exchange {
namespace {

// Schema 18 names some columns "collate unicase"; its indexes cannot be read, nor checked,
// without a collation of that name. Case folding is what it means; the order is never used.
int
compare_unicase (void *, int left_size, const void *left, int right_size, const void *right) noexcept
{
  // SQLite passes the two texts with their lengths and without a closing NUL, so the sizes must go
  // along.
  g_autofree char *a = g_utf8_casefold (static_cast<const char *> (left), left_size);
  g_autofree char *b = g_utf8_casefold (static_cast<const char *> (right), right_size);
  // Keeps the order consistent without a folded text: a null sorts after any text, and two nulls
  // are equal.
  if (a == nullptr || b == nullptr)
    return (a == nullptr) - (b == nullptr);
  return g_strcmp0 (a, b);
}

// An SQL NULL becomes an empty string. The size is asked after the text, since fetching the text
// may convert the value and change its byte count; using the size also keeps any NUL inside the
// value.
std::string
column_text (sqlite3_stmt *statement, int column)
{
  const auto *text = reinterpret_cast<const char *> (sqlite3_column_text (statement, column));
  return text != nullptr ? std::string (text, static_cast<std::size_t> (sqlite3_column_bytes (statement, column))) : "";
}

// Gives one field more than there are separators and keeps empty ones, because fields are known by
// position: "cat", two separators and "neko" give "cat", "" and "neko". An empty text gives one
// empty field.
std::vector<std::string>
split_fields (std::string_view joined)
{
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;)
    {
      const std::size_t end = joined.find ('\x1f', start);
      fields.emplace_back (joined.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos)
        return fields;
      start = end + 1;
    }
}

// col.models: an object of note types under their ids, each with "name" and "flds", the fields
// as objects with "name" and "ord". The error names the collection's entry.
std::variant<std::vector<AnkiNoteType>, std::string>
parse_models (const std::string &json, const char *entry)
{
  g_autoptr (JsonParser) parser = json_parser_new ();
  g_autoptr (GError) error = nullptr;
  if (!json_parser_load_from_data (parser, json.data (), static_cast<gssize> (json.size ()), &error))
    return format_text (_("The package's collection “%s” its note types are not JSON: %s"), entry, error->message);
  JsonNode *root = json_parser_get_root (parser);
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT (root))
    return format_text (_("The package's collection “%s” its note types are not a JSON object"), entry);
  JsonObject *models = json_node_get_object (root);
  std::vector<AnkiNoteType> types;
  // Only the list itself is freed here. The names in it belong to the JSON object, which lives as
  // long as the parser.
  g_autoptr (GList) keys = json_object_get_members (models);
  for (GList *key = keys; key != nullptr; key = key->next)
    {
      const auto *name = static_cast<const char *> (key->data);
      JsonNode *node = json_object_get_member (models, name);
      if (!JSON_NODE_HOLDS_OBJECT (node))
        return format_text (_("The package's collection “%s” its note type “%s” is not a JSON object"), entry, name);
      JsonObject *model = json_node_get_object (node);
      AnkiNoteType type;
      char *end = nullptr;
      type.id = g_ascii_strtoll (name, &end, 10);
      // The whole key must be a number: an empty key leaves end at its start, and "12x" leaves it
      // at the "x". Both are refused, as notes refer to their type by this id.
      if (end == name || *end != '\0')
        return format_text (_("The package's collection “%s” its note type “%s” has no number"), entry, name);
      // A missing name, or one that is not a string, leaves the name empty and does not refuse the
      // package; the field names below are treated alike.
      JsonNode *model_name = json_object_get_member (model, "name");
      if (model_name != nullptr && JSON_NODE_HOLDS_VALUE (model_name) && json_node_get_value_type (model_name) == G_TYPE_STRING)
        type.name = json_node_get_string (model_name);
      JsonNode *fields = json_object_get_member (model, "flds");
      if (fields == nullptr || !JSON_NODE_HOLDS_ARRAY (fields))
        return format_text (_("The package's collection “%s” its note type “%s” has no list of fields"), entry,
                            type.name.c_str ());
      JsonArray *field_list = json_node_get_array (fields);
      std::vector<std::pair<gint64, std::string>> ordered;
      for (guint i = 0; i < json_array_get_length (field_list); ++i)
        {
          JsonNode *field = json_array_get_element (field_list, i);
          if (!JSON_NODE_HOLDS_OBJECT (field))
            return format_text (_("The package's collection “%s” a field of the note type “%s” is not a JSON object"),
                                entry, type.name.c_str ());
          JsonObject *object = json_node_get_object (field);
          JsonNode *field_name = json_object_get_member (object, "name");
          JsonNode *ord = json_object_get_member (object, "ord");
          std::string text;
          if (field_name != nullptr && JSON_NODE_HOLDS_VALUE (field_name) && json_node_get_value_type (field_name) == G_TYPE_STRING)
            text = json_node_get_string (field_name);
          // Without a usable "ord", the field's place in the list stands in for it.
          const gint64 position = (ord != nullptr && JSON_NODE_HOLDS_VALUE (ord) && json_node_get_value_type (ord) == G_TYPE_INT64)
            ? json_node_get_int (ord) : static_cast<gint64> (i);
          ordered.emplace_back (position, std::move (text));
        }
      // Notes store their values in this order, so the names must follow it: "Back" with ord 1
      // listed before "Front" with ord 0 comes out as Front, Back. The sort is stable, so equal
      // positions keep their order in the list.
      std::stable_sort (ordered.begin (), ordered.end (), [] (const auto &a, const auto &b) { return a.first < b.first; });
      for (auto &field : ordered)
        type.fields.push_back (std::move (field.second));
      types.push_back (std::move (type));
    }
  return types;
}

// SQLite's progress handler is called after this many steps of its virtual machine: often
// enough that even the small statements of a small collection meet it.
constexpr int steps_between_looks = 100;

// The tables every read takes its rows from, as the reader's statements name them.
constexpr const char *read_tables = "('col', 'notes', 'notetypes', 'fields', 'cards', 'revlog')";

}  // namespace

// The bound lives on the heap because SQLite keeps its bare address for the progress handler.
// Moving the collection, as open does when it returns, leaves that address valid.
AnkiCollection::AnkiCollection () : bound (std::make_unique<ReadBound> ()) {}

AnkiCollection::~AnkiCollection () = default;

// A result other than 0 makes SQLite interrupt the running statement, which the caller sees as a
// failed step. The cause is therefore noted first, for interruption to find.
int
AnkiCollection::on_steps (void *data) noexcept
{
  auto *bound = static_cast<ReadBound *> (data);
  // Relaxed order is enough, since the flag is the only thing read and no other data depends on
  // it.
  if (bound->cancelled != nullptr && bound->cancelled->load (std::memory_order_relaxed))
    {
      bound->stopped = ReadBound::Stop::cancelled;
      return 1;
    }
  // Tested before subtracting, so the remainder cannot go below zero. From 250 steps, two looks
  // leave 150 and then 50, and the third stops the read. The 50 stay, so any further statement is
  // stopped at its first look until begin_read refills the bound.
  if (bound->left < steps_between_looks)
    {
      bound->stopped = ReadBound::Stop::exhausted;
      return 1;
    }
  bound->left -= steps_between_looks;
  return 0;
}

// Replaces the flag given to open for later reads; null means that nothing can cancel them. Only
// the pointer is kept, so the flag must outlive the reads that look at it.
void
AnkiCollection::watch (const std::atomic<bool> *cancelled)
{
  bound->cancelled = cancelled;
}

// Gives the next read a full allowance. The old reason must be cleared as well, or a later plain
// SQLite error would be reported as a cancel or as too much work. It can be const because the
// bound sits behind a pointer.
void
AnkiCollection::begin_read () const
{
  bound->left = bound->allowed;
  bound->stopped = ReadBound::Stop::none;
}

// Empty when neither the flag nor the bound stopped the read; the caller then reports SQLite's own
// message.
std::optional<ExchangeError>
AnkiCollection::interruption () const
{
  switch (bound->stopped)
    {
    case ReadBound::Stop::cancelled:
      return ExchangeError { "Cancelled" };
    case ReadBound::Stop::exhausted:
      return ExchangeError { format_text (_("The package's collection “%s” takes far more work to read than a collection "
                                            "of its size: it is refused"), entry_name.c_str ()) };
    default:
      return std::nullopt;
    }
}

std::variant<AnkiCollection, ExchangeError>
AnkiCollection::open (const std::string &path, std::string_view entry, const AnkiReadLimits &limits,
                      const std::atomic<bool> *cancelled)
{
  AnkiCollection collection;
  collection.entry_name = std::string (entry);
  GStatBuf status;
  // If the file's size cannot be had it counts as 0, and the allowance falls back to step_floor.
  const std::uint64_t size = g_stat (path.c_str (), &status) == 0 ? static_cast<std::uint64_t> (status.st_size) : 0;
  // The allowance grows with the file but is never below the floor. The division tests beforehand
  // whether the product would overflow and takes the largest value if so; the inner max keeps it
  // from dividing by zero. With 10 steps per byte, a file of 1,000,000 bytes gets 10,000,000
  // steps, or the floor if that is higher.
  collection.bound->allowed = std::max (limits.step_floor, size > UINT64_MAX / std::max<std::uint64_t> (limits.steps_per_byte, 1)
                                                             ? UINT64_MAX : size * limits.steps_per_byte);
  collection.bound->cancelled = cancelled;
  // The scratch copy is ours alone and never changes while it is read: immutable spares SQLite
  // its locks and journal files.
  g_autofree char *uri_path = g_uri_escape_string (path.c_str (), "/", FALSE);
  // The path is escaped because this is a URI: a "?" or "#" in a folder name would otherwise end
  // the path early.
  const std::string uri = std::string ("file:") + uri_path + "?mode=ro&immutable=1";
  sqlite3 *raw = nullptr;
  const int opened = sqlite3_open_v2 (uri.c_str (), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // SQLite usually returns a handle even when opening fails. Taking it over before the test gets
  // it closed on every path and keeps it open for the error message below.
  collection.db.reset (raw);
  if (opened != SQLITE_OK)
    return ExchangeError { format_text (_("Cannot open the package's collection “%s”: %s"), collection.entry_name.c_str (),
                                        sqlite3_errmsg (raw)) };
  sqlite3 *db = collection.db.get ();
  // A hostile field cannot make one row take more than this much memory.
  sqlite3_limit (db, SQLITE_LIMIT_LENGTH, 64 * 1024 * 1024);
  sqlite3_create_collation (db, "unicase", SQLITE_UTF8, nullptr, compare_unicase);
  // The schema is the package's: nothing it names may run a function with side effects.
  sqlite3_db_config (db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_progress_handler (db, steps_between_looks, on_steps, collection.bound.get ());
  // Refilled once for the whole of open: the checks, the note types and the counts all draw on the
  // same allowance.
  collection.begin_read ();

  auto prepare = [db] (const char *text) {
    sqlite3_stmt *statement = nullptr;
    // On an error SQLite leaves the statement null, so callers test the result before stepping it.
    sqlite3_prepare_v2 (db, text, -1, &statement, nullptr);
    return Statement (statement);
  };
  // Each format names the entry, then what SQLite said where it has a second %s; a read stopped
  // by its bound or a cancel says so instead.
  auto failure = [&] (const char *format, const char *detail = "") {
    if (auto stopped = collection.interruption ())
      return *stopped;
    return ExchangeError { format_text (format, collection.entry_name.c_str (), detail) };
  };

  {
    // SQLite reads the file's header only when a statement needs it, so a file that is no database
    // shows up here and not at opening. The argument 1 ends the check at the first problem, and a
    // sound file gives the single row "ok".
    Statement check = prepare ("PRAGMA quick_check(1)");
    if (!check)
      {
        if (sqlite3_errcode (db) == SQLITE_NOTADB)
          return failure (_("The package's collection “%s” is not an SQLite database"));
        return failure (_("The package's collection “%s” cannot be read: %s"), sqlite3_errmsg (db));
      }
    const int step = sqlite3_step (check.get ());
    if (step == SQLITE_NOTADB)
      return failure (_("The package's collection “%s” is not an SQLite database"));
    if (step != SQLITE_ROW)
      return failure (_("The package's collection “%s” fails its integrity check: %s"), sqlite3_errmsg (db));
    const std::string result = column_text (check.get (), 0);
    if (result != "ok")
      return failure (_("The package's collection “%s” fails its integrity check: %s"), result.c_str ());
  }

  // A view or a virtual table could make any read endless: only plain tables are read.
  {
    // Compared in lower case because SQLite ignores case in table names: a view called "Notes"
    // would answer a query on notes. The list put into the statement is a constant of this file,
    // not text from the package.
    Statement kinds = prepare ((std::string ("SELECT name, type FROM pragma_table_list WHERE schema = 'main'"
                                             " AND lower (name) IN ") + read_tables).c_str ());
    if (!kinds)
      return failure (_("The package's collection “%s” cannot be read: %s"), sqlite3_errmsg (db));
    int step;
    while ((step = sqlite3_step (kinds.get ())) == SQLITE_ROW)
      {
        const std::string name = column_text (kinds.get (), 0);
        const std::string kind = column_text (kinds.get (), 1);
        if (kind == "view")
          return failure (_("The package's collection “%s” holds “%s” as a view, not a table: it is refused"), name.c_str ());
        if (kind != "table")
          return failure (_("The package's collection “%s” holds “%s” as a virtual table, not a table: it is refused"),
                          name.c_str ());
      }
    // The loop also ends on an error or an interruption. Without this test, a listing cut short
    // would count as one without views.
    if (step != SQLITE_DONE)
      return failure (_("The package's collection “%s” cannot be read: %s"), sqlite3_errmsg (db));
  }

  Statement version = prepare ("SELECT ver FROM col");
  // A missing table already fails the prepare, and an empty one gives no row; both mean that this
  // is no Anki collection.
  if (!version || sqlite3_step (version.get ()) != SQLITE_ROW)
    return failure (_("The package's collection “%s” is not an Anki collection (it has no table col)"));
  collection.schema_version = sqlite3_column_int (version.get (), 0);
  version.reset ();

  Statement new_tables = prepare ("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('notetypes', 'fields')");
  // The layout is told by the tables present, not by the version number just read. Unless both
  // tables exist, the note types are taken from the JSON in col.
  const bool schema18 = new_tables && sqlite3_step (new_tables.get ()) == SQLITE_ROW && sqlite3_column_int (new_tables.get (), 0) == 2;
  new_tables.reset ();
  if (schema18)
    {
      Statement type_rows = prepare ("SELECT id, name FROM notetypes ORDER BY id");
      if (!type_rows)
        return failure (_("The package's collection “%s” has unreadable note types: %s"), sqlite3_errmsg (db));
      // Maps an id to a place in the vector and not to an address, because the vector may move its
      // elements while it grows.
      std::map<std::int64_t, std::size_t> by_id;
      int step;
      while ((step = sqlite3_step (type_rows.get ())) == SQLITE_ROW)
        {
          AnkiNoteType type;
          type.id = sqlite3_column_int64 (type_rows.get (), 0);
          type.name = column_text (type_rows.get (), 1);
          by_id[type.id] = collection.types.size ();
          collection.types.push_back (std::move (type));
        }
      if (step != SQLITE_DONE)
        return failure (_("The package's collection “%s” has unreadable note types: %s"), sqlite3_errmsg (db));
      // Sorted by ord within each type, so appending puts the names in the order of the notes'
      // values. A field whose note type does not exist is passed over.
      Statement field_rows = prepare ("SELECT ntid, name FROM fields ORDER BY ntid, ord");
      if (!field_rows)
        return failure (_("The package's collection “%s” has unreadable fields: %s"), sqlite3_errmsg (db));
      while ((step = sqlite3_step (field_rows.get ())) == SQLITE_ROW)
        {
          const auto found = by_id.find (sqlite3_column_int64 (field_rows.get (), 0));
          if (found != by_id.end ())
            collection.types[found->second].fields.push_back (column_text (field_rows.get (), 1));
        }
      if (step != SQLITE_DONE)
        return failure (_("The package's collection “%s” has unreadable fields: %s"), sqlite3_errmsg (db));
    }
  else
    {
      Statement models = prepare ("SELECT models FROM col");
      if (!models || sqlite3_step (models.get ()) != SQLITE_ROW)
        return failure (_("The package's collection “%s” has no note types: %s"), sqlite3_errmsg (db));
      auto parsed = parse_models (column_text (models.get (), 0), collection.entry_name.c_str ());
      // The message already names the entry, so it is returned as it is and does not pass through
      // failure.
      if (auto *why = std::get_if<std::string> (&parsed))
        return ExchangeError { *why };
      collection.types = std::move (std::get<std::vector<AnkiNoteType>> (parsed));
      // The JSON object may list its types in any order; sorting gives the same order by id as the
      // query of the other layout.
      std::sort (collection.types.begin (), collection.types.end (),
                 [] (const AnkiNoteType &a, const AnkiNoteType &b) { return a.id < b.id; });
    }

  Statement counts = prepare ("SELECT mid, count(*) FROM notes GROUP BY mid");
  if (!counts)
    return failure (_("The package's collection “%s” has no notes table: %s"), sqlite3_errmsg (db));
  int step;
  while ((step = sqlite3_step (counts.get ())) == SQLITE_ROW)
    {
      const std::int64_t type_id = sqlite3_column_int64 (counts.get (), 0);
      const auto count = static_cast<std::uint64_t> (sqlite3_column_int64 (counts.get (), 1));
      // Counts every note, including those whose type is unknown, so the total can be higher than
      // the sum of the types' note counts.
      collection.notes += count;
      for (auto &type : collection.types)
        if (type.id == type_id)
          type.note_count = count;
    }
  if (step != SQLITE_DONE)
    return failure (_("The package's collection “%s” has unreadable notes: %s"), sqlite3_errmsg (db));
  return collection;
}

bool
AnkiCollection::is_placeholder () const
{
  if (notes != 1)
    return false;
  bool placeholder = false;
  bool stopped = false;
  // Any field may hold the sentence, in any case. If the note cannot be read, the answer stays
  // false.
  each_note (std::nullopt, 1, [&] (const AnkiNote &note) {
    for (const auto &field : note.fields)
      {
        g_autofree char *folded = g_utf8_strdown (field.c_str (), static_cast<gssize> (field.size ()));
        if (folded != nullptr && std::string_view (folded).find ("update to the latest anki") != std::string_view::npos)
          placeholder = true;
      }
    return true;
  }, stopped);
  return placeholder;
}

// Returns nothing both at the end of the notes and when the callback ends the walk by returning
// false; only stopped tells the two apart. An error means that the walk broke off, possibly after
// some notes were already handed out.
std::optional<ExchangeError>
AnkiCollection::each_note (std::optional<std::int64_t> note_type, std::uint64_t limit,
                           const EachNote &each_note, bool &stopped) const
{
  stopped = false;
  begin_read ();
  sqlite3 *handle = db.get ();
  sqlite3_stmt *raw = nullptr;
  sqlite3_prepare_v2 (handle,
                      "SELECT id, mid, flds, tags FROM notes WHERE ?1 IS NULL OR mid = ?1 ORDER BY id LIMIT ?2",
                      -1, &raw, nullptr);
  Statement statement (raw);
  auto failed = [&] {
    if (auto interrupted = interruption ())
      return *interrupted;
    return ExchangeError { format_text (_("The package's collection “%s” has unreadable notes: %s"), entry_name.c_str (),
                                        sqlite3_errmsg (handle)) };
  };
  if (!statement)
    return failed ();
  // A parameter left unbound is NULL in SQLite, which makes the condition true for every note;
  // this is how one statement serves both cases.
  if (note_type)
    sqlite3_bind_int64 (raw, 1, *note_type);
  // SQLite takes a negative LIMIT as none, so the caller's 0 is turned into -1.
  sqlite3_bind_int64 (raw, 2, limit == 0 ? -1 : static_cast<sqlite3_int64> (limit));
  // One object is refilled for every row, so a callback must copy or move out what it wants to
  // keep.
  AnkiNote note;
  std::uint64_t number = 0;
  int step;
  while ((step = sqlite3_step (raw)) == SQLITE_ROW)
    {
      // Between two rows SQLite may not have looked at the flag yet.
      if (bound->cancelled != nullptr && bound->cancelled->load (std::memory_order_relaxed))
        return ExchangeError { "Cancelled" };
      note.id = sqlite3_column_int64 (raw, 0);
      note.note_type = sqlite3_column_int64 (raw, 1);
      note.fields = split_fields (column_text (raw, 2));
      note.tags = column_text (raw, 3);
      // Counts from 1 the notes this walk hands out. With a note type given, the numbers run
      // within that type and do not match those of a walk over all notes.
      note.number = ++number;
      if (!each_note (note))
        {
          stopped = true;
          return std::nullopt;
        }
    }
  if (step != SQLITE_DONE)
    return failed ();
  return std::nullopt;
}

// Hands out reviews by note number and then by review id. Only the card with the lowest ord of
// each note counts: if a note has cards 0 and 1, the join drops the reviews of card 1. Reviews
// with an ease outside 1 to 4 are left out. The numbering covers all notes, even those without
// cards, so it agrees with an each_note over all types.
std::optional<ExchangeError>
AnkiCollection::each_answer (const EachAnswer &each) const
{
  begin_read ();
  sqlite3 *handle = db.get ();
  auto failed = [&] {
    if (auto interrupted = interruption ())
      return *interrupted;
    return ExchangeError { format_text (_("The package's collection “%s” has an unreadable review log: %s"),
                                        entry_name.c_str (), sqlite3_errmsg (handle)) };
  };
  sqlite3_stmt *raw = nullptr;
  sqlite3_prepare_v2 (handle,
                      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('cards', 'revlog')",
                      -1, &raw, nullptr);
  Statement tables (raw);
  if (!tables || sqlite3_step (raw) != SQLITE_ROW)
    return failed ();
  // Without both tables there is no review history, which counts as no answers and not as a
  // failure.
  if (sqlite3_column_int (raw, 0) != 2)
    return std::nullopt;
  // The notes numbered as each_note numbers them: in the order of their ids.
  sqlite3_prepare_v2 (handle,
                      "WITH numbered AS (SELECT id, row_number () OVER (ORDER BY id) AS number FROM notes),"
                      " first_cards AS (SELECT nid, min (ord) AS ord FROM cards GROUP BY nid)"
                      " SELECT numbered.number, revlog.id, revlog.ease FROM revlog"
                      " JOIN cards ON cards.id = revlog.cid"
                      " JOIN first_cards ON first_cards.nid = cards.nid AND first_cards.ord = cards.ord"
                      " JOIN numbered ON numbered.id = cards.nid"
                      " WHERE revlog.ease BETWEEN 1 AND 4 ORDER BY numbered.number, revlog.id",
                      -1, &raw, nullptr);
  Statement answers (raw);
  if (!answers)
    return failed ();
  int step;
  // The callback has no way to end this walk; only the cancel flag or the bound cuts it short.
  while ((step = sqlite3_step (raw)) == SQLITE_ROW)
    each (static_cast<std::uint64_t> (sqlite3_column_int64 (raw, 0)), sqlite3_column_int64 (raw, 1),
          sqlite3_column_int (raw, 2));
  // Answers may already have been handed out when this error is returned, so the caller holds an
  // incomplete history.
  if (step != SQLITE_DONE)
    return failed ();
  return std::nullopt;
}

}  // namespace kf::exchange
