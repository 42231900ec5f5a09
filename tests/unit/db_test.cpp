// The statement catalogue against a real card store.
#include "db.hpp"

#include <gtest/gtest.h>
#include <map>
#include <optional>

#include "store_fixture.hpp"
#include "test_cards.hpp"

namespace {

using kf_test::exec;
using kf_test::rows;

// Gives each test its own connection to an empty cards table whose ids start again at 1, which is
// why expected rows can name ids such as "1|" and "2|".
class CardStore : public testing::Test
{
protected:
  void SetUp () override
  {
    db = kf::open_card_database ();
    // AUTOINCREMENT remembers the highest id used in sqlite_sequence. Emptying cards alone would
    // let numbering go on from the previous test.
    exec (db.get (), "DELETE FROM cards; DELETE FROM sqlite_sequence;");
  }

  // By default the card is not being learned and its image name is NULL. The flag is given as
  // text; the numeric affinity of a BOOLEAN column turns "1" into the integer 1 but leaves "yes"
  // as text.
  void add (const char *word, const char *reading, const char *translation, kf_test::Stored flag = "0",
            kf_test::Stored image = {})
  {
    kf_test::add_cards (db.get (), { { word, reading, translation, flag, image } });
  }

  // A null search lists every card. The word is dereferenced without a check, so the cards listed
  // through this helper must have one.
  std::vector<std::string> words_found (const std::string *search)
  {
    std::vector<std::string> words;
    kf::select_all_cards (db.get (), search, [&] (const kf::CardRow &row) { words.emplace_back (*row.hieroglyph); });
    return words;
  }

  // The picked card's image name, word, reading, translation and flag joined by "|", NULL as
  // "NULL" and a flag the statement does not read as "-"; nothing when no card was picked.
  std::optional<std::string> pick_learning_card ()
  {
    // Stays empty unless the statement calls back, which is how a test tells "no card picked" from
    // a card full of NULLs.
    std::optional<std::string> picked;
    kf::select_random_learning_card (db.get (), [&] (const kf::CardRow &row) {
      std::string joined;
      for (const kf::Text &text : { row.imagename, row.hieroglyph, row.reading, row.translation })
        joined += std::string (text.value_or ("NULL")) + "|";
      picked = joined + (row.is_learning ? std::to_string (*row.is_learning) : "-");
    });
    return picked;
  }

  kf::Connection db;
};

TEST_F (CardStore, TableTextIsStoredExactlyAndCreatingAgainKeepsRows)
{
  EXPECT_EQ (std::string (kf::sql::create_cards_table).size (), 251u);
  // SQLite keeps the CREATE text after the table name as it was written, so spaces and line breaks
  // count here. It drops IF NOT EXISTS at the start, and only the length check above covers the
  // whole constant.
  EXPECT_EQ (rows (db.get (), "SELECT sql FROM sqlite_master WHERE name = 'cards'"),
             std::vector<std::string> { "CREATE TABLE cards (\n        id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                        "        imagename CHAR(64),\n        hieroglyph VARCHAR(64),\n"
                                        "        reading VARCHAR(64),\n        translation VARCHAR(128),\n"
                                        "        is_learning BOOLEAN DEFAULT FALSE\n    )" });
  add ("水", "みず", "water");
  // The table and the index exist already, so both calls must succeed without touching the row or
  // adding a second index.
  kf::create_cards_table (db.get ());
  kf::create_word_index (db.get ());
  EXPECT_EQ (rows (db.get (), "SELECT hieroglyph FROM cards"), std::vector<std::string> { "水" });
  EXPECT_EQ (rows (db.get (), "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'cards'"),
             std::vector<std::string> { "cards_hieroglyph" });
}

TEST_F (CardStore, ConnectionReportsExtendedResultCodes)
{
  // sqlite3_errcode gives the extended code only when the connection asked for them;
  // sqlite3_extended_errcode gives it whatever the setting, so it cannot tell.
  exec (db.get (), "CREATE TEMP TABLE t (x UNIQUE, y NOT NULL); INSERT INTO t VALUES (1, 1)");
  EXPECT_NE (sqlite3_exec (db.get (), "INSERT INTO t VALUES (1, 2)", nullptr, nullptr, nullptr), SQLITE_OK);
  // The extended code is the basic one with a detail in the higher bits: SQLITE_CONSTRAINT is 19
  // and the UNIQUE form is 19 + 8 * 256 = 2067. Without the setting both failures in this test
  // would give 19.
  EXPECT_EQ (sqlite3_errcode (db.get ()), SQLITE_CONSTRAINT_UNIQUE) << "extended result codes are on";
  EXPECT_NE (sqlite3_exec (db.get (), "INSERT INTO t VALUES (2, NULL)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ (sqlite3_errcode (db.get ()), SQLITE_CONSTRAINT_NOTNULL) << "a fresh failure reports its own code";
}

TEST_F (CardStore, ImportInsertsOnlyUnknownWordsAndKeepsKnownCards)
{
  add ("水", "みず", "water", "1", "pic.png");
  // The first word is known, so its new reading and translation are dropped. The second gets id 2,
  // so the skipped word used up no id, and its flag is 0, not NULL.
  for (auto [word, reading, translation] : { std::tuple { "水", "すい", "aqua" }, std::tuple { "犬", "いぬ", "dog" } })
    kf::run_change (db.get (), kf::sql::import_dictionary_word, { word, reading, translation });
  EXPECT_EQ (rows (db.get (), "SELECT id, imagename, hieroglyph, reading, translation, is_learning FROM cards"),
             (std::vector<std::string> { "1|pic.png|水|みず|water|1", "2|NULL|犬|いぬ|dog|0" }));
}

TEST_F (CardStore, SearchMatchesWordReadingOrTranslationUnderLikeRules)
{
  add ("猫", "ねこ", "cat");
  // The reading is in Latin letters so that "at" finds this card by its reading alone, while it
  // finds "cat" by the translation.
  add ("頭", "atama", "head");
  add ("犬", "いぬ", "don't bite");
  add ("木", "き", "tree");
  // Reading and translation are NULL here. The wildcard cases show that the card is still found by
  // its word.
  kf_test::add_cards (db.get (), { { "空", {}, {}, "0", {} } });

  struct Case { std::string text; std::vector<std::string> words; };
  const Case cases[] = {
    { "at", { "猫", "頭" } },
    { "CAT", { "猫" } },                     // ASCII letters match regardless of case
    { "don't", { "犬" } },                   // an apostrophe is plain text
    { "ね", { "猫" } },
    { "ネ", {} },                            // kana match exactly
    { "_", { "猫", "頭", "犬", "木", "空" } }, // any one character
    { "%", { "猫", "頭", "犬", "木", "空" } }, // any run: every card with a non-NULL field
    { "'; DROP TABLE cards; --", {} },
    { "zzz", {} },
  };
  for (const Case &c : cases)
    EXPECT_EQ (words_found (&c.text), c.words) << "search " << c.text;
  EXPECT_EQ (words_found (nullptr), (std::vector<std::string> { "猫", "頭", "犬", "木", "空" })) << "all, in id order";
  // All five cards are left, so the search text holding DROP TABLE was treated as text and not
  // run.
  EXPECT_EQ (rows (db.get (), "SELECT count(*) FROM cards"), std::vector<std::string> { "5" });
}

TEST_F (CardStore, RowsReadNullsAsAbsent)
{
  kf_test::add_cards (db.get (), { { "a", "b", "c", {}, {} }, { "d", "e", "f", "yes", "x.png" }, { "g", "h", "i", "7", {} } });
  std::vector<std::string> seen;
  // An empty is_learning can mean NULL or a value that is no integer, and is_learning_integer
  // tells them apart: it is true for NULL and false for "yes".
  kf::select_all_cards (db.get (), nullptr, [&] (const kf::CardRow &row) {
    seen.push_back (std::string (row.imagename.value_or ("<none>")) + " "
                    + (row.is_learning ? std::to_string (*row.is_learning) : row.is_learning_integer ? "null" : "other"));
  });
  EXPECT_EQ (seen, (std::vector<std::string> { "<none> null", "x.png other", "<none> 7" }));
}

TEST_F (CardStore, ChangesActOnEveryCardWithTheWord)
{
  add ("犬", "いぬ", "dog");
  add ("犬", "けん", "hound");
  add ("猫", "ねこ", "cat");
  // Words are not unique, so one change reaches both cards with this word. A word that no card
  // has, like "nobody" below, changes nothing and is no error.
  kf::set_learning (db.get (), true, "犬");
  kf::set_image (db.get (), "abc.png", "犬");
  kf::set_learning (db.get (), false, "猫");
  kf::mark_learning (db.get (), "nobody");
  kf::set_image (db.get (), "zzz.png", "nobody");
  EXPECT_EQ (rows (db.get (), "SELECT hieroglyph, is_learning, imagename FROM cards"),
             (std::vector<std::string> { "犬|1|abc.png", "犬|1|abc.png", "猫|0|NULL" }));
  kf::mark_learning (db.get (), "猫");
  kf::delete_card (db.get (), "犬");
  EXPECT_EQ (rows (db.get (), "SELECT hieroglyph, is_learning FROM cards"), std::vector<std::string> { "猫|1" });
}

TEST_F (CardStore, UpsertRewritesTheRowOrAddsOneWithNullFlagAndImage)
{
  add ("水", "みず", "water", "1", "w.png");
  // Only reading and translation are replaced; id, flag and image stay. The new card below gets a
  // NULL flag although the column's default is FALSE, unlike an imported word, which gets 0.
  kf::upsert_card (db.get (), "水", "すい", "aqua");
  kf::upsert_card (db.get (), "火", "ひ", "fire");
  EXPECT_EQ (rows (db.get (), "SELECT id, hieroglyph, reading, translation, is_learning, imagename FROM cards"),
             (std::vector<std::string> { "1|水|すい|aqua|1|w.png", "2|火|ひ|fire|NULL|NULL" }));
}

TEST_F (CardStore, RandomLearningCardComesOnlyFromCardsFlaggedOne)
{
  EXPECT_FALSE (pick_learning_card ());
  add ("a", "a", "a", "0");
  add ("b", "b", "b", {});
  kf::upsert_card (db.get (), "c", "c", "c");  // NULL flag
  EXPECT_FALSE (pick_learning_card ());

  add ("d", "dr", "dt", "1", "d.png");
  add ("e", "er", "et", "1");
  std::map<std::string, int> picks;
  // With an even choice each card is expected 200 times in 400 picks, with a standard deviation of
  // 10. The bound of 120 lies eight deviations lower, so chance practically never fails the test,
  // but a strong bias does.
  for (int i = 0; i < 400; ++i)
    {
      auto card = pick_learning_card ();
      ASSERT_TRUE (card);
      ++picks[*card];
    }
  // Checked before the lookups below, because operator[] adds a missing key and would change the
  // size.
  EXPECT_EQ (picks.size (), 2u);
  EXPECT_GT ((picks["d.png|d|dr|dt|-"]), 120);
  EXPECT_GT ((picks["NULL|e|er|et|-"]), 120);
  exec (db.get (), "DELETE FROM cards WHERE hieroglyph = 'e'");
  EXPECT_EQ (pick_learning_card (), "d.png|d|dr|dt|-");
}

using CardStoreDeathTest = CardStore;

// Each statement runs in a child process, so its exit leaves the fixture's connection here usable.
// The pattern is matched against what the child wrote to stderr.
TEST_F (CardStoreDeathTest, StatementRulesAreFatal)
{
  EXPECT_EXIT (kf::run_change (db.get (), "SELECT 1", {}), testing::ExitedWithCode (1), "returned a row");
  EXPECT_EXIT (kf::run_change (db.get (), kf::sql::delete_card, {}), testing::ExitedWithCode (1),
               "declares 1 parameters but 0 were bound");
  EXPECT_EXIT (kf::run_change (db.get (), "UPDATE nowhere SET x = 1", {}), testing::ExitedWithCode (1),
               "no such table: nowhere");
}

}  // namespace

// The environment has to be registered before RUN_ALL_TESTS so that its set-up runs ahead of the
// fixtures that open the database. GoogleTest takes ownership and deletes it.
int
main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  testing::AddGlobalTestEnvironment (new kf_test::StoreEnvironment);
  return RUN_ALL_TESTS ();
}
