/*
 * Builds Anki packages from plain descriptions, so that tests can make both ordinary and
 * deliberately odd ones. The work runs in stages: a SQLite collection is written to a temporary
 * folder, changed by the package's own SQL, read back as bytes, and listed with the media as zip
 * entries. Those entries are then filtered, replaced and extended before libarchive writes them
 * out. The newest layout also compresses its parts with the zstd tool and describes the media in a
 * protobuf message instead of JSON. Failures that are detected are thrown as std::runtime_error.
 */
#include "anki_test_packages.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace kf_test {
namespace {

// Runs one or more statements separated by semicolons, stopping at the first that fails. The
// message belongs to SQLite, so it is copied before it is freed and the copy goes into the
// exception with the SQL.
void
run_sql (sqlite3 *db, const std::string &text)
{
  char *message = nullptr;
  if (sqlite3_exec (db, text.c_str (), nullptr, nullptr, &message) != SQLITE_OK)
    {
      const std::string why = message != nullptr ? message : "?";
      sqlite3_free (message);
      throw std::runtime_error ("test collection: " + why + " in " + text);
    }
}

// The collation SQLite calls for "unicase" columns. SQLite passes lengths and does not promise a
// closing NUL, so the sizes go on to the case folding. "Front" and "FRONT" compare equal.
int
compare_unicase (void *, int left_size, const void *left, int right_size, const void *right) noexcept
{
  g_autofree char *a = g_utf8_casefold (static_cast<const char *> (left), left_size);
  g_autofree char *b = g_utf8_casefold (static_cast<const char *> (right), right_size);
  return g_strcmp0 (a, b);
}

// Escapes only the quote and the backslash, so a"b becomes "a\"b". Other bytes pass unchanged,
// UTF-8 included, so the text should hold no control characters.
std::string
json_string (const std::string &text)
{
  std::string out = "\"";
  for (char c : text)
    {
      if (c == '"' || c == '\\')
        out += '\\';
      out += c;
    }
  return out + "\"";
}

// One JSON object keyed by the note type's id as text, with the id repeated inside as a number. A
// field's "ord" is its place in the list, from 0. No types at all give {}.
std::string
models_json (const std::vector<AnkiTestNoteType> &types)
{
  std::string json = "{";
  for (std::size_t t = 0; t < types.size (); ++t)
    {
      const auto &type = types[t];
      json += (t == 0 ? "" : ",") + json_string (std::to_string (type.id)) + ":{\"id\":" + std::to_string (type.id)
              + ",\"name\":" + json_string (type.name) + ",\"type\":0,\"flds\":[";
      for (std::size_t f = 0; f < type.fields.size (); ++f)
        json += std::string (f == 0 ? "" : ",") + "{\"name\":" + json_string (type.fields[f]) + ",\"ord\":"
                + std::to_string (f) + ",\"sticky\":false,\"rtl\":false,\"font\":\"Arial\",\"size\":20}";
      json += "],\"tmpls\":[],\"sortf\":0,\"did\":1,\"css\":\"\"}";
    }
  return json + "}";
}

// Protobuf's variable-length number: seven bits a byte, lowest first, the high bit set on each
// byte but the last. 300 is written as AC 02: 300 & 0x7f is 0x2C, with the high bit 0xAC, and 300
// >> 7 is 2. Zero takes one byte.
void
varint (std::string &out, std::uint64_t value)
{
  while (value >= 0x80)
    {
      out += static_cast<char> ((value & 0x7f) | 0x80);
      value >>= 7;
    }
  out += static_cast<char> (value);
}

// A length-delimited protobuf field: the tag (number shifted by three, wire type 2), the byte
// count, then the bytes. Field 1 holding "ab" comes out as 0A 02 61 62.
void
bytes_field (std::string &out, int number, const std::string &bytes)
{
  varint (out, static_cast<std::uint64_t> (number) << 3 | 2);
  varint (out, bytes.size ());
  out += bytes;
}

// Makes a new folder on each call, so parallel tests do not meet. The caller removes it, after
// emptying it.
std::string
temporary_folder ()
{
  g_autofree char *made = g_dir_make_tmp ("kf-test-anki-XXXXXX", nullptr);
  if (made == nullptr)
    throw std::runtime_error ("cannot make a temporary folder");
  return made;
}

}  // namespace

AnkiTestNoteType
japanese_note_type ()
{
  return { 1342697561419, "Japanese", { "Expression", "Reading", "Meaning", "Picture" } };
}

// The id differs from the Japanese type's, so one collection can hold both. The newest layout also
// uses this type for its placeholder collection.
AnkiTestNoteType
basic_note_type ()
{
  return { 1342697561420, "Basic", { "Front", "Back" } };
}

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string, not
// an exception.
std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

void
write_file (const std::string &path, const std::string &bytes)
{
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out.write (bytes.data (), static_cast<std::streamsize> (bytes.size ()));
}

// Schema 11 keeps the note types as JSON in col.models. Schema 18 leaves that column empty and
// gives them tables of their own. Notes, cards and reviews are written the same way for both.
void
write_anki_collection (const std::string &path, int schema, const std::vector<AnkiTestNoteType> &types,
                       const std::vector<AnkiTestNote> &notes, const std::vector<AnkiTestReview> &reviews)
{
  // An older file at this path would make CREATE TABLE fail. The newest layout relies on this,
  // writing two collections to the same path one after the other.
  g_unlink (path.c_str ());
  sqlite3 *db = nullptr;
  if (sqlite3_open (path.c_str (), &db) != SQLITE_OK)
    throw std::runtime_error ("cannot write the test collection " + path);
  // Closes the connection on return, so callers read the file's bytes only after the database is
  // closed.
  std::unique_ptr<sqlite3, int (*) (sqlite3 *)> closer (db, sqlite3_close);
  // Has to be registered before the schema 18 tables are made and filled, since their name columns
  // and indexes use it.
  sqlite3_create_collation (db, "unicase", SQLITE_UTF8, nullptr, compare_unicase);
  run_sql (db, "CREATE TABLE col (id integer primary key, crt integer not null, mod integer not null,"
               " scm integer not null, ver integer not null, dty integer not null, usn integer not null,"
               " ls integer not null, conf text not null, models text not null, decks text not null,"
               " dconf text not null, tags text not null);"
               "CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null,"
               " mod integer not null, usn integer not null, tags text not null, flds text not null,"
               " sfld integer not null, csum integer not null, flags integer not null, data text not null);"
               "CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null,"
               " ord integer not null, mod integer not null, usn integer not null, type integer not null,"
               " queue integer not null, due integer not null, ivl integer not null, factor integer not null,"
               " reps integer not null, lapses integer not null, left integer not null, odue integer not null,"
               " odid integer not null, flags integer not null, data text not null);"
               "CREATE TABLE revlog (id integer primary key, cid integer not null, usn integer not null,"
               " ease integer not null, ivl integer not null, lastIvl integer not null, factor integer not null,"
               " time integer not null, type integer not null);"
               "CREATE INDEX ix_notes_usn on notes (usn);");
  sqlite3_stmt *col = nullptr;
  sqlite3_prepare_v2 (db, "INSERT INTO col VALUES (1, 1700000000, 1700000000000, 1700000000000, ?1, 0, 0, 0,"
                          " '{}', ?2, '{}', '{}', '{}')", -1, &col, nullptr);
  sqlite3_bind_int (col, 1, schema);
  const std::string models = schema == 11 ? models_json (types) : "";
  sqlite3_bind_text (col, 2, models.c_str (), -1, SQLITE_TRANSIENT);
  if (sqlite3_step (col) != SQLITE_DONE)
    throw std::runtime_error ("cannot write col");
  sqlite3_finalize (col);
  if (schema == 18)
    {
      // The unique index follows the column's collation, so two types named "Basic" and "basic"
      // are refused and the insert below throws. The config columns are not null, which is why the
      // inserts give them empty blobs.
      run_sql (db, "CREATE TABLE notetypes (id integer not null primary key, name text not null collate unicase,"
                   " mtime_secs integer not null, usn integer not null, config blob not null);"
                   "CREATE UNIQUE INDEX idx_notetypes_name ON notetypes (name);"
                   "CREATE TABLE fields (ntid integer not null, ord integer not null,"
                   " name text not null collate unicase, config blob not null, primary key (ntid, ord)) without rowid;"
                   "CREATE UNIQUE INDEX idx_fields_name_ntid ON fields (name, ntid);");
      for (const auto &type : types)
        {
          sqlite3_stmt *insert = nullptr;
          sqlite3_prepare_v2 (db, "INSERT INTO notetypes VALUES (?1, ?2, 0, 0, x'')", -1, &insert, nullptr);
          sqlite3_bind_int64 (insert, 1, type.id);
          sqlite3_bind_text (insert, 2, type.name.c_str (), -1, SQLITE_TRANSIENT);
          if (sqlite3_step (insert) != SQLITE_DONE)
            throw std::runtime_error ("cannot write a note type");
          sqlite3_finalize (insert);
          // Written in reverse, so that only the ord column gives their order.
          for (std::size_t f = type.fields.size (); f-- > 0;)
            {
              sqlite3_prepare_v2 (db, "INSERT INTO fields VALUES (?1, ?2, ?3, x'')", -1, &insert, nullptr);
              sqlite3_bind_int64 (insert, 1, type.id);
              sqlite3_bind_int64 (insert, 2, static_cast<sqlite3_int64> (f));
              sqlite3_bind_text (insert, 3, type.fields[f].c_str (), -1, SQLITE_TRANSIENT);
              if (sqlite3_step (insert) != SQLITE_DONE)
                throw std::runtime_error ("cannot write a field");
              sqlite3_finalize (insert);
            }
        }
    }
  // One transaction holds all notes, cards and reviews, which saves a commit for each row.
  run_sql (db, "BEGIN");
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2 (db, "INSERT INTO notes VALUES (?1, ?2, ?3, 0, 0, ?4, ?5, '', 0, 0, '')", -1, &insert, nullptr);
  for (std::size_t n = 0; n < notes.size (); ++n)
    {
      const auto &note = notes[n];
      // The note's fields go into one column with the byte 0x1F between them: "a", "b" and ""
      // become a, 1F, b, 1F.
      std::string joined;
      for (std::size_t f = 0; f < note.fields.size (); ++f)
        joined += (f == 0 ? "" : "\x1f") + note.fields[f];
      // Ids are creation times in milliseconds: later notes have larger ones.
      sqlite3_bind_int64 (insert, 1, 1600000000000 + static_cast<sqlite3_int64> (n) * 1000);
      const std::string guid = "guid" + std::to_string (n);
      sqlite3_bind_text (insert, 2, guid.c_str (), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64 (insert, 3, note.note_type);
      // A space on either side lets the first and last tags be found as " tag " like those
      // between. A note without tags gets an empty string, not two spaces.
      const std::string tags = note.tags.empty () ? "" : " " + note.tags + " ";
      sqlite3_bind_text (insert, 4, tags.c_str (), -1, SQLITE_TRANSIENT);
      // The length is given, so a NUL byte inside a field does not cut the text short as it would
      // with -1.
      sqlite3_bind_text (insert, 5, joined.data (), static_cast<int> (joined.size ()), SQLITE_TRANSIENT);
      if (sqlite3_step (insert) != SQLITE_DONE)
        throw std::runtime_error ("cannot write a note");
      // Readies the statement for the next note. Old bindings survive a reset, so the loop must
      // bind all five again.
      sqlite3_reset (insert);
    }
  sqlite3_finalize (insert);
  // Card ids are the note's id plus the card's ord; revlog ids are the review's time.
  for (const AnkiTestReview &review : reviews)
    {
      // `note` is the note's place in the list, turned into an id by the same sum as above: note 3
      // has the id 1600000003000. The two sums must change together.
      const std::int64_t note_id = 1600000000000 + static_cast<std::int64_t> (review.note) * 1000;
      // A negative ease marks a review of the note's second card. Note 0 with ease -3 gives card
      // 1600000000001, ord 1, and a logged ease of 3.
      const int ord = review.ease < 0 ? 1 : 0;
      // Several reviews of one card try to insert the same row, and all but the first are ignored.
      // Notes lie 1000 apart, so the ids of two notes' cards never meet.
      run_sql (db, "INSERT OR IGNORE INTO cards VALUES (" + std::to_string (note_id + ord) + ", "
                     + std::to_string (note_id) + ", 1, " + std::to_string (ord) + ", 0, 0, 2, 2, 0, 1, 2500, 1, 0, 0, 0, 0, 0, '')");
      // The time is the primary key and nothing is ignored here, so two reviews at the same
      // millisecond throw.
      run_sql (db, "INSERT INTO revlog VALUES (" + std::to_string (review.at) + ", " + std::to_string (note_id + ord)
                     + ", 0, " + std::to_string (review.ease < 0 ? -review.ease : review.ease) + ", 1, 0, 2500, 5000, 1)");
    }
  run_sql (db, "COMMIT");
}

// Compresses through files and the command-line tool, which must be on the PATH.
std::string
zstd_compress (const std::string &bytes)
{
  const std::string folder = temporary_folder ();
  const std::string in = folder + "/in", out = folder + "/in.zst";
  write_file (in, bytes);
  const char *argv[] = { "zstd", "-q", "-f", in.c_str (), "-o", out.c_str (), nullptr };
  gint status = 0;
  g_autoptr (GError) error = nullptr;
  // A true result only says that the tool ran. Its exit status has to be checked separately, or a
  // failed compression would pass unnoticed.
  if (!g_spawn_sync (nullptr, const_cast<char **> (argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                     nullptr, nullptr, &status, &error)
      || !g_spawn_check_wait_status (status, nullptr))
    throw std::runtime_error ("the zstd tool failed (Debian's package zstd)");
  std::string compressed = read_file (out);
  g_unlink (in.c_str ());
  g_unlink (out.c_str ());
  g_rmdir (folder.c_str ());
  return compressed;
}

// Writes the entries in the order given and does not check their names, so a test can put in
// whatever names it needs.
void
write_zip (const std::string &path, const std::vector<ZipEntry> &entries)
{
  archive *zip = archive_write_new ();
  archive_write_set_format_zip (zip);
  if (archive_write_open_filename (zip, path.c_str ()) != ARCHIVE_OK)
    throw std::runtime_error ("cannot write the zip " + path);
  for (const auto &made : entries)
    {
      archive_entry *entry = archive_entry_new ();
      archive_entry_set_pathname (entry, made.name.c_str ());
      // A link target makes the entry a symbolic link, and its `bytes` are then ignored.
      if (!made.link_target.empty ())
        {
          archive_entry_set_filetype (entry, AE_IFLNK);
          archive_entry_set_symlink (entry, made.link_target.c_str ());
          archive_entry_set_perm (entry, 0777);
        }
      else
        {
          archive_entry_set_filetype (entry, AE_IFREG);
          archive_entry_set_perm (entry, 0644);
          // The size goes into the header, so it must be set before the header is written and must
          // match the data that follows.
          archive_entry_set_size (entry, static_cast<la_int64_t> (made.bytes.size ()));
        }
      // A fixed time keeps the entries independent of the clock.
      archive_entry_set_mtime (entry, 1700000000, 0);
      archive_write_header (zip, entry);
      if (made.link_target.empty ())
        archive_write_data (zip, made.bytes.data (), made.bytes.size ());
      archive_entry_free (entry);
    }
  // Closing writes the zip's central directory, so the file is whole only after this.
  archive_write_close (zip);
  archive_write_free (zip);
}

// Each file is a nested message in a repeated field 1: its name, size and SHA-1, and its number in
// the zip when one is listed for it. Size and digest are those of the bytes before compression.
std::string
media_entries_message (const std::vector<std::pair<std::string, std::string>> &media,
                       const std::map<std::string, std::uint32_t> &legacy_zip_names)
{
  std::string message;
  for (const auto &[name, bytes] : media)
    {
      std::string entry;
      bytes_field (entry, 1, name);
      varint (entry, 2 << 3 | 0);
      varint (entry, bytes.size ());
      GChecksum *sha1 = g_checksum_new (G_CHECKSUM_SHA1);
      g_checksum_update (sha1, reinterpret_cast<const guchar *> (bytes.data ()), static_cast<gssize> (bytes.size ()));
      guint8 digest[20];
      // Tells GLib how much room the buffer has, and comes back as the number of bytes written.
      gsize length = sizeof digest;
      g_checksum_get_digest (sha1, digest, &length);
      g_checksum_free (sha1);
      bytes_field (entry, 3, std::string (reinterpret_cast<const char *> (digest), length));
      if (const auto numbered = legacy_zip_names.find (name); numbered != legacy_zip_names.end ())
        {
          // A field number this high needs a two-byte tag: 255 << 3 is 2040, written as F8 0F.
          varint (entry, 255 << 3 | 0);
          varint (entry, numbered->second);
        }
      // The nested message is finished first, because its length goes in front of it.
      bytes_field (message, 1, entry);
    }
  return message;
}

namespace {

// Runs the test's own SQL on a finished collection. A collation belongs to the connection and not
// to the file, so "unicase" is registered again before the SQL can touch a column that uses it.
void
change_collection (const std::string &path, const std::string &sql)
{
  if (sql.empty ())
    return;
  sqlite3 *db = nullptr;
  if (sqlite3_open (path.c_str (), &db) != SQLITE_OK)
    throw std::runtime_error ("cannot open the test collection " + path);
  std::unique_ptr<sqlite3, int (*) (sqlite3 *)> closer (db, sqlite3_close);
  sqlite3_create_collation (db, "unicase", SQLITE_UTF8, nullptr, compare_unicase);
  run_sql (db, sql);
}

}  // namespace

std::vector<ZipEntry>
anki_package_entries (const AnkiTestPackage &package)
{
  const std::string folder = temporary_folder ();
  const std::string database = folder + "/collection";
  // A media file's name in the zip is its place in the list unless a number is set for it: the
  // third file is "2", or "7" if 7 is listed under its name.
  auto entry_name = [&] (std::size_t i) {
    const auto numbered = package.legacy_zip_names.find (package.media[i].first);
    return std::to_string (numbered != package.legacy_zip_names.end () ? numbered->second : i);
  };
  std::vector<ZipEntry> entries;
  if (package.layout == AnkiLayout::latest)
    {
      write_anki_collection (database, 18, package.types, package.notes, package.reviews);
      // Must come before the file is read back, or the changes would not reach the package.
      change_collection (database, package.collection_sql);
      entries.push_back ({ "collection.anki21b", zstd_compress (read_file (database)), {} });
      // What older programs find: one note asking for a newer Anki.
      AnkiTestNoteType basic = basic_note_type ();
      // Overwrites the first collection, whose bytes are already in `entries`. The package's SQL
      // is not run on this one.
      write_anki_collection (database, 11, { basic },
                             { { basic.id, { "Please update to the latest Anki version, then import the .colpkg/.apkg file again.", "" }, "" } });
      entries.push_back ({ "collection.anki2", read_file (database), {} });
      // A protobuf message with the value 3 in field 1.
      entries.push_back ({ "meta", std::string ("\x08\x03", 2), {} });
      entries.push_back ({ "media", zstd_compress (media_entries_message (package.media, package.legacy_zip_names)), {} });
      for (std::size_t i = 0; i < package.media.size (); ++i)
        entries.push_back ({ entry_name (i), zstd_compress (package.media[i].second), {} });
    }
  else
    {
      write_anki_collection (database, 11, package.types, package.notes, package.reviews);
      change_collection (database, package.collection_sql);
      // In this function the two older layouts differ only in the name of the collection's entry.
      entries.push_back ({ package.layout == AnkiLayout::anki21 ? "collection.anki21" : "collection.anki2",
                           read_file (database), {} });
      // Maps names in the zip to real ones, such as {"0": "a.png", "1": "b.png"}. The files
      // themselves are stored under the same numbers, without zstd.
      std::string map = "{";
      for (std::size_t i = 0; i < package.media.size (); ++i)
        map += (i == 0 ? "\"" : ", \"") + entry_name (i) + "\": " + json_string (package.media[i].first);
      entries.push_back ({ "media", map + "}", {} });
      for (std::size_t i = 0; i < package.media.size (); ++i)
        entries.push_back ({ entry_name (i), package.media[i].second, {} });
    }
  // Everything needed is in memory by now. The folder can be removed only once the file in it is
  // gone.
  g_unlink (database.c_str ());
  g_rmdir (folder.c_str ());

  std::vector<ZipEntry> kept;
  for (auto &entry : entries)
    {
      // Entries are dropped by name, and being left out wins over being replaced.
      bool dropped = false;
      for (const auto &name : package.left_out)
        dropped = dropped || name == entry.name;
      // A replacement takes over the whole entry, link target included. With several for one name
      // the last wins, and one that matches no entry adds nothing.
      for (const auto &replacement : package.replaced)
        if (replacement.name == entry.name)
          entry = replacement;
      if (!dropped)
        kept.push_back (std::move (entry));
    }
  // Extra entries come last and pass through neither step above, so they can repeat a name already
  // in the package.
  kept.insert (kept.end (), package.extra_entries.begin (), package.extra_entries.end ());
  return kept;
}

void
write_anki_package (const std::string &path, const AnkiTestPackage &package)
{
  write_zip (path, anki_package_entries (package));
}

}  // namespace kf_test
