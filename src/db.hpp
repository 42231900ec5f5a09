// The card store: how every part of the program opens the database, and the catalogue of
// statements it runs against the cards table. Every failure here is fatal with the database's
// own description of it.
#pragma once

#include "card_row.hpp"

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <variant>

namespace kf {

struct ConnectionCloser { void operator() (sqlite3 *db) const noexcept { sqlite3_close (db); } };
struct StatementFinalizer { void operator() (sqlite3_stmt *st) const noexcept { sqlite3_finalize (st); } };

using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

namespace sql {

inline constexpr const char *create_cards_table =
  "CREATE TABLE IF NOT EXISTS cards (\n"
  "        id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
  "        imagename CHAR(64),\n"
  "        hieroglyph VARCHAR(64),\n"
  "        reading VARCHAR(64),\n"
  "        translation VARCHAR(128),\n"
  "        is_learning BOOLEAN DEFAULT FALSE\n"
  "    )";
// Every statement looks cards up by word; without this index the import is quadratic.
inline constexpr const char *create_word_index =
  "CREATE INDEX IF NOT EXISTS cards_hieroglyph ON cards (hieroglyph)";
inline constexpr const char *import_dictionary_word =
  "INSERT OR IGNORE INTO cards (id, hieroglyph, reading, translation) "
  "VALUES ((SELECT id FROM cards WHERE hieroglyph = ?1), ?1, ?2, ?3)";
inline constexpr const char *begin_import = "BEGIN DEFERRED";
inline constexpr const char *commit_import = "COMMIT";
inline constexpr const char *rollback_import = "ROLLBACK";
inline constexpr const char *select_all_cards =
  "SELECT imagename, hieroglyph, reading, translation, is_learning FROM cards ";
inline constexpr const char *search_condition =
  "WHERE hieroglyph LIKE '%' || ?1 || '%' OR reading LIKE '%' || ?1 || '%' "
  "OR translation LIKE '%' || ?1 || '%'";
inline constexpr const char *set_learning = "UPDATE cards SET is_learning = ?1 WHERE hieroglyph = ?2";
inline constexpr const char *delete_card = "DELETE FROM cards WHERE hieroglyph = ?1";
inline constexpr const char *upsert_card =
  "INSERT OR REPLACE INTO cards (id, hieroglyph, reading, translation, is_learning, imagename) "
  "VALUES ((SELECT id FROM cards WHERE hieroglyph = ?1), ?1, ?2, ?3, "
  "(SELECT is_learning FROM cards WHERE hieroglyph = ?1), "
  "(SELECT imagename FROM cards WHERE hieroglyph = ?1))";
inline constexpr const char *set_image = "UPDATE cards SET imagename = ?1 WHERE hieroglyph = ?2";
inline constexpr const char *mark_learning = "UPDATE cards SET is_learning = TRUE WHERE hieroglyph = ?1";
inline constexpr const char *select_random_learning_card =
  "SELECT imagename, hieroglyph, reading, translation FROM cards "
  "WHERE is_learning = TRUE ORDER BY RANDOM() LIMIT 1";
// Used by the import to skip words the table already has, which leaves the table exactly as
// running the insert for them would: that insert is ignored.
inline constexpr const char *select_all_words = "SELECT hieroglyph FROM cards WHERE hieroglyph IS NOT NULL";
// Changes whenever another connection has committed a change to the database since this
// connection last asked: the card list keeps what it read while it stays the same.
inline constexpr const char *data_version = "PRAGMA data_version";
// The card list's read of every card as ids: the order of select_all_cards while the library
// scans the table for it (its plan says so). A card without a word is found through the word
// index at once; what else the list's reader refuses shows when the card is read.
inline constexpr const char *select_all_cards_plan =
  "EXPLAIN QUERY PLAN SELECT imagename, hieroglyph, reading, translation, is_learning FROM cards ";
inline constexpr const char *select_card_ids = "SELECT id FROM cards ORDER BY id";
inline constexpr const char *count_cards_without_word = "SELECT count(*) FROM cards WHERE hieroglyph IS NULL";
// One card of such a read, when the list shows it; and the cards a change by word reaches.
inline constexpr const char *select_card_by_id =
  "SELECT imagename, hieroglyph, reading, translation, is_learning FROM cards WHERE id = ?1";
inline constexpr const char *select_ids_of_word = "SELECT id FROM cards WHERE hieroglyph = ?1";

}  // namespace sql

// A new connection to database_path(): read-write, create, URI names, no mutex (0x8046),
// extended result codes and a 5000 ms busy timeout.
Connection open_card_database ();
// The same, on a path given directly (start-up holds the path locks while it opens).
Connection open_card_database_at (const std::string &path);
// The same without ending the process: the connection, or the database's description of why
// it could not be opened.
std::variant<Connection, std::string> try_open_card_database_at (const std::string &path);

// The ways of running a statement. A change must return no row; both fail when the number of
// parameters the statement declares differs from the number of values bound.
Statement prepare (sqlite3 *db, const char *statement);
void bind_texts (sqlite3 *db, sqlite3_stmt *statement, std::initializer_list<std::string_view> texts);
void step_change (sqlite3 *db, sqlite3_stmt *statement);
void run_change (sqlite3 *db, const char *statement, std::initializer_list<std::string_view> texts);
// Ends the process with the connection's description of its last error.
[[noreturn]] void fail (sqlite3 *db) noexcept;

// The catalogue, one function per key, binding exactly what the key declares.
void create_cards_table (sqlite3 *db);
void create_word_index (sqlite3 *db);
// The readers of card rows hand each row to `each_row`; its views live until it returns.
using EachCardRow = std::function<void (const CardRow &)>;
void select_all_cards (sqlite3 *db, const std::string *search_text, const EachCardRow &each_row);
void set_learning (sqlite3 *db, bool learning, std::string_view word);
void delete_card (sqlite3 *db, std::string_view word);
void upsert_card (sqlite3 *db, std::string_view word, std::string_view reading, std::string_view translation);
void set_image (sqlite3 *db, std::string_view image_name, std::string_view word);
void mark_learning (sqlite3 *db, std::string_view word);
// Hands over the picked card, if any learning card is there, with no `is_learning`.
void select_random_learning_card (sqlite3 *db, const EachCardRow &each_row);
// The connection's data_version: equal values mean no other connection committed in between.
sqlite3_int64 data_version (sqlite3 *db);

// Whether select_all_cards without a search text returns the cards in ascending id: true while
// the library answers it with a plain scan of the table, which is stored in id order.
bool select_all_cards_in_id_order (sqlite3 *db);
// Every card's id, in ascending order.
void select_card_ids (sqlite3 *db, const std::function<void (sqlite3_int64)> &each_id);
// Whether some card has no word (a NULL one).
bool some_card_without_word (sqlite3 *db);
// Reads the card with the id through `statement`, a prepared select_card_by_id of the
// connection, handing its row over; false when no card has the id.
bool select_card_by_id (sqlite3 *db, sqlite3_stmt *statement, sqlite3_int64 id, const EachCardRow &each_row);
// The ids of the cards with exactly this word, in no given order.
void select_ids_of_word (sqlite3 *db, std::string_view word, const std::function<void (sqlite3_int64)> &each_id);

}  // namespace kf
