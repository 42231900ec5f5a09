// Anki packages written for the tests from the published layout, with SQLite, Debian's zstd
// tool and libarchive's zip writer, not by the program's reader: a legacy package (a schema 11
// collection, a JSON media list, media files under their numbers) or a newer one (a schema 18
// collection compressed with zstd, "meta", a zstd protobuf media list, each media file
// compressed, and the placeholder collection older programs find).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kf_test {

struct AnkiTestNoteType
{
  std::int64_t id = 0;
  std::string name;
  std::vector<std::string> fields;
};

struct AnkiTestNote
{
  std::int64_t note_type = 0;
  std::vector<std::string> fields;
  std::string tags;
};

// An answer in the collection's review log, on the first card of the note (by its position in
// the package's notes): Anki's ease, 1 Again to 4 Easy (0 for a manual rescheduling), at a
// time in UTC milliseconds.
struct AnkiTestReview
{
  std::size_t note = 0;
  std::int64_t at = 0;
  int ease = 0;
};

// A zip entry exactly as written: name and bytes, or a link to a target.
struct ZipEntry
{
  std::string name;
  std::string bytes;
  std::string link_target;   // a symbolic link when not empty
};

enum class AnkiLayout { anki2, anki21, latest };

struct AnkiTestPackage
{
  AnkiLayout layout = AnkiLayout::anki2;
  std::vector<AnkiTestNoteType> types;
  std::vector<AnkiTestNote> notes;
  std::vector<std::pair<std::string, std::string>> media;   // file name and bytes, in order
  // Media files kept under an older numbered entry than their place in the list, by file name:
  // the key of the legacy JSON map, or a newer list's legacy_zip_filename.
  std::map<std::string, std::uint32_t> legacy_zip_names;
  std::vector<AnkiTestReview> reviews;
  // Statements run on the collection once it is written, for a hostile one: a table made a view.
  std::string collection_sql;
  // Changes for hostile packages: entries added after the made ones, entries left out by
  // name, and made entries replaced by name.
  std::vector<ZipEntry> extra_entries;
  std::vector<std::string> left_out;
  std::vector<ZipEntry> replaced;
};

// The basic note types of the tests: "Japanese" (Expression, Reading, Meaning, Picture), and
// "Basic" (Front, Back).
AnkiTestNoteType japanese_note_type ();
AnkiTestNoteType basic_note_type ();

// Writes a collection database of schema 11 (note types in col.models) or 18 (tables
// notetypes and fields, some columns "collate unicase" as Anki makes them).
// A note with reviews gets a card (ord 0); a review of a negative ease goes, with the ease
// -ease, on a second card of the note (ord 1), as a reverse card's would.
void write_anki_collection (const std::string &path, int schema, const std::vector<AnkiTestNoteType> &types,
                            const std::vector<AnkiTestNote> &notes, const std::vector<AnkiTestReview> &reviews = {});

// Compresses with Debian's zstd tool.
std::string zstd_compress (const std::string &bytes);

void write_zip (const std::string &path, const std::vector<ZipEntry> &entries);

// The package's entries, in the order Anki writes them.
std::vector<ZipEntry> anki_package_entries (const AnkiTestPackage &package);

void write_anki_package (const std::string &path, const AnkiTestPackage &package);

// protobuf: a MediaEntries message naming the files, with their sizes and SHA-1, and the older
// numbered entry of those that have one (legacy_zip_filename, field 255).
std::string media_entries_message (const std::vector<std::pair<std::string, std::string>> &media,
                                   const std::map<std::string, std::uint32_t> &legacy_zip_names = {});

std::string read_file (const std::string &path);
void write_file (const std::string &path, const std::string &bytes);

}  // namespace kf_test
