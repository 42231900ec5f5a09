// The SQLite database inside an Anki package, read-only: its note types with their fields
// (schema 11 keeps them as JSON in col.models, schema 18 in the tables notetypes and fields)
// and its notes, whose fields are joined by the byte 0x1f.
#pragma once

#include "db.hpp"
#include "exchange/exchange_card.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kf::exchange {

struct AnkiNoteType
{
  std::int64_t id = 0;
  std::string name;
  std::vector<std::string> fields;   // in their order on the note
  std::uint64_t note_count = 0;
};

struct AnkiNote
{
  std::int64_t id = 0;
  std::int64_t note_type = 0;
  std::vector<std::string> fields;
  std::string tags;                  // Anki's form: " one two "
  std::uint64_t number = 0;          // 1-based, in the order the notes were made
};

using EachNote = std::function<bool (const AnkiNote &)>;
// One answer of the review log: the note's number (as AnkiNote::number), the time in UTC
// milliseconds, Anki's ease (1 Again to 4 Easy).
using EachAnswer = std::function<void (std::uint64_t note_number, std::int64_t at, int ease)>;

class AnkiCollection
{
public:
  // Opens the database file read-only and checks it: an SQLite database that passes its quick
  // integrity check and holds an Anki collection of a schema this reader knows. entry names
  // the package entry it came from, for the messages.
  static std::variant<AnkiCollection, ExchangeError> open (const std::string &path, std::string_view entry);

  // Every note type, those without notes included, in the order of their ids.
  const std::vector<AnkiNoteType> &note_types () const { return types; }
  std::uint64_t note_count () const { return notes; }
  int schema () const { return schema_version; }

  // The collection a newer Anki writes beside its real one for older readers: one note asking
  // to update Anki.
  bool is_placeholder () const;

  // Hands the notes in the order they were made (only those of one type when given, at most
  // limit when it is not 0) to each_note until it returns false, which sets stopped. A read
  // that fails on the way gives its error.
  std::optional<ExchangeError> each_note (std::optional<std::int64_t> note_type, std::uint64_t limit,
                                          const EachNote &each_note, bool &stopped) const;

  // The answers of each note's first card (the lowest ord), by note and then by time; manual
  // reschedulings (ease 0) left out. None when the collection has no review log.
  std::optional<ExchangeError> each_answer (const EachAnswer &each) const;

private:
  AnkiCollection () = default;

  Connection db;
  std::string entry_name;
  std::vector<AnkiNoteType> types;
  std::uint64_t notes = 0;
  int schema_version = 0;
};

}  // namespace kf::exchange
