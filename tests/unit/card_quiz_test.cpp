// The card quiz's decisions under its two options: how a picked card is asked, and which
// answers are right.
#include "card_quiz.hpp"

#include <gtest/gtest.h>
#include <string>

namespace kf {
namespace {

constexpr CardQuizOptions off {};
constexpr CardQuizOptions meaning { .is_meaning_prompt_enabled = true };
constexpr CardQuizOptions reading { .is_reading_accepted_enabled = true };
constexpr CardQuizOptions both { .is_meaning_prompt_enabled = true, .is_reading_accepted_enabled = true };

TEST (CardPrompt, APictureAsksByPictureAndOnlyTheMeaningOptionRescuesACardWithout)
{
  struct Case
  {
    bool has_card, has_image_name;
    CardQuizOptions options;
    CardPrompt expected;
  };
  const Case cases[] = {
    { false, false, off, CardPrompt::none },
    { false, false, both, CardPrompt::none },
    { true, true, off, CardPrompt::picture },
    { true, true, both, CardPrompt::picture },  // a picture wins whatever the options
    { true, false, off, CardPrompt::none },     // a learning card without a picture counts as none
    { true, false, reading, CardPrompt::none },
    { true, false, meaning, CardPrompt::meaning },
    { true, false, both, CardPrompt::meaning },
  };
  for (const Case &c : cases)
    EXPECT_EQ (card_prompt (c.has_card, c.has_image_name, c.options), c.expected)
      << "card " << c.has_card << ", image name " << c.has_image_name << ", meaning "
      << c.options.is_meaning_prompt_enabled << ", reading " << c.options.is_reading_accepted_enabled;
}

TEST (RightAnswer, TheWordAlwaysAndTheReadingOnlyWithItsOption)
{
  struct Case
  {
    const char *answer, *word, *reading;
    bool right_off, right_with_reading;
  };
  const Case cases[] = {
    { "猫", "猫", "ねこ", true, true },
    { "ねこ", "猫", "ねこ", false, true },
    { "ねこ ", "猫", "ねこ", false, false },           // no trimming
    { "ネコ", "猫", "ねこ", false, false },            // no folding of kana
    { "cat", "猫", "ねこ", false, false },             // the meaning never
    { "か\u3099", "蛾", "が", false, false },          // no normalisation
    { "ねこ", "ねこ", "ねこ", true, true },            // a reading equal to its word
    { "猫", "猫", "", true, true },                    // an empty reading accepts only the word
    { "", "猫", "", false, false },
    { "", "", "", true, true },                        // an empty word is still the word
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::string ("'") + c.answer + "' for " + c.word + " read '" + c.reading + "'");
      EXPECT_EQ (is_right_answer (c.answer, c.word, c.reading, off), c.right_off);
      EXPECT_EQ (is_right_answer (c.answer, c.word, c.reading, meaning), c.right_off);
      EXPECT_EQ (is_right_answer (c.answer, c.word, c.reading, reading), c.right_with_reading);
      EXPECT_EQ (is_right_answer (c.answer, c.word, c.reading, both), c.right_with_reading);
    }
}

TEST (RightAnswer, WithRomajiInputKanaInEitherScriptAreRightWhereTheTextsThemselvesAre)
{
  constexpr CardQuizOptions romaji { .is_romaji_input_enabled = true };
  constexpr CardQuizOptions romaji_reading { .is_reading_accepted_enabled = true, .is_romaji_input_enabled = true };
  struct Case
  {
    const char *answer, *word, *reading;
    bool right_romaji, right_romaji_reading;
  };
  const Case cases[] = {
    { "ねこ", "猫", "ネコ", false, true },              // the reading, typed in lower case
    { "ネコ", "猫", "ねこ", false, true },              // or in capitals
    { "ネこ", "猫", "ねこ", false, true },              // script alone never decides
    { "らーめん", "拉麺", "ラーメン", false, true },
    { "かめら", "カメラ", "かめら", true, true },        // a word in kana too
    { "カメラ", "かめら", "", true, true },
    { "ねこ", "猫", "", false, false },                 // an empty reading accepts only the word
    { "", "猫", "", false, false },
    { "ねご", "猫", "ネコ", false, false },             // a voiced sign is another sign
    { "ねこ ", "猫", "ネコ", false, false },            // no trimming
    { "neko", "猫", "ネコ", false, false },             // letters are no kana
    { "猫", "猫", "ネコ", true, true },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::string ("'") + c.answer + "' for " + c.word + " read '" + c.reading + "'");
      EXPECT_EQ (is_right_answer (c.answer, c.word, c.reading, romaji), c.right_romaji);
      EXPECT_EQ (is_right_answer (c.answer, c.word, c.reading, romaji_reading), c.right_romaji_reading);
    }
}

// A typed answer is the word, whatever direction is set; shown, the direction set is asked, and
// "both" takes the coin's side. Asked for its meaning, any card is put by its word.
TEST (CardDirections, TypedAnswersAskTheWordShownAnswersTheDirectionSet)
{
  using D = CardDirection;
  using A = AskedDirections;
  struct Case
  {
    AnswerMode mode;
    A set;
    A asked;
    D heads, tails;
  };
  const Case cases[] = {
    { AnswerMode::type, A::word, A::word, D::word, D::word },
    { AnswerMode::type, A::meaning, A::word, D::word, D::word },
    { AnswerMode::type, A::both, A::word, D::word, D::word },
    { AnswerMode::show, A::word, A::word, D::word, D::word },
    { AnswerMode::show, A::meaning, A::meaning, D::meaning, D::meaning },
    { AnswerMode::show, A::both, A::both, D::meaning, D::word },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (std::to_string (int (c.mode)) + " " + std::to_string (int (c.set)));
      const CardQuizOptions options { .answer_mode = c.mode, .directions = c.set };
      EXPECT_EQ (asked_directions (options), c.asked);
      EXPECT_EQ (unscheduled_direction (options, true), c.heads);
      EXPECT_EQ (unscheduled_direction (options, false), c.tails);
    }
  EXPECT_EQ (CardQuizOptions {}.answer_mode, AnswerMode::type) << "typed unless chosen";
  EXPECT_EQ (CardQuizOptions {}.directions, A::word);

  const CardQuizOptions off {};
  for (bool has_image_name : { true, false })
    {
      EXPECT_EQ (card_prompt (true, has_image_name, off, D::meaning), CardPrompt::word);
      EXPECT_EQ (card_prompt (true, has_image_name, off, D::word), card_prompt (true, has_image_name, off));
      EXPECT_EQ (card_prompt (false, has_image_name, off, D::meaning), CardPrompt::none);
    }
}

}  // namespace
}  // namespace kf
