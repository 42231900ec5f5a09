// Romaji typed into the card quiz's answer: the converter's spellings, the answer entry's edits
// key by key, in the middle and pasted, settling on Enter, and kana compared across scripts. The
// spellings are checked against the reference converter in tests/oracles; these cases pin what
// a learner meets first and what the entry adds to the converter.
#include "romaji_input.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kf::RomajiEnd;

std::string
pending (const std::string &romaji)
{
  return kf::romaji_to_kana (romaji, { .end = RomajiEnd::pending });
}

std::string
settled (const std::string &romaji)
{
  return kf::romaji_to_kana (romaji, { .end = RomajiEnd::settled });
}

// An entry's text and cursor, edited as the answer entry edits itself.
struct Entry
{
  std::string text;
  std::size_t cursor = 0;

  std::size_t byte_at (std::size_t chars) const
  {
    chars = std::min (chars, static_cast<std::size_t> (g_utf8_strlen (text.c_str (), -1)));
    return g_utf8_offset_to_pointer (text.c_str (), static_cast<glong> (chars)) - text.c_str ();
  }

  // `inserted` goes in at the cursor, as a key, a paste or a drop puts it.
  Entry &insert (const std::string &inserted)
  {
    const kf::RomajiReplacement r = kf::romaji_insertion (text, cursor, inserted);
    EXPECT_LE (r.start, cursor) << "the text after the cursor is never replaced";
    text = text.substr (0, byte_at (r.start)) + r.text + text.substr (byte_at (cursor));
    cursor = r.start + static_cast<std::size_t> (g_utf8_strlen (r.text.c_str (), -1));
    return *this;
  }

  // Each character of `keys` as a key of its own.
  Entry &type (const std::string &keys)
  {
    for (const char *p = keys.c_str (); *p != '\0'; p = g_utf8_next_char (p))
      insert (std::string (p, static_cast<std::size_t> (g_utf8_next_char (p) - p)));
    return *this;
  }
};

TEST (RomajiToKana, TheSpellingsALearnerTypesFirst)
{
  struct Case
  {
    const char *romaji, *settled, *pending;
  };
  const Case cases[] = {
    { "neko", "ねこ", "ねこ" },
    { "n", "ん", "n" },             // ん or the start of な: the next key decides
    { "nn", "ん", "んn" },           // one ん; its second n may yet start a syllable
    { "n'", "ん", "ん" },
    { "shin'ya", "しんや", "しんや" },
    { "nya", "にゃ", "にゃ" },
    { "kka", "っか", "っか" },
    { "kk", "kk", "kk" },           // no っ before it has a syllable to stand before
    { "gakkou", "がっこう", "がっこう" },
    { "maccha", "まっちゃ", "まっちゃ" },
    { "ra-men", "らーめん", "らーめn" },
    { "RAMEN", "ラメン", "ラメN" },  // capitals give katakana
    { "Ramen", "らめん", "らめn" },  // a syllable in mixed case is hiragana
    { "raMEN", "らメン", "らメN" },
    { "xtu", "っ", "っ" },
    { "ltsu", "っ", "っ" },
    { "xya", "ゃ", "ゃ" },
    { "lyo", "ょ", "ょ" },
    { "xa", "ぁ", "ぁ" },
    { "xwa", "ゎ", "ゎ" },
    { "kyoto", "きょと", "きょと" },
    { "fairu", "ふぁいる", "ふぁいる" },
    { "vu", "ゔ", "ゔ" },
    { "VU", "ヴ", "ヴ" },
    { "thi", "てぃ", "てぃ" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.romaji);
      EXPECT_EQ (settled (c.romaji), c.settled);
      EXPECT_EQ (pending (c.romaji), c.pending);
    }
}

// A learner of Hepburn doubles the n of ん before a syllable in n (minna); one used to an input
// method doubles it anywhere (honn). Both are read as they mean it.
TEST (RomajiToKana, NnBeforeAVowelOrAYIsNAndTheNSyllableAndOneNElsewhere)
{
  struct Case
  {
    const char *romaji, *settled, *pending;
  };
  const Case cases[] = {
    { "minna", "みんな", "みんな" },
    { "konnichiwa", "こんにちわ", "こんにちわ" },
    { "onna", "おんな", "おんな" },
    { "konnyaku", "こんにゃく", "こんにゃく" },
    { "minn", "みん", "みんn" },          // the second n waits for the next letter
    { "minny", "みんy", "みんny" },
    { "honn", "ほん", "ほんn" },          // at the end: one ん
    { "shinnbunn", "しんぶん", "しんぶんn" },  // before a consonant: one ん
    { "honnya", "ほんにゃ", "ほんにゃ" },
    { "onnna", "おんな", "おんな" },      // nnn before a vowel: ん and the syllable
    { "nnn", "ん", "んn" },
    { "onn'na", "おんな", "おんな" },     // the apostrophe goes with the n it ends
    { "kon'nichiwa", "こんにちわ", "こんにちわ" },
    { "n'n", "ん", "んn" },              // an n after any ん starts a syllable or is silent
    { "MINNA", "ミンナ", "ミンナ" },
    { "HONN", "ホン", "ホンN" },
    { "Minna", "みんな", "みんな" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.romaji);
      EXPECT_EQ (settled (c.romaji), c.settled);
      EXPECT_EQ (pending (c.romaji), c.pending);
    }
}

// Hepburn writes the っ before ch as a t.
TEST (RomajiToKana, TchIsSmallTsuAndChi)
{
  struct Case
  {
    const char *romaji, *settled, *pending;
  };
  const Case cases[] = {
    { "matcha", "まっちゃ", "まっちゃ" }, { "tchi", "っち", "っち" },    { "tchu", "っちゅ", "っちゅ" },
    { "tcho", "っちょ", "っちょ" },      { "tche", "っちぇ", "っちぇ" },  { "TCHA", "ッチャ", "ッチャ" },
    { "Matcha", "まっちゃ", "まっちゃ" }, { "tch", "tch", "tch" },      { "matc", "まtc", "まtc" },
    { "tca", "tか", "tか" },             // only before ch is the t a っ
    { "ttcha", "tっちゃ", "tっちゃ" },    // one っ only, as "kkka"
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.romaji);
      EXPECT_EQ (settled (c.romaji), c.settled);
      EXPECT_EQ (pending (c.romaji), c.pending);
    }
}

TEST (RomajiToKana, HepburnKunreiAndNihonShikiSpellTheSameSigns)
{
  const std::vector<std::vector<const char *>> same = {
    { "shi", "si" },  { "chi", "ti" }, { "tsu", "tu" }, { "fu", "hu" },  { "ji", "zi" },
    { "sha", "sya" }, { "shu", "syu" }, { "sho", "syo" }, { "cha", "tya", "cya" },
    { "ja", "zya", "jya" }, { "ju", "zyu", "jyu" }, { "wo", "wo" }, { "ka", "ca" },
  };
  for (const auto &spellings : same)
    for (const char *spelling : spellings)
      {
        SCOPED_TRACE (spelling);
        EXPECT_EQ (settled (spelling), settled (spellings[0]));
        EXPECT_NE (settled (spelling), spelling) << "a sign, not letters";
      }
}

TEST (RomajiToKana, LettersThatSpellNothingStayLetters)
{
  EXPECT_EQ (settled ("q"), "q");
  EXPECT_EQ (settled ("'"), "'");
  EXPECT_EQ (settled ("tca"), "tか");
  EXPECT_EQ (settled ("kkka"), "kkか");  // one っ only
  // The usual converters give such letters in lower case; the entry keeps them as typed.
  EXPECT_EQ (settled ("CD"), "cd");
  EXPECT_EQ (kf::romaji_to_kana ("CD", { .keeps_letter_case = true }), "CD");
  EXPECT_EQ (kf::romaji_to_kana ("Kt", { .end = RomajiEnd::pending, .keeps_letter_case = true }), "Kt");
  // Anything else splits the text and is copied; only the last run can still be waiting.
  EXPECT_EQ (pending ("hon 1n"), "ほん 1n");
}

TEST (RomajiEntry, KeyByKeyTheLettersBecomeKanaAsSoonAsTheySpellOne)
{
  struct Step
  {
    const char *key, *text;
  };
  const std::vector<std::vector<Step>> sequences = {
    { { "n", "n" }, { "e", "ね" }, { "k", "ねk" }, { "o", "ねこ" } },
    { { "n", "n" }, { "n", "んn" }, { "a", "んな" } },  // the second n waits for what follows
    { { "m", "m" }, { "i", "み" }, { "n", "みn" }, { "n", "みんn" }, { "a", "みんな" } },
    { { "h", "h" }, { "o", "ほ" }, { "n", "ほn" }, { "n", "ほんn" }, { "k", "ほんk" }, { "a", "ほんか" } },
    { { "n", "n" }, { "n", "んn" }, { "n", "んn" }, { "a", "んな" } },
    { { "n", "n" }, { "n", "んn" }, { "y", "んny" }, { "a", "んにゃ" } },
    { { "n", "n" }, { "n", "んn" }, { "'", "ん" }, { "a", "んあ" } },
    { { "t", "t" }, { "c", "tc" }, { "h", "tch" }, { "a", "っちゃ" } },
    { { "n", "n" }, { "y", "ny" }, { "a", "にゃ" } },
    { { "n", "n" }, { "'", "ん" }, { "y", "んy" }, { "a", "んや" } },
    { { "n", "n" }, { "k", "んk" }, { "a", "んか" } },
    { { "k", "k" }, { "k", "kk" }, { "a", "っか" } },
    { { "k", "k" }, { "k", "kk" }, { "y", "kky" }, { "o", "っきょ" } },
    { { "r", "r" }, { "a", "ら" }, { "-", "らー" }, { "m", "らーm" }, { "e", "らーめ" }, { "n", "らーめn" } },
    { { "R", "R" }, { "A", "ラ" }, { "M", "ラM" }, { "E", "ラメ" }, { "N", "ラメN" } },
    { { "x", "x" }, { "t", "xt" }, { "u", "っ" } },
    { { "h", "h" }, { "o", "ほ" }, { "n", "ほn" }, { " ", "ほん " } },  // any other key settles the n
    { { "n", "n" }, { "1", "ん1" } },
    { { "K", "K" }, { "t", "Kt" }, { "a", "Kた" } },
  };
  for (const auto &steps : sequences)
    {
      Entry entry;
      std::string keys;
      for (const Step &step : steps)
        {
          keys += step.key;
          SCOPED_TRACE ("typed " + keys);
          entry.type (step.key);
          EXPECT_EQ (entry.text, step.text);
          EXPECT_EQ (entry.cursor, static_cast<std::size_t> (g_utf8_strlen (step.text, -1)));
        }
    }
}

TEST (RomajiEntry, TheCursorInTheMiddleConvertsOnlyWhatIsTypedThere)
{
  Entry entry { "ねこ", 1 };
  entry.type ("k");
  EXPECT_EQ (entry.text, "ねkこ");
  entry.type ("a");
  EXPECT_EQ (entry.text, "ねかこ");
  EXPECT_EQ (entry.cursor, 2u);

  // Letters after the cursor are not read: they wait where they are.
  Entry waiting { "ほn", 1 };
  waiting.type ("ka");
  EXPECT_EQ (waiting.text, "ほかn");
  EXPECT_EQ (waiting.cursor, 2u);

  // A position past the end is the end.
  Entry past { "ね", 7 };
  past.type ("ko");
  EXPECT_EQ (past.text, "ねこ");
}

TEST (RomajiEntry, APasteIsConvertedAsIfTypedAndOnlyItsLastRunWaits)
{
  struct Case
  {
    const char *before;
    std::size_t cursor;
    const char *pasted, *after;
  };
  const Case cases[] = {
    { "", 0, "neko", "ねこ" },
    { "", 0, "neko desu", "ねこ です" },
    { "", 0, "shinbun", "しんぶn" },
    { "", 0, "hon ga", "ほん が" },
    { "", 0, "onna", "おんな" },
    { "", 0, "honn ga", "ほん が" },
    { "", 0, "minn", "みんn" },
    { "ほん", 2, "na", "ほんな" },        // an n after ん is the second n of "nn"
    { "ほん", 2, "nk", "ほんk" },
    { "k", 1, "ana", "かな" },            // the letter waiting before the paste joins it
    { "", 0, "ねこ", "ねこ" },            // kana, digits and the rest stay as they are
    { "", 0, "猫 123 ?!", "猫 123 ?!" },
    { "ね", 1, "ko2", "ねこ2" },
    { "", 0, "Tシャツ", "Tシャツ" },      // a letter typed through an input method keeps its case
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::string (c.before) + " + " + c.pasted);
      Entry entry { c.before, c.cursor };
      entry.insert (c.pasted);
      EXPECT_EQ (entry.text, c.after);
    }
}

TEST (RomajiEntry, EnterSettlesWhatIsStillWaiting)
{
  struct Case
  {
    const char *text, *settled;
  };
  const Case cases[] = {
    { "ねこ", "ねこ" },   { "ほn", "ほん" },     { "らーめN", "らーめン" }, { "n", "ん" },
    { "ny", "んy" },     { "kk", "kk" },        { "Kt", "Kt" },          { "ほn ほn", "ほん ほん" },
    { "", "" },          { "猫", "猫" },        { "CD", "CD" },          { "ほんn", "ほん" },
    { "みんny", "みんy" }, { "ホンN", "ホン" },    { "tch", "tch" },
  };
  for (const Case &c : cases)
    EXPECT_EQ (kf::romaji_settled (c.text), c.settled) << c.text;

  // Typed and settled, the learner's answer is the converter's settled text.
  for (const char *typed : { "neko", "ramen", "gakkou", "shinbun", "kyou", "RAMEN", "ra-men", "minna", "konnichiwa",
                             "honn", "onnna", "shinnbunn", "matcha", "MINNA" })
    EXPECT_EQ (kf::romaji_settled (Entry ().type (typed).text), settled (typed)) << typed;
}

TEST (HiraganaFolded, KatakanaBecomeTheirHiraganaTwinsAndNothingElseChanges)
{
  struct Case
  {
    const char *text, *folded;
  };
  const Case cases[] = {
    { "ネコ", "ねこ" },
    { "ラーメン", "らーめん" },  // the long mark is the same in both scripts
    { "ァアヴヵヶ", "ぁあゔゕゖ" },  // the first and the last with a twin
    { "ヽヾ", "ゝゞ" },
    { "ヷヸヹヺ・", "ヷヸヹヺ・" },  // no twins
    { "ねこ", "ねこ" },
    { "猫ネコcat", "猫ねこcat" },
    { "ｶﾀｶﾅ", "ｶﾀｶﾅ" },            // half-width forms are left alone
    { "\xE3\x82", "\xE3\x82" },     // a cut sequence is copied as it is
    { "\xE3\x82\xA2\xFF", "\xE3\x81\x82\xFF" },
  };
  for (const Case &c : cases)
    EXPECT_EQ (kf::hiragana_folded (c.text), c.folded) << c.text;
}

}  // namespace
