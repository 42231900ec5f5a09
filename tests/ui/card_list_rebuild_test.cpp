// The card list's short cuts against a list built from scratch: after deletes, edits, switches,
// searches and a change written by someone else, the list on show has the rows a new window
// reading the store would have (or, between reads, the last read's rows with the list's own
// changes), every row widget shows its item, and the place and the focus are kept.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "db.hpp"
#include "display_text.hpp"
#include "support.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/edit/card_row_actions.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kf_test::string_property;

// One listed card as its model item holds it.
struct Listed
{
  std::string word, reading, translation, picture;
  bool learning;
  bool operator== (const Listed &) const = default;
};

std::ostream &
operator<< (std::ostream &out, const Listed &card)
{
  return out << card.word << "|" << card.reading << "|" << card.translation << "|" << card.picture << "|"
             << card.learning;
}

// Equal lists, or the first card where they part.
testing::AssertionResult
same_cards (const std::vector<Listed> &actual, const std::vector<Listed> &expected)
{
  for (std::size_t i = 0; i < std::min (actual.size (), expected.size ()); i++)
    if (!(actual[i] == expected[i]))
      return testing::AssertionFailure () << "at " << i << ": " << actual[i] << " where " << expected[i]
                                          << " was expected";
  if (actual.size () != expected.size ())
    return testing::AssertionFailure () << actual.size () << " cards where " << expected.size () << " were expected";
  return testing::AssertionSuccess ();
}

std::vector<Listed>
listed (MemoryCardsEditScene *scene)
{
  std::vector<Listed> cards;
  for (CardItem *item : kf_test::listed_items (scene))
    cards.push_back({ card_item_get_hieroglyph (item), card_item_get_reading (item), card_item_get_translation (item),
                      card_item_get_imagepath (item), card_item_get_islearning (item) != FALSE });
  return cards;
}

class CardListRebuild : public testing::Test
{
protected:
  MemoryCardsEditScene *scene = nullptr;

  void SetUp () override
  {
    kf_test::LogWatch::reset ();
    std::filesystem::create_directories (kf::images_path ());
    kf_test::write_png (kf::images_path () + "p.png");
    kf_test::fill_cards (store ());
    scene = memory_cards_edit_scene_new (kf_test::application ());
    gtk_window_present (GTK_WINDOW (scene));
    arrive ();
  }

  void TearDown () override
  {
    kf_test::destroy_windows ();
    EXPECT_EQ (kf_test::LogWatch::messages (), std::vector<std::string> {}) << "GTK warned";
  }

  // More cards than the list view makes rows for, two words on two cards each, pictures,
  // NULL flags.
  virtual std::vector<kf_test::TestCard> store ()
  {
    std::vector<kf_test::TestCard> cards;
    for (int i = 0; i < 260; i++)
      {
        const std::string n = std::to_string (i);
        const std::string word = i == 3 || i == 150 ? "dup" : i == 15 || i == 16 ? "twin" : "w" + n;
        cards.push_back ({ word, "reading" + n, "meaning " + n, i % 11 == 0 ? kf_test::Stored {} : i % 7 == 0 ? "1" : "0",
                           i % 13 == 0 ? kf_test::Stored ("p.png") : kf_test::Stored {} });
      }
    return cards;
  }

  // The arrival from the setup window.
  void arrive ()
  {
    memory_cards_edit_scene_load_cards (scene, nullptr);
    memory_cards_edit_scene_show_cards (scene);
    settle ();
  }

  void search (const std::string &text)
  {
    GtkSearchEntry *entry = memory_cards_edit_scene_get_search_entry (scene);
    gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ());
    g_signal_emit_by_name (entry, "activate");
    settle ();
  }

  void settle ()
  {
    kf_test::next_frame (GTK_WIDGET (scene));
    kf_test::wait_for_pictures ();
  }

  // What a window made now shows after reading the store, with or without a search text.
  static std::vector<Listed> from_scratch (const char *search_text)
  {
    MemoryCardsEditScene *fresh = memory_cards_edit_scene_new (kf_test::application ());
    memory_cards_edit_scene_load_cards (fresh, search_text);
    memory_cards_edit_scene_show_cards (fresh);
    std::vector<Listed> cards = listed (fresh);
    gtk_window_destroy (GTK_WINDOW (fresh));
    return cards;
  }

  // Every row widget the list view has made shows the item it is bound to, as a new row would.
  void expect_rows_show_their_items ()
  {
    int bound = 0;
    for (CardEntry *row : kf_test::row_widgets (scene))
      {
        CardItem *item = kf::bound_item (row);
        ASSERT_NE (item, nullptr);
        bound++;
        SCOPED_TRACE (card_item_get_hieroglyph (item));
        EXPECT_EQ (string_property (row, "hieroglyph"), card_item_get_hieroglyph (item));
        EXPECT_EQ (gtk_label_get_text (card_entry_get_hieroglyph_label (row)), kf::display_text (card_item_get_hieroglyph (item)));
        EXPECT_EQ (gtk_label_get_text (card_entry_get_reading_label (row)), kf::display_text (card_item_get_reading (item)));
        EXPECT_EQ (gtk_label_get_text (card_entry_get_translation_label (row)),
                   kf::display_text (card_item_get_translation (item)));
        EXPECT_EQ (gtk_switch_get_active (card_entry_get_is_learning_switch (row)), card_item_get_islearning (item));
        const char *picture = kf::shown_picture_path (GTK_WIDGET (card_entry_get_image (row)));
        EXPECT_STREQ (picture, card_item_get_imagepath (item));
      }
    EXPECT_GT (bound, 0);
  }

  CardEntry *row (const std::string &word)
  {
    CardEntry *found = kf_test::row_showing (scene, word);
    EXPECT_NE (found, nullptr) << word;
    return found;
  }

  // The position in the list of the item a row shows.
  std::size_t position_of (CardEntry *shown)
  {
    const std::vector<CardItem *> items = kf_test::listed_items (scene);
    const auto found = std::find (items.begin (), items.end (), kf::bound_item (shown));
    EXPECT_NE (found, items.end ());
    return static_cast<std::size_t> (found - items.begin ());
  }

  // Flips the switch of a row showing the word; the position of its card.
  std::size_t flip (const std::string &word)
  {
    CardEntry *shown = row (word);
    const std::size_t position = position_of (shown);
    GtkSwitch *learning = card_entry_get_is_learning_switch (shown);
    gtk_switch_set_active (learning, !gtk_switch_get_active (learning));
    settle ();
    return position;
  }

  // Presses "delete" on a row showing the word; the position its card had.
  std::size_t remove (const std::string &word)
  {
    CardEntry *shown = row (word);
    const std::size_t position = position_of (shown);
    g_signal_emit_by_name (card_entry_get_delete_button (shown), "clicked");
    settle ();
    return position;
  }
};

// Where the list stands: the word of its first row on screen and of the row holding the focus.
std::string
first_on_screen (MemoryCardsEditScene *scene)
{
  GtkWidget *viewport = gtk_widget_get_parent (GTK_WIDGET (memory_cards_edit_scene_get_list_view (scene)));
  float top = G_MAXFLOAT;
  std::string word = "<none>";
  for (CardEntry *row : kf_test::row_widgets (scene))
    {
      graphene_point_t at;
      if (gtk_widget_get_mapped (GTK_WIDGET (row))
          && gtk_widget_compute_point (GTK_WIDGET (row), viewport, graphene_point_zero (), &at)
          && at.y + gtk_widget_get_height (GTK_WIDGET (row)) > 0.5f && at.y < top)
        {
          top = at.y;
          word = string_property (row, "hieroglyph");
        }
    }
  return word;
}

TEST_F (CardListRebuild, EveryShortCutListsWhatAListBuiltFromScratchWould)
{
  std::vector<Listed> expected = from_scratch (nullptr);
  ASSERT_EQ (expected.size (), 260u);
  EXPECT_TRUE (same_cards (listed (scene), expected));
  expect_rows_show_their_items ();
  auto at = [&] (const std::string &word) {
    return std::find_if (expected.begin (), expected.end (), [&] (const Listed &card) { return card.word == word; });
  };

  // The list's own switch and delete, each of one card only: the next arrival needs no read,
  // and must list what a read lists.
  expected[flip ("w1")].learning ^= true;  // flipped from the row: the item follows
  expected.erase (expected.begin () + static_cast<long> (remove ("w2")));
  EXPECT_TRUE (same_cards (listed (scene), expected));
  expect_rows_show_their_items ();
  arrive ();
  EXPECT_TRUE (same_cards (listed (scene), from_scratch (nullptr)));
  EXPECT_TRUE (same_cards (listed (scene), expected));
  expect_rows_show_their_items ();

  // A switch of a word two cards share: the store changes both, the list only the row flipped,
  // until the next arrival reads both.
  const std::size_t flipped = flip ("twin");
  expected[flipped].learning ^= true;
  EXPECT_TRUE (same_cards (listed (scene), expected));
  arrive ();
  expected = from_scratch (nullptr);
  EXPECT_TRUE (same_cards (listed (scene), expected));
  const bool twin = expected[flipped].learning;
  EXPECT_EQ (std::count_if (expected.begin (), expected.end (), [&] (const Listed &c) { return c.word == "twin" && c.learning == twin; }),
             2) << "the store holds the flag for both cards of the word";
  expect_rows_show_their_items ();

  // A delete of a shared word: both cards leave the store, one row the list.
  expected.erase (expected.begin () + static_cast<long> (remove ("dup")));
  EXPECT_NE (at ("dup"), expected.end ()) << "the other card of the word stays listed";
  EXPECT_TRUE (same_cards (listed (scene), expected));
  arrive ();
  expected = from_scratch (nullptr);
  EXPECT_TRUE (same_cards (listed (scene), expected));
  EXPECT_EQ (at ("dup"), expected.end ());

  // Someone else writes to the store: the list keeps what it read until the next arrival,
  // whose read shows the change, even after the list's own changes in between.
  kf_test::exec_sql ("UPDATE cards SET translation = 'changed elsewhere' WHERE hieroglyph = 'w5'");
  kf_test::add_cards ({ { "w-new", "new", "added elsewhere", "1", "p.png" } });
  expected[flip ("w6")].learning ^= true;
  expected.erase (expected.begin () + static_cast<long> (remove ("w8")));
  EXPECT_TRUE (same_cards (listed (scene), expected));
  EXPECT_EQ (at ("w5")->translation, "meaning 5");
  expect_rows_show_their_items ();
  arrive ();
  expected = from_scratch (nullptr);
  EXPECT_TRUE (same_cards (listed (scene), expected));
  EXPECT_EQ (at ("w5")->translation, "changed elsewhere");
  EXPECT_NE (at ("w-new"), expected.end ());
  expect_rows_show_their_items ();

  // The Done of an edit, with the list scrolled down and the focus on the row's button: the
  // rebuilt list shows the edited card, stays where it stood and gives the focus back.
  GtkAdjustment *scroll = gtk_scrollable_get_vadjustment (GTK_SCROLLABLE (memory_cards_edit_scene_get_list_view (scene)));
  gtk_adjustment_set_value (scroll, gtk_adjustment_get_upper (scroll) / 3);
  settle ();
  const std::string first = first_on_screen (scene);
  ASSERT_NE (first, "<none>");
  const auto first_at = at (first) - expected.begin ();
  // A card without a picture, for the editor to leave it without one.
  auto edited_at = first_at + 2;
  while (expected[static_cast<std::size_t> (edited_at)].picture != kf::images_path ())
    edited_at++;
  const std::string edited = expected[static_cast<std::size_t> (edited_at)].word;
  ASSERT_TRUE (gtk_widget_grab_focus (GTK_WIDGET (card_entry_get_edit_button (row (edited)))));
  const int editors = kf_test::editor_count ();
  g_signal_emit_by_name (card_entry_get_edit_button (row (edited)), "clicked");
  MemoryCardsNewScene *editor = kf_test::opened_editor (editors);
  ASSERT_NE (editor, nullptr);
  kf_test::set_text (memory_cards_new_scene_get_reading_entry (editor), "edited reading");
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  at (edited)->reading = "edited reading";
  // The editor gives the item the path of the picture it showed, here the image store folder's.
  ASSERT_EQ (at (edited)->picture, kf::images_path ());
  at (edited)->picture = kf::images_path ().substr (0, kf::images_path ().size () - 1);
  settle ();
  kf_test::iterate_until ([&] { return gtk_root_get_focus (GTK_ROOT (scene)) == GTK_WIDGET (card_entry_get_edit_button (row (edited))); },
                          "the focus back on the edited row's button");
  EXPECT_TRUE (same_cards (listed (scene), expected));
  EXPECT_EQ (first_on_screen (scene), first);
  expect_rows_show_their_items ();

  // A delete from the keyboard there: the row after it takes its place and the focus.
  const std::string deleted = expected[static_cast<std::size_t> (first_at + 1)].word;
  const std::string next = expected[static_cast<std::size_t> (first_at + 2)].word;
  ASSERT_TRUE (gtk_widget_grab_focus (GTK_WIDGET (card_entry_get_delete_button (row (deleted)))));
  expected.erase (expected.begin () + static_cast<long> (remove (deleted)));
  kf_test::iterate_until ([&] { return gtk_root_get_focus (GTK_ROOT (scene)) == GTK_WIDGET (card_entry_get_delete_button (row (next))); },
                          "the focus on the next row's delete button");
  EXPECT_TRUE (same_cards (listed (scene), expected));
  EXPECT_EQ (first_on_screen (scene), first);
  expect_rows_show_their_items ();
  arrive ();
  EXPECT_TRUE (same_cards (listed (scene), from_scratch (nullptr)));
  EXPECT_EQ (first_on_screen (scene), expected.front ().word) << "an arrival starts at the top";

  // Searches read the store, and a switch flipped in a search result reaches the next arrival.
  for (const char *text : { "w1", "%", "meaning 2", "nothing like it" })
    {
      SCOPED_TRACE (text);
      search (text);
      EXPECT_TRUE (same_cards (listed (scene), from_scratch (text)));
      if (!listed (scene).empty ())
        expect_rows_show_their_items ();
    }
  search ("w10");
  const bool w10 = kf_test::boolean_property (kf_test::listed_item (scene, "w10"), "islearning");
  flip ("w10");
  arrive ();
  EXPECT_TRUE (same_cards (listed (scene), from_scratch (nullptr)));
  EXPECT_EQ (kf_test::boolean_property (kf_test::listed_item (scene, "w10"), "islearning"), !w10);
  expect_rows_show_their_items ();
}

// Cards far down the list, which no row has shown yet when the list or its editor changes them
// by their word: each word is on one card at the top and one far down.
class CardListNotShownYet : public CardListRebuild
{
protected:
  std::vector<kf_test::TestCard> store () override
  {
    std::vector<kf_test::TestCard> cards;
    for (int i = 0; i < 300; i++)
      {
        const std::string n = std::to_string (i);
        const char *shared[] = { "shared", "pair", "edited" };
        const std::string word = i < 3 ? shared[i] : i >= 280 && i < 283 ? shared[i - 280] : "w" + n;
        cards.push_back ({ word, "reading" + n, "meaning " + n, "0", {} });
      }
    return cards;
  }
};

TEST_F (CardListNotShownYet, ShowWhatTheReadFoundAfterChangesByTheirWord)
{
  std::vector<Listed> expected = from_scratch (nullptr);
  ASSERT_EQ (expected.size (), 300u);
  const Listed far_shared = expected[280], far_edited = expected[282];

  // Straight from the rows: asking the model for the positions would make every item first.
  GtkSwitch *learning = card_entry_get_is_learning_switch (row ("shared"));
  gtk_switch_set_active (learning, TRUE);
  settle ();
  expected[0].learning = true;
  g_signal_emit_by_name (card_entry_get_delete_button (row ("pair")), "clicked");
  settle ();
  expected.erase (expected.begin () + 1);
  // The editor's Done with a picture gives it and the flag to every card of the word.
  const std::string chosen = kf::images_path () + "../chosen.png";
  kf_test::write_png (chosen);
  const int editors = kf_test::editor_count ();
  g_signal_emit_by_name (card_entry_get_edit_button (row ("edited")), "clicked");
  MemoryCardsNewScene *editor = kf_test::opened_editor (editors);
  ASSERT_NE (editor, nullptr);
  testing::internal::CaptureStdout ();
  kf::take_chosen_path (editor, chosen.c_str (), nullptr);
  testing::internal::GetCapturedStdout ();
  kf_test::wait_for_pictures ();
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  settle ();
  expected[1].picture = std::filesystem::path (chosen).lexically_normal ().string ();

  const std::vector<Listed> shown = listed (scene);
  ASSERT_EQ (shown.size (), expected.size ());
  expected[1].picture = shown[1].picture;  // the editor's own spelling of the chosen path
  EXPECT_NE (shown[1].picture, kf::images_path ());
  EXPECT_TRUE (same_cards (shown, expected));
  EXPECT_EQ (shown[279], far_shared) << "the far card of a flipped word keeps its flag";
  EXPECT_EQ (shown[280].word, "pair") << "the far card of a deleted word stays listed";
  EXPECT_EQ (shown[281], far_edited) << "the far card of an edited word keeps its picture and flag";
  expect_rows_show_their_items ();

  // The store did change them: the next arrival shows it.
  arrive ();
  expected = from_scratch (nullptr);
  EXPECT_TRUE (same_cards (listed (scene), expected));
  ASSERT_EQ (expected.size (), 298u);
  EXPECT_TRUE (expected[279].learning);
  EXPECT_EQ (expected[280].word, "edited");
  EXPECT_TRUE (expected[280].learning);
  EXPECT_NE (expected[280].picture, kf::images_path ());
}

TEST_F (CardListNotShownYet, ACardAnotherProgramDeletedIsNotShownButTheListIsReadAgain)
{
  kf_test::exec_sql ("DELETE FROM cards WHERE hieroglyph IN ('w290', 'w295')");
  kf_test::exec_sql ("UPDATE cards SET translation = 'changed elsewhere' WHERE hieroglyph = 'w292'");
  GtkAdjustment *scroll = gtk_scrollable_get_vadjustment (GTK_SCROLLABLE (memory_cards_edit_scene_get_list_view (scene)));
  gtk_adjustment_set_value (scroll, gtk_adjustment_get_upper (scroll));
  settle ();
  ASSERT_TRUE (kf_test::iterate_until ([&] { return g_list_model_get_n_items (G_LIST_MODEL (gtk_list_view_get_model (
                                                      memory_cards_edit_scene_get_list_view (scene)))) == 298; },
                                       "the list read again"));
  settle ();
  const std::vector<Listed> expected = from_scratch (nullptr);
  EXPECT_TRUE (same_cards (listed (scene), expected));
  EXPECT_EQ (expected[291].translation, "changed elsewhere");
  expect_rows_show_their_items ();
}

}  // namespace
