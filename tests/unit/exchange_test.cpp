// Card files in and out: the text reader's forms and refusals, the writers, the merge into a
// store and the round trip through our own export and import.
#include "db.hpp"
#include "exchange/card_files.hpp"
#include "exchange/card_merge.hpp"
#include "exchange/card_text.hpp"
#include "exchange/scratch_folder.hpp"
#include "exchange/text_reader.hpp"
#include "store_fixture.hpp"
#include "test_cards.hpp"
#include "test_pictures.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace kf::exchange;

using kf_test::png;

// Returns the file's bytes unchanged. A path that cannot be opened gives an empty string rather
// than an error, so a missing file shows up as a failed comparison in the calling test.
std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf ();
  return out.str ();
}

// Replaces whatever the file held before. The stream is a temporary that is closed at the end of
// the statement, so the bytes are on disk before the code under test opens the path.
void
write_file (const std::string &path, std::string_view bytes)
{
  std::ofstream (path, std::ios::binary) << bytes;
}

// Owns one temporary directory for the length of a test and deletes it with everything inside when
// it goes out of scope. Share it by reference or hold it as a member, since a copy would delete
// the same directory.
class Folder
{
public:
  Folder () : path_ (kf_test::make_temp_home ()) {}
  ~Folder () { fs::remove_all (path_); }
  // Joins by plain string concatenation, unlike the operator of std::filesystem: a trailing slash
  // stays ("images/"), and the result is a std::string that can be extended with + at once. An
  // empty name gives the directory with a slash after it.
  std::string operator/ (const std::string &name) const { return path_ + "/" + name; }
  const std::string &path () const { return path_; }

private:
  std::string path_;
};

// "word|reading|translation|picture file name|L" (L for learning) for each card read.
struct Read
{
  std::vector<std::string> cards;
  // Empty as long as the reading finished, so tests compare it with "" to ask for success.
  std::string error;
  ReadSummary summary;
};

// Runs the reader on one file and flattens the outcome for comparison. Cards are collected as they
// arrive, so those read before a refusal remain in the result beside the error, and the summary
// then keeps its default values.
Read
read_cards (const std::string &path)
{
  Read read;
  auto result = read_text_cards (path, [&] (const ExchangeCard &card) {
    // The picture is cut down to its file name, so expectations do not depend on the temporary
    // directory. A card 猫, ねこ, cat with a picture p/cat.png becomes "猫|ねこ|cat|cat.png|", with
    // nothing after the last bar because it is not marked as learning.
    read.cards.push_back (card.word + "|" + card.reading + "|" + card.translation + "|"
                          + (card.picture.empty () ? "" : fs::path (card.picture).filename ().string ()) + "|"
                          + (card.learning ? "L" : ""));
    return true;
  });
  if (auto *error = std::get_if<ExchangeError> (&result))
    read.error = error->message;
  else
    read.summary = std::get<ReadSummary> (result);
  return read;
}

TEST (TextReader, ReadsEveryFormTheFilesCome)
{
  struct Case
  {
    // Names the form being tried; it is printed with a failure, as every case shares one loop.
    const char *what;
    std::string text;
    std::vector<std::string> cards;
    std::vector<std::string> skipped;  // "LINE: why"
  };
  const Case cases[] = {
    { "tabs", "猫\tねこ\tcat\n犬\tいぬ\tdog\n", { "猫|ねこ|cat||", "犬|いぬ|dog||" }, {} },
    { "commas, CR LF", "猫,ねこ,cat\r\n犬,いぬ,dog\r\n", { "猫|ねこ|cat||", "犬|いぬ|dog||" }, {} },
    { "semicolons beat the commas inside texts", "猫;ねこ;cat, kitty\n犬;いぬ;dog\n",
      { "猫|ねこ|cat, kitty||", "犬|いぬ|dog||" }, {} },
    { "quotes: a doubled quote and a line break inside", "猫,ねこ,\"say \"\"meow\"\"\nloudly\"\n犬,いぬ,dog\n",
      { "猫|ねこ|say \"meow\"\nloudly||", "犬|いぬ|dog||" }, {} },
    { "line numbers count the breaks inside quotes", "a,b,\"x\ny\"\nonly\n", { "a|b|x\ny||" }, { "3: only one field" } },
    { "byte order mark", "\xef\xbb\xbf猫\tねこ\tcat\n", { "猫|ねこ|cat||" }, {} },
    { "two fields are front and back", "猫\tcat\n", { "猫||cat||" }, {} },
    { "fourth column is the picture", "猫\tねこ\tcat\tcat.png\n", { "猫|ねこ|cat|cat.png|" }, {} },
    { "<img> and <br> without HTML", "猫\tねこ\tcat<br>kitty<img src=\"p/cat.png\">\n", { "猫|ねこ|cat\nkitty|cat.png|" },
      {} },
    { "furigana readings", "日本語\t日本[にほん]語[ご]\tJapanese\n猫\t 猫[ねこ]\tcat\n",
      { "日本語|にほんご|Japanese||", "猫|ねこ|cat||" }, {} },
    { "Anki headers: separator, HTML, columns by name, tags",
      "#separator:comma\n#html:true\n#columns:Back,Front,Tags,Kana\n#notetype:Basic\n"
      "<b>cat</b> &amp; <i>kitty</i>,猫,learning other,ねこ\ndog<br/>hound,犬,,いぬ\n",
      { "猫|ねこ|cat & kitty||L", "犬|いぬ|dog\nhound||" }, {} },
    { "tags column by number", "#separator:tab\n#tags column:4\n猫\tねこ\tcat\tlearning\n犬\tいぬ\tdog\t\n",
      { "猫|ねこ|cat||L", "犬|いぬ|dog||" }, {} },
    { "HTML picture field", "#html:true\n#columns:Word\tReading\tMeaning\tPicture\n猫\tねこ\tcat\t<img src='c.png'>\n",
      { "猫|ねこ|cat|c.png|" }, {} },
    { "what is skipped, and why", "one\n\t\tno word\n\n猫\tねこ\tcat\n", { "猫|ねこ|cat||" },
      { "1: only one field", "2: no word" } },
    { "our empty text", "猫\t\t&nbsp;\n", { "猫||||" }, {} },
    { "an unclosed quote at the end", "猫\tねこ\tcat\nx\t\"open\n", { "猫|ねこ|cat||" }, { "2: a quote is never closed" } },
    // As a spreadsheet's "CSV UTF-8" writes a first field that holds a line break.
    { "byte order mark before a quoted field with a line break", "\xef\xbb\xbf\"multi\nline\"\tx\ty\n犬\tいぬ\tdog\n",
      { "multi\nline|x|y||", "犬|いぬ|dog||" }, {} },
    { "spaces around fields, kept inside", "猫 , ねこ, cat\n 黒い猫\u3000,くろいねこ ,  black cat \n",
      { "猫|ねこ|cat||", "黒い猫|くろいねこ|black cat||" }, {} },
    { "spaces around tab-separated fields and pictures", "  猫\t ねこ \tcat \t cat.png \n", { "猫|ねこ|cat|cat.png|" }, {} },
    { "spaces in quotes are the text's", "\" 猫 \", ねこ ,\"cat \" \n", { " 猫 |ねこ|cat ||" }, {} },
    { "a semicolon file whose meanings hold commas", "猫;ねこ;cat, kitty, feline, puss\n",
      { "猫|ねこ|cat, kitty, feline, puss||" }, {} },
    { "a comma file whose meanings hold semicolons", "猫,ねこ,cat; kitty\n犬,いぬ,dog\n", { "猫|ねこ|cat; kitty||", "犬|いぬ|dog||" },
      {} },
    { "tab before semicolon when both give the same count", "猫\tねこ;ネコ\tcat;kitty\n", { "猫|ねこ;ネコ|cat;kitty||" }, {} },
    { "separators inside quotes do not count", "\"猫;ねこ\";x;\"cat;\nkitty\"\n犬;いぬ;dog\n",
      { "猫;ねこ|x|cat;\nkitty||", "犬|いぬ|dog||" }, {} },
  };
  Folder folder;
  for (const Case &c : cases)
    {
      // Every case overwrites the same path. The name ends in .txt for all of them, so the form
      // has to be recognised from the content and not from the extension.
      const std::string path = folder / "cards.txt";
      write_file (path, c.text);
      const Read read = read_cards (path);
      EXPECT_EQ (read.error, "") << c.what;
      EXPECT_EQ (read.cards, c.cards) << c.what;
      // Turns the skipped lines into the "LINE: why" form of the table, so that a failure prints
      // readable text.
      std::vector<std::string> skipped;
      for (const SkippedLine &line : read.summary.first_skipped)
        skipped.push_back (std::to_string (line.line) + ": " + line.why);
      EXPECT_EQ (skipped, c.skipped) << c.what;
      // The total is kept apart from the list of skipped lines, so both are checked.
      EXPECT_EQ (read.summary.skipped_count, c.skipped.size ()) << c.what;
    }
}

// Anki's "Notes in Plain Text" export, with each of its options alone and all together: the
// guid, note type and deck columns lead (in that order), the tags column follows the fields,
// and each such column is named by a header line.
TEST (TextReader, AnkisNotesExportPutsItsFieldsWhereTheyBelong)
{
  struct Note
  {
    // The note's own fields, without the leading columns and the tags, which the loop below adds
    // around them.
    std::vector<std::string> fields;
    std::vector<std::string> cards;  // as read, with and without HTML
  };
  // The two expectations differ where an entity is involved: "&amp;" is decoded only under
  // "#html:true" and stays as typed otherwise. "<br>" becomes a line break in both modes, so the
  // second note expects the same card twice.
  const Note notes[] = {
    { { "猫", "cat &amp; kitty" }, { "猫||cat & kitty||", "猫||cat &amp; kitty||" } },
    { { "猫", "ねこ", "cat<br>kitty" }, { "猫|ねこ|cat\nkitty||", "猫|ねこ|cat\nkitty||" } },
  };
  Folder folder;
  // Two notes, two HTML modes and sixteen option sets make 64 files, each holding a single note.
  for (const Note &note : notes)
    for (const bool html : { true, false })
      for (unsigned options = 0; options < 16; ++options)
        {
          // Each bit of the counter switches one export option. Options 13, for example, is binary
          // 1101: guid, deck and tags on, notetype off.
          const bool guid = options & 1, notetype = options & 2, deck = options & 4, tags = options & 8;
          std::string header = std::string ("#separator:tab\n#html:") + (html ? "true" : "false") + "\n";
          std::vector<std::string> leading;
          // Adds one leading column and its header line together. The value is pushed first, so
          // the size of the list is already the column's number counted from 1. With guid and deck
          // on but notetype off, the lines say "#guid column:1" and "#deck column:2".
          const auto meta_column = [&] (bool on, const char *name, const char *value) {
            if (!on)
              return;
            leading.push_back (value);
            header += std::string ("#") + name + " column:" + std::to_string (leading.size ()) + "\n";
          };
          // The order of these three calls fixes the order of the columns in the file.
          meta_column (guid, "guid", "Vb3x%A1:q");
          meta_column (notetype, "notetype", "Japanese (recognition)");
          meta_column (deck, "deck", "Japanese::Animals");
          // The tags stand right after the note's fields. With guid and deck leading and three
          // fields, the number is 2 + 3 + 1 = 6.
          if (tags)
            header += "#tags column:" + std::to_string (leading.size () + note.fields.size () + 1) + "\n";
          std::string line;
          // Each value is followed by a tab, which leaves one at the end of the line. The tags use
          // it as their separator; without tags it is removed below, as it would otherwise add an
          // empty last field.
          for (const std::string &field : leading)
            line += field + "\t";
          for (const std::string &field : note.fields)
            line += field + "\t";
          // Two tags in one field: "learning" has to be found as one word of a list, not just as
          // the entire field.
          if (tags)
            line += "animals learning";
          else
            line.pop_back ();
          write_file (folder / "notes.txt", header + line + "\n");
          // Spells out the whole combination, since a failure in one of the 64 files could not be
          // placed otherwise.
          const std::string what = std::string (html ? "html" : "plain") + " guid " + std::to_string (guid) + " notetype "
                                   + std::to_string (notetype) + " deck " + std::to_string (deck) + " tags "
                                   + std::to_string (tags) + " fields " + std::to_string (note.fields.size ());
          const Read read = read_cards (folder / "notes.txt");
          EXPECT_EQ (read.error, "") << what;
          // Without a tags column the reader reports the card as not learning. Marking all cards
          // of an untagged file as learning happens in the merge, which a test further down
          // covers.
          EXPECT_EQ (read.cards, std::vector<std::string> { note.cards[html ? 0 : 1] + (tags ? "L" : "") }) << what;
        }
}

TEST (TextReader, PicturesAreFoundBesideTheFileOrInItsPictureFolder)
{
  Folder folder;
  // The picture folder is named after the card file: cards.tsv goes with cards-pictures.
  fs::create_directory (folder / "cards-pictures");
  write_file (folder / "cards-pictures/a.png", png ("a"));
  write_file (folder / "b.png", png ("b"));
  write_file (folder / "cards.tsv", "1\t\tx<img src=\"a.png\">\n2\t\tx<img src=\"b.png\">\n3\t\tx<img src=\"cards-pictures/a.png\">\n");
  // Full paths are collected here, because read_cards keeps only the file name and would hide
  // which folder a picture was found in.
  std::vector<std::string> pictures;
  read_text_cards (folder / "cards.tsv", [&] (const ExchangeCard &card) {
    pictures.push_back (card.picture);
    return true;
  });
  // The first and third cards name the same picture in two ways, bare and with the folder in
  // front, and must end at the same path.
  EXPECT_EQ (pictures, (std::vector<std::string> { folder / "cards-pictures/a.png", folder / "b.png",
                                                   folder / "cards-pictures/a.png" }));
}

TEST (TextReader, RefusesWholeFilesWithAClearReason)
{
  Folder folder;
  // The bad bytes are on the third line, after two good ones, so the message proves that the lines
  // are counted and not just that the file is refused.
  write_file (folder / "latin1.tsv", "a\tb\tc\nd\te\tf\ng\t\xe9t\xe9\th\n");
  write_file (folder / "empty.tsv", "");
  // Not an empty file, but one with nothing after its header lines, which gets a message of its
  // own.
  write_file (folder / "headers.txt", "#separator:tab\n#html:true\n\n");
  write_file (folder / "long.tsv", "a\tb\tc\n" + std::string (10 << 20, 'x') + "\n");
  write_file (folder / "open-quote.csv", "a,b,c\nd,e,\"" + std::string (2 << 20, 'x'));
  // Nothing ever writes to this pipe. A reader that opened it in the ordinary blocking way would
  // wait forever, so a regression here shows as a test that hangs.
  ASSERT_EQ (mkfifo ((folder / "fifo.tsv").c_str (), 0600), 0);
  // File name and exact message. The empty name stands for the directory itself, whose message is
  // built from the last part of the temporary path.
  const std::pair<std::string, std::string> cases[] = {
    { "latin1.tsv", "Line 3 of latin1.tsv is not UTF-8 text, so the file is not imported." },
    { "empty.tsv", "empty.tsv is empty." },
    { "headers.txt", "headers.txt has no cards." },
    { "long.tsv", "Line 2 of long.tsv is longer than 1 MB, so the file is not imported." },
    { "open-quote.csv", "Line 2 of open-quote.csv is longer than 1 MB (a quote that is never closed?), so the file is not imported." },
    { "fifo.tsv", "fifo.tsv is not a regular file (a pipe or a device), so it cannot be imported." },
    { "", folder.path ().substr (folder.path ().rfind ('/') + 1) + " is a folder, not a file of cards." },
    { "missing.tsv", "Could not open missing.tsv: No such file or directory" },
  };
  for (const auto &[name, message] : cases)
    EXPECT_EQ (read_cards (name.empty () ? folder.path () : folder / name).error, message) << name;
}

TEST (CardText, ConvertsBothWays)
{
  EXPECT_EQ (escape_html ("a<b & \"c\"\nd"), "a&lt;b &amp; &quot;c&quot;<br>d");
  // Escaping and converting back must give the same text. "&amp; literally" is the telling one:
  // its ampersand has to be escaped again, or it would come back as a bare "&". The leading and
  // trailing spaces and the no-break space must survive too.
  for (const char *text : { "a<b & \"c\"\nd", "&amp; literally", "  spaced  ", "R&D <3", "\u00a0nbsp" })
    EXPECT_EQ (html_to_text (escape_html (text)), text);
  // Hexadecimal 732B and decimal 29483 are the same code point, so 猫 appears twice. "&lt;" must
  // end as a plain "<" and not be taken for the start of a tag.
  EXPECT_EQ (html_to_text ("<div>x</div>&#x732B;&#29483;&lt;"), "x猫猫<");
  // Only the first image is taken out. Tag and attribute names match in either case, another
  // attribute may come before the source, and the entity in the source is decoded. The second
  // image stays in the text as it was.
  const PictureReference cut = cut_picture_reference ("cat<IMG alt=x SRC=\"a&amp;b.png\">!<img src=\"c.png\">");
  EXPECT_EQ (cut.text, "cat!<img src=\"c.png\">");
  EXPECT_EQ (cut.src, "a&b.png");
  EXPECT_EQ (with_thousands (0), "0");
  EXPECT_EQ (with_thousands (999), "999");
  EXPECT_EQ (with_thousands (1943), "1,943");
  EXPECT_EQ (with_thousands (1234567), "1,234,567");
}

// Repeats the part until the text has at least the given number of bytes, so it may run over by up
// to one byte less than the part's length: "<img" for 10 bytes gives 12. The part must not be
// empty, or the loop would not end.
std::string
repeated (std::string_view part, std::size_t bytes)
{
  std::string text;
  text.reserve (bytes + part.size ());
  while (text.size () < bytes)
    text += part;
  return text;
}

// Texts that make a scan which starts again at every "<" or "&" go over the whole text each
// time: at this size that takes minutes, where one pass takes milliseconds.
TEST (CardText, TakesTimeInProportionToTheTextsLength)
{
  constexpr std::size_t size = 4 << 20;
  // No "<" here starts a tag, so the text comes back unchanged. Comparing inside EXPECT_TRUE keeps
  // a failure from printing megabytes, which EXPECT_EQ would do.
  const std::string lts = repeated ("<", size) + ">x";
  EXPECT_TRUE (html_to_text (lts) == lts);
  const std::string amps = repeated ("&", size) + ";";
  EXPECT_TRUE (html_to_text (amps) == amps);
  // The second text opens an image tag whose quoted source is never closed. Neither text counts as
  // a picture reference, so it stays whole and the source is empty.
  for (const std::string &imgs : { repeated ("<img", size) + ">x", "<img src=\"a" + repeated ("<img", size) + ">x" })
    {
      const PictureReference cut = cut_picture_reference (imgs);
      EXPECT_TRUE (cut.text == imgs);
      EXPECT_TRUE (cut.src.empty ());
    }
}

TEST (TextReader, ALongLineOfTagsIsReadInOnePass)
{
  Folder folder;
  // The 64 bytes left free hold what repeated may run over (at most 3), the ">" and the other two
  // fields, so the line stays under the reader's limit and is not refused for its length.
  const std::string word = repeated ("<img", max_record_bytes - 64) + ">";
  write_file (folder / "tags.tsv", "#separator:tab\n" + word + "\tx\ty\n");
  const Read read = read_cards (folder / "tags.tsv");
  EXPECT_EQ (read.error, "");
  EXPECT_TRUE (read.cards == std::vector<std::string> { word + "|x|y||" });
}

// A card store of its own in a folder of its own, with its picture folder.
class Store
{
public:
  Store ()
  {
    // The table must exist before its index is made, and both before add_cards or a merge uses the
    // store.
    db_ = kf::open_card_database_at (folder_ / "cards.db");
    kf::create_cards_table (db_.get ());
    kf::create_word_index (db_.get ());
    fs::create_directory (folder_ / "images");
  }
  // The scratch folder is only named here, not created, so an import or export that needs it has
  // to make it.
  StorePaths paths () const { return { folder_ / "cards.db", folder_ / "images/", folder_ / "scratch" }; }
  MergeTarget target () const { return { folder_ / "cards.db", folder_ / "images/" }; }
  // Borrowed: the connection stays owned by the store and is valid as long as the store lives.
  sqlite3 *db () const { return db_.get (); }
  // "word|reading|translation|is_learning|imagename" in the order of the ids.
  std::vector<std::string> cards () const
  {
    // The order of the ids keeps existing cards ahead of those a merge adds. A card without a
    // picture shows "NULL" in the last place.
    return kf_test::rows (db (), "SELECT hieroglyph, reading, translation, is_learning, imagename FROM cards ORDER BY id");
  }
  std::vector<std::string> pictures () const
  {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator (folder_ / "images"))
      names.push_back (entry.path ().filename ().string ());
    // A directory is listed in no particular order, so the names are sorted to be comparable.
    std::sort (names.begin (), names.end ());
    return names;
  }
  std::string image (const std::string &name) const { return folder_ / ("images/" + name); }

private:
  // Must stay declared before the connection. Members are destroyed in reverse order, so the
  // database is closed first and its directory is deleted afterwards.
  Folder folder_;
  kf::Connection db_;
};

// Joins the reader to the merge as the import does for text: the merge calls the given function
// with its own receiver, and the reader hands each card to that receiver. The merge is given
// paths, not the fixture's connection. By default nothing cancels it.
std::variant<MergeSummary, ExchangeError>
merge_file (const Store &store, const std::string &path, const std::function<bool ()> &cancelled = [] { return false; })
{
  return merge_cards (store.target (), [&] (const EachCard &each) { return read_text_cards (path, each); }, cancelled);
}

// Gives one string for either outcome. The "error: " in front keeps a failure from being mistaken
// for a summary.
std::string
summary_of (const std::variant<MergeSummary, ExchangeError> &merged)
{
  if (auto *error = std::get_if<ExchangeError> (&merged))
    return "error: " + error->message;
  return summary_text (std::get<MergeSummary> (merged));
}

// Builds the name under which a merge stores a picture: the SHA-256 of its bytes in hexadecimal,
// then the extension. Equal bytes with the same extension therefore share one file. The digest is
// copied into the string before g_autofree releases it.
std::string
digest_name (const std::string &bytes, const char *extension)
{
  g_autofree char *digest = g_compute_checksum_for_data (G_CHECKSUM_SHA256, reinterpret_cast<const guchar *> (bytes.data ()),
                                                         bytes.size ());
  return std::string (digest) + extension;
}

TEST (Merge, KeepsTheLearnersCardsAndOnlyAddsToThem)
{
  Store store;
  // The three cards cover the cases of a word that is already there: without a picture, with one,
  // and already being learnt.
  kf_test::add_cards (store.db (), { { "猫", "ねこ", "my cat", "0", std::nullopt },
                                     { "犬", "いぬ", "my dog", "0", "dog-own.png" },
                                     { "鳥", "とり", "bird", "1", std::nullopt } });
  Folder files;
  write_file (files / "cat.png", png ("cat"));
  write_file (files / "dog.png", png ("dog"));
  write_file (files / "notes.png", "plain text, no picture");
  write_file (files / "in.txt",
              "#columns:Word\tReading\tMeaning\tPicture\tTags\n"
              "猫\tneko\tcat\tcat.png\t\n"   // there: keeps its texts, gets the picture
              "犬\tinu\tdog\tdog.png\tlearning\n"  // there with a picture: keeps it, learns
              "鳥\ttori\tbird\t\t\n"       // a flag is never switched off
              "魚\tさかな\tfish\tnotes.png\tlearning\n"  // not a picture: kept without it
              "馬\tうま\thorse\tgone.png\t\n"   // missing: kept without it
              "lonely\n");
  EXPECT_EQ (summary_of (merge_file (store, files / "in.txt")),
             "Imported 5 cards: 2 new, 3 already there (1 got a picture). 1 line skipped. 2 pictures were missing or not a picture.\n"
             "line 7: only one field\n"
             "line 5: notes.png is not a picture\n"
             "line 6: picture gone.png not found");
  const std::string cat = digest_name (png ("cat"), ".png");
  EXPECT_EQ (store.cards (), (std::vector<std::string> { "猫|ねこ|my cat|0|" + cat, "犬|いぬ|my dog|1|dog-own.png",
                                                         "鳥|とり|bird|1|NULL", "魚|さかな|fish|1|NULL",
                                                         "馬|うま|horse|0|NULL" }));
  // The dog's new picture was not used, so it must not be left in the store either.
  EXPECT_EQ (store.pictures (), std::vector<std::string> { cat });
  EXPECT_EQ (read_file (store.image (cat)), png ("cat"));
}

// A card file names only files inside its own folder (its pictures' folder and every folder
// below included), and only what decodes as a picture is stored: a shared deck must not carry a
// learner's other files into the store, and from there beside the next export.
TEST (Merge, TakesOnlyPicturesInsideTheFilesFolderThatDecode)
{
  Folder root;
  fs::create_directories (root / "private");
  fs::create_directories (root / "deck/cards-pictures/old");
  fs::create_directories (root / "deck/sub");
  write_file (root / "private/secret.png", png ("secret"));
  write_file (root / "private/notes.xml", "<?xml version=\"1.0\"?><notes>my bank</notes>");
  write_file (root / "deck/notes.xml", "<?xml version=\"1.0\"?><notes>the deck's</notes>");
  // Starts with the eight bytes of the PNG signature, so a check of the first bytes alone would
  // accept it.
  write_file (root / "deck/fake.png", std::string ("\x89PNG\r\n\x1a\n", 8) + "and no picture after it");
  write_file (root / "deck/cards-pictures/old/deep.png", png ("deep"));
  write_file (root / "deck/sub/beside.png", png ("beside"));
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                          "<rect width=\"4\" height=\"4\"/></svg>\n";
  write_file (root / "deck/drawn.svg", svg);
  fs::create_symlink (root / "private/secret.png", root / "deck/out.png");
  // A relative link is resolved from the folder it lies in, so this one leads from
  // deck/cards-pictures up two levels to private. The card file can then name a path that looks as
  // if it stayed inside.
  fs::create_symlink ("../../private", root / "deck/cards-pictures/away");
  // The counterpart of out.png: a link whose target lies inside the deck is accepted, so links are
  // judged by where they lead.
  fs::create_symlink ("sub/beside.png", root / "deck/in.png");
  const std::string absolute = root / "private/secret.png";
  // Cards 1 to 9 try ways out of the folder or name something that is no picture. Card 8 goes from
  // old up to cards-pictures, deck and the root, then into private. Card 9 uses the fourth column
  // instead of a tag, so both ways of naming a picture pass the same check. Cards 10 to 13 must
  // keep theirs.
  write_file (root / "deck/cards.txt", "1\t\tx<img src=\"../private/secret.png\">\n"
                                       "2\t\tx<img src=\"" + absolute + "\">\n"
                                       "3\t\tx<img src=\"out.png\">\n"
                                       "4\t\tx<img src=\"notes.xml\">\n"
                                       "5\t\tx<img src=\"fake.png\">\n"
                                       "6\t\tx<img src=\"cards-pictures/away/secret.png\">\n"
                                       "7\t\tx<img src=\"away/notes.xml\">\n"  // found in the pictures' folder
                                       "8\t\tx<img src=\"cards-pictures/old/../../../private/secret.png\">\n"
                                       "9\tr\tt\t" + root / "private/notes.xml" + "\n"
                                       "10\t\tx<img src=\"old/deep.png\">\n"
                                       "11\t\tx<img src=\"sub/beside.png\">\n"
                                       "12\t\tx<img src=\"in.png\">\n"
                                       "13\t\tx<img src=\"drawn.svg\">\n");
  Store store;
  // All nine refused pictures are counted, but only the first five are listed. A refused picture
  // does not cost the card, so all 13 are imported.
  EXPECT_EQ (summary_of (merge_file (store, root / "deck/cards.txt")),
             "Imported 13 cards: 13 new, 0 already there (0 got a picture). 0 lines skipped. "
             "9 pictures were missing or not a picture.\n"
             "line 1: picture ../private/secret.png is not in the file's folder\n"
             "line 2: picture " + absolute + " is not in the file's folder\n"
             "line 3: picture out.png is not in the file's folder\n"
             "line 4: notes.xml is not a picture\n"
             "line 5: fake.png is not a picture");
  const std::string deep = digest_name (png ("deep"), ".png"), beside = digest_name (png ("beside"), ".png");
  const std::string drawn = digest_name (svg, ".svg");
  std::vector<std::string> want;
  // The first eight cards arrive without a picture. Their learning flag is 1 because the file
  // carries no learning tag.
  for (int n = 1; n <= 8; ++n)
    want.push_back (std::to_string (n) + "||x|1|NULL");
  want.insert (want.end (),
               { "9|r|t|1|NULL", "10||x|1|" + deep, "11||x|1|" + beside, "12||x|1|" + beside, "13||x|1|" + drawn });
  EXPECT_EQ (store.cards (), want);
  // Three files for four cards: 11 and 12 reach the same bytes, one directly and one through the
  // link, and share a single digest name.
  std::vector<std::string> stored { deep, beside, drawn };
  std::sort (stored.begin (), stored.end ());
  EXPECT_EQ (store.pictures (), stored);
}

TEST (Merge, AFileWithoutTheLearningTagMarksAllItsCardsAsLearning)
{
  Store store;
  // 猫 is in the file and 他 is not, so the test shows that the flag is set on the file's cards and
  // not across the whole store.
  kf_test::add_cards (store.db (), { { "猫", "ねこ", "cat", "0", std::nullopt }, { "他", "た", "other", "0", std::nullopt } });
  Folder files;
  write_file (files / "in.tsv", "猫\tねこ\tcat\n犬\tいぬ\tdog\n");
  EXPECT_EQ (summary_of (merge_file (store, files / "in.tsv")),
             "Imported 2 cards: 1 new, 1 already there (0 got a picture). 0 lines skipped.");
  EXPECT_EQ (store.cards (), (std::vector<std::string> { "猫|ねこ|cat|1|NULL", "他|た|other|0|NULL", "犬|いぬ|dog|1|NULL" }));
}

TEST (Merge, AFailedOrCancelledImportLeavesTheStoreAndItsPicturesAsBefore)
{
  Folder files;
  write_file (files / "a.png", png ("a"));
  write_file (files / "b.png", png ("b"));
  const std::string kept = png ("kept");
  write_file (files / "kept.png", kept);
  // Three good cards come first, so by the fourth line the merge has already changed an existing
  // card, added new ones and met pictures. All of that has to be undone.
  const std::string body = "old\t\tx<img src=\"a.png\">\nnew\t\ty<img src=\"b.png\">\nsame\t\tz<img src=\"kept.png\">\n";
  write_file (files / "broken.tsv", body + "bad\t\xff\tline\n");
  write_file (files / "fine.tsv", body + "more\t\tw\n");
  for (const char *how : { "failed", "cancelled" })
    {
      Store store;
      // A picture already in the store, which this import uses too, stays.
      write_file (store.image (digest_name (kept, ".png")), kept);
      kf_test::add_cards (store.db (), { { "old", "", "old", "0", std::nullopt } });
      const auto before = store.cards ();
      // Counts how often the merge asks whether to stop. The answer is yes on the fourth question
      // only and no again after it, so the merge must act on the first yes.
      int seen = 0;
      const bool cancel = std::string (how) == "cancelled";
      const auto merged = merge_file (store, files / (cancel ? "fine.tsv" : "broken.tsv"),
                                      [&] { return cancel && ++seen == 4; });
      EXPECT_EQ (summary_of (merged), cancel ? "error: Cancelled"
                                             : "error: Line 4 of broken.tsv is not UTF-8 text, so the file is not imported.")
        << how;
      EXPECT_EQ (store.cards (), before) << how;
      // The pictures of the first two cards must be gone, while the one that was there before
      // stays, although the import refers to the same digest name. Undoing may remove only files
      // that this import added.
      EXPECT_EQ (store.pictures (), std::vector<std::string> { digest_name (kept, ".png") }) << how;
    }
}

// Cancel is asked for at the first progress report, inside a line much longer than a block of
// the reading: nothing after that block is read.
TEST (Files, ACancelIsAnsweredInsideALongLine)
{
  Folder files;
  // The line stays just under the record limit, so the import ends because of the cancel and not
  // because the line is too long.
  write_file (files / "long.tsv", "猫\tねこ\t" + std::string (max_record_bytes - 64, 'x') + "\n犬\tいぬ\tdog\n");
  Store store;
  std::atomic<bool> cancelled { false };
  std::vector<double> reported;
  // The callback sets the flag that the import itself watches, so the request arrives from within
  // the running import.
  const auto outcome = import_card_file (files / "long.tsv", store.paths (), [&] (double done) {
    reported.push_back (done);
    cancelled = true;
  }, cancelled);
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (outcome));
  EXPECT_EQ (std::get<ExchangeError> (outcome).message, "Cancelled");
  // A second report would mean that another block was read after the cancel. The value below 0.1
  // shows that the stop came early in the file.
  ASSERT_EQ (reported.size (), 1u);
  EXPECT_LT (reported[0], 0.1);
  EXPECT_TRUE (store.cards ().empty ());
}

// The round trip through our own files into an empty store: every text and picture byte for
// byte, but for the white space around a text, which is no part of a field when read; and the
// learning flag where the format carries the tag.
TEST (Files, ExportThenImportIntoAnEmptyStoreKeepsEveryCard)
{
  const std::string cat = png ("cat picture"), dog = png ("dog picture");
  for (const char *format : { "cards.tsv", "cards.txt" })
    {
      Store from;
      write_file (from.image ("cat.png"), cat);
      write_file (from.image ("dog.jpeg"), dog);
      // The rows cover what the formats find hard: line breaks, quotes, markup and entities in the
      // text, empty fields, separators, outer spaces and a "<br>" that is meant as text. Two cards
      // share cat.png.
      kf_test::add_cards (from.db (), {
        { "猫", "ねこ", "cat", "1", "cat.png" },
        { "犬", "いぬ", "dog\nhound", "0", "dog.jpeg" },
        { "\"quoted\" word", "", "a \"b\" & <c> &amp;", "1", std::nullopt },
        { "no translation", "よみ", "", "0", "cat.png" },
        { "empty both", "", "", "0", std::nullopt },
        { "  spaced ", " r ", "t, with; separators ", "1", std::nullopt },
        { "画像", "がぞう", "<br> in text", "0", std::nullopt },
      });
      Folder out;
      const std::atomic<bool> no { false };
      const auto exported = export_card_file (out / format, from.paths (), {}, no);
      // The text after << is evaluated only when the assertion fails. That matters here, since
      // std::get would throw on an outcome that holds no error.
      ASSERT_TRUE (std::holds_alternative<FileOutcome> (exported)) << std::get<ExchangeError> (exported).message;
      EXPECT_EQ (std::get<FileOutcome> (exported).summary, std::string ("Exported 7 cards (3 with a picture) to ") + format + ".");
      EXPECT_EQ (read_file (out / "cards-pictures/cat.png"), cat);
      // Anki's media folder is flat: its text file names the picture alone.
      EXPECT_NE (read_file (out / format).find (std::string ("<img src=\"") + (std::string (format) == "cards.txt" ? "" : "cards-pictures/")
                                                + "cat.png\">"),
                 std::string::npos)
        << format;

      Store to;
      const auto imported = import_card_file (out / format, to.paths (), {}, no);
      ASSERT_TRUE (std::holds_alternative<FileOutcome> (imported)) << std::get<ExchangeError> (imported).message;
      const bool tags = std::string (format) == "cards.txt";
      // The names change on the way: cat.png comes back under the digest of its bytes. The
      // extension is kept, so .jpeg does not turn into .jpg.
      const std::string cat_name = digest_name (cat, ".png"), dog_name = digest_name (dog, ".jpeg");
      // A line break typed as "<br>" comes back as one in the plain format, which has no
      // other way to write a line break.
      EXPECT_EQ (to.cards (), (std::vector<std::string> {
        "猫|ねこ|cat|1|" + cat_name,
        "犬|いぬ|dog\nhound|" + std::string (tags ? "0" : "1") + "|" + dog_name,
        "\"quoted\" word||a \"b\" & <c> &amp;|1|NULL",
        "no translation|よみ||" + std::string (tags ? "0" : "1") + "|" + cat_name,
        "empty both|||" + std::string (tags ? "0" : "1") + "|NULL",
        "spaced|r|t, with; separators|1|NULL",
        "画像|がぞう|" + std::string (tags ? "<br> in text" : "\n in text") + "|" + std::string (tags ? "0" : "1") + "|NULL",
      })) << format;
      EXPECT_EQ (read_file (to.image (cat_name)), cat) << format;
      EXPECT_EQ (read_file (to.image (dog_name)), dog) << format;
    }
}

// Our own .txt and .cards say that their tag "learning" tells every card's flag, so cards that
// are not being learnt come back so even when none is; a file without that line or the tag
// still marks every card as learning, and so does our plain .tsv, which carries no flag.
TEST (Files, OurOwnExportKeepsTheLearningFlagWhenNoCardIsLearnt)
{
  // Format and the flag expected after the round trip. Both cards start with 0, so a 1 for .tsv
  // comes from the merge's rule for files without tags.
  for (const auto &[format, learning] : { std::pair<const char *, const char *> { "cards.txt", "0" },
                                          { "cards.cards", "0" }, { "cards.tsv", "1" } })
    {
      Store from;
      kf_test::add_cards (from.db (), { { "猫", "ねこ", "cat", "0", std::nullopt }, { "犬", "いぬ", "dog", "0", std::nullopt } });
      Folder out;
      const std::atomic<bool> no { false };
      ASSERT_TRUE (std::holds_alternative<FileOutcome> (export_card_file (out / format, from.paths (), {}, no))) << format;
      Store to;
      const auto imported = import_card_file (out / format, to.paths (), {}, no);
      ASSERT_TRUE (std::holds_alternative<FileOutcome> (imported)) << std::get<ExchangeError> (imported).message;
      EXPECT_EQ (to.cards (), (std::vector<std::string> { std::string ("猫|ねこ|cat|") + learning + "|NULL",
                                                          std::string ("犬|いぬ|dog|") + learning + "|NULL" }))
        << format;
    }
  // The first file has the header line but no tags, the second a tags column that is empty. Only
  // the header line makes a missing tag mean "not learning".
  for (const auto &[text, learning] : { std::pair<const char *, const char *> { "#learning tag:complete\n猫\tねこ\tcat\n", "0" },
                                        { "#separator:tab\n#html:true\n#tags column:4\n猫\tねこ\tcat\t\n", "1" } })
    {
      Folder files;
      write_file (files / "in.txt", text);
      Store store;
      ASSERT_TRUE (std::holds_alternative<MergeSummary> (merge_file (store, files / "in.txt"))) << text;
      EXPECT_EQ (store.cards (), std::vector<std::string> { std::string ("猫|ねこ|cat|") + learning + "|NULL" }) << text;
    }
}

TEST (Files, TheTsvExportIsOneCardALineWithNoLineMnemosyneRefuses)
{
  Store from;
  // A translation of white space only (a tab, an ideographic space) would be stripped with the
  // line's end: it goes as an empty one; one that only ends in spaces keeps them.
  kf_test::add_cards (from.db (), { { "a\tb", "", "", "0", std::nullopt }, { "", "r", "t", "0", std::nullopt },
                                    { "空", "くう", " \t ", "0", std::nullopt }, { "間", "", "\u3000", "0", std::nullopt },
                                    { "末", "", "end  ", "0", std::nullopt } });
  Folder out;
  const std::atomic<bool> no { false };
  ASSERT_TRUE (std::holds_alternative<FileOutcome> (export_card_file (out / "x.tsv", from.paths (), {}, no)));
  // A tab inside a word becomes a space, as it would split the field. An empty word or translation
  // is written as "&nbsp;", while an empty reading is left empty.
  EXPECT_EQ (read_file (out / "x.tsv"), "a b\t\t&nbsp;\n&nbsp;\tr\tt\n空\tくう\t&nbsp;\n間\t\t&nbsp;\n末\t\tend  \n");
}

// Our reader takes lines at the top of a text file that start with "#" for its header: a first
// card whose word starts so is written so that it still comes back.
TEST (Files, AFirstWordThatStartsWithAHashComesBack)
{
  // In the .tsv only the first word is quoted, because #2 no longer stands at the top of the file.
  // The .txt writes the hash as an entity in both cards.
  for (const auto &[format, written] : { std::pair<const char *, const char *> { "cards.tsv", "\"#1\"\tいち\tone\n#2\tに\ttwo\n" },
                                         { "cards.txt", "&#35;1\tいち\tone\t\tlearning\n&#35;2\tに\ttwo\t\t\n" } })
    {
      Store from;
      kf_test::add_cards (from.db (), { { "#1", "いち", "one", "1", std::nullopt }, { "#2", "に", "two", "0", std::nullopt } });
      Folder out;
      const std::atomic<bool> no { false };
      ASSERT_TRUE (std::holds_alternative<FileOutcome> (export_card_file (out / format, from.paths (), {}, no)));
      const std::string text = read_file (out / format);
      // Compares only the end of the file, since header lines may come before the cards. The
      // minimum keeps the start position from wrapping below zero when the file is shorter than
      // expected; the comparison then fails in the ordinary way.
      EXPECT_EQ (text.substr (text.size () - std::min (text.size (), std::string (written).size ())), written) << format;
      Store to;
      ASSERT_TRUE (std::holds_alternative<FileOutcome> (import_card_file (out / format, to.paths (), {}, no)));
      const bool tags = std::string (format) == "cards.txt";
      EXPECT_EQ (to.cards (), (std::vector<std::string> { "#1|いち|one|1|NULL", std::string ("#2|に|two|") + (tags ? "0" : "1") + "|NULL" }))
        << format;
    }
}

TEST (Files, ACancelledOrRefusedExportLeavesNoFile)
{
  Store from;
  write_file (from.image ("cat.png"), png ("cat"));
  kf_test::add_cards (from.db (), { { "猫", "ねこ", "cat", "1", "cat.png" } });
  Folder out;
  // The flag is set before the export starts, so it has to be noticed without any card being
  // written out.
  const std::atomic<bool> yes { true };
  const auto cancelled = export_card_file (out / "x.tsv", from.paths (), {}, yes);
  EXPECT_EQ (std::get<ExchangeError> (cancelled).message, "Cancelled");
  const std::atomic<bool> no { false };
  const auto unknown = export_card_file (out / "x.pdf", from.paths (), {}, no);
  EXPECT_EQ (std::get<ExchangeError> (unknown).message, "Unknown card file format \".pdf\" of x.pdf: use .tsv, .txt or .cards.");
  // Covers both refusals above: neither the cancelled nor the unknown format may leave a file, not
  // even a partial one.
  EXPECT_TRUE (fs::is_empty (out.path ()));

  fs::create_directory (out / "folder.tsv");
  const auto folder = export_card_file (out / "folder.tsv", from.paths (), {}, no);
  EXPECT_EQ (std::get<ExchangeError> (folder).message, "folder.tsv is a folder.");
  // The pictures' folder cannot be made: the file written so far goes again.
  write_file (out / "y-pictures", "in the way");
  const auto blocked = export_card_file (out / "y.txt", from.paths (), {}, no);
  EXPECT_EQ (std::get<ExchangeError> (blocked).message, "Could not make the folder y-pictures: File exists");
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator (out.path ()))
    left.push_back (entry.path ().filename ().string ());
  std::sort (left.begin (), left.end ());
  // y.txt is gone again, while the folder and the file that stood in the way are left alone.
  EXPECT_EQ (left, (std::vector<std::string> { "folder.tsv", "y-pictures" }));
}

TEST (ScratchFolder, AStartRemovesOnlyWhatNoImportHolds)
{
  Folder home;
  const std::string base = home / "import-scratch";
  // Optional, so that the test can end the hold at a chosen moment while the directories around it
  // live on.
  std::optional<ScratchFolder> held;
  {
    auto made = ScratchFolder::make (base);
    ASSERT_TRUE (std::holds_alternative<ScratchFolder> (made)) << std::get<ExchangeError> (made).message;
    // The folder is moved out of the result, which is destroyed at the end of this block. The
    // moved-from object must not take the directory with it.
    held.emplace (std::move (std::get<ScratchFolder> (made)));
  }
  write_file (held->path () + "/collection.sqlite", "being read");
  // What an import stopped by Ctrl+C leaves: its folder, a file in it, nothing holding it.
  fs::create_directories (base + "/import-left/entries");
  write_file (base + "/import-left/entries/0", "unpacked");
  // A plain file directly in the base folder belongs to no import, so it is cleared away as well.
  write_file (base + "/stray", "x");

  remove_abandoned_scratch (base);
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator (base))
    left.push_back (entry.path ().string ());
  // Only the held folder is left, and the check after this one shows that its content was not
  // touched.
  EXPECT_EQ (left, std::vector<std::string> { held->path () });
  EXPECT_EQ (read_file (held->path () + "/collection.sqlite"), "being read");

  // The path is copied first, because the object that knows it is gone after the reset.
  const std::string path = held->path ();
  held.reset ();
  EXPECT_FALSE (fs::exists (path));
  // A base folder that does not exist is no error: the call just has to return without throwing.
  remove_abandoned_scratch (home / "never-made");
}

}  // namespace
