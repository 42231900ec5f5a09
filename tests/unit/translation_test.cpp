// The core's texts under German and Spanish, from the build tree's catalogues (KF_LOCALE_DIR):
// the kana quiz's question and correction lines with their near-miss reasons, the score line
// (its bar, colon, digits and decimal point unchanged) and counts grouped as the locale groups
// them, in the import's summary too; the card quiz's wait with each count's plural form; what the
// setup window says of a broken Mnemosyne or Anki package; what a desired retention costs; each
// catalogue's plural rule for 0, 1 and 2. Under the C locale and an English one the same calls give the English texts.
#include "exchange/anki_package.hpp"
#include "exchange/card_merge.hpp"
#include "exchange/mnemosyne_cards.hpp"
#include "exchange/zip_writer.hpp"
#include "game.hpp"
#include "i18n.hpp"
#include "quiz_score.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/interval_text.hpp"
#include "schedule/progress_text.hpp"
#include "schedule/review_day.hpp"
#include "schedule/review_forecast.hpp"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

// One locale with the texts expected under it. The rows below are filled by position, so a new
// field needs its value at the same place in every row.
struct Expected
{
  const char *locale;
  const char *hiragana_question;
  const char *katakana_answer_question;
  const char *correction_with_capitals;
  const char *large_for_small;
  const char *other_script;
  const char *score_line;
  // 12345 as count_text writes it: the English locale groups with a comma, the German and Spanish
  // ones with a point.
  const char *count;
  const char *import_summary;
  // The text for a wait of 30 seconds, which is shown as one whole minute.
  const char *wait_of_a_minute;
  // The text for three days and five minutes, where the odd minutes are not shown.
  const char *wait_of_days;
  const char *mnemosyne_broken;
  const char *anki_broken;
};

const Expected languages[] = {
  { "C", "Name corresponding romaji for hiragana か", "Name corresponding katakana for ka",
    "Incorrect! It was ka (capital letters)", " (a large や for a small ゃ)", " (that is katakana)",
    "Correct|Incorrect: 3|1 (75.00%)", "12345",
    "Imported 1,943 cards: 1,200 new, 743 already there (600 got a picture). 1 line skipped.\nline 12: only one field",
    "Nothing is due now. The next card is due in 1 minute.", "Nothing is due now. The next card is due in 3 days.",
    "Not a Mnemosyne cards file: broken.cards holds no cards.xml",
    "This package holds no Anki collection (collection.anki21b, collection.anki21 or collection.anki2)" },
  { "en_US.UTF-8", "Name corresponding romaji for hiragana か", "Name corresponding katakana for ka",
    "Incorrect! It was ka (capital letters)", " (a large や for a small ゃ)", " (that is katakana)",
    "Correct|Incorrect: 3|1 (75.00%)", "12,345",
    "Imported 1,943 cards: 1,200 new, 743 already there (600 got a picture). 1 line skipped.\nline 12: only one field",
    "Nothing is due now. The next card is due in 1 minute.", "Nothing is due now. The next card is due in 3 days.",
    "Not a Mnemosyne cards file: broken.cards holds no cards.xml",
    "This package holds no Anki collection (collection.anki21b, collection.anki21 or collection.anki2)" },
  { "de_DE.UTF-8", "Nennen Sie das Romaji zum Hiragana か", "Nennen Sie das Katakana zu ka",
    "Falsch! Richtig war ka (Großbuchstaben)", " (ein großes や statt eines kleinen ゃ)", " (das ist Katakana)",
    "Richtig|Falsch: 3|1 (75.00%)", "12.345",
    "1.943 Karten importiert: 1.200 neu, 743 schon vorhanden (600 davon mit neuem Bild). 1 Zeile übersprungen.\n"
    "Zeile 12: nur ein Feld",
    "Gerade ist nichts fällig. Die nächste Karte ist in 1 Minute fällig.",
    "Gerade ist nichts fällig. Die nächste Karte ist in 3 Tagen fällig.",
    "Keine Mnemosyne-Kartendatei: broken.cards enthält keine cards.xml",
    "Dieses Paket enthält keine Anki-Sammlung (collection.anki21b, collection.anki21 oder collection.anki2)" },
  { "es_ES.UTF-8", "Escribe el romaji del hiragana か", "Escribe el katakana de ka",
    "¡Incorrecto! Era ka (mayúsculas)", " (un や grande en vez de un ゃ pequeño)", " (eso es katakana)",
    "Aciertos|Fallos: 3|1 (75.00%)", "12.345",
    "1.943 tarjetas importadas (nuevas: 1.200; ya existentes: 743, de ellas con imagen nueva: 600). 1 línea omitida.\n"
    "línea 12: solo un campo",
    "Ahora no hay nada pendiente. La próxima tarjeta toca dentro de 1 minuto.",
    "Ahora no hay nada pendiente. La próxima tarjeta toca dentro de 3 días.",
    "No es un archivo de tarjetas de Mnemosyne: broken.cards no contiene cards.xml",
    "Este paquete no contiene ninguna colección de Anki (collection.anki21b, collection.anki21 o collection.anki2)" },
};

// Every TEST_P below runs once for each row of languages, with the process switched to that row's
// locale and switched back afterwards.
class Translated : public testing::TestWithParam<Expected>
{
protected:
  void
  SetUp () override
  {
    // setlocale returns null for a locale the system lacks. The skip leaves SetUp at once, so the
    // test body does not run and the environment is still untouched.
    if (std::setlocale (LC_ALL, GetParam ().locale) == nullptr)
      GTEST_SKIP () << "the " << GetParam ().locale << " locale is not installed (tools/test makes it)";
    // LANGUAGE would override the locale's language.
    unsetenv ("LANGUAGE");
    // LC_ALL outranks LANG and the other LC_ variables, so code that takes the locale from the
    // environment finds the same one as setlocale set. This has to come before init_translations.
    setenv ("LC_ALL", GetParam ().locale, 1);
    kf::init_translations ();
  }

  // GoogleTest calls this after a skipped or failed test too, so no locale leaks into the next
  // one. Both the environment and the process locale go back to C.
  void
  TearDown () override
  {
    setenv ("LC_ALL", "C", 1);
    std::setlocale (LC_ALL, "C");
  }
};

TEST_P (Translated, KanaQuizLinesScoreAndCounts)
{
  const Expected &expected = GetParam ();
  // A fatal check: without the variable the comparisons below would not be against the catalogues
  // just built.
  ASSERT_NE (std::getenv ("KF_LOCALE_DIR"), nullptr) << "the tests name the build tree's catalogues";

  const kf::KanaSymbol ka { "か", 1, 0 };
  EXPECT_EQ (kf::question_text (ka, kf::Alphabet::Romaji), expected.hiragana_question);
  EXPECT_EQ (kf::question_text ({ "ka", 1, 0 }, kf::Alphabet::Katakana), expected.katakana_answer_question);

  const kf::PreparedQuestion prepared = kf::complete_question (ka, kf::Alphabet::Romaji, kf::QuizOptions {});
  // "KA" has the right letters in the wrong case, so the correction gives "ka" and adds the reason
  // in brackets.
  EXPECT_EQ (kf::correction_line (prepared, kf::judge_answer (prepared, "KA")), expected.correction_with_capitals);
  // The given answer comes first, then the accepted ones. きや differs from きゃ only in the size of
  // its last character.
  EXPECT_EQ (kf::near_miss_reason ("きや", { "きゃ" }), expected.large_for_small);
  EXPECT_EQ (kf::near_miss_reason ("カ", { "か" }), expected.other_script);

  // 3 right of 3 + 1 answers is 75.00%. The German and Spanish rows expect the decimal point here
  // too.
  EXPECT_EQ (kf::score_line (kf::QuizScore { 3, 1 }), expected.score_line);
  EXPECT_EQ (kf::count_text (12345), expected.count);

  // The reason is translated where the file is read, as here.
  kf::exchange::MergeSummary imported;
  // The summary's total is the sum of added and already_there, 1200 + 743 = 1943. The 600 pictures
  // belong to the 743 cards already there and are not added to it.
  imported.added = 1200;
  imported.already_there = 743;
  imported.got_picture = 600;
  imported.skipped_count = 1;
  // _() looks the reason up in the current locale, so it has to be called after SetUp. The summary
  // puts the line number in front, as in "Zeile 12: nur ein Feld".
  imported.first_skipped = { { 12, _("only one field") } };
  EXPECT_EQ (kf::exchange::summary_text (imported), expected.import_summary);
  // Waits are in milliseconds: 30 * 1000 is half a minute and must read as 1 minute, not 0.
  EXPECT_EQ (kf::nothing_due_text (30 * 1000), expected.wait_of_a_minute);
  EXPECT_EQ (kf::nothing_due_text (3 * kf::ms_per_day + 5 * kf::ms_per_minute), expected.wait_of_days);
}

// The waits under the grading buttons: each unit, a count's plural form, the locale's decimal mark.
TEST_P (Translated, GradingButtonWaits)
{
  // The texts stand in the same order as the waits below, since the two lists are compared as
  // wholes.
  const struct
  {
    const char *language;
    std::vector<std::string> texts;
  } expected[] = {
    {"en", {"1 min", "6 min", "2 h", "1 day", "3 days", "2 mo", "1 y", "1.5 y", "12 y"}},
    {"de", {"1 Min.", "6 Min.", "2 Std.", "1 Tag", "3 Tage", "2 Mon.", "1 J.", "1,5 J.", "12 J."}},
    {"es", {"1 min", "6 min", "2 h", "1 día", "3 días", "2 meses", "1 año", "1,5 años", "12 años"}},
  };
  // 1461 / 4 is 365.25 days. Multiplying first keeps the quarter day, which integer division of
  // 1461 by 4 would drop. The result, 31,557,600,000 ms, needs more than 32 bits.
  const std::int64_t year = kf::ms_per_day * 1461 / 4;
  // One wait or more for each unit: 120 minutes become 2 hours, 61 days become 2 months, and 3 *
  // year / 2 gives the 1.5 years that show the decimal mark ("1,5 J." in German).
  const std::int64_t waits[] = {kf::ms_per_minute,
                                6 * kf::ms_per_minute,
                                120 * kf::ms_per_minute,
                                kf::ms_per_day,
                                3 * kf::ms_per_day,
                                61 * kf::ms_per_day,
                                year,
                                3 * year / 2,
                                12 * year};
  const std::string locale = GetParam ().locale;
  // "de_DE.UTF-8" gives "de". The C locale has no language part and uses the English texts, so it
  // is mapped by hand.
  const std::string language = locale == "C" ? "en" : locale.substr (0, 2);
  std::vector<std::string> texts;
  for (const std::int64_t wait : waits)
    texts.push_back (kf::interval_text (wait));
  for (const auto &e : expected)
    {
      // One side is a std::string, so this compares the characters and not two pointers.
      if (e.language != language)
        continue;
      EXPECT_EQ (texts, e.texts);
    }
}

// The Progress window's year: the dates in the language's own format, its month and weekday names
// from GLib's date formatting.
TEST_P (Translated, TheYearAtAGlance)
{
  // Four texts for each language, in the order in which texts is filled below: the streak, today,
  // a day nine days back, and the year's description.
  const struct
  {
    const char *language;
    std::vector<std::string> texts;
  } expected[] = {
    {"en", {"Days in a row: 12 (longest: 40)", "Mon 21 Dec 2026: 1 review", "Sat 12 Dec 2026: no reviews",
            "Reviews in the last 365 days: 2 days studied; the busiest Sat 19 Dec 2026 with 3 reviews."}},
    {"de", {"Tage in Folge: 12 (längste Folge: 40)", "Mo, 21. Dez 2026: 1 Wiederholung",
            "Sa, 12. Dez 2026: keine Wiederholungen",
            "Wiederholungen in den letzten 365 Tagen: an 2 Tagen gelernt; am meisten am Sa, 19. Dez 2026 mit 3 "
            "Wiederholungen."}},
    {"es", {"Días seguidos: 12 (la racha más larga: 40)", "lun 21 dic 2026: 1 repaso", "sáb 12 dic 2026: sin repasos",
            "Repasos en los últimos 365 días: 2 días de estudio; el de más repasos, sáb 19 dic 2026, con 3 repasos."}},
  };
  // A fixed offset keeps the date at 21 December 2026 whatever time zone the machine is set to.
  GTimeZone *zone = g_time_zone_new_identifier ("+01:00");
  GDateTime *now = g_date_time_new (zone, 2026, 12, 21, 10, 0, 0);
  // The date holds its own reference to the zone, so this one can be dropped at once.
  g_time_zone_unref (zone);
  kf::ReviewYear year;
  // The last element is today and lower indexes are earlier days: calendar_days - 1 is Monday 21
  // December, calendar_days - 3 is Saturday 19 December. Hence 2 days studied, with the 19th the
  // busiest at 3 reviews.
  year.reviews[kf::calendar_days - 1] = 1;
  year.reviews[kf::calendar_days - 3] = 3;
  // The streaks are set directly and need not agree with the two days of reviews above, as
  // streak_line prints the numbers it is given.
  year.streak = 12;
  year.longest = 40;
  // The second argument is the offset in days from now: 0 is the 21st and -9 the 12th. The third
  // is the number of reviews, where 0 has a wording of its own.
  const std::vector<std::string> texts = { kf::streak_line (year), kf::calendar_day_text (now, 0, 1),
                                           kf::calendar_day_text (now, -9, 0), kf::calendar_description (year, now) };
  g_date_time_unref (now);
  const std::string locale = GetParam ().locale;
  const std::string language = locale == "C" ? "en" : locale.substr (0, 2);
  for (const auto &e : expected)
    if (e.language == language)
      {
        EXPECT_EQ (texts, e.texts);
      }
}

// A zip holding only `entry`: neither a Mnemosyne package nor an Anki one.
void
write_zip_of (const std::string &path, const std::string &entry)
{
  const int fd = open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE (fd, 0);
  {
    // The inner block ends the writer's life before the descriptor it writes to is closed.
    kf::exchange::ZipWriter zip (fd);
    const std::string bytes = "x";
    // The entry is written strictly in the order begin, data, end, close. The chain stops at the
    // first step that fails, and failure() then supplies the reason.
    ASSERT_TRUE (zip.begin (entry, bytes.size (), false) && zip.data (bytes.data (), bytes.size ()) && zip.end ()
                 && zip.close ())
      << zip.failure ().value_or ("");
  }
  close (fd);
}

// The setup window shows these in its summary when an import fails.
TEST_P (Translated, BrokenPackages)
{
  const Expected &expected = GetParam ();
  // g_autofree frees only the name. The directory itself is removed at the end of the test.
  g_autofree char *folder = g_dir_make_tmp ("kf-translation-XXXXXX", nullptr);
  ASSERT_NE (folder, nullptr);
  // The file name matters: the expected Mnemosyne message quotes "broken.cards", without its
  // folder.
  const std::string cards = std::string (folder) + "/broken.cards";
  const std::string apkg = std::string (folder) + "/broken.apkg";
  const std::string scratch = std::string (folder) + "/scratch";
  ASSERT_EQ (g_mkdir (scratch.c_str (), 0700), 0);
  // Both files are well-formed zips, so what is reported is the missing entry (cards.xml or a
  // collection) and not a damaged archive.
  write_zip_of (cards, "METADATA");
  write_zip_of (apkg, "media.txt");

  const auto mnemosyne = kf::exchange::read_mnemosyne_cards (cards, scratch, [] (const kf::exchange::ExchangeCard &) {
    return true;
  });
  // Fatal, because std::get on the next line would throw if the variant held anything but the
  // error.
  ASSERT_TRUE (std::holds_alternative<kf::exchange::ExchangeError> (mnemosyne));
  EXPECT_EQ (std::get<kf::exchange::ExchangeError> (mnemosyne).message, expected.mnemosyne_broken);

  const auto anki = kf::exchange::AnkiPackage::open (apkg, scratch);
  ASSERT_TRUE (std::holds_alternative<kf::exchange::ExchangeError> (anki));
  EXPECT_EQ (std::get<kf::exchange::ExchangeError> (anki).message, expected.anki_broken);

  // g_rmdir removes only empty directories, so scratch and the two files have to go before the
  // folder that holds them.
  g_rmdir (scratch.c_str ());
  g_unlink (cards.c_str ());
  g_unlink (apkg.c_str ());
  g_rmdir (folder);
}

// Each catalogue's plural rule, seen through the import's summary: the plural for 0 and 2, the
// singular for 1 (German and Spanish both say "0 Zeilen", "0 líneas", as English does).
TEST_P (Translated, PluralFormsOfZeroOneAndTwo)
{
  // The index into imported and skipped is the count itself: element 1 is the singular, elements 0
  // and 2 are plurals.
  const struct
  {
    const char *language;
    const char *imported[3];
    const char *skipped[3];
  } rules[] = {
    { "de", { "0 Karten importiert", "1 Karte importiert", "2 Karten importiert" },
      { "0 Zeilen übersprungen.", "1 Zeile übersprungen.", "2 Zeilen übersprungen." } },
    { "es", { "0 tarjetas importadas", "1 tarjeta importada", "2 tarjetas importadas" },
      { "0 líneas omitidas.", "1 línea omitida.", "2 líneas omitidas." } },
    { "en", { "Imported 0 cards", "Imported 1 card", "Imported 2 cards" },
      { "0 lines skipped.", "1 line skipped.", "2 lines skipped." } },
  };
  const std::string locale = GetParam ().locale;
  const std::string language = locale == "C" ? "en" : locale.substr (0, 2);
  for (const auto &rule : rules)
    {
      if (rule.language != language)
        continue;
      for (std::uint64_t n = 0; n < 3; n++)
        {
          kf::exchange::MergeSummary summary;
          summary.added = n;
          // The same n goes into both counts, so one summary shows the plural rule in two
          // messages. No skipped line is listed in first_skipped, so the text can end with the
          // skipped sentence.
          summary.skipped_count = n;
          const std::string text = kf::exchange::summary_text (summary);
          // Only the two ends are compared, as the counts of new and known cards stand between
          // them. For n = 1 the German text starts with "1 Karte importiert" and ends with "1
          // Zeile übersprungen."
          EXPECT_TRUE (text.starts_with (rule.imported[n])) << n << ": " << text;
          EXPECT_TRUE (text.ends_with (rule.skipped[n])) << n << ": " << text;
        }
      return;
    }
  // Reached only when no rule matched, so a locale added to languages without its rule fails here
  // instead of passing with nothing checked.
  ADD_FAILURE () << "no plural rule known for " << locale;
}

// The estimate beside the desired retention, in its singular and plural.
TEST_P (Translated, RetentionCost)
{
  const struct
  {
    const char *language;
    // The lines for 1 and for 12 reviews a day. The 30 days are part of the sentence and do not
    // change with the count.
    const char *one, *many;
  } lines[] = {
    { "de", "Etwa 1 Wiederholung pro Tag in den nächsten 30 Tagen", "Etwa 12 Wiederholungen pro Tag in den nächsten 30 Tagen" },
    { "es", "Alrededor de 1 repaso al día en los próximos 30 días",
      "Alrededor de 12 repasos al día en los próximos 30 días" },
    { "en", "About 1 review a day over the next 30 days", "About 12 reviews a day over the next 30 days" },
  };
  const std::string locale = GetParam ().locale;
  const std::string language = locale == "C" ? "en" : locale.substr (0, 2);
  for (const auto &line : lines)
    if (line.language == language)
      {
        EXPECT_EQ (kf::reviews_a_day_line (1), line.one);
        EXPECT_EQ (kf::reviews_a_day_line (12), line.many);
        // Leaves the test after the matching language, so that the failure below is kept for a
        // locale without lines.
        return;
      }
  ADD_FAILURE () << "no line known for " << locale;
}

// Names each run after its locale, as in Languages/Translated.RetentionCost/de_DE. GoogleTest
// allows only letters, digits and underscores in these names, so the part from the point on is cut
// off.
INSTANTIATE_TEST_SUITE_P (Languages, Translated, testing::ValuesIn (languages),
                          [] (const testing::TestParamInfo<Expected> &info) {
                            const std::string locale = info.param.locale;
                            // "C" has no point: find returns npos, and substr then keeps the whole
                            // name.
                            return locale.substr (0, locale.find ('.'));
                          });

}  // namespace
