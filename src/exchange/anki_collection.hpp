// The SQLite database inside an Anki package, read-only: its note types with their fields
// (schema 11 keeps them as JSON in col.models, schema 18 in the tables notetypes and fields)
// and its notes, whose fields are joined by the byte 0x1f.
#pragma once

#include "db.hpp"
#include "exchange/exchange_card.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

// How much work one read of a collection (its opening, the notes, the review log) may take,
// counted in the steps of SQLite's virtual machine: so many for each byte of the database
// file, never fewer than the floor. A collection of real tables takes about one step a byte
// for its heaviest read; one that takes far more is built to keep its reader busy.
struct AnkiReadLimits
{
  std::uint64_t steps_per_byte = 32;
  std::uint64_t step_floor = std::uint64_t (16) << 20;
};

class AnkiCollection
{
public:
  // Opens the database file read-only and checks it: an SQLite database that passes its quick
  // integrity check and holds an Anki collection of a schema this reader knows, every table it
  // reads (col, notes, notetypes, fields, cards, revlog) a real table, not a view or a virtual
  // one. entry names the package entry it came from, for the messages. Every read, this one
  // too, is refused once it takes more than the limits allow, and stops with the error
  // "Cancelled" once `cancelled` (see watch) is set.
  static std::variant<AnkiCollection, ExchangeError> open (const std::string &path, std::string_view entry,
                                                           const AnkiReadLimits &limits = {},
                                                           const std::atomic<bool> *cancelled = nullptr);

  AnkiCollection (AnkiCollection &&) noexcept = default;
  AnkiCollection &operator= (AnkiCollection &&) noexcept = default;
  ~AnkiCollection ();

  // The flag that stops the reads from now on (none: nullptr); it must outlive them.
  void watch (const std::atomic<bool> *cancelled);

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
  // What the reads may still do, where SQLite's progress handler finds it.
  struct ReadBound
  {
    enum class Stop { none, exhausted, cancelled };
    std::uint64_t allowed = 0;
    std::uint64_t left = 0;
    const std::atomic<bool> *cancelled = nullptr;
    Stop stopped = Stop::none;
  };
  static int on_steps (void *bound) noexcept;

  AnkiCollection ();
  // Every read starts with the whole allowance.
  void begin_read () const;
  // Why the last statement was interrupted, when it was.
  std::optional<ExchangeError> interruption () const;

  std::unique_ptr<ReadBound> bound;
  Connection db;
  std::string entry_name;
  std::vector<AnkiNoteType> types;
  std::uint64_t notes = 0;
  int schema_version = 0;
};

}  // namespace kf::exchange
