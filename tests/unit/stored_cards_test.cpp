// A read of every card as ids: the same cards in the same order as select_all_cards, whatever
// was deleted, rewritten or added, each card's texts as the store holds them when they are read,
// the cards with a word found among the read's, and the rows the list cannot show refused.
#include "stored_cards.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "store_fixture.hpp"
#include "test_cards.hpp"

namespace {

using kf_test::exec;

// Each test starts from an empty cards table, although the database file itself lasts for the
// whole program. The expected lists come from select_all_cards on the same connection.
class StoredCardsTest : public testing::Test
{
protected:
  void SetUp () override
  {
    // The handle is released from its first owner and given to a shared pointer with the same kind
    // of closer, because StoredCards::read takes the connection as a shared_ptr.
    db = std::shared_ptr<sqlite3> (kf::open_card_database ().release (), kf::ConnectionCloser ());
    // Clearing sqlite_sequence restarts the automatic ids, so a test can delete cards by fixed ids
    // whatever ran before it.
    exec (db.get (), "DELETE FROM cards; DELETE FROM sqlite_sequence;");
  }

  // Each card as "word|reading|translation|image|flag", NULL as "NULL".
  static std::string joined (const kf::CardRow &row)
  {
    std::string text;
    for (const kf::Text &field : { row.hieroglyph, row.reading, row.translation, row.imagename })
      text += std::string (field.value_or ("NULL")) + "|";
    return text + (row.is_learning ? std::to_string (*row.is_learning) : "NULL");
  }

  std::vector<std::string> every_row ()
  {
    std::vector<std::string> cards;
    kf::select_all_cards (db.get (), nullptr, [&] (const kf::CardRow &row) { cards.push_back (joined (row)); });
    return cards;
  }

  // A card that cannot be read fails with its index and is left out of the result, so the lists
  // differ as well.
  static std::vector<std::string> read_one_by_one (kf::StoredCards &stored)
  {
    std::vector<std::string> cards;
    for (std::size_t i = 0; i < stored.size (); i++)
      EXPECT_TRUE (stored.row (i, [&] (const kf::CardRow &row) { cards.push_back (joined (row)); })) << i;
    return cards;
  }

  std::shared_ptr<sqlite3> db;
};

TEST_F (StoredCardsTest, ListsTheCardsOfEveryRowInTheirOrder)
{
  std::vector<kf_test::TestCard> cards;
  // Five cards share the word "same" (i = 0, 9, 18, 27, 36), so the order cannot rest on the word
  // alone. Flags and pictures are missing at different steps, which mixes NULL and set columns.
  for (int i = 0; i < 40; i++)
    cards.push_back ({ i % 9 == 0 ? "same" : "w" + std::to_string (i), "r" + std::to_string (i), "t",
                       i % 5 == 0 ? kf_test::Stored {} : "1", i % 4 == 0 ? kf_test::Stored ("p.png") : kf_test::Stored {} });
  kf_test::add_cards (db.get (), cards);
  // Gaps, a rewritten card (same id), a card added under a new word (id at the end).
  exec (db.get (), "DELETE FROM cards WHERE id IN (1, 7, 8, 30)");
  kf::upsert_card (db.get (), "w12", "new reading", "new meaning");
  kf::upsert_card (db.get (), "added", "a", "b");

  const auto stored = kf::StoredCards::read (db);
  ASSERT_NE (stored, nullptr);
  // 40 cards less the 4 deleted, plus "added", make 37. Rewriting w12 changes no count.
  EXPECT_EQ (stored->size (), 37u);
  EXPECT_EQ (read_one_by_one (*stored), every_row ());
}

TEST_F (StoredCardsTest, ReadsEachCardAsTheStoreHoldsItThen)
{
  kf_test::add_cards (db.get (), { { "a", "ra", "ta", "0", {} }, { "b", "rb", "tb", "0", {} }, { "a", "ra2", "ta2", "1", {} } });
  const auto stored = kf::StoredCards::read (db);
  ASSERT_NE (stored, nullptr);
  // The results are positions in the list, counted from 0, and not database ids.
  EXPECT_EQ (stored->cards_with_word ("a"), (std::vector<std::size_t> { 0, 2 }));
  EXPECT_EQ (stored->cards_with_word ("c"), std::vector<std::size_t> {});

  kf::set_learning (db.get (), true, "b");
  kf::delete_card (db.get (), "a");
  std::string b;
  // Position 1 still means "b" after "a" at positions 0 and 2 is deleted: positions do not move
  // up. The new learning flag shows without a second read of the list.
  EXPECT_TRUE (stored->row (1, [&] (const kf::CardRow &row) { b = joined (row); }));
  EXPECT_EQ (b, "b|rb|tb|NULL|1");
  EXPECT_FALSE (stored->row (0, [] (const kf::CardRow &) { ADD_FAILURE () << "a deleted card was read"; }));
  EXPECT_EQ (stored->cards_with_word ("a"), std::vector<std::size_t> {});
}

using StoredCardsDeathTest = StoredCardsTest;

// EXPECT_EXIT runs its statement in a child process, so the test itself goes on after each
// expected exit. The message is matched against what the child writes to stderr.
TEST_F (StoredCardsDeathTest, RowsTheListCannotShowEndTheProcess)
{
  kf_test::add_cards (db.get (), { { "a", "ra", "ta", "0", {} } });
  exec (db.get (), "INSERT INTO cards (hieroglyph, reading, translation) VALUES (NULL, 'r', 't')");
  EXPECT_EXIT (kf::StoredCards::read (db), testing::ExitedWithCode (1), "no word, reading or translation");

  // Without the row that has no word the list can be read again, so the next checks reach row().
  exec (db.get (), "DELETE FROM cards WHERE hieroglyph IS NULL");
  const auto stored = kf::StoredCards::read (db);
  ASSERT_NE (stored, nullptr);
  exec (db.get (), "UPDATE cards SET translation = NULL");
  EXPECT_EXIT (stored->row (0, [] (const kf::CardRow &) {}), testing::ExitedWithCode (1), "no word, reading or translation");
  // The translation is restored so that only the flag is wrong. SQLite keeps 'yes' as text because
  // it cannot be turned into a number.
  exec (db.get (), "UPDATE cards SET translation = 't', is_learning = 'yes'");
  EXPECT_EXIT (stored->row (0, [] (const kf::CardRow &) {}), testing::ExitedWithCode (1), "learning flag that is not a number");
}

}  // namespace

int
main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  // GoogleTest takes ownership of the environment. It must be added before RUN_ALL_TESTS, which
  // runs its SetUp and so sets HOME before any fixture opens the database.
  testing::AddGlobalTestEnvironment (new kf_test::StoreEnvironment);
  return RUN_ALL_TESTS ();
}
