// Anki packages written from the published layout (legacy and newer, with pictures) read
// into cards, and hostile packages refused with a message and nothing left behind. The
// packages' scratch folders go to a folder of this program's own, so that the tests can see
// that none is left.
#include "anki_test_packages.hpp"
#include "exchange/anki_card_reader.hpp"
#include "exchange/anki_package_testing.hpp"
#include "exchange/text_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ftw.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

namespace {

using namespace kf::exchange;
using kf_test::AnkiLayout;
using kf_test::AnkiTestNote;
using kf_test::AnkiTestPackage;
using kf_test::ZipEntry;

// Packages are written to disk, opened as an AnkiPackage and read into cards, and the tests check
// both what comes out and how a bad package is refused. main makes the two folders before the
// tests run and removes them after. Most tests start from sample_deck, which with changes in one
// place; open_package and read_all turn an error into a test failure. scratch_left then shows
// whether a refused or closed package left a folder behind. File names are used again from test to
// test, so the tests must run one after another.
std::string tmp_folder;   // where the packages' scratch folders go
// Kept apart from tmp_folder, so that the tests' own files do not show up in scratch_left.
std::string work_folder;  // where the tests write their packages

// The names found in tmp_folder, in no fixed order. The tests compare the list with an empty one,
// so a failure prints what was left.
std::vector<std::string>
scratch_left ()
{
  std::vector<std::string> left;
  g_autoptr (GDir) dir = g_dir_open (tmp_folder.c_str (), 0, nullptr);
  // The name belongs to the open folder and lasts until the next read, so it is copied. "." and
  // ".." are not among the names.
  while (const char *name = dir != nullptr ? g_dir_read_name (dir) : nullptr)
    left.push_back (name);
  return left;
}

std::string
package_path (const std::string &name)
{
  return work_folder + "/" + name;
}

// Only the first bytes are a real picture's: the tests compare contents and decode nothing. The
// length is given because the signature is counted in bytes, not read as text.
const std::string cat_png = std::string ("\x89PNG\r\n\x1a\n", 8) + "cat picture";
const std::string dog_jpg = std::string ("\xff\xd8\xff\xe0", 4) + "dog picture";

// A deck as a learner's would be: the Japanese type with furigana, a picture field and
// pictures in the meaning, a Basic type, and a type no field of which is a word.
AnkiTestPackage
sample_deck (AnkiLayout layout)
{
  const auto japanese = kf_test::japanese_note_type ();
  const auto basic = kf_test::basic_note_type ();
  const kf_test::AnkiTestNoteType cloze { 1342697561430, "Cloze", { "Text", "Extra" } };
  // The order below is part of what the tests check. A note's place from 1 is its card's line, so
  // the skipped notes are 4 (no word field in its type), 5 (empty word) and 6 (two fields of
  // four). A file's place from 0 is its name in the zip: "0" is inu.jpg, "1" is neko.png.
  AnkiTestPackage package;
  package.layout = layout;
  package.types = { cloze, japanese, basic };
  package.notes = {
    { japanese.id, { "猫", "ねこ", "cat<br>feline", "<img src=\"neko.png\">" }, "learning" },
    { japanese.id, { "日本[にほん]語[ご]", "", "<div>Japanese</div><div>language</div>", "" }, "" },
    { basic.id, { "犬[sound:inu.mp3]", "dog <img src=\"inu.jpg\">" }, "animals" },
    { cloze.id, { "{{c1::cloze}}", "" }, "" },
    { japanese.id, { "", "から", "empty", "" }, "" },
    { japanese.id, { "水", "みず" }, "" },
    { japanese.id, { "本", "ほん", "book &amp; volume", "<img src=\"missing.png\">" }, "" },
  };
  package.media = { { "inu.jpg", dog_jpg }, { "neko.png", cat_png } };
  return package;
}

// Opens a package that should be sound. On an error it records a failure and returns null, so a
// caller checks for null before it goes on.
std::unique_ptr<AnkiPackage>
open_package (const std::string &path)
{
  auto opened = AnkiPackage::open (path, tmp_folder);
  if (auto *failed = std::get_if<ExchangeError> (&opened))
    {
      ADD_FAILURE () << path << ": " << failed->message;
      return nullptr;
    }
  return std::move (std::get<std::unique_ptr<AnkiPackage>> (opened));
}

// Reads the whole package with the preselected mapping. On an error the summary stays as it was
// and the cards handed over before the error are returned.
std::vector<ExchangeCard>
read_all (AnkiPackage &package, ReadSummary &summary)
{
  std::vector<ExchangeCard> cards;
  auto read = read_anki_cards (package, preselected_mapping (package.collection ().note_types ()),
                               [&] (const ExchangeCard &card) {
                                 cards.push_back (card);
                                 // True asks for the next card; false would end the read as
                                 // cancelled.
                                 return true;
                               });
  if (auto *failed = std::get_if<ExchangeError> (&read))
    ADD_FAILURE () << failed->message;
  else
    summary = std::get<ReadSummary> (read);
  return cards;
}

class AnkiPackageTest : public ::testing::TestWithParam<AnkiLayout> {};

TEST_P (AnkiPackageTest, ReadsNoteTypesNotesAndPicturesByTheirIndex)
{
  const std::string path = package_path ("deck.apkg");
  kf_test::write_anki_package (path, sample_deck (GetParam ()));
  {
    // The package lives in this inner block, so that it is closed before scratch_left is asked at
    // the end of the test.
    auto package = open_package (path);
    ASSERT_NE (package, nullptr);
    // Each layout keeps its collection under another name in the zip, and the newest one present
    // is taken.
    EXPECT_EQ (package->collection_entry (),
               GetParam () == AnkiLayout::latest ? "collection.anki21b"
               : GetParam () == AnkiLayout::anki21 ? "collection.anki21" : "collection.anki2");
    const auto &types = package->collection ().note_types ();
    ASSERT_EQ (types.size (), 3u);
    // The types do not come in the deck's order (Cloze, Japanese, Basic): Japanese with its five
    // notes is first, and of the two types with one note Basic comes before Cloze.
    EXPECT_EQ (types[0].name, "Japanese");
    EXPECT_EQ (types[0].fields, (std::vector<std::string> { "Expression", "Reading", "Meaning", "Picture" }));
    // All five Japanese notes count here, also the two that are skipped later on when the cards
    // are read.
    EXPECT_EQ (types[0].note_count, 5u);
    EXPECT_EQ (types[1].name, "Basic");
    EXPECT_EQ (types[1].note_count, 1u);
    EXPECT_EQ (types[2].name, "Cloze");
    EXPECT_EQ (types[2].note_count, 1u);

    ReadSummary summary;
    const auto cards = read_all (*package, summary);
    // Seven notes give four cards and three skipped ones.
    ASSERT_EQ (cards.size (), 4u);
    EXPECT_EQ (cards[0].word, "猫");
    EXPECT_EQ (cards[0].reading, "ねこ");
    EXPECT_EQ (cards[0].translation, "cat; feline");
    EXPECT_TRUE (cards[0].learning);
    EXPECT_EQ (cards[0].line, 1u);
    // The picture is a path to a file on disk, so the check reads that file rather than comparing
    // names.
    EXPECT_EQ (kf_test::read_file (cards[0].picture), cat_png);
    // The file has the name the media list gives it, not its number in the zip.
    g_autofree char *picture_name = g_path_get_basename (cards[0].picture.c_str ());
    EXPECT_STREQ (picture_name, "neko.png");
    // The word's furigana gives the reading when the reading field is empty.
    EXPECT_EQ (cards[1].word, "日本語");
    EXPECT_EQ (cards[1].reading, "にほんご");
    EXPECT_EQ (cards[1].translation, "Japanese; language");
    EXPECT_EQ (cards[1].picture, "");
    // No Picture field: the picture is the first image of a mapped field.
    EXPECT_EQ (cards[2].word, "犬");
    EXPECT_EQ (cards[2].reading, "");
    EXPECT_EQ (cards[2].translation, "dog");
    EXPECT_FALSE (cards[2].learning);
    EXPECT_EQ (kf_test::read_file (cards[2].picture), dog_jpg);
    // A picture the media list does not name is no picture.
    EXPECT_EQ (cards[3].word, "本");
    EXPECT_EQ (cards[3].translation, "book & volume");
    // The line is the note's place in the package, not the card's: the three skipped notes before
    // it are counted.
    EXPECT_EQ (cards[3].line, 7u);
    EXPECT_EQ (cards[3].picture, "");

    EXPECT_TRUE (summary.uses_learning_tag);
    // Each reason is checked with its line, so that a skipped note cannot take the place of
    // another.
    EXPECT_EQ (summary.skipped_count, 3u);
    ASSERT_EQ (summary.first_skipped.size (), 3u);
    EXPECT_EQ (summary.first_skipped[0].line, 4u);
    EXPECT_EQ (summary.first_skipped[0].why, "its note type “Cloze” has no Word field");
    EXPECT_EQ (summary.first_skipped[1].line, 5u);
    EXPECT_EQ (summary.first_skipped[1].why, "its Word field is empty");
    EXPECT_EQ (summary.first_skipped[2].line, 6u);
    EXPECT_EQ (summary.first_skipped[2].why, "2 fields, its note type “Japanese” has 4");

    // A preview takes the mapping of one note type and a most number of cards. Japanese has three
    // usable notes, 猫, 日本語 and 本; the limit of 2 leaves out the last.
    const auto preview = preview_anki_cards (*package, preselected_mapping (types)[0], 2);
    ASSERT_TRUE (std::holds_alternative<std::vector<ExchangeCard>> (preview));
    const auto &shown = std::get<std::vector<ExchangeCard>> (preview);
    ASSERT_EQ (shown.size (), 2u);
    EXPECT_EQ (shown[0].word, "猫");
    EXPECT_EQ (shown[1].word, "日本語");
    // A type without a word field gives an empty preview, not an error.
    EXPECT_TRUE (std::get<std::vector<ExchangeCard>> (preview_anki_cards (*package, preselected_mapping (types)[2], 3)).empty ());
  }
  // The package is closed by now, and its scratch folder with the pictures went with it.
  EXPECT_EQ (scratch_left (), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P (Layouts, AnkiPackageTest,
                          ::testing::Values (AnkiLayout::anki2, AnkiLayout::anki21, AnkiLayout::latest));

// The same fields give the same word and reading from a package and from a text file, with
// HTML on and off: ruby and Anki's bracket furigana, and the brackets that are neither.
TEST (AnkiPackage, FuriganaAndRubyReadAsInATextFile)
{
  struct Case
  {
    const char *what;
    const char *word_field;
    const char *reading_field;   // nullptr: the note type or the file has no reading field
    const char *word, *reading;
  };
  // A reading field that has text wins over the word's own furigana: にっぽんご beside 日本[にほん]語[ご]. An
  // empty one falls back to the ruby in the word, so "" and nullptr differ in how the note is
  // built but give the same reading. Where neither gives one, the reading stays empty rather than
  // a copy of the word.
  const Case cases[] = {
    { "ruby", "<ruby>猫<rt>ねこ</rt></ruby>", nullptr, "猫", "ねこ" },
    { "ruby with rp", "<ruby>猫<rp>(</rp><rt>ねこ</rt><rp>)</rp></ruby>", nullptr, "猫", "ねこ" },
    { "ruby of two bases, kana outside", "<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>を<ruby>読<rt>よ</rt></ruby>む", nullptr,
      "漢字を読む", "かんじをよむ" },
    { "ruby without rt", "<ruby>猫</ruby>", nullptr, "猫", "" },
    { "ruby beside a reading field", "<ruby>猫<rt>ねこ</rt></ruby>", "ネコ", "猫", "ネコ" },
    { "ruby beside an empty reading field", "<ruby>猫<rt>ねこ</rt></ruby>", "", "猫", "ねこ" },
    { "ruby in the reading field", "猫", "<ruby>猫<rp>（</rp><rt>ねこ</rt><rp>）</rp></ruby>", "猫", "ねこ" },
    { "furigana in the word", "日本[にほん]語[ご]", nullptr, "日本語", "にほんご" },
    { "furigana in the word beside a reading field", "日本[にほん]語[ご]", "にっぽんご", "日本語", "にっぽんご" },
    { "furigana in the reading field", "お茶", "お 茶[ちゃ]", "お茶", "おちゃ" },
    { "a note in brackets after a space", "勉強 [noun, suru verb]", nullptr, "勉強 [noun, suru verb]", "" },
    { "kana in brackets after a space", "猫 [ねこ]", nullptr, "猫 [ねこ]", "" },
    { "brackets after kana", "ねこ[ネコ]", nullptr, "ねこ[ネコ]", "" },
    { "brackets after latin", "cat[ねこ]", nullptr, "cat[ねこ]", "" },
    { "latin in brackets after kanji", "猫[neko]", "ねこ", "猫[neko]", "ねこ" },
    { "a sound tag in the word", "猫[sound:neko.mp3]", nullptr, "猫", "" },
    { "a sound tag in the reading", "猫", "ねこ[sound:neko.mp3]", "猫", "ねこ" },
  };

  const auto japanese = kf_test::japanese_note_type ();   // Expression, Reading, Meaning, Picture
  const auto basic = kf_test::basic_note_type ();         // Front, Back: no reading field
  AnkiTestPackage deck;
  deck.types = { japanese, basic };
  // The header names the columns and turns HTML on. The plain files have no header: there three
  // columns are taken as word, reading and meaning, and two as word and meaning.
  std::string html_file = "#separator:tab\n#html:true\n#columns:Word\tReading\tMeaning\n";
  std::string html_file_without_reading = "#separator:tab\n#html:true\n#columns:Word\tMeaning\n";
  std::string plain_file, plain_file_without_reading;
  // Pointers into cases, which outlives them; each list keeps the order in which its file's lines
  // are written.
  std::vector<const Case *> with_reading, without_reading;
  // The test is for nullptr, so a case with an empty reading field goes to the files and the note
  // type that have one.
  for (const Case &c : cases)
    if (c.reading_field)
      {
        // The empty last value is the Picture field. The type has four fields, and a note with
        // fewer would be skipped.
        deck.notes.push_back ({ japanese.id, { c.word_field, c.reading_field, "x", "" }, "" });
        html_file += std::string (c.word_field) + "\t" + c.reading_field + "\tx\n";
        plain_file += std::string (c.word_field) + "\t" + c.reading_field + "\tx\n";
        with_reading.push_back (&c);
      }
    else
      {
        deck.notes.push_back ({ basic.id, { c.word_field, "x" }, "" });
        html_file_without_reading += std::string (c.word_field) + "\tx\n";
        plain_file_without_reading += std::string (c.word_field) + "\tx\n";
        without_reading.push_back (&c);
      }
  // The deck holds notes of both types mixed in the table's order, and the cards come back in that
  // order, so the package is checked against the whole table.
  std::vector<const Case *> in_package_order;
  for (const Case &c : cases)
    in_package_order.push_back (&c);
  const auto check = [] (const std::string &source, const std::vector<ExchangeCard> &cards,
                         const std::vector<const Case *> &expected) {
    // Equal lengths keep the loop from reading past the end of expected. In a lambda an ASSERT
    // leaves the lambda only, so the other sources are still checked.
    ASSERT_EQ (cards.size (), expected.size ()) << source;
    for (std::size_t i = 0; i < cards.size (); ++i)
      {
        EXPECT_EQ (cards[i].word, expected[i]->word) << source << ": " << expected[i]->what;
        EXPECT_EQ (cards[i].reading, expected[i]->reading) << source << ": " << expected[i]->what;
        // Every row has the meaning "x": a reading or a bracket that slipped into the next column
        // would show here.
        EXPECT_EQ (cards[i].translation, "x") << source << ": " << expected[i]->what;
      }
  };

  const std::string package_file = package_path ("furigana.apkg");
  kf_test::write_anki_package (package_file, deck);
  {
    auto package = open_package (package_file);
    ASSERT_NE (package, nullptr);
    ReadSummary summary;
    check ("package", read_all (*package, summary), in_package_order);
  }
  const std::tuple<const char *, std::string, const std::vector<const Case *> *> files[] = {
    { "HTML file", html_file, &with_reading },
    { "HTML file without a reading column", html_file_without_reading, &without_reading },
    { "plain file", plain_file, &with_reading },
    { "plain file without a reading column", plain_file_without_reading, &without_reading },
  };
  // The four files share one path; each round writes it anew and starts with an empty list of
  // cards.
  for (const auto &[name, text, expected] : files)
    {
      const std::string path = package_path ("furigana.txt");
      kf_test::write_file (path, text);
      std::vector<ExchangeCard> cards;
      auto read = read_text_cards (path, [&] (const ExchangeCard &card) {
        cards.push_back (card);
        return true;
      });
      EXPECT_TRUE (std::holds_alternative<ReadSummary> (read)) << name;
      check (name, cards, *expected);
    }
}

TEST (AnkiPackage, TakesTheNewestCollectionNeverThePlaceholder)
{
  // A legacy package of both older collections: the anki21 one is newer.
  AnkiTestPackage both = sample_deck (AnkiLayout::anki21);
  // Despite its ending this is a bare collection database, not a zip. Its bytes go into the
  // packages below as one more entry.
  const std::string older = package_path ("older.apkg");
  kf_test::write_anki_collection (older, 11, { kf_test::basic_note_type () },
                                  { { kf_test::basic_note_type ().id, { "old", "older" }, "" } });
  both.extra_entries.push_back ({ "collection.anki2", kf_test::read_file (older), {} });
  const std::string path = package_path ("both.apkg");
  kf_test::write_anki_package (path, both);
  auto package = open_package (path);
  ASSERT_NE (package, nullptr);
  EXPECT_EQ (package->collection_entry (), "collection.anki21");
  // Seven notes are the sample deck's; the older collection has one, so the count tells which was
  // read.
  EXPECT_EQ (package->collection ().note_count (), 7u);

  // The newer layout holds the placeholder too; its one note never shows. Nor does an anki21
  // collection beside the anki21b one, as a package rewritten by some tool may hold.
  AnkiTestPackage newest = sample_deck (AnkiLayout::latest);
  newest.extra_entries.push_back ({ "collection.anki21", kf_test::read_file (older), {} });
  for (const AnkiTestPackage &deck : { sample_deck (AnkiLayout::latest), newest })
    {
      // The package of the round before is still open while its file is written anew. It is let go
      // by the assignment below, once the new one has been opened.
      kf_test::write_anki_package (path, deck);
      package = open_package (path);
      ASSERT_NE (package, nullptr);
      EXPECT_EQ (package->collection_entry (), "collection.anki21b");
      ReadSummary summary;
      const auto cards = read_all (*package, summary);
      EXPECT_EQ (cards.size (), 4u);
      // "update" would be a word of the placeholder's note, "old" that of the older collection.
      for (const auto &card : cards)
        EXPECT_TRUE (card.word.find ("update") == std::string::npos && card.word != "old") << card.word;
    }
}

TEST (AnkiPackage, AMediaFileUnderItsOlderNumberIsFoundThere)
{
  // Each file kept under the other's number: the JSON map's keys say so in a legacy package,
  // each entry's legacy_zip_filename (field 255) in a newer one.
  for (AnkiLayout layout : { AnkiLayout::anki2, AnkiLayout::latest })
    {
      AnkiTestPackage deck = sample_deck (layout);
      // The two numbers are swapped: by its place inu.jpg would be 0 and neko.png 1. A reader that
      // went by the place alone would hand each card the other's picture, which is why the
      // contents are compared and not the names.
      deck.legacy_zip_names = { { "inu.jpg", 1 }, { "neko.png", 0 } };
      const std::string path = package_path ("numbered.apkg");
      kf_test::write_anki_package (path, deck);
      auto package = open_package (path);
      ASSERT_NE (package, nullptr);
      ReadSummary summary;
      const auto cards = read_all (*package, summary);
      ASSERT_EQ (cards.size (), 4u);
      EXPECT_EQ (cards[0].word, "猫");
      EXPECT_EQ (kf_test::read_file (cards[0].picture), cat_png) << static_cast<int> (layout);
      EXPECT_EQ (cards[2].word, "犬");
      EXPECT_EQ (kf_test::read_file (cards[2].picture), dog_jpg) << static_cast<int> (layout);
    }
}

TEST (AnkiPackage, AMediaEntryMissingFromTheZipLeavesAMissingPicture)
{
  for (AnkiLayout layout : { AnkiLayout::anki2, AnkiLayout::latest })
    {
      AnkiTestPackage deck = sample_deck (layout);
      // The media list still names neko.png; what is gone is the zip entry that holds it.
      deck.left_out = { "1" };   // neko.png
      const std::string path = package_path ("missing.apkg");
      kf_test::write_anki_package (path, deck);
      auto package = open_package (path);
      ASSERT_NE (package, nullptr);
      ReadSummary summary;
      const auto cards = read_all (*package, summary);
      ASSERT_EQ (cards.size (), 4u);
      EXPECT_EQ (cards[0].word, "猫");
      // A file that is listed but cannot be had gives a path with nothing at it, so a caller can
      // tell a lost picture from none. A name the list does not know, such as missing.png, gives
      // an empty path instead.
      EXPECT_NE (cards[0].picture, "");
      EXPECT_FALSE (g_file_test (cards[0].picture.c_str (), G_FILE_TEST_EXISTS));
      EXPECT_EQ (kf_test::read_file (cards[2].picture), dog_jpg);
    }
}

TEST (AnkiPackage, ADamagedMediaFileLeavesAMissingPictureAndAnEscapedNameIsFound)
{
  AnkiTestPackage deck = sample_deck (AnkiLayout::latest);
  // The media files of the newest layout are zstd streams, so these bytes sit in a sound zip but
  // cannot be expanded.
  deck.replaced = { { "0", "not zstd", {} } };   // inu.jpg
  deck.media.push_back ({ "my cat.png", cat_png });
  // The note writes the space as %20 while the media list has it plain; the name is looked up
  // decoded.
  deck.notes.push_back ({ kf_test::basic_note_type ().id, { "子猫", "kitten <img src=\"my%20cat.png\">" }, "" });
  const std::string path = package_path ("damaged.apkg");
  kf_test::write_anki_package (path, deck);
  auto package = open_package (path);
  ASSERT_NE (package, nullptr);
  ReadSummary summary;
  const auto cards = read_all (*package, summary);
  // The deck's four cards and the added one, which comes last. The damaged picture costs neither
  // its card nor the read.
  ASSERT_EQ (cards.size (), 5u);
  EXPECT_EQ (cards[2].word, "犬");
  EXPECT_NE (cards[2].picture, "");
  EXPECT_FALSE (g_file_test (cards[2].picture.c_str (), G_FILE_TEST_EXISTS));
  EXPECT_EQ (cards[4].word, "子猫");
  EXPECT_EQ (kf_test::read_file (cards[4].picture), cat_png);
}

TEST (AnkiPackage, CancelStopsTheReadAtOnce)
{
  const std::string path = package_path ("cancel.apkg");
  kf_test::write_anki_package (path, sample_deck (AnkiLayout::anki2));
  auto package = open_package (path);
  ASSERT_NE (package, nullptr);
  int handed = 0;
  auto read = read_anki_cards (*package, preselected_mapping (package->collection ().note_types ()),
                               [&] (const ExchangeCard &) { return ++handed < 2; });
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (read));
  EXPECT_EQ (std::get<ExchangeError> (read).message, "Cancelled");
  // The card for which the callback said no was handed over, and none after it.
  EXPECT_EQ (handed, 2);
}

TEST (AnkiPackage, AHundredThousandNotesAreReadOneAtATime)
{
  const auto basic = kf_test::basic_note_type ();
  AnkiTestPackage big;
  big.layout = AnkiLayout::latest;
  big.types = { basic };
  for (int i = 0; i < 100000; ++i)
    big.notes.push_back ({ basic.id, { "word" + std::to_string (i), "meaning " + std::to_string (i) }, "" });
  const std::string path = package_path ("big.apkg");
  kf_test::write_anki_package (path, big);
  // The package is on disk by now, so the hundred thousand notes need not stay in memory during
  // the read.
  big.notes.clear ();
  auto package = open_package (path);
  ASSERT_NE (package, nullptr);
  EXPECT_EQ (package->collection ().note_count (), 100000u);
  std::uint64_t seen = 0;
  auto read = read_anki_cards (*package, preselected_mapping (package->collection ().note_types ()),
                               [&] (const ExchangeCard &card) {
                                 // seen is raised after this check, so it is the number of cards
                                 // before this one, which is also the number in its word.
                                 EXPECT_EQ (card.word, "word" + std::to_string (seen));
                                 return ++seen < 100000;
                               });
  // Every card came, in order, and the last one's false still cancels.
  EXPECT_EQ (seen, 100000u);
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (read));
  EXPECT_EQ (std::get<ExchangeError> (read).message, "Cancelled");
}

// One package to be refused. write puts it at the path it is given, so that a case can build it
// from a deck, from zip entries or from plain bytes.
struct HostileCase
{
  const char *what;
  std::function<void (const std::string &path)> write;
  const char *message;   // a part of the message
};

// A fresh sample deck with one change made to it. Each call builds its own deck, so a change does
// not carry over to the next case.
AnkiTestPackage
with (AnkiLayout layout, std::function<void (AnkiTestPackage &)> change)
{
  AnkiTestPackage package = sample_deck (layout);
  change (package);
  return package;
}

// A collection whose file begins as SQLite should but whose tables cannot be read. It gets past
// the check of the file's header and is caught by the integrity check.
std::string
corrupted_collection ()
{
  const std::string path = package_path ("corrupt.anki2");
  AnkiTestPackage deck = sample_deck (AnkiLayout::anki2);
  // 300 notes of at least 200 bytes take up 60000 bytes, more than fourteen pages of 4096, so
  // there are pages to damage after the first.
  for (int i = 0; i < 300; ++i)
    deck.notes.push_back ({ kf_test::basic_note_type ().id, { "filler " + std::to_string (i), std::string (200, 'x') }, "" });
  kf_test::write_anki_collection (path, 11, deck.types, deck.notes);
  // The loop below starts at the second page and leaves the first, with the file's header, whole.
  // In each page it also leaves the first byte and overwrites the seven after it.
  std::string bytes = kf_test::read_file (path);
  // The headers of the pages after the schema's overwritten: the file is still SQLite, its
  // tables are not.
  for (std::size_t page = 4096; page + 8 <= bytes.size (); page += 4096)
    for (std::size_t i = page + 1; i < page + 8; ++i)
      bytes[i] = static_cast<char> (0xa5);
  return bytes;
}

TEST (AnkiPackage, HostilePackagesAreRefusedWithAMessageAndLeaveNothing)
{
  using kf_test::write_anki_package;
  // The rows go roughly in the order in which a package is taken apart: the zip, the choice of
  // collection, the database, its note types, the compression, the media list and the names of the
  // entries. Each spoils one thing and leaves the rest sound, so that the message expected is the
  // one for that thing.
  const HostileCase cases[] = {
    {"not a zip", [] (const std::string &p) { kf_test::write_file (p, "this is text, not a zip"); }, "not an Anki package"},
    {"an empty file", [] (const std::string &p) { kf_test::write_file (p, ""); }, "not an Anki package"},
    {"truncated zip", [] (const std::string &p) {
       write_anki_package (p, sample_deck (AnkiLayout::anki2));
       const std::string bytes = kf_test::read_file (p);
       // A zip keeps its directory at its end, so half of the file has none.
       kf_test::write_file (p, bytes.substr (0, bytes.size () / 2));
     }, "not an Anki package"},
    {"no collection", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.left_out = { "collection.anki2" }; }));
     }, "holds no Anki collection"},
    {"only the placeholder of a newer package", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) { d.left_out = { "collection.anki21b" }; }));
     }, "only the placeholder collection"},
    {"only the placeholder, no meta", [] (const std::string &p) {
       // Without meta there is no version to go by; the message is the same as with it.
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) { d.left_out = { "collection.anki21b", "meta" }; }));
     }, "only the placeholder collection"},
    {"a package version from the future", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) { d.replaced = { { "meta", "\x08\x04", {} } }; }));
     }, "package version 4"},
    {"damaged meta", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) { d.replaced = { { "meta", "\x08", {} } }; }));
     }, "“meta”) is damaged"},
    {"a collection that is not SQLite", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) {
         // Two pages' worth of bytes, so that the refusal is for the content and not for a file
         // that is too short.
         d.replaced = { { "collection.anki2", std::string (8192, 'z'), {} } }; }));
     }, "is not an SQLite database"},
    {"a collection that fails its integrity check", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) {
         d.replaced = { { "collection.anki2", corrupted_collection (), {} } }; }));
     }, "collection.anki2” fails its integrity check"},
    {"an SQLite file that is no collection", [] (const std::string &p) {
       const std::string db = package_path ("plain.sqlite");
       // sqlite3_open would open a file already there, and CREATE TABLE would then fail on it.
       g_unlink (db.c_str ());
       sqlite3 *handle = nullptr;
       sqlite3_open (db.c_str (), &handle);
       sqlite3_exec (handle, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
       // Closed before the file is read back below, so that its bytes are the finished database.
       sqlite3_close (handle);
       write_anki_package (p, with (AnkiLayout::anki2, [&] (auto &d) {
         d.replaced = { { "collection.anki2", kf_test::read_file (db), {} } }; }));
     }, "is not an Anki collection"},
    {"note types that are not JSON", [] (const std::string &p) {
       const std::string db = package_path ("bad-models.anki2");
       kf_test::write_anki_collection (db, 11, {}, {});
       sqlite3 *handle = nullptr;
       sqlite3_open (db.c_str (), &handle);
       // The database itself stays sound and has the tables of a collection; only the text of its
       // note types cannot be parsed.
       sqlite3_exec (handle, "UPDATE col SET models = '{\"1\": [unclosed'", nullptr, nullptr, nullptr);
       sqlite3_close (handle);
       write_anki_package (p, with (AnkiLayout::anki2, [&] (auto &d) {
         d.replaced = { { "collection.anki2", kf_test::read_file (db), {} } }; }));
     }, "note types are not JSON"},
    {"a truncated zstd collection", [] (const std::string &p) {
       // The entries are taken after compression and cut before they are zipped: the zip is whole,
       // and the stream in it ends halfway.
       auto entries = kf_test::anki_package_entries (sample_deck (AnkiLayout::latest));
       for (auto &entry : entries)
         if (entry.name == "collection.anki21b")
           entry.bytes.resize (entry.bytes.size () / 2);
       kf_test::write_zip (p, entries);
     }, "“collection.anki21b” is not a whole zstd stream"},
    {"a collection that is not zstd", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) {
         d.replaced = { { "collection.anki21b", "plain bytes", {} } }; }));
     }, "“collection.anki21b” is not a whole zstd stream"},
    {"a damaged media list", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) {
         // Three bytes that promise an entry of nine and hold one. They are compressed properly,
         // so the failure is the message's and not the stream's.
         d.replaced = { { "media", kf_test::zstd_compress ("\x0a\x09\x0a"), {} } }; }));
     }, "media list is damaged"},
    {"a legacy media list that is not JSON", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.replaced = { { "media", "{\"0\": ", {} } }; }));
     }, "media list is not JSON"},
    {"a legacy media name climbing out", [] (const std::string &p) {
       // The name comes from the media list here, not from the zip: its entry is still called by
       // its number. The entry's own name is checked apart, in the cases further down.
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.media[0].first = "../../evil.jpg"; }));
     }, "names a file “../../evil.jpg” outside its folder"},
    {"a legacy media name with a folder", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.media[0].first = "sub/evil.jpg"; }));
     }, "names a file “sub/evil.jpg” outside its folder"},
    {"a media name of two dots", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) { d.media[1].first = ".."; }));
     }, "names a file “..” outside its folder"},
    {"a newer media name with a slash", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [] (auto &d) { d.media[1].first = "/etc/passwd"; }));
     }, "names a file “/etc/passwd” outside its folder"},
    {"an entry climbing out", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.extra_entries = { { "../escaped", "x", {} } }; }));
     }, "entry “../escaped” that points outside"},
    {"an entry deeper climbing out", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.extra_entries = { { "a/../../escaped", "x", {} } }; }));
     }, "entry “a/../../escaped” that points outside"},
    {"an absolute entry", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.extra_entries = { { "/tmp/escaped", "x", {} } }; }));
     }, "entry “/tmp/escaped” that points outside"},
    {"a link entry", [] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) {
         // The deck's own "1" is left out first; with it there, the package would hold the entry
         // twice, which is refused for another reason.
         d.left_out = { "1" };
         d.extra_entries = { { "1", "", "/etc/passwd" } }; }));
     }, "entry “1” that is a link"},
    {"an entry twice", [] (const std::string &p) {
       // "0" is the name of the deck's first media file.
       write_anki_package (p, with (AnkiLayout::anki2, [] (auto &d) { d.extra_entries = { { "0", "again", {} } }; }));
     }, "the entry “0” twice"},
  };
  for (const auto &c : cases)
    {
      const std::string path = package_path ("hostile.apkg");
      // The file of the case before is removed, so that each case starts without one.
      g_unlink (path.c_str ());
      c.write (path);
      auto opened = AnkiPackage::open (path, tmp_folder);
      ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened)) << c.what << ": opened";
      // A part of the message is enough, because the wording round it differs between the cases.
      EXPECT_NE (std::get<ExchangeError> (opened).message.find (c.message), std::string::npos)
        << c.what << ": " << std::get<ExchangeError> (opened).message;
      // Asked after each case, so that a folder left behind is put down to the package that left
      // it.
      EXPECT_EQ (scratch_left (), std::vector<std::string> {}) << c.what;
    }
}

// The statements that make `table` a view over a recursive query that never ends, with the
// columns the reader asks for.
std::string
endless (const std::string &table, const std::string &columns)
{
  // The view has the table's name and the columns the reader asks for, so a SELECT on it would be
  // accepted and then give rows without end: i counts 1, 2, 3 and on, and no condition stops it.
  // The refusal must therefore come before the first read of the table.
  return "DROP TABLE " + table + "; CREATE VIEW " + table + " AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
         " SELECT " + columns + " FROM n";
}

TEST (AnkiPackage, ATableThatIsAViewOrAVirtualTableIsRefused)
{
  struct Case { AnkiLayout layout; std::string sql; const char *table; const char *kind; };
  // The id of a type that the deck really has, so that the view's rows belong to it as true notes
  // would.
  const std::string mid = std::to_string (kf_test::japanese_note_type ().id);
  // Each table that the reader uses is replaced in one row or more. The last row spells its table
  // "Cards": SQLite does not regard case in names, so it would serve as cards, and the message
  // repeats the spelling found in the file.
  const Case cases[] = {
    { AnkiLayout::anki2, endless ("notes", "i AS id, " + mid + " AS mid, 'x' AS flds, '' AS tags"), "notes", "a view" },
    { AnkiLayout::latest, endless ("notes", "i AS id, " + mid + " AS mid, 'x' AS flds, '' AS tags"), "notes", "a view" },
    { AnkiLayout::anki21, endless ("col", "11 AS ver, '{}' AS models"), "col", "a view" },
    { AnkiLayout::latest, endless ("notetypes", "i AS id, 'x' AS name"), "notetypes", "a view" },
    { AnkiLayout::latest, endless ("fields", mid + " AS ntid, 'x' AS name, i AS ord"), "fields", "a view" },
    { AnkiLayout::anki21, endless ("cards", "i AS id, i AS nid, 0 AS ord"), "cards", "a view" },
    { AnkiLayout::anki21, endless ("revlog", "i AS id, 1 AS cid, 3 AS ease"), "revlog", "a view" },
    { AnkiLayout::anki21, "DROP TABLE revlog; CREATE VIRTUAL TABLE revlog USING fts5 (id, cid, ease)", "revlog", "a virtual table" },
    { AnkiLayout::latest, "DROP TABLE cards; CREATE VIRTUAL TABLE Cards USING rtree (id, nid, ord)", "Cards", "a virtual table" },
  };
  for (const auto &c : cases)
    {
      const std::string path = package_path ("hostile.apkg");
      kf_test::write_anki_package (path, with (c.layout, [&] (auto &d) { d.collection_sql = c.sql; }));
      auto opened = AnkiPackage::open (path, tmp_folder);
      ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened)) << c.sql;
      const std::string entry = c.layout == AnkiLayout::latest ? "collection.anki21b"
                                : c.layout == AnkiLayout::anki21 ? "collection.anki21" : "collection.anki2";
      // The whole message is compared, since it names the entry, the table and the kind of thing
      // found in its place.
      EXPECT_EQ (std::get<ExchangeError> (opened).message, "The package's collection “" + entry + "” holds “" + c.table + "” as "
                                                             + c.kind + ", not a table: it is refused");
      EXPECT_EQ (scratch_left (), std::vector<std::string> {}) << c.sql;
    }
}

TEST (AnkiPackage, AReadBeyondItsStepsIsRefused)
{
  // A sound package, read within a bound too small for it (a few hundred steps): the bound
  // stops it as it would stop a collection built to keep its reader busy.
  const std::string path = package_path ("bounded.apkg");
  kf_test::write_anki_package (path, sample_deck (AnkiLayout::latest));
  AnkiLimits limits;
  // With nothing allowed per byte, the floor of 200 steps is the whole bound, whatever the
  // collection's size.
  limits.reading.steps_per_byte = 0;
  limits.reading.step_floor = 200;
  auto opened = open_anki_package (path, tmp_folder, limits);
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened));
  EXPECT_EQ (std::get<ExchangeError> (opened).message,
             "The package's collection “collection.anki21b” takes far more work to read than a collection of its size: "
             "it is refused");
  EXPECT_EQ (scratch_left (), std::vector<std::string> {});
}

TEST (AnkiPackage, CancelStopsTheOpeningAtEachStepAndTheReadsAfterIt)
{
  AnkiTestPackage deck = sample_deck (AnkiLayout::latest);
  // A picture of random bytes, so that the zip is read in several blocks.
  std::string noise (1 << 20, '\0');
  // Random bytes do not compress, so the zip stays above a megabyte and its copying reports more
  // than once.
  for (auto &c : noise)
    c = static_cast<char> (g_random_int ());
  deck.media.push_back ({ "noise.png", noise });
  const std::string path = package_path ("cancel.apkg");
  kf_test::write_anki_package (path, deck);

  // Where the opening is when the flag is set: in the zip, in the collection's expansion, in
  // its checks (the only report below 0).
  const std::pair<const char *, std::function<bool (double)>> steps[] = {
    { "copy", [] (double fraction) { return fraction > 0.05 && fraction < 0.6; } },
    { "expansion", [] (double fraction) { return fraction > 0.6; } },
    { "checks", [] (double fraction) { return fraction < 0; } },
  };
  for (const auto &[step, at] : steps)
    {
      std::atomic<bool> cancelled { false };
      std::vector<double> told;
      // The watch takes a function for the progress and a flag that is looked at during the work.
      // The function sets the flag itself, so the moment of cancelling does not hang on timing. at
      // is a structured binding, hence the capture with an initialiser.
      WorkWatch watch { [&, &at = at] (double fraction) {
                         told.push_back (fraction);
                         if (at (fraction))
                           cancelled = true;
                       },
                        &cancelled };
      auto opened = AnkiPackage::open (path, tmp_folder, watch);
      ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened)) << step;
      EXPECT_EQ (std::get<ExchangeError> (opened).message, "Cancelled") << step;
      EXPECT_EQ (scratch_left (), std::vector<std::string> {}) << step;
      ASSERT_FALSE (told.empty ());
      // Stopped at once: the report that set the flag was the last.
      EXPECT_TRUE (at (told.back ())) << step << ": " << told.back ();
      // The fractions may not go back. The report of the checks is below 0 and would break the
      // order, so it is left out when it is the last.
      EXPECT_TRUE (std::is_sorted (told.begin (), told.end () - (told.back () < 0 ? 1 : 0))) << step;
    }

  // Uncancelled, the bar moves through the copy and the expansion before the checks.
  std::vector<double> told;
  // A null flag means that the opening cannot be cancelled.
  auto package = AnkiPackage::open (path, tmp_folder, { [&] (double fraction) { told.push_back (fraction); }, nullptr });
  ASSERT_TRUE (std::holds_alternative<std::unique_ptr<AnkiPackage>> (package));
  // More than three reports from the copy, so that the bar moves and does not jump.
  EXPECT_GT (std::count_if (told.begin (), told.end (), [] (double f) { return f > 0 && f <= 0.6; }), 3);
  EXPECT_GT (std::count_if (told.begin (), told.end (), [] (double f) { return f > 0.6 && f <= 0.9; }), 0);
  EXPECT_EQ (told.back (), -1);

  // The reads of an opened package answer the flag they are handed.
  AnkiPackage &opened = *std::get<std::unique_ptr<AnkiPackage>> (package);
  std::atomic<bool> cancelled { true };
  // The opening had its own watch; the reads after it look at the flag given here, which is
  // already set.
  opened.watch_reads (&cancelled);
  int handed = 0;
  auto read = read_anki_cards (opened, preselected_mapping (opened.collection ().note_types ()),
                               [&] (const ExchangeCard &) { return ++handed > 0; });
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (read));
  EXPECT_EQ (std::get<ExchangeError> (read).message, "Cancelled");
  EXPECT_EQ (handed, 0);
  // The package keeps a pointer to the flag, and the flag is a local declared after it, so the
  // pointer is taken back before the flag goes. The read below also shows that a cancelled package
  // can still be read whole.
  opened.watch_reads (nullptr);
  ReadSummary summary;
  EXPECT_EQ (read_all (opened, summary).size (), 4u);
}

TEST (AnkiPackage, AFolderOrAFifoIsNoPackage)
{
  const std::string fifo = package_path ("fifo.apkg");
  // Opening a FIFO for reading waits for a writer, and there is none here: the kind of file must
  // be found out without such a wait, or the test would hang.
  ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
  for (const std::string &path : { fifo, work_folder })
    {
      auto opened = AnkiPackage::open (path, tmp_folder);
      ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened)) << path;
      EXPECT_EQ (std::get<ExchangeError> (opened).message, "“" + path + "” is not a file");
    }
}

TEST (AnkiPackage, BombsAreStoppedAtTheBound)
{
  // Bounds small enough to be met with little data: 8 MB in all, and beyond the first 1 MB at most
  // 100 times the package's size.
  AnkiLimits limits;
  limits.most_bytes = 8 << 20;
  limits.ratio_floor = 1 << 20;
  limits.most_ratio = 100;
  // 32 MB of zeros compress to a tiny part of that, so a hundred times the package's size is
  // reached well before the 8 MB.
  const std::string zeros (32 << 20, '\0');
  struct Case { const char *what; std::function<void (const std::string &)> write; const char *message; };
  const Case cases[] = {
    {"a zip entry beyond the ratio", [&] (const std::string &p) {
       // No note and no media list names the entry "7", yet what it expands to counts.
       write_anki_package (p, with (AnkiLayout::anki2, [&] (auto &d) { d.extra_entries = { { "7", zeros, {} } }; }));
     }, "100 times the package's size"},
    {"a zstd collection beyond the ratio", [&] (const std::string &p) {
       auto entries = kf_test::anki_package_entries (sample_deck (AnkiLayout::latest));
       // The zeros are compressed by zstd before they are zipped, so the zip entry itself is small
       // and the bound is met in the second expansion.
       for (auto &entry : entries)
         if (entry.name == "collection.anki21b")
           entry.bytes = kf_test::zstd_compress (zeros);
       kf_test::write_zip (p, entries);
     }, "“collection.anki21b” expands beyond 100 times"},
    {"a zstd media list beyond the ratio", [&] (const std::string &p) {
       write_anki_package (p, with (AnkiLayout::latest, [&] (auto &d) {
         d.replaced = { { "media", kf_test::zstd_compress (zeros), {} } }; }));
     }, "“media” expands beyond"},
  };
  for (const auto &c : cases)
    {
      const std::string path = package_path ("bomb.apkg");
      g_unlink (path.c_str ());
      c.write (path);
      auto opened = open_anki_package (path, tmp_folder, limits);
      ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened)) << c.what;
      EXPECT_NE (std::get<ExchangeError> (opened).message.find (c.message), std::string::npos)
        << c.what << ": " << std::get<ExchangeError> (opened).message;
      EXPECT_EQ (scratch_left (), std::vector<std::string> {}) << c.what;
    }

  // Past the ratio floor the absolute bound holds too, and a media file's expansion counts.
  limits.most_ratio = 1000000;
  const std::string path = package_path ("bomb.apkg");
  kf_test::write_anki_package (path, with (AnkiLayout::anki2, [&] (auto &d) { d.extra_entries = { { "7", zeros, {} } }; }));
  auto opened = open_anki_package (path, tmp_folder, limits);
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened));
  // With the ratio out of the way the same entry meets the other bound, of 8 MB.
  EXPECT_NE (std::get<ExchangeError> (opened).message.find ("beyond 8 MB"), std::string::npos)
    << std::get<ExchangeError> (opened).message;

  // media[1] is neko.png, the picture of the first card.
  auto picture_bomb = with (AnkiLayout::latest, [&] (auto &d) { d.media[1].second = zeros; });
  kf_test::write_anki_package (path, picture_bomb);
  opened = open_anki_package (path, tmp_folder, limits);
  // The package opens, because a media file is expanded when a card asks for it and not before.
  ASSERT_TRUE (std::holds_alternative<std::unique_ptr<AnkiPackage>> (opened))
    << std::get<ExchangeError> (opened).message;
  auto &package = *std::get<std::unique_ptr<AnkiPackage>> (opened);
  auto read = read_anki_cards (package, preselected_mapping (package.collection ().note_types ()),
                               [] (const ExchangeCard &) { return true; });
  // Unlike a damaged picture, which leaves a card without one, a picture past the bound ends the
  // whole read with an error.
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (read));
  EXPECT_NE (std::get<ExchangeError> (read).message.find ("“neko.png” expands beyond 8 MB"), std::string::npos)
    << std::get<ExchangeError> (read).message;
}

// Called by nftw for each file and folder under the root. A result other than 0 stops the walk, so
// what cannot be removed ends the clean-up.
int
remove_entry (const char *path, const struct stat *, int, struct FTW *) noexcept
{
  return remove (path);
}

}  // namespace

// The program has a main of its own because the folders must be there before the first test and go
// after the last one.
int
main (int argc, char **argv)
{
  g_autofree char *root = g_dir_make_tmp ("kf-anki-test-XXXXXX", nullptr);
  tmp_folder = std::string (root) + "/tmp";
  work_folder = std::string (root) + "/work";
  g_mkdir (tmp_folder.c_str (), 0700);
  g_mkdir (work_folder.c_str (), 0700);
  ::testing::InitGoogleTest (&argc, argv);
  const int result = RUN_ALL_TESTS ();
  // FTW_DEPTH hands over a folder after its contents, since only an empty folder can be removed,
  // and FTW_PHYS keeps the walk from following links out of the root. At most 16 folders are held
  // open at once.
  nftw (root, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  // The tests' result was kept from before the clean-up, which has no say in it.
  return result;
}
