// The Mnemosyne cards package, written and read back, and read from packages made here entry by
// entry, hostile ones included. What Mnemosyne itself makes of our packages, and ours of its,
// is shown by tests/oracles/mnemosyne_oracle_test.py.
#include "exchange/mnemosyne_cards.hpp"
#include "exchange/mnemosyne_cards_testing.hpp"

#include "db.hpp"
#include "exchange/card_files.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <iterator>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

using kf::exchange::ExchangeCard;
using kf::exchange::ExchangeError;
using kf::exchange::PackageLimits;
using kf::exchange::ReadSummary;

// Reads a whole file as bytes. A file that cannot be opened gives an empty string, so comparing
// two missing files would find them equal.
std::string
slurp (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

// Replaces what the file held. Binary mode keeps line ends and NUL bytes as they are given.
void
spit (const std::string &path, const std::string &content)
{
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Lists the direct entries of a folder, without "." and "..", as a set, because the order in which
// a folder is read is not fixed. A folder that cannot be opened gives an empty set.
std::set<std::string>
names_in (const std::string &folder)
{
  std::set<std::string> names;
  g_autoptr (GDir) dir = g_dir_open (folder.c_str (), 0, nullptr);
  const char *name;
  while (dir != nullptr && (name = g_dir_read_name (dir)) != nullptr)
    names.insert (name);
  return names;
}

// For a file, data is the content; for a symbolic link it is the target; for a folder it is not
// used. The default kind lets the tests write a plain file as just a name and its data.
struct ZipEntry
{
  enum class Kind { file, symlink, folder };
  std::string name;
  std::string data;
  Kind kind = Kind::file;
};

// A zip made entry by entry as given, names and all: libarchive's writer checks nothing.
void
write_zip (const std::string &path, const std::vector<ZipEntry> &entries)
{
  // The ASSERT macros need a function that returns void. A failure here leaves only this helper,
  // and the test that called it runs on.
  archive *a = archive_write_new ();
  ASSERT_EQ (archive_write_set_format_zip (a), ARCHIVE_OK);
  ASSERT_EQ (archive_write_open_filename (a, path.c_str ()), ARCHIVE_OK);
  for (const ZipEntry &e : entries)
    {
      archive_entry *entry = archive_entry_new ();
      archive_entry_copy_pathname (entry, e.name.c_str ());
      archive_entry_set_perm (entry, 0644);
      switch (e.kind)
        {
        case ZipEntry::Kind::file:
          archive_entry_set_filetype (entry, AE_IFREG);
          // The size goes into the header, which is written before the data, so it has to be known
          // and to match what archive_write_data is given below.
          archive_entry_set_size (entry, static_cast<la_int64_t> (e.data.size ()));
          break;
        case ZipEntry::Kind::symlink:
          archive_entry_set_filetype (entry, AE_IFLNK);
          // A link's target travels in the entry itself, so no data is written for it.
          archive_entry_copy_symlink (entry, e.data.c_str ());
          break;
        case ZipEntry::Kind::folder:
          archive_entry_set_filetype (entry, AE_IFDIR);
          break;
        }
      ASSERT_EQ (archive_write_header (a, entry), ARCHIVE_OK) << archive_error_string (a);
      if (e.kind == ZipEntry::Kind::file && !e.data.empty ())
        {
          ASSERT_EQ (archive_write_data (a, e.data.data (), e.data.size ()), static_cast<la_ssize_t> (e.data.size ()));
        }
      archive_entry_free (entry);
    }
  // Closing writes the zip's central directory, without which the file would not be a complete
  // zip.
  ASSERT_EQ (archive_write_close (a), ARCHIVE_OK);
  archive_write_free (a);
}

std::string
cards_xml (const std::vector<std::string> &logs)
{
  std::string xml = "<openSM2sync number_of_entries=\"" + std::to_string (logs.size ()) + "\">";
  for (const std::string &log : logs)
    xml += log + "\n";
  return xml + "</openSM2sync>\n";
}

// A log of type 16 describes a fact, the content that one or more cards show. The fields are put
// in as they stand, so markup inside a field must already be escaped by the test.
std::string
fact (const std::string &id, const std::string &fields)
{
  return "<log type=\"16\" o_id=\"" + id + "\">" + fields + "</log>";
}

// A log of type 6 is a card, tied to its fact by id. Type "3" gives the fact view "3.1". The tags
// are ids separated by commas, not names. Two cards made for one fact get the same o_id.
std::string
card (const std::string &fact_id, const std::string &type = "3", const std::string &tags = "__UNTAGGED__")
{
  return "<log type=\"6\" o_id=\"c-" + fact_id + "\" card_t=\"" + type + "\" fact=\"" + fact_id + "\" fact_v=\"" + type
         + ".1\" tags=\"" + tags + "\" gr=\"-1\" e=\"2.5\" ac_rp=\"0\" rt_rp=\"0\" lps=\"0\" ac_rp_l=\"0\""
           " rt_rp_l=\"0\" l_rp=\"-1\" n_rp=\"-1\"></log>";
}

// A log of type 10 gives a tag's id its name. Cards refer to the id only.
std::string
tag (const std::string &id, const std::string &name)
{
  return "<log type=\"10\" o_id=\"" + id + "\"><name>" + name + "</name></log>";
}

// A tiny PNG's bytes; the reader never looks inside, so any bytes that differ will do.
std::string
picture_bytes (int seed)
{
  // The length is given because this is binary data. The line-end bytes would show a conversion to
  // text, and the NULs at the end a copy that stops at the first of them.
  return std::string ("\x89PNG\r\n\x1a\n", 8) + "picture " + std::to_string (seed) + std::string (3, '\0');
}

// What one reading gave: its result and the cards handed over on the way. The cards are kept on
// failure too, so a test can show that none were handed over before an error.
struct Read
{
  std::variant<ReadSummary, ExchangeError> result = ExchangeError{};
  std::vector<ExchangeCard> cards;

  // Empty on success, so comparing it with "" checks that the reading went well and prints the
  // message if it did not.
  std::string error () const
  {
    const auto *e = std::get_if<ExchangeError> (&result);
    return e != nullptr ? e->message : "";
  }
  // Throws std::bad_variant_access when the reading failed, so tests look at error first.
  const ReadSummary &summary () const { return std::get<ReadSummary> (result); }
};

// Gives each test a new temporary folder with a scratch folder in it for unpacked pictures. Since
// scratch lies one level down, an entry that climbed out of it by one step would turn up in the
// folder's own listing.
class MnemosyneCards : public ::testing::Test
{
protected:
  void SetUp () override
  {
    g_autofree char *made = g_dir_make_tmp ("kf-cards-XXXXXX", nullptr);
    ASSERT_NE (made, nullptr);
    folder_ = made;
    scratch_ = folder_ + "/scratch";
    ASSERT_EQ (g_mkdir (scratch_.c_str (), 0700), 0);
  }

  void TearDown () override
  {
    // Quoting makes the path a single word for the shell, whatever characters the temporary
    // folder's name holds.
    g_autofree char *quoted = g_shell_quote (folder_.c_str ());
    ASSERT_EQ (std::system (("rm -rf " + std::string (quoted)).c_str ()), 0);
  }

  std::string path (const std::string &name) const { return folder_ + "/" + name; }

  // Reads with a callback that takes every card and returns true to go on. The callback fills r
  // while the call runs, and the call's own result is stored in r when it returns.
  Read read (const std::string &package, const PackageLimits &limits = PackageLimits{})
  {
    Read r;
    r.result = kf::exchange::read_mnemosyne_cards (package, scratch_, [&r] (const ExchangeCard &c) {
      r.cards.push_back (c);
      return true;
    }, limits);
    return r;
  }

  // Writes over in.cards on each call but does not empty scratch, so pictures from an earlier
  // reading in the same test may still be there.
  Read read_zip (const std::vector<ZipEntry> &entries, const PackageLimits &limits = PackageLimits{})
  {
    write_zip (path ("in.cards"), entries);
    return read (path ("in.cards"), limits);
  }

  // The writer pulls its cards: it calls the source until that returns false, and the source fills
  // in the card it is given. No value in the result means success.
  std::optional<ExchangeError> write (const std::string &package, std::vector<ExchangeCard> cards)
  {
    std::size_t next = 0;
    return kf::exchange::write_mnemosyne_cards (package, [&] (ExchangeCard &c) {
      if (next == cards.size ())
        return false;
      c = cards[next++];
      return true;
    });
  }

  std::string folder_;
  std::string scratch_;
};

TEST_F (MnemosyneCards, WrittenCardsReadBackWithTheirTextsPicturesAndFlags)
{
  spit (path ("a.png"), picture_bytes (1));
  spit (path ("b.jpg"), picture_bytes (2));
  // The texts try what XML or the picture tag could spoil: markup characters, all three kinds of
  // line end, spaces at the edges, a character beyond the basic plane, text that already looks
  // escaped, and "<img" without a quoted source.
  const std::vector<ExchangeCard> cards = {
    { "猫", "ねこ", "cat", path ("a.png"), true, 0 },
    { "犬", "", "", path ("a.png"), false, 0 },
    { "鳥", "とり", "markup & <b>bold</b> \"quoted\" 'single'", path ("b.jpg"), true, 0 },
    { "改行", "かいぎょう", "one\ntwo\r\nthree\rfour", "", false, 0 },
    { "  空白 ", " くうはく\t", " spaced ", path ("b.jpg"), false, 0 },
    { "絵文字😀", "", "\U0010FFFF&amp;&#13;", "", false, 0 },
    { "偽", "にせ", "not an <img> tag, not <img src=x>", "", false, 0 },
  };
  ASSERT_EQ (write (path ("out.cards"), cards), std::nullopt);
  const Read r = read (path ("out.cards"));
  ASSERT_EQ (r.error (), "");
  ASSERT_EQ (r.cards.size (), cards.size ());
  std::uint64_t last_line = 0;
  for (std::size_t i = 0; i < cards.size (); i++)
    {
      SCOPED_TRACE (cards[i].word);
      EXPECT_EQ (r.cards[i].word, cards[i].word);
      EXPECT_EQ (r.cards[i].reading, cards[i].reading);
      EXPECT_EQ (r.cards[i].translation, cards[i].translation);
      EXPECT_EQ (r.cards[i].learning, cards[i].learning);
      // Starting from 0, this asks for line numbers that begin at 1 or later and rise with every
      // card.
      EXPECT_GT (r.cards[i].line, last_line);
      last_line = r.cards[i].line;
      if (cards[i].picture.empty ())
        EXPECT_EQ (r.cards[i].picture, "");
      else
        {
          // Searching backwards from position 0 can match only at the start, so this checks that
          // the picture was unpacked inside the scratch folder.
          EXPECT_EQ (r.cards[i].picture.rfind (scratch_ + "/", 0), 0u) << r.cards[i].picture;
          EXPECT_EQ (slurp (r.cards[i].picture), slurp (cards[i].picture));
        }
    }
  EXPECT_TRUE (r.summary ().uses_learning_tag);
  EXPECT_EQ (r.summary ().skipped_count, 0u);
  // One file for the picture two cards share.
  EXPECT_EQ (names_in (scratch_).size (), 2u);
}

// XML 1.0 forbids control characters below 0x20 other than tab and the line ends, and U+FFFE too.
// These are dropped, while 0x7F is allowed and stays. Bytes that are not UTF-8 become U+FFFD, one
// for each byte: the two bytes of a cut-off character give two.
TEST_F (MnemosyneCards, WhatXmlCannotCarryIsLeftOutOrReplaced)
{
  // The first literal is split because "\x01b" would be read as a single escape. The second needs
  // its length of 10, since it would otherwise end at the NUL.
  const struct
  {
    std::string written, read;
  } cases[] = {
    { "a\x01" "b\x1f" "c\x7f", "abc\x7f" },
    { std::string ("nul\0inside", 10), "nulinside" },
    { "bad \xff byte", "bad \xEF\xBF\xBD byte" },
    { "cut \xE3\x81", "cut \xEF\xBF\xBD\xEF\xBF\xBD" },
    { "\xEF\xBF\xBE noncharacter", " noncharacter" },
  };
  std::vector<ExchangeCard> cards;
  for (const auto &c : cases)
    cards.push_back ({ "w" + std::to_string (cards.size ()), "", c.written, "", false, 0 });
  ASSERT_EQ (write (path ("out.cards"), cards), std::nullopt);
  const Read r = read (path ("out.cards"));
  ASSERT_EQ (r.error (), "");
  ASSERT_EQ (r.cards.size (), std::size (cases));
  for (std::size_t i = 0; i < std::size (cases); i++)
    EXPECT_EQ (r.cards[i].translation, cases[i].read) << i;
}

TEST_F (MnemosyneCards, PackageHoldsWhatMnemosyneReads)
{
  spit (path ("a.png"), picture_bytes (1));
  ASSERT_EQ (write (path ("out.cards"), { { "猫", "ねこ", "cat", path ("a.png"), true, 0 },
                                          { "犬", "いぬ", "dog", "", false, 0 } }), std::nullopt);
  std::map<std::string, std::string> entries;
  archive *a = archive_read_new ();
  archive_read_support_format_zip (a);
  ASSERT_EQ (archive_read_open_filename (a, path ("out.cards").c_str (), 4096), ARCHIVE_OK);
  archive_entry *entry;
  while (archive_read_next_header (a, &entry) == ARCHIVE_OK)
    {
      // The entry's size comes from its header and decides how many bytes are read.
      std::string data (static_cast<std::size_t> (archive_entry_size (entry)), '\0');
      archive_read_data (a, data.data (), data.size ());
      entries[archive_entry_pathname (entry)] = data;
    }
  archive_read_free (a);
  // Besides the list there are just METADATA and the one picture, stored under its own file name.
  ASSERT_EQ (entries.size (), 3u);
  ASSERT_EQ (entries.count ("cards.xml"), 1u);
  EXPECT_EQ (entries.at ("a.png"), picture_bytes (1));
  const std::string &xml = entries.at ("cards.xml");
  // The count Mnemosyne's import trusts, and the picture named where its own export names it.
  std::size_t logs = 0;
  // The space after "<log" limits the count to opening tags, and going on from at + 1 moves past
  // the one just found.
  for (std::size_t at = xml.find ("<log "); at != std::string::npos; at = xml.find ("<log ", at + 1))
    logs++;
  EXPECT_EQ (xml.rfind ("<openSM2sync number_of_entries=\"" + std::to_string (logs) + "\">", 0), 0u) << xml;
  EXPECT_NE (xml.find ("<log type=\"13\"><fname>a.png</fname></log>"), std::string::npos);
  // The picture tag is escaped text within the translation, not an XML element, and it follows the
  // card's own words after a space.
  EXPECT_NE (xml.find ("<m_1>cat &lt;img src=\"a.png\"&gt;</m_1>"), std::string::npos);
  // Mnemosyne splits every line of METADATA at a colon: its seven, then ours.
  std::istringstream metadata (entries.at ("METADATA"));
  std::string line, last;
  int lines = 0;
  while (std::getline (metadata, line))
    {
      EXPECT_NE (line.find (':'), std::string::npos) << line;
      lines++;
      last = line;
    }
  EXPECT_EQ (lines, 8);
  EXPECT_EQ (last, "learning_tag:complete");
}

// Three exports that cannot succeed: a picture that vanishes midway, a folder as the target, and a
// target in a folder that does not exist. What was there before must remain, with nothing
// half-written beside it.
TEST_F (MnemosyneCards, AFailedExportLeavesTheTargetAsItWas)
{
  spit (path ("a.png"), picture_bytes (1));
  spit (path ("b.png"), picture_bytes (2));
  spit (path ("out.cards"), "the earlier export");
  // The first card's picture goes before the package is put together.
  int pulled = 0;
  // The first call hands over a card with a.png, the second deletes that file and hands over the
  // next card, and the third ends the list. The picture is thus there when its card is pulled and
  // gone when the package is made.
  const auto failed = kf::exchange::write_mnemosyne_cards (path ("out.cards"), [&] (ExchangeCard &c) {
    if (pulled == 1)
      g_unlink (path ("a.png").c_str ());
    if (pulled == 2)
      return false;
    c = { pulled == 0 ? "猫" : "犬", "", "x", path (pulled == 0 ? "a.png" : "b.png"), false, 0 };
    pulled++;
    return true;
  });
  ASSERT_TRUE (failed.has_value ());
  EXPECT_NE (failed->message.find ("a.png"), std::string::npos) << failed->message;
  EXPECT_EQ (slurp (path ("out.cards")), "the earlier export");
  // The folder must hold only what the test put there, so a temporary file left by the failed
  // export would show up here.
  EXPECT_EQ (names_in (folder_), (std::set<std::string>{ "b.png", "out.cards", "scratch" }));

  const auto into_folder = write (scratch_, { { "猫", "", "x", "", false, 0 } });
  ASSERT_TRUE (into_folder.has_value ());
  EXPECT_EQ (names_in (scratch_), std::set<std::string>{});
  EXPECT_TRUE (write (path ("no/such/folder.cards"), {}).has_value ());
}

// Here the picture is already missing when its card is pulled. That is no failure: the card is
// written without a picture tag, whereas a picture lost after the pull stops the whole export.
TEST_F (MnemosyneCards, AStorePictureThatIsGoneLeavesItsCardWithoutOne)
{
  ASSERT_EQ (write (path ("out.cards"), { { "猫", "ねこ", "cat", path ("gone.png"), false, 0 } }), std::nullopt);
  const Read r = read (path ("out.cards"));
  ASSERT_EQ (r.cards.size (), 1u);
  EXPECT_EQ (r.cards[0].translation, "cat");
  EXPECT_EQ (r.cards[0].picture, "");
}

// One card comes out for each fact, in the order of the facts, however many cards show it: "v" and
// "both" have two cards each but appear once. The line is the fact's place among the facts. A
// clone of type 3 counts as type 3, and a card without card_t is read by its fact_v.
TEST_F (MnemosyneCards, WordCardsOfEachTypeAreRead)
{
  const Read r = read_zip ({ { "cards.xml", cards_xml ({
                               fact ("v", "<f>猫</f><p_1>ねこ</p_1><m_1>cat</m_1><n>a note</n>"),
                               fact ("clone", "<f>犬</f><p_1>いぬ</p_1><m_1>dog</m_1>"),
                               fact ("front", "<f>本</f><b>book</b>"),
                               fact ("both", "<f>水</f><b>water</b>"),
                               fact ("untyped", "<f>火</f><b>fire</b>"),
                               fact ("empty", "<f/><p_1></p_1><m_1>nothing</m_1>"),
                               fact ("cloze", "<text>a [cloze]</text>"),
                               fact ("lonely", "<f>月</f><m_1>moon</m_1>"),
                               card ("v"), card ("v"), card ("clone", "3::my vocabulary"), card ("front", "1"),
                               card ("both", "2"), card ("both", "2"),
                               "<log type=\"6\" o_id=\"c\" fact=\"untyped\" fact_v=\"1.1\" tags=\"\"/>", card ("empty"),
                               card ("cloze", "5"), "<log type=\"5\"/>", "<other>ignored</other>" }) },
                             { "METADATA", "card_set_name:x\n" } });
  ASSERT_EQ (r.error (), "");
  std::vector<std::vector<std::string>> got;
  for (const ExchangeCard &c : r.cards)
    got.push_back ({ c.word, c.reading, c.translation, std::to_string (c.line) });
  EXPECT_EQ (got, (std::vector<std::vector<std::string>>{ { "猫", "ねこ", "cat", "1" },
                                                          { "犬", "いぬ", "dog", "2" },
                                                          { "本", "", "book", "3" },
                                                          { "水", "", "water", "4" },
                                                          { "火", "", "fire", "5" } }));
  // The skipped facts are the sixth to the eighth. One has an empty word, one is shown by a card
  // of another type, and one is shown by no card. None of them makes the reading fail.
  EXPECT_EQ (r.summary ().skipped_count, 3u);
  ASSERT_EQ (r.summary ().first_skipped.size (), 3u);
  EXPECT_EQ (r.summary ().first_skipped[0].line, 6u);
  EXPECT_EQ (r.summary ().first_skipped[0].why, "no word");
  EXPECT_EQ (r.summary ().first_skipped[1].why, "not a word card (card type 5)");
  EXPECT_EQ (r.summary ().first_skipped[2].why, "no card shows this fact");
  EXPECT_FALSE (r.summary ().uses_learning_tag);
}

// Only the exact name counts, so "learning (1)" does not. Fact c has two cards of which one
// carries the tag, and that is enough to mark it as being learnt.
TEST_F (MnemosyneCards, TheLearningTagIsFoundByItsName)
{
  const Read r = read_zip ({ { "cards.xml", cards_xml ({
    tag ("t1", "learning"), tag ("t2", "learning (1)"), tag ("t3", "other"), fact ("a", "<f>a</f><m_1>x</m_1>"),
    fact ("b", "<f>b</f><m_1>x</m_1>"), fact ("c", "<f>c</f><m_1>x</m_1>"), card ("a", "3", "t3,t1"),
    card ("b", "3", "t2"), card ("c", "3", "t3"), card ("c", "3", "t1") }) } });
  ASSERT_EQ (r.error (), "");
  ASSERT_EQ (r.cards.size (), 3u);
  EXPECT_TRUE (r.cards[0].learning);
  EXPECT_FALSE (r.cards[1].learning);
  EXPECT_TRUE (r.cards[2].learning);
  EXPECT_TRUE (r.summary ().uses_learning_tag);
}

TEST_F (MnemosyneCards, TheFirstPictureOfAFactIsUnpackedAndItsTagRemoved)
{
  // In the third case the word holds a picture too, so that one is taken and the tag in the
  // translation stays as text. In the last case neither piece is a picture tag: one lacks the
  // space after "img" and the other has no source.
  const struct
  {
    std::string fields;
    std::string word, translation;
    std::string picture;  // the entry's content, "" for none
    // The tag goes from the text even when its picture cannot be taken, and the card itself is
    // still read.
    std::string problem;  // why a picture named is not taken
  } cases[] = {
    { "<f>a</f><m_1>cat &lt;img src=\"p.png\"&gt;</m_1>", "a", "cat", "P", "" },
    { "<f>b</f><m_1>&lt;IMG width=\"3\" SRC='p.png'&gt; cat</m_1>", "b", "cat", "P", "" },
    { "<f>c&lt;img src=\"./pics//q.gif\"&gt;</f><m_1>x &lt;img src=\"p.png\"&gt;</m_1>", "c",
      "x <img src=\"p.png\">", "Q", "" },
    { "<f>d</f><m_1>in &lt;img src=\"pics\\q.gif\"&gt; between</m_1>", "d", "in  between", "Q", "" },
    { "<f>e</f><m_1>cat &lt;img src=\"absent.png\"&gt;</m_1>", "e", "cat", "", "picture absent.png not found" },
    { "<f>f</f><m_1>cat &lt;img src=\"../p.png\"&gt;</m_1>", "f", "cat", "", "picture ../p.png not found" },
    { "<f>g</f><m_1>cat &lt;img src=\"/etc/passwd\"&gt;</m_1>", "g", "cat", "", "picture /etc/passwd not found" },
    { "<f>h</f><m_1>&lt;imgsrc=\"p.png\"&gt; &lt;img alt=\"p.png\"&gt;</m_1>", "h",
      "<imgsrc=\"p.png\"> <img alt=\"p.png\">", "", "" },
  };
  // All facts come before all cards, and each fact's id is its index, so card i belongs to case i.
  std::vector<std::string> logs;
  for (std::size_t i = 0; i < std::size (cases); i++)
    logs.push_back (fact (std::to_string (i), cases[i].fields));
  for (std::size_t i = 0; i < std::size (cases); i++)
    logs.push_back (card (std::to_string (i)));
  // A picture before cards.xml is unpacked on the chance it is used; one after it only if it is.
  const Read r = read_zip ({ { "p.png", "P" }, { "cards.xml", cards_xml (logs) }, { "pics/", "", ZipEntry::Kind::folder },
                             { "pics/q.gif", "Q" }, { "pics/unused.png", "U" } });
  ASSERT_EQ (r.error (), "");
  ASSERT_EQ (r.cards.size (), std::size (cases));
  for (std::size_t i = 0; i < std::size (cases); i++)
    {
      SCOPED_TRACE (cases[i].fields);
      EXPECT_EQ (r.cards[i].word, cases[i].word);
      EXPECT_EQ (r.cards[i].translation, cases[i].translation);
      EXPECT_EQ (r.cards[i].picture_problem, cases[i].problem);
      if (cases[i].picture.empty ())
        EXPECT_EQ (r.cards[i].picture, "");
      else
        {
          EXPECT_EQ (r.cards[i].picture.rfind (scratch_ + "/", 0), 0u) << r.cards[i].picture;
          EXPECT_EQ (slurp (r.cards[i].picture), cases[i].picture);
        }
    }
  // Two files for the four cards that got a picture: each picture is unpacked once however many
  // cards use it, and pics/unused.png is not unpacked at all.
  EXPECT_EQ (names_in (scratch_).size (), 2u);
}

// The summary of an import names a card by its place among the package's cards and a picture by
// the name the package gives it, not by the entries of cards.xml or the names it was unpacked
// under.
TEST_F (MnemosyneCards, TheSummaryNamesCardsAndPicturesAsThePackageDoes)
{
  // The tag comes first, so entries and cards count differently: the fact without a word is the
  // fifth entry but card 4. The picture inu.png is left out of the package, and tori.png is there
  // but holds plain text.
  write_zip (path ("in.cards"), { { "cards.xml", cards_xml ({ tag ("t", "other"), fact ("a", "<f>猫</f><m_1>cat</m_1>"),
                                                              fact ("b", "<f>犬</f><m_1>dog &lt;img src=\"inu.png\"&gt;</m_1>"),
                                                              fact ("c", "<f>鳥</f><m_1>bird &lt;img src=\"tori.png\"&gt;</m_1>"),
                                                              fact ("d", "<m_1>no word</m_1>"), card ("a"), card ("b"),
                                                              card ("c"), card ("d") }) },
                                  { "tori.png", "not a picture" } });
  const std::string store = path ("store.db");
  {
    // The test's own connection lives only in this block, which ends before the import is given
    // the path of the same store.
    kf::Connection db = kf::open_card_database_at (store);
    kf::create_cards_table (db.get ());
  }
  const std::atomic<bool> no{ false };
  const auto imported = kf::exchange::import_card_file (path ("in.cards"), { store, path ("images"), scratch_ }, {}, no);
  ASSERT_TRUE (std::holds_alternative<kf::exchange::FileOutcome> (imported)) << std::get<ExchangeError> (imported).message;
  // Cards whose pictures failed are still imported and count among the three new ones. The details
  // list the skipped card first and then the pictures, each with its card's number.
  EXPECT_EQ (std::get<kf::exchange::FileOutcome> (imported).summary,
             "Imported 3 cards: 3 new, 0 already there (0 got a picture). 1 card skipped. "
             "2 pictures were missing or not a picture.\n"
             "card 4: no word\n"
             "card 2: picture inu.png not found\n"
             "card 3: tori.png is not a picture");
}

// One bad entry or one bad line refuses the whole package: no card is handed over, even where the
// list itself is good, and nothing is written next to the scratch folder.
TEST_F (MnemosyneCards, HostilePackagesAreRefusedWhole)
{
  // Sound on its own, so in the cases that use it whole the refusal can come only from the entry
  // beside it.
  const std::string good = cards_xml ({ fact ("a", "<f>a</f><m_1>x</m_1>"), card ("a") });
  const std::string two_cards = cards_xml ({ fact ("a", "<f>a</f><m_1>x</m_1>"), card ("a"),
                                             fact ("b", "<f>b</f><m_1>y</m_1>"), card ("b") });
  const struct
  {
    const char *what;
    std::vector<ZipEntry> entries;
    // A part of the expected message, since the full text also names the file or the entry.
    const char *message;
  } cases[] = {
    { "climbing up", { { "cards.xml", good }, { "../evil.png", "x" } }, "points outside the package" },
    { "climbing up inside", { { "cards.xml", good }, { "pics/../../evil.png", "x" } }, "points outside" },
    { "climbing up by backslash", { { "cards.xml", good }, { "..\\evil.png", "x" } }, "points outside" },
    { "absolute", { { "cards.xml", good }, { "/tmp/evil.png", "x" } }, "points outside" },
    { "drive letter", { { "cards.xml", good }, { "C:evil.png", "x" } }, "points outside" },
    { "symbolic link", { { "cards.xml", good }, { "p.png", "/etc/passwd", ZipEntry::Kind::symlink } },
      "is a symbolic link" },
    { "name not UTF-8", { { "cards.xml", good }, { "\xff\xfe.png", "x" } }, "not UTF-8" },
    { "two lists", { { "cards.xml", good }, { "./cards.xml", good } }, "holds \"cards.xml\" twice" },
    { "no list", { { "METADATA", "" }, { "p.png", "x" } }, "holds no cards.xml" },
    { "empty list", { { "cards.xml", "" } }, "cards.xml is not well-formed XML: line 1" },
    { "unclosed", { { "cards.xml", good.substr (0, good.size () - 8) } }, "cards.xml is not well-formed XML" },
    { "mismatched", { { "cards.xml", cards_xml ({ "<log type=\"16\" o_id=\"a\"><f>a</m_1></log>" }) } },
      "not well-formed XML: line 1: Opening and ending tag mismatch" },
    { "another root", { { "cards.xml", "<html><log/></html>" } }, "holds <html>, not <openSM2sync>" },
    { "not UTF-8", { { "cards.xml", cards_xml ({ fact ("a", "<f>caf\xe9</f><m_1>x</m_1>"), card ("a") }) } },
      "cards.xml is not UTF-8 (line 1)" },
    { "entities that multiply",
      { { "cards.xml", "<?xml version=\"1.0\"?><!DOCTYPE openSM2sync [<!ENTITY a \"aaaaaaaaaa\">"
                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                       "<openSM2sync><log type=\"16\" o_id=\"a\"><f>&c;</f></log></openSM2sync>" } },
      "cards.xml is not well-formed XML: line 1: Detected an entity reference loop" },
    { "entities declared, none used",
      { { "cards.xml", "<!DOCTYPE openSM2sync [<!ENTITY a \"aaaaaaaaaa\">]><openSM2sync/>" } },
      "declares a document type" },
    { "an outside entity",
      { { "cards.xml", "<!DOCTYPE openSM2sync SYSTEM \"file:///etc/passwd\"><openSM2sync/>" } },
      "declares a document type" },
    { "a card of no fact", { { "cards.xml", cards_xml ({ card ("nowhere") }) } },
      "entry 1: a card of a fact that is not in the file (nowhere)" },
    { "a fact without an id", { { "cards.xml", cards_xml ({ "<log type=\"16\"><f>a</f></log>" }) } },
      "entry 1: a fact without an id" },
    { "one id twice", { { "cards.xml", cards_xml ({ fact ("a", "<f>a</f>"), fact ("a", "<f>b</f>") }) } },
      "entry 2: a second fact with the id a" },
    // Broken after a card that would be good: none may be handed over.
    { "broken after good cards", { { "cards.xml", two_cards.substr (0, two_cards.size () - 20) + "<" } },
      "not well-formed" },
    { "bad entry after the list", { { "cards.xml", good }, { "p.png", "x" }, { "../x", "" } }, "points outside" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      const Read r = read_zip (c.entries);
      EXPECT_NE (r.error ().find (c.message), std::string::npos) << r.error ();
      EXPECT_EQ (r.cards.size (), 0u);
      // From scratch, "../evil.png" would land in this folder, so the listing must show only the
      // package and scratch itself.
      EXPECT_EQ (names_in (folder_), (std::set<std::string>{ "in.cards", "scratch" }));
    }
}

TEST_F (MnemosyneCards, WhatIsNoCompleteZipIsRefused)
{
  // One picture shared by fifty cards gives the package enough bytes for the cuts and the damage
  // below to hit real content.
  spit (path ("a.png"), std::string (5000, 'p'));
  std::vector<ExchangeCard> cards;
  for (int i = 0; i < 50; i++)
    cards.push_back ({ "語" + std::to_string (i), "ご", "word", path ("a.png"), false, 0 });
  ASSERT_EQ (write (path ("whole.cards"), cards), std::nullopt);
  const std::string whole = slurp (path ("whole.cards"));
  // The untouched package reads well, so each refusal below is due to the change made to it.
  ASSERT_EQ (read (path ("whole.cards")).cards.size (), cards.size ());

  // A zip without a comment ends in a record of 22 bytes, which the third case cuts off exactly.
  // The damage to the first entry overwrites bytes 200 to 249 without changing the length, so the
  // zip's structure holds and only the entry's data is wrong.
  const struct
  {
    const char *what;
    std::string content;
    const char *message;
  } cases[] = {
    { "cut in half", whole.substr (0, whole.size () / 2), "is not a complete zip" },
    { "last byte missing", whole.substr (0, whole.size () - 1), "is not a complete zip" },
    { "end record cut", whole.substr (0, whole.size () - 22), "is not a complete zip" },
    { "first entry's data damaged", whole.substr (0, 200) + std::string (50, '\0') + whole.substr (250),
      "damaged" },
    { "empty", "", "is not a complete zip" },
    { "text", "word\tよみ\ttranslation\n", "is not a complete zip" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      spit (path ("in.cards"), c.content);
      const Read r = read (path ("in.cards"));
      EXPECT_NE (r.error ().find (c.message), std::string::npos) << r.error ();
      EXPECT_EQ (r.cards.size (), 0u);
    }

  const Read folder = read (scratch_);
  EXPECT_EQ (folder.error (), "scratch is a folder");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. The reader
  // has to refuse it without waiting, or the test would hang.
  ASSERT_EQ (mkfifo (path ("pipe").c_str (), 0600), 0);
  const Read pipe = read (path ("pipe"));
  EXPECT_EQ (pipe.error (), "pipe is not a plain file");
  EXPECT_NE (read (path ("absent")).error ().find ("Cannot open absent"), std::string::npos);
}

TEST_F (MnemosyneCards, APackageThatExpandsTooFarIsRefused)
{
  const std::string good = cards_xml ({ fact ("a", "<f>a</f><m_1>x &lt;img src=\"p.png\"&gt;</m_1>"), card ("a") });
  // The first limit bounds the total size unpacked and the third the ratio to the package's size.
  // In the second case each picture is 600 kB, below the limit of 1 MB, but the two together
  // exceed it, and q.png counts although no card uses it.
  const struct
  {
    const char *what;
    PackageLimits limits;
    std::vector<ZipEntry> entries;
    const char *message;
  } cases[] = {
    // Said in its entry's header, and found only while unpacking (cards.xml has no size set).
    { "one picture too large", { 1 << 20, 1 << 30, 100 }, { { "cards.xml", good }, { "p.png", std::string (2 << 20, 'x') } },
      "expands to more than 1 MB" },
    { "all entries together", { 1 << 20, 1 << 30, 100 },
      { { "cards.xml", good }, { "p.png", std::string (600 << 10, 'x') }, { "q.png", std::string (600 << 10, 'y') } },
      "expands to more than 1 MB" },
    { "a huge ratio", { 1 << 30, 64 << 10, 10 }, { { "cards.xml", good }, { "p.png", std::string (1 << 20, '\0') } },
      "more than 10 times its size" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      const Read r = read_zip (c.entries, c.limits);
      EXPECT_NE (r.error ().find (c.message), std::string::npos) << r.error ();
      EXPECT_EQ (r.cards.size (), 0u);
    }
  // The same package within the bounds.
  EXPECT_EQ (read_zip (cases[2].entries, { 1 << 30, 2 << 20, 10 }).cards.size (), 1u);
}

TEST_F (MnemosyneCards, TheDefaultBoundsRefuseASmallZipOfGigabytes)
{
  // A picture of 200 MB of zeros shrinks to about 200 kB; the default bounds stop it at 64 MB.
  archive *a = archive_write_new ();
  // Written by hand and not with write_zip, which would need all 200 MB in memory as one entry's
  // data.
  archive_write_set_format_zip (a);
  ASSERT_EQ (archive_write_open_filename (a, path ("bomb.cards").c_str ()), ARCHIVE_OK);
  archive_entry *entry = archive_entry_new ();
  archive_entry_set_pathname (entry, "cards.xml");
  archive_entry_set_filetype (entry, AE_IFREG);
  archive_entry_set_perm (entry, 0644);
  const std::string xml = cards_xml ({ fact ("a", "<f>a</f><m_1>x &lt;img src=\"p.png\"&gt;</m_1>"), card ("a") });
  archive_entry_set_size (entry, static_cast<la_int64_t> (xml.size ()));
  archive_write_header (a, entry);
  archive_write_data (a, xml.data (), xml.size ());
  // Clears the entry so that it can be used again. The size set for cards.xml goes with it, and
  // p.png is written without a declared one.
  archive_entry_clear (entry);
  archive_entry_set_pathname (entry, "p.png");
  archive_entry_set_filetype (entry, AE_IFREG);
  archive_entry_set_perm (entry, 0644);
  archive_write_header (a, entry);
  // One block of 1 MB, written 200 times.
  const std::string zeros (1 << 20, '\0');
  for (int i = 0; i < 200; i++)
    archive_write_data (a, zeros.data (), zeros.size ());
  archive_entry_free (entry);
  archive_write_close (a);
  archive_write_free (a);
  // Confirms that the package is small, under 1 MB, since the ratio limit is what this test is
  // about.
  ASSERT_LT (slurp (path ("bomb.cards")).size (), std::size_t{ 1 } << 20);
  const Read r = read (path ("bomb.cards"), PackageLimits{});
  EXPECT_EQ (r.error (), "The cards file expands to more than 100 times its size: refused as a zip bomb");
}

// The callback returns false on the second of five cards. The reading must then end as an error
// with the text "Cancelled" and hand over no third card.
TEST_F (MnemosyneCards, ACancelStopsTheReading)
{
  std::vector<ExchangeCard> cards;
  for (int i = 0; i < 5; i++)
    cards.push_back ({ "語" + std::to_string (i), "", "x", "", false, 0 });
  ASSERT_EQ (write (path ("out.cards"), cards), std::nullopt);
  int handed = 0;
  const auto r = kf::exchange::read_mnemosyne_cards (path ("out.cards"), scratch_, [&] (const ExchangeCard &) {
    return ++handed < 2;
  });
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (r));
  EXPECT_EQ (std::get<ExchangeError> (r).message, "Cancelled");
  EXPECT_EQ (handed, 2);
}

TEST_F (MnemosyneCards, ACancelStopsTheUnpackingWhoseProgressMoves)
{
  // A picture of random bytes the fact uses, so that the unpacking reads many blocks.
  std::string noise (1 << 20, '\0');
  // Random bytes hardly compress, so the package stays about as large as the picture and there is
  // real reading for the progress to follow. The values differ from run to run, but nothing
  // depends on them.
  for (auto &c : noise)
    c = static_cast<char> (g_random_int ());
  write_zip (path ("in.cards"), { { "cards.xml", cards_xml ({ fact ("0", "<f>猫</f><m_1>cat &lt;img src=\"p.png\"&gt;</m_1>"),
                                                              card ("0") }) },
                                  { "p.png", noise } });
  std::vector<double> told;
  // The first reading is not cancelled. It shows that progress is reported several times, never
  // goes back and ends near 1, without which a cancel at 0.3 would prove little.
  const auto whole = kf::exchange::read_mnemosyne_cards (path ("in.cards"), scratch_, [] (const ExchangeCard &) { return true; },
                                                         { [&] (double fraction) { told.push_back (fraction); }, nullptr });
  ASSERT_TRUE (std::holds_alternative<ReadSummary> (whole)) << std::get<ExchangeError> (whole).message;
  EXPECT_GT (told.size (), 4u);
  EXPECT_TRUE (std::is_sorted (told.begin (), told.end ()));
  EXPECT_GT (told.back (), 0.9);

  // Empties scratch, so that the second reading starts as the first did.
  for (const std::string &name : names_in (scratch_))
    g_unlink ((scratch_ + "/" + name).c_str ());
  std::atomic<bool> cancelled { false };
  int handed = 0;
  // The progress callback sets the flag once more than 0.3 is done, and the "or" keeps it set on
  // later calls. The reader sees it through the pointer given beside the callback.
  const auto r = kf::exchange::read_mnemosyne_cards (path ("in.cards"), scratch_, [&] (const ExchangeCard &) {
    ++handed;
    return true;
  }, { [&] (double fraction) { cancelled = cancelled || fraction > 0.3; }, &cancelled });
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (r));
  EXPECT_EQ (std::get<ExchangeError> (r).message, "Cancelled");
  // Cards are handed over only when the unpacking is finished, so a cancel during it leaves the
  // caller with none.
  EXPECT_EQ (handed, 0);
}

}  // namespace
