// Reading, parsing, merging and storing the dictionary.
#include "dictionary.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_fixture.hpp"
#include "test_cards.hpp"
#include "unprivileged.hpp"

namespace {

using kf::DictionaryEntry;
using kf::ParseFailure;
using Parsed = std::variant<std::vector<DictionaryEntry>, ParseFailure>;

// The three fields may stand in any order on a line. Text between them is ignored, and spaces
// inside the brackets are kept. The result is either all entries or the first failure, so one bad
// line discards the good ones before it.
TEST (ParseDictionary, CutsFieldsAtTheFirstOfEachBracket)
{
  struct Case { std::string text; Parsed parsed; };
  const Case cases[] = {
    { "(水)[みず]{water}", std::vector<DictionaryEntry> { { "水", "みず", "water" } } },
    { "{water}(水)[みず]", std::vector<DictionaryEntry> { { "水", "みず", "water" } } },
    { "( 水 )[ みず ]{ water }", std::vector<DictionaryEntry> { { " 水 ", " みず ", " water " } } },
    { "()[]{}", std::vector<DictionaryEntry> { { "", "", "" } } },
    { "x(a)y[b]z{c}w", std::vector<DictionaryEntry> { { "a", "b", "c" } } },
    // The first "(" and ")" of the line count, even inside another field.
    { "{to (be) sleepy}(眠い)[ねむい]", std::vector<DictionaryEntry> { { "be", "ねむい", "to (be) sleepy" } } },
    // LF only: a CR after the last bracket is ignored text; empty lines are skipped.
    { "(a)[b]{c}\r\n\n(d)[e]{f}\r\n", std::vector<DictionaryEntry> { { "a", "b", "c" }, { "d", "e", "f" } } },
    { "", std::vector<DictionaryEntry> {} },
    { "\n\n", std::vector<DictionaryEntry> {} },
    // Lines count from 0, empty ones included.
    { "(a)[b]{c}\n\n\n\n(d)[e]}", ParseFailure { 4, '{' } },
    { "\r", ParseFailure { 0, '(' } },
    { "(a)[b]{c}\n\r\n", ParseFailure { 1, '(' } },
    { "(a[b]{c}", ParseFailure { 0, ')' } },
    { "(a)b]{c}", ParseFailure { 0, '[' } },
    { "(a)[b{c}", ParseFailure { 0, ']' } },
    { "(a)[b]{c", ParseFailure { 0, '}' } },
    // A closing bracket before its opening one is reported like a missing one.
    { ")a(", ParseFailure { 0, ')' } },
    { "(a)]b[{c}", ParseFailure { 0, ']' } },
    { "(a)[b]}c{", ParseFailure { 0, '}' } },
  };
  // A failure names the zero-based line and the bracket that was not found. In ")a(" the first ")"
  // is at position 0, before the "(" at 2, so ")" is reported.
  for (const Case &c : cases)
    EXPECT_EQ (kf::parse_dictionary (c.text), c.parsed) << "text: " << c.text;
}

TEST (MergeEntries, KeepsFirstReadingAndJoinsTranslationsInFileOrder)
{
  const std::vector<DictionaryEntry> entries = {
    { "犬", "いぬ", "dog" }, { "猫", "ねこ", "cat" }, { "犬", "けん", "hound" }, { "犬", "x", "" }, { "猫 ", "y", "z" },
  };
  // Words keep the order of their first appearance. The third translation of the repeated word is
  // empty but still adds its separator, giving "dog;hound;". A word with a trailing space counts
  // as a different word.
  EXPECT_EQ (kf::merge_entries (entries), (std::vector<DictionaryEntry> {
                                              { "犬", "いぬ", "dog;hound;" }, { "猫", "ねこ", "cat" }, { "猫 ", "y", "z" } }));
  EXPECT_TRUE (kf::merge_entries ({}).empty ());
}

// Each test gets a temporary folder of its own, removed with everything in it afterwards.
class DictionaryFiles : public testing::Test
{
protected:
  void SetUp () override { folder = kf_test::make_temp_home (); }
  void TearDown () override { std::filesystem::remove_all (folder); }

  // Binary mode keeps the bytes as given, line endings included. The stream is a temporary that
  // closes at the end of its statement, so the file is complete before the path is returned.
  std::string write (const std::string &name, const std::string &text)
  {
    const std::string path = folder + "/" + name;
    std::ofstream (path, std::ios::binary) << text;
    return path;
  }

  std::string folder;
};

TEST_F (DictionaryFiles, ReadFailuresAreToldApart)
{
  EXPECT_EQ (kf::read_dictionary_text (folder + "/missing.txt"), kf::DictionaryText (kf::ReadFailure::not_found));
  EXPECT_EQ (kf::read_dictionary_text (folder), kf::DictionaryText (kf::ReadFailure::other)) << "a folder";
  // The byte 0xE9 opens a three-byte sequence in UTF-8, but ")" follows it, so the text is invalid
  // and is refused as a whole.
  EXPECT_EQ (kf::read_dictionary_text (write ("latin1.txt", "(caf\xe9)[x]{y}")), kf::DictionaryText (kf::ReadFailure::other));
  EXPECT_EQ (kf::read_dictionary_text (write ("ok.txt", "(水)[みず]{water}\n")), kf::DictionaryText ("(水)[みず]{water}\n"));
  // An empty file is a valid, empty text and must not be confused with a failure to read.
  EXPECT_EQ (kf::read_dictionary_text (write ("empty.txt", "")), kf::DictionaryText (""));
  // Neither may block: a FIFO without a writer, a device that never ends. A link to a regular
  // file reads as the file.
  ASSERT_EQ (mkfifo ((folder + "/fifo").c_str (), 0600), 0);
  EXPECT_EQ (kf::read_dictionary_text (folder + "/fifo"), kf::DictionaryText (kf::ReadFailure::other)) << "a FIFO";
  std::filesystem::create_symlink ("/dev/zero", folder + "/zero");
  EXPECT_EQ (kf::read_dictionary_text (folder + "/zero"), kf::DictionaryText (kf::ReadFailure::other)) << "a device";
  std::filesystem::create_symlink (folder + "/ok.txt", folder + "/link");
  EXPECT_EQ (kf::read_dictionary_text (folder + "/link"), kf::DictionaryText ("(水)[みず]{water}\n"));
  EXPECT_EQ (std::string (kf::read_failure_message (kf::ReadFailure::not_found))
               .rfind ("No dictionary file found. Assuming it's empty. Perhaps, you want to download it from my git? https://", 0),
             0u);
}

TEST_F (DictionaryFiles, AFileWithoutReadPermissionIsToldApart)
{
  // Permission bits do not stop root from reading, so the refusal can only be seen as an ordinary
  // user. When the helper returns true, this process skips the rest of the body.
  if (kf_test::ran_as_unprivileged_user ())
    return;
  const std::string locked = write ("locked.txt", "(a)[b]{c}");
  // The folder can still be removed afterwards, since deleting a file needs write permission on
  // its folder and not on the file.
  std::filesystem::permissions (locked, std::filesystem::perms::none);
  EXPECT_EQ (kf::read_dictionary_text (locked), kf::DictionaryText (kf::ReadFailure::permission_denied));
  EXPECT_EQ (kf::read_dictionary_text (write ("readable.txt", "(a)[b]{c}")), kf::DictionaryText ("(a)[b]{c}"))
    << "beside it, a readable file is read";
}

// Adds a connection and an empty cards table to the temporary folder. Unlike a full reset, this
// leaves the id counter alone, so the tests order by id but do not compare ids.
class DictionaryImport : public DictionaryFiles
{
protected:
  void SetUp () override
  {
    // The base set-up has to be called by hand, as this override replaces it. Without it the
    // folder name would be empty and write would aim at the root directory.
    DictionaryFiles::SetUp ();
    db = kf::open_card_database ();
    kf_test::exec (db.get (), "DELETE FROM cards");
  }
  kf::Connection db;
};

TEST_F (DictionaryImport, AddsOnlyNewWordsAndRepeatingChangesNothing)
{
  kf_test::add_cards (db.get (), { { "水", "すい", "aqua", "1", "w.png" } });
  const std::string path = write ("dictionary.txt", "(水)[みず]{water}\n(犬)[いぬ]{dog}\n(犬)[けん]{hound}\n(猫)[ねこ]{cat}\n");
  kf::import_dictionary (path);
  // The known card keeps every field, including its flag and image. The word given twice becomes
  // one card with the first reading and both translations, "dog;hound".
  const std::vector<std::string> expected = { "水|すい|aqua|1|w.png", "犬|いぬ|dog;hound|0|NULL", "猫|ねこ|cat|0|NULL" };
  const std::string query = "SELECT hieroglyph, reading, translation, is_learning, imagename FROM cards ORDER BY id";
  EXPECT_EQ (kf_test::rows (db.get (), query), expected);
  kf::import_dictionary (path);
  EXPECT_EQ (kf_test::rows (db.get (), query), expected);

  // A deleted card comes back as new.
  kf_test::exec (db.get (), "DELETE FROM cards WHERE hieroglyph = '犬'");
  // The restored word comes last in the expected rows, because AUTOINCREMENT does not reuse the id
  // of a deleted card.
  kf::import_dictionary (path);
  EXPECT_EQ (kf_test::rows (db.get (), "SELECT hieroglyph, is_learning FROM cards ORDER BY id"),
             (std::vector<std::string> { "水|1", "猫|0", "犬|0" }));
}

TEST_F (DictionaryImport, MissingFileImportsNothingAndSaysSo)
{
  // Capturing starts before the import, since the message goes to stdout. A missing file is no
  // fatal error: the call returns and the table stays empty.
  testing::internal::CaptureStdout ();
  kf::import_dictionary (folder + "/dictionary.txt");
  const std::string out = testing::internal::GetCapturedStdout ();
  EXPECT_EQ (out.rfind ("No dictionary file found. Assuming it's empty.", 0), 0u) << out;
  EXPECT_EQ (kf_test::rows (db.get (), "SELECT count(*) FROM cards"), std::vector<std::string> { "0" });
}

using DictionaryImportDeathTest = DictionaryImport;

TEST_F (DictionaryImportDeathTest, ParseFailureEndsBeforeTheStoreIsTouched)
{
  const std::string path = write ("dictionary.txt", "(a)[b]{c}\n(d)[e]{f}\n\n\n(g)[h]}\n");
  // The failing line is the fifth, reported as 4 because lines count from 0 and the two empty ones
  // are included. The brace is escaped because it is special in a regular expression.
  EXPECT_EXIT (kf::import_dictionary (path), testing::ExitedWithCode (1),
               "^Failed to parse " + path + " on line 4\\. Cannot find '\\{'\\.\n$");
  // The child shares the database file with this process, so rows it had stored would show up
  // here. Two valid lines came before the bad one, yet none was inserted.
  EXPECT_EQ (kf_test::rows (db.get (), "SELECT count(*) FROM cards"), std::vector<std::string> { "0" });
}

TEST_F (DictionaryImportDeathTest, FailingInsertRollsBackTheWholeRun)
{
  // A trigger makes the insert of one word fail after others went in.
  kf_test::exec (db.get (), "CREATE TRIGGER refuse BEFORE INSERT ON cards WHEN NEW.hieroglyph = 'bad' "
                            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  // RAISE(ABORT) undoes only the failing insert and leaves the transaction open. The card "a" is
  // already in by then, so only a rollback of the whole run brings the count back to 0.
  const std::string path = write ("dictionary.txt", "(a)[b]{c}\n(bad)[x]{y}\n(z)[z]{z}\n");
  // The capture starts inside the child, so whatever the import prints to stdout there stays out
  // of the test output. The pattern applies to stderr, where its anchors allow this one line and
  // nothing else.
  EXPECT_EXIT (
    {
      testing::internal::CaptureStdout ();
      kf::import_dictionary (path);
    },
    testing::ExitedWithCode (1), "^Cannot update database with words form dictionary\n$");
  // Looked at before anything reads the store: the next reader would roll a hot journal back
  // itself, and the count alone could not tell that the failed run never did.
  EXPECT_FALSE (std::filesystem::exists (kf::database_path () + "-journal")) << "the run rolled itself back";
  EXPECT_EQ (kf_test::rows (db.get (), "SELECT count(*) FROM cards"), std::vector<std::string> { "0" });
  // The trigger is part of the database and would outlive the DELETE in SetUp, so it is dropped
  // here to keep it from later tests.
  kf_test::exec (db.get (), "DROP TRIGGER refuse");
}

}  // namespace

// The environment is added before the run starts because the import fixtures open the card
// database in their SetUp.
int
main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  testing::AddGlobalTestEnvironment (new kf_test::StoreEnvironment);
  return RUN_ALL_TESTS ();
}
