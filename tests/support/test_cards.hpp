// The one way the tests write cards into a card store: the C++ tests call it, the Python tests
// through kf-add-cards.
#pragma once

#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace kf_test {

// A stored value: a text, or nothing for NULL.
using Stored = std::optional<std::string>;

// One row of the cards table as a test writes it, every column given. The flag is stored as
// text too: the column's numeric affinity turns "0" and "1" into the integers the program's
// own statements store, and keeps any other text ("yes") as a hostile store would hold it.
struct TestCard
{
  Stored hieroglyph, reading, translation, is_learning, imagename;
};

// An empty text as NULL, for tables of cases that write "" for a value they leave out.
Stored text_or_null (std::string_view text);

// Adds the cards to the cards table of the open store, in order and in one transaction, or
// none of them: empty, or what failed.
std::string write_cards (sqlite3 *db, const std::vector<TestCard> &cards);
// The same, failing the test on an error.
void add_cards (sqlite3 *db, const std::vector<TestCard> &cards);

}  // namespace kf_test
