// "Import from Anki" on a package written from the published layout: the note types with their
// fields and pre-selected drop-downs, the preview following a changed choice, "Import" handing
// the package and the chosen mapping on, "Cancel" handing nothing and leaving no scratch folder.
#include "anki_test_packages.hpp"
#include "exchange/anki_card_reader.hpp"
#include "support.hpp"
#include "ui/cards/anki_import/anki_import_window_testing.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <gtest/gtest.h>

namespace {

using namespace kf::exchange;

// Only the PNG signature followed by plain text: enough for a media entry to be copied and named,
// but no picture that could be decoded. The length is passed so that the signature's size does not
// depend on a terminator.
const std::string png = std::string ("\x89PNG\r\n\x1a\n", 8) + "picture";

// The Cloze note stands second among the Japanese ones, so a test can see that cards come in the
// order of the notes and not type by type. Four Japanese notes are one more than the preview
// shows. The third has an empty reading and writes it in brackets inside the word.
std::string
write_deck (kf_test::AnkiLayout layout)
{
  const auto japanese = kf_test::japanese_note_type ();
  const kf_test::AnkiTestNoteType cloze { 7, "Cloze", { "Text", "Extra" } };
  kf_test::AnkiTestPackage deck;
  deck.layout = layout;
  deck.types = { japanese, cloze };
  deck.notes = {
    { japanese.id, { "猫", "ねこ", "cat<br>feline", "<img src=\"neko.png\">" }, "" },
    { cloze.id, { "{{c1::x}}", "" }, "" },
    { japanese.id, { "日本[にほん]語[ご]", "", "Japanese", "" }, "" },
    { japanese.id, { "犬", "いぬ", "dog", "" }, "" },
    { japanese.id, { "鳥", "とり", "bird", "" }, "" },
  };
  deck.media = { { "neko.png", png } };
  const std::string path = kf_test::home () + "/deck.apkg";
  kf_test::write_anki_package (path, deck);
  return path;
}

// What the import callback was given. The callback holds a reference to this, so it has to outlive
// the window. The scratch folder is kept as a path, which can still be checked once the package is
// gone.
struct Chosen
{
  bool called = false;
  std::string scratch;
  AnkiMapping mapping;
  std::vector<ExchangeCard> cards;
};

// Opens the window with a callback that copies the mapping and reads the cards at once, while it
// owns the package. When the package cannot be opened, the failure is recorded here and null
// returned, so callers assert on the result before they use it.
AnkiImportWindow *
open_window (const std::string &path, Chosen &chosen)
{
  auto opened = anki_import_window_open (kf_test::application (), path,
                                         [&chosen] (std::unique_ptr<AnkiPackage> package, const AnkiMapping &mapping) {
    chosen.called = true;
    chosen.mapping = mapping;
    // Taken while the package is alive: the callback owns it, and it is destroyed with the
    // callback's argument.
    chosen.scratch = package->scratch_folder ();
    read_anki_cards (*package, mapping, [&chosen] (const ExchangeCard &card) {
      chosen.cards.push_back (card);
      return true;
    });
  });
  if (auto *failed = std::get_if<ExchangeError> (&opened))
    {
      ADD_FAILURE () << failed->message;
      return nullptr;
    }
  return std::get<AnkiImportWindow *> (opened);
}

// Compares addresses with the application's window list and never looks into the window, so it can
// be asked about one that has already been destroyed.
bool
is_open (AnkiImportWindow *window)
{
  for (GList *w = gtk_application_get_windows (kf_test::application ()); w != nullptr; w = w->next)
    if (w->data == window)
      return true;
  return false;
}

// Runs the same expectations for each package layout given as parameter. Windows are destroyed
// after each case, since a window left over would stay in the application's list, which a later
// test expects to be empty.
class AnkiImportWindowTest : public ::testing::TestWithParam<kf_test::AnkiLayout>
{
protected:
  void TearDown () override { kf_test::destroy_windows (); }
};

// Follows one window from its first state through changed choices to the import, so each group of
// checks builds on the one before it.
TEST_P (AnkiImportWindowTest, ShowsTheNoteTypesTheirPreselectedFieldsAndThePreview)
{
  Chosen chosen;
  AnkiImportWindow *window = open_window (write_deck (GetParam ()), chosen);
  ASSERT_NE (window, nullptr);
  gtk_window_present (GTK_WINDOW (window));
  ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (window)));
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (window)), "Import from Anki");

  // The window puts Cloze before Japanese although the package lists them the other way round. The
  // type indices 0 and 1 below are the window's.
  EXPECT_EQ (anki_import_window_get_type_heading (window, 0), "Cloze: 1 note");
  EXPECT_EQ (anki_import_window_get_type_heading (window, 1), "Japanese: 4 notes");
  // Each number is a position in the drop-down: 0 word, 1 reading, 2 meaning, 3 picture, 4 not
  // used. The two Cloze fields therefore start unused, and the Japanese ones start on the first
  // four positions in turn.
  const std::vector<std::pair<std::size_t, std::vector<guint>>> selected = {
    { 0, { 4, 4 } },           // Text, Extra: not used
    { 1, { 0, 1, 2, 3 } },     // Expression, Reading, Meaning, Picture
  };
  for (const auto &[type, roles] : selected)
    for (std::size_t f = 0; f < roles.size (); ++f)
      {
        GtkDropDown *drop_down = anki_import_window_get_role_drop_down (window, type, f);
        ASSERT_NE (drop_down, nullptr);
        EXPECT_EQ (gtk_drop_down_get_selected (drop_down), roles[f]) << type << " " << f;
      }
  // The Japanese type has four fields, 0 to 3, so index 4 is one past the last and must give null.
  EXPECT_EQ (anki_import_window_get_role_drop_down (window, 1, 4), nullptr);
  EXPECT_EQ (anki_import_window_get_preview (window, 0), std::vector<std::string> { "Left out: no field becomes the word." });
  // Three of the four Japanese notes appear. The line break in the first note's meaning becomes ";
  // ", and the second line's reading comes from the brackets in the word, because its own reading
  // field is empty.
  EXPECT_EQ (anki_import_window_get_preview (window, 1), (std::vector<std::string> {
    "猫  ·  ねこ  ·  cat; feline  ·  picture neko.png", "日本語  ·  にほんご  ·  Japanese", "犬  ·  いぬ  ·  dog" }));
  EXPECT_EQ (anki_import_window_get_summary (window), "4 notes become cards. 1 note type left out (1 note).");
  EXPECT_TRUE (gtk_widget_get_sensitive (GTK_WIDGET (anki_import_window_get_import_button (window))));

  // Reading becomes the meaning, the picture is not used, Cloze's Text becomes the word.
  gtk_drop_down_set_selected (anki_import_window_get_role_drop_down (window, 1, 1), 2);
  // With the reading field now a meaning, the first note has two meaning fields, joined in field
  // order: "ねこ" and "cat; feline" give "ねこ; cat; feline". The second note keeps its reading, which
  // comes from the word's brackets and not from that field.
  gtk_drop_down_set_selected (anki_import_window_get_role_drop_down (window, 1, 3), 4);
  gtk_drop_down_set_selected (anki_import_window_get_role_drop_down (window, 0, 0), 0);
  EXPECT_EQ (anki_import_window_get_preview (window, 1), (std::vector<std::string> {
    "猫  ·  ねこ; cat; feline", "日本語  ·  にほんご  ·  Japanese", "犬  ·  いぬ; dog" }));
  EXPECT_EQ (anki_import_window_get_preview (window, 0), std::vector<std::string> { "{{c1::x}}" });
  EXPECT_EQ (anki_import_window_get_summary (window), "5 notes become cards.");

  // Emitting the signal runs its handlers before it returns, so the callback's results can be
  // checked on the next line without turning the main loop.
  g_signal_emit_by_name (anki_import_window_get_import_button (window), "clicked");
  ASSERT_TRUE (chosen.called);
  EXPECT_FALSE (is_open (window));
  // An assertion and not an expectation, because the next check indexes the mapping and would read
  // past the end of a shorter one.
  ASSERT_EQ (chosen.mapping.size (), 2u);
  EXPECT_EQ (chosen.mapping[1].roles, (std::vector<AnkiFieldRole> { AnkiFieldRole::word, AnkiFieldRole::meaning,
                                                                     AnkiFieldRole::meaning, AnkiFieldRole::not_used }));
  ASSERT_EQ (chosen.cards.size (), 5u);
  EXPECT_EQ (chosen.cards[0].word, "猫");
  EXPECT_EQ (chosen.cards[0].picture, "");
  EXPECT_EQ (chosen.cards[1].word, "{{c1::x}}");
  // The package went with the callback, and its scratch folder with it.
  EXPECT_FALSE (g_file_test (chosen.scratch.c_str (), G_FILE_TEST_EXISTS));
}

// The deck's content is the same for both layouts, so a difference in the results can only come
// from how the package is written or read.
INSTANTIATE_TEST_SUITE_P (Layouts, AnkiImportWindowTest,
                          ::testing::Values (kf_test::AnkiLayout::anki2, kf_test::AnkiLayout::latest));

TEST (AnkiImportWindow, CancelHandsNothingOnAndRemovesTheScratchFolder)
{
  Chosen chosen;
  AnkiImportWindow *window = open_window (write_deck (kf_test::AnkiLayout::latest), chosen);
  ASSERT_NE (window, nullptr);
  gtk_window_present (GTK_WINDOW (window));
  ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (window)));
  // The package still belongs to the window here. Its folder's path is copied before Cancel is
  // clicked, because the package cannot be asked for it afterwards.
  ASSERT_NE (anki_import_window_get_package (window), nullptr);
  // The preview copied the first note's picture there.
  const std::string scratch = anki_import_window_get_package (window)->scratch_folder ();
  EXPECT_TRUE (g_file_test ((scratch + "/media/0/neko.png").c_str (), G_FILE_TEST_IS_REGULAR));
  g_signal_emit_by_name (anki_import_window_get_cancel_button (window), "clicked");
  EXPECT_FALSE (is_open (window));
  EXPECT_FALSE (chosen.called);
  // The window leaves the application's list during the click, but the folder may go only on a
  // later turn of the main loop, hence the wait.
  kf_test::iterate_until ([&] { return !g_file_test (scratch.c_str (), G_FILE_TEST_EXISTS); },
                          "the scratch folder removed with the window");
}

// What the window shows under a German locale, as a person there reads it.
int
german_texts_wrong ()
{
  Chosen chosen;
  AnkiImportWindow *window = open_window (write_deck (kf_test::AnkiLayout::latest), chosen);
  if (window == nullptr)
    return 1;
  std::vector<std::string> choices;
  GListModel *items = gtk_drop_down_get_model (anki_import_window_get_role_drop_down (window, 1, 0));
  for (guint i = 0; i < g_list_model_get_n_items (items); ++i)
    choices.push_back (gtk_string_list_get_string (GTK_STRING_LIST (items), i));
  const std::vector<std::pair<std::string, std::string>> shown_and_wanted = {
    { gtk_window_get_title (GTK_WINDOW (window)), "Aus Anki importieren" },
    { anki_import_window_get_type_heading (window, 1), "Japanese: 4 Notizen" },
    { anki_import_window_get_summary (window), "4 Notizen werden zu Karten. 1 Notiztyp ausgelassen (1 Notiz)." },
    { anki_import_window_get_preview (window, 0).at (0), "Ausgelassen: Kein Feld wird zum Wort." },
    { anki_import_window_get_preview (window, 1).at (0), "猫  ·  ねこ  ·  cat; feline  ·  Bild neko.png" },
    { gtk_button_get_label (anki_import_window_get_cancel_button (window)), "Abbrechen" },
    { gtk_button_get_label (anki_import_window_get_import_button (window)), "Importieren" },
  };
  // Each difference is written to stderr and counted. The count becomes the exit status of the
  // process that runs this, so 0 means that every text matched; with seven texts and the list of
  // choices it is at most 8.
  int wrong = 0;
  for (const auto &[shown, wanted] : shown_and_wanted)
    if (shown != wanted)
      {
        std::fprintf (stderr, "shown \"%s\", wanted \"%s\"\n", shown.c_str (), wanted.c_str ());
        ++wrong;
      }
  if (choices != std::vector<std::string> { "Wort", "Lesung", "Bedeutung", "Bild", "Nicht verwendet" })
    {
      std::fprintf (stderr, "the drop-down offers \"%s\"\n", choices.empty () ? "" : choices[0].c_str ());
      ++wrong;
    }
  // The window's callback refers to the local Chosen, so the window has to go before this function
  // returns.
  kf_test::destroy_windows ();
  return wrong;
}

TEST (AnkiImportWindow, SpeaksTheLocalesLanguage)
{
  // Created only to find out whether the locale is installed, and freed at once. The locale itself
  // reaches the new process through LC_ALL.
  const locale_t german = newlocale (LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (german == nullptr)
    GTEST_SKIP () << "the de_DE.UTF-8 locale is not installed (tools/test makes it)";
  freelocale (german);
  // In a process of its own, started under the locale as the program is: GLib decides once per
  // process whether the texts of a domain are translated, at the first one asked for.
  const char *language = g_getenv ("LANGUAGE");
  // Copied, because the pointer from g_getenv may become invalid once the environment is changed
  // below.
  const std::string restored_language = language ? language : "";
  const char *all = g_getenv ("LC_ALL");
  const std::string restored_all = all ? all : "";
  // LANGUAGE would override the locale's language.
  g_unsetenv ("LANGUAGE");
  g_setenv ("LC_ALL", "de_DE.UTF-8", TRUE);
  // This style starts the test program afresh for the death test instead of only forking, so the
  // child reads the changed environment from its start and carries over nothing GLib has already
  // decided here.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  EXPECT_EXIT (std::exit (german_texts_wrong ()), testing::ExitedWithCode (0), "");
  g_setenv ("LANGUAGE", restored_language.c_str (), TRUE);
  if (all)
    g_setenv ("LC_ALL", restored_all.c_str (), TRUE);
  else
    g_unsetenv ("LC_ALL");
}

// A file that is no package must give an error value instead of a window. The callback may be null
// here, as without a window there is nothing to import.
TEST (AnkiImportWindow, APackageThatCannotBeReadGivesItsMessageAndNoWindow)
{
  const std::string path = kf_test::home () + "/broken.apkg";
  kf_test::write_file (path, "not a zip");
  auto opened = anki_import_window_open (kf_test::application (), path, nullptr);
  ASSERT_TRUE (std::holds_alternative<ExchangeError> (opened));
  EXPECT_NE (std::get<ExchangeError> (opened).message.find ("not an Anki package"), std::string::npos);
  EXPECT_EQ (gtk_application_get_windows (kf_test::application ()), nullptr);
}

}  // namespace
