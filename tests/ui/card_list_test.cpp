// The card list window: reading the card store, searching, and the row actions, checked on
// the card store of the temporary HOME and on the list view on show.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "support.hpp"
#include "ui/cards/edit/card_row_actions.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using kf_test::boolean_property;
using kf_test::listed_item;
using kf_test::listed_words;
using kf_test::query_column;
using kf_test::row_showing;
using kf_test::string_property;
using Words = std::vector<std::string>;

class CardList : public testing::Test
{
protected:
  MemoryCardsEditScene *scene = nullptr;

  void SetUp () override
  {
    kf_test::LogWatch::reset ();
    scene = memory_cards_edit_scene_new (kf_test::application ());
  }

  void TearDown () override
  {
    kf_test::destroy_windows ();
    EXPECT_EQ (kf_test::LogWatch::messages (), Words {}) << "GTK warned";
  }

  void load (const char *search_text = nullptr)
  {
    memory_cards_edit_scene_load_cards (scene, search_text);
    memory_cards_edit_scene_show_cards (scene);
  }

  // Shows the window, so that the list view makes and binds its row widgets.
  void show ()
  {
    gtk_window_present (GTK_WINDOW (scene));
    kf_test::next_frame (GTK_WIDGET (scene));
  }

  void search (const std::string &text)
  {
    GtkSearchEntry *entry = memory_cards_edit_scene_get_search_entry (scene);
    gtk_editable_set_text (GTK_EDITABLE (entry), text.c_str ());
    g_signal_emit_by_name (entry, "activate");
  }

  static std::vector<std::string> stored (const char *column)
  {
    return query_column (std::string ("SELECT ") + column + " FROM cards ORDER BY id");
  }
};

TEST_F (CardList, StartsEmptyAndListsTheCardsInTheirStoredOrderOnceLoaded)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} }, { "亜", "あ", "sub", "0", {} }, { "犬", "いぬ", "dog", "0", {} } });
  // A new window reads nothing: its list waits for the first arrival.
  EXPECT_EQ (listed_words (scene), Words {});
  EXPECT_NE (gtk_list_view_get_factory (memory_cards_edit_scene_get_list_view (scene)), nullptr);

  load ();
  EXPECT_EQ (listed_words (scene), (Words { "猫", "亜", "犬" }));
  EXPECT_TRUE (GTK_IS_NO_SELECTION (gtk_list_view_get_model (memory_cards_edit_scene_get_list_view (scene))));
}

TEST_F (CardList, ReadsEachCardWithItsPicturePathAndAMissingFlagAsOff)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "abc.png" },
                         { "犬", "いぬ", "dog", "0", {} },
                         { "鳥", "とり", "bird", {}, {} },  // added by the editor under a new word
                         { "魚", "さかな", "fish", "7", {} } });
  load ();
  const std::string images = kf::images_path ();
  const std::vector<CardItem *> items = kf_test::listed_items (scene);
  ASSERT_EQ (items.size (), 4u);
  EXPECT_EQ (string_property (items[0], "imagepath"), images + "abc.png");
  EXPECT_EQ (string_property (items[0], "reading"), "ねこ");
  EXPECT_EQ (string_property (items[0], "translation"), "cat");
  EXPECT_TRUE (boolean_property (items[0], "islearning"));
  EXPECT_EQ (string_property (items[1], "imagepath"), images);
  EXPECT_FALSE (boolean_property (items[1], "islearning"));
  EXPECT_FALSE (boolean_property (items[2], "islearning"));
  EXPECT_TRUE (boolean_property (items[3], "islearning"));

  // Every load makes new items in place of the old ones. The old one is held here: load_cards
  // releases the old items before it reads, and a new one may take a released one's memory.
  g_autoptr (CardItem) old_first = KF_CARD_ITEM (g_object_ref (G_OBJECT (items[0])));
  load ();
  EXPECT_EQ (listed_words (scene).size (), 4u);
  EXPECT_NE (kf_test::listed_items (scene)[0], old_first);
}

TEST_F (CardList, SearchMatchesWordReadingOrTranslationWithTheTextBound)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} },
                         { "頭", "atama", "head", "0", {} },
                         { "犬", "いぬ", "dog", "0", {} },
                         { "don't", "しない", "do not", "0", {} },
                         { "百", "ひゃく", "100%", "0", {} } });
  const Words all { "猫", "頭", "犬", "don't", "百" };
  struct Case
  {
    std::string text;
    Words found;
  };
  const Case cases[] = {
    { "at", { "猫", "頭" } },
    { "CAT", { "猫" } },  // ASCII letters match regardless of case
    { "ねこ", { "猫" } },
    { "ネコ", {} },  // kana must match exactly
    { "don't", { "don't" } },
    { "_", all },
    { "%", all },
    { "100%", { "百" } },
    { " cat", {} },  // not trimmed
    { "'; DROP TABLE cards; --", {} },
    { "", all },
    { "nothing like it", {} },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE ("search text \"" + c.text + "\"");
      search (c.text);
      EXPECT_EQ (listed_words (scene), c.found);
    }
  EXPECT_EQ (stored ("hieroglyph").size (), 5u);

  // Typing alone changes nothing until Enter is pressed.
  // The field reports a change only after its search delay: that report is waited for.
  search ("dog");
  GtkSearchEntry *field = memory_cards_edit_scene_get_search_entry (scene);
  int reported = 0;
  const gulong watch = g_signal_connect_swapped (field, "search-changed",
                                                 G_CALLBACK (+[] (int *count) noexcept { ++*count; }), &reported);
  gtk_editable_set_text (GTK_EDITABLE (field), "cat");
  kf_test::iterate_until ([&] { return reported > 0; }, "the field's search-changed");
  g_signal_handler_disconnect (field, watch);
  kf_test::iterate ();
  EXPECT_EQ (listed_words (scene), Words { "犬" });

  // The arrival from the setup window lists every card, whatever the field holds.
  load ();
  EXPECT_EQ (listed_words (scene), all);
  EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (memory_cards_edit_scene_get_search_entry (scene))), "cat");
}

TEST_F (CardList, FillingRowsWritesNothingAndTheSwitchStoresTheFlagForTheWord)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", {} },
                         { "犬", "いぬ", "dog", "0", {} },
                         { "犬", "けん", "dog (on)", "0", {} },
                         { "鳥", "とり", "bird", {}, {} } });
  load ();
  show ();
  EXPECT_EQ (stored ("is_learning"), (Words { "1", "0", "0", "<null>" }));

  CardEntry *dog = row_showing (scene, "犬");
  ASSERT_NE (dog, nullptr);
  CardEntry *cat = row_showing (scene, "猫");
  ASSERT_NE (cat, nullptr);
  EXPECT_TRUE (gtk_switch_get_active (card_entry_get_is_learning_switch (cat)));
  EXPECT_FALSE (gtk_switch_get_active (card_entry_get_is_learning_switch (row_showing (scene, "鳥"))));
  GtkListView *list_view = memory_cards_edit_scene_get_list_view (scene);

  gtk_switch_set_active (card_entry_get_is_learning_switch (dog), TRUE);
  EXPECT_EQ (stored ("is_learning"), (Words { "1", "1", "1", "<null>" }));
  EXPECT_TRUE (gtk_switch_get_state (card_entry_get_is_learning_switch (dog)));
  EXPECT_TRUE (boolean_property (listed_item (scene, "犬"), "islearning"));
  EXPECT_EQ (memory_cards_edit_scene_get_list_view (scene), list_view) << "nothing is rebuilt";

  gtk_switch_set_active (card_entry_get_is_learning_switch (cat), FALSE);
  EXPECT_EQ (stored ("is_learning"), (Words { "0", "1", "1", "<null>" }));
  EXPECT_FALSE (boolean_property (listed_item (scene, "猫"), "islearning"));
  EXPECT_FALSE (gtk_switch_get_state (card_entry_get_is_learning_switch (cat)));

  // A rebuild shows the flipped flags.
  memory_cards_edit_scene_show_cards (scene);
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_FALSE (gtk_switch_get_active (card_entry_get_is_learning_switch (row_showing (scene, "猫"))));
  EXPECT_TRUE (gtk_switch_get_active (card_entry_get_is_learning_switch (row_showing (scene, "犬"))));
  EXPECT_EQ (stored ("is_learning"), (Words { "0", "1", "1", "<null>" }));
}

TEST_F (CardList, DeleteRemovesEveryCardOfTheWordButOnlyTheClickedRowAndKeepsThePicture)
{
  const std::string images = kf::images_path ();
  std::filesystem::create_directories (images);
  kf_test::write_png (images + "cat.png");
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" },
                         { "犬", "いぬ", "dog", "0", {} },
                         { "猫", "びょう", "cat (reading)", "0", {} },
                         { "鳥", "とり", "bird", "1", {} } });
  load ();
  show ();

  // Pressed with the focus on the button, as a click leaves it: the old list must not hold
  // the focus while it is replaced.
  CardEntry *cat = row_showing (scene, "猫");
  ASSERT_NE (cat, nullptr);
  ASSERT_EQ (string_property (cat, "reading"), "ねこ");
  ASSERT_TRUE (gtk_widget_grab_focus (GTK_WIDGET (card_entry_get_delete_button (cat))));
  GtkListView *old_list = memory_cards_edit_scene_get_list_view (scene);
  gpointer old_list_alive = old_list;
  g_object_add_weak_pointer (G_OBJECT (old_list), &old_list_alive);
  g_signal_emit_by_name (card_entry_get_delete_button (cat), "clicked");
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (old_list_alive, nullptr) << "the replaced list and its rows are gone at once";
  if (old_list_alive)
    g_object_remove_weak_pointer (G_OBJECT (old_list), &old_list_alive);

  EXPECT_EQ (stored ("hieroglyph"), (Words { "犬", "鳥" }));
  EXPECT_EQ (listed_words (scene), (Words { "犬", "猫", "鳥" }));
  EXPECT_EQ (string_property (listed_item (scene, "猫"), "reading"), "びょう");
  EXPECT_NE (memory_cards_edit_scene_get_list_view (scene), old_list);
  EXPECT_TRUE (std::filesystem::exists (images + "cat.png"));
  // The focus comes back to the row that took the deleted one's place.
  CardEntry *next = row_showing (scene, "犬");
  ASSERT_NE (next, nullptr);
  EXPECT_EQ (gtk_root_get_focus (GTK_ROOT (scene)), GTK_WIDGET (card_entry_get_delete_button (next)));

  // Within a search result the other found rows stay, and no other card comes in.
  search ("d");
  EXPECT_EQ (listed_words (scene), (Words { "犬", "鳥" }));
  g_signal_emit_by_name (card_entry_get_delete_button (row_showing (scene, "鳥")), "clicked");
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (listed_words (scene), Words { "犬" });
  EXPECT_EQ (stored ("hieroglyph"), Words { "犬" });
}

TEST_F (CardList, EditOpensTheEditorFilledFromTheRowsCard)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "cat.png" }, { "犬", "いぬ", "dog", "0", {} } });
  load ();
  show ();
  CardEntry *dog = row_showing (scene, "犬");
  ASSERT_NE (dog, nullptr);
  g_signal_emit_by_name (card_entry_get_edit_button (dog), "clicked");
  kf_test::iterate_until ([] { return kf_test::newest_editor () != nullptr; }, "the editor");
  if (MemoryCardsNewScene *shown = kf_test::newest_editor ())
    kf_test::next_frame (GTK_WIDGET (shown));

  MemoryCardsNewScene *editor = kf_test::newest_editor ();
  ASSERT_NE (editor, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (editor)));
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (scene))) << "the list stays in view";
  EXPECT_EQ (kf_test::text_of (memory_cards_new_scene_get_heiroglyph_entry (editor)), "犬");
  EXPECT_EQ (kf_test::text_of (memory_cards_new_scene_get_reading_entry (editor)), "いぬ");
  EXPECT_EQ (kf_test::text_of (memory_cards_new_scene_get_translation_entry (editor)), "dog");
  const char *path = kf::shown_picture_path (GTK_WIDGET (memory_cards_new_scene_get_picture (editor)));
  ASSERT_NE (path, nullptr);
  // The image store folder itself: the card has no picture.
  EXPECT_EQ (std::string (path), kf::images_path ());
}

// Connecting a row's actions again replaces the earlier ones: the row acts once, on the item
// it was connected to last.
TEST_F (CardList, RowActionsConnectedAgainActOnlyOnTheLatestItem)
{
  kf_test::fill_cards ({{"猫", "ねこ", "cat", "1", {}}, {"犬", "いぬ", "dog", "0", {}}});
  load ();
  show ();
  CardEntry *dog = row_showing (scene, "犬");
  ASSERT_NE (dog, nullptr);
  CardItem *cat = listed_item (scene, "猫");
  kf::connect_row_actions (dog, scene, cat);
  EXPECT_EQ (kf::bound_item (dog), cat);

  g_signal_emit_by_name (card_entry_get_edit_button (dog), "clicked");
  kf_test::iterate_until ([] { return kf_test::newest_editor () != nullptr; }, "the editor");
  EXPECT_EQ (kf_test::editor_count (), 1);
  if (MemoryCardsNewScene *editor = kf_test::newest_editor ())
    {
      EXPECT_EQ (kf_test::text_of (memory_cards_new_scene_get_heiroglyph_entry (editor)), "猫");
    }
}

// Rows are reused while scrolling; each must act on the card it shows now.
TEST_F (CardList, ReusedRowsActOnTheCardTheyShowAndScrollingWritesNothing)
{
  constexpr int count = 2000;
  // The flags are scattered without a period, so that reused rows pass from on to off and onto
  // NULL flags, which a row writing while it is filled would turn into 0.
  std::vector<kf_test::TestCard> cards;
  for (int i = 0; i < count; i++)
    {
      const int scatter = (i * i * 31 + i * 7) % 11;
      const kf_test::Stored flag = scatter < 4 ? kf_test::Stored ("1") : scatter < 8 ? std::nullopt : kf_test::Stored ("0");
      const std::string n = std::to_string (i);
      cards.push_back ({ "word" + n, "reading" + n, "meaning" + n, flag, {} });
    }
  kf_test::fill_cards (cards);
  const Words flags_before = stored ("is_learning");
  load ();
  show ();

  std::map<CardEntry *, std::string> first_binding;
  for (CardEntry *row : kf_test::row_widgets (scene))
    first_binding[row] = string_property (row, "hieroglyph");
  ASSERT_FALSE (first_binding.empty ());

  GtkAdjustment *scroll = gtk_scrollable_get_vadjustment (GTK_SCROLLABLE (memory_cards_edit_scene_get_list_view (scene)));
  for (double value = 0; value <= gtk_adjustment_get_upper (scroll); value += gtk_adjustment_get_page_size (scroll) * 7)
    {
      gtk_adjustment_set_value (scroll, value);
      kf_test::next_frame (GTK_WIDGET (scene));
    }
  gtk_adjustment_set_value (scroll, gtk_adjustment_get_upper (scroll) / 2);
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (stored ("is_learning"), flags_before) << "scrolling alone wrote flags";

  // Two row widgets that now show other cards than at first.
  std::vector<CardEntry *> reused;
  for (CardEntry *row : kf_test::row_widgets (scene))
    if (first_binding.count (row) && first_binding[row] != string_property (row, "hieroglyph")
        && gtk_widget_get_mapped (GTK_WIDGET (row)))
      reused.push_back (row);
  ASSERT_GE (reused.size (), 2u) << "the list view reused no row";

  const std::string flipped = string_property (reused[0], "hieroglyph");
  const std::string deleted = string_property (reused[1], "hieroglyph");
  const bool was_on = boolean_property (reused[0], "islearning");
  gtk_switch_set_active (card_entry_get_is_learning_switch (reused[0]), !was_on);

  Words flags_expected = flags_before;
  const int flipped_index = std::stoi (flipped.substr (4));
  flags_expected[flipped_index] = was_on ? "0" : "1";
  EXPECT_EQ (stored ("is_learning"), flags_expected);
  EXPECT_EQ (boolean_property (listed_item (scene, flipped), "islearning"), !was_on);
  EXPECT_EQ (boolean_property (listed_item (scene, first_binding[reused[0]]), "islearning"),
             flags_before[std::stoi (first_binding[reused[0]].substr (4))] == "1");

  g_signal_emit_by_name (card_entry_get_delete_button (reused[1]), "clicked");
  kf_test::next_frame (GTK_WIDGET (scene));
  const Words words = stored ("hieroglyph");
  EXPECT_EQ (words.size (), static_cast<std::size_t> (count - 1));
  EXPECT_EQ (std::set<std::string> (words.begin (), words.end ()).count (deleted), 0u);
  EXPECT_EQ (listed_words (scene).size (), static_cast<std::size_t> (count - 1));
}

// The word of the first row on screen, and of the row that holds the keyboard focus.
std::string
first_word_on_screen (MemoryCardsEditScene *scene)
{
  GtkWidget *viewport = gtk_widget_get_parent (GTK_WIDGET (memory_cards_edit_scene_get_list_view (scene)));
  float top = G_MAXFLOAT;
  std::string word = "<none>";
  for (CardEntry *row : kf_test::row_widgets (scene))
    {
      graphene_point_t at;
      // Rows the list keeps off screen are unmapped and keep a stale position.
      if (!gtk_widget_get_mapped (GTK_WIDGET (row))
          || !gtk_widget_compute_point (GTK_WIDGET (row), viewport, graphene_point_zero (), &at))
        continue;
      if (at.y + gtk_widget_get_height (GTK_WIDGET (row)) > 0.5f && at.y < top)
        {
          top = at.y;
          word = string_property (row, "hieroglyph");
        }
    }
  return word;
}

std::string
focused_word (MemoryCardsEditScene *scene, GtkWidget **focus_out = nullptr)
{
  GtkWidget *focus = gtk_root_get_focus (GTK_ROOT (scene));
  if (focus_out)
    *focus_out = focus;
  for (CardEntry *row : kf_test::row_widgets (scene))
    if (focus != nullptr && (gtk_widget_is_ancestor (focus, GTK_WIDGET (row)) || focus == gtk_widget_get_parent (GTK_WIDGET (row))))
      return string_property (row, "hieroglyph");
  return "<not in the list>";
}

TEST_F (CardList, TheRebuiltListKeepsItsPlaceAndTheFocusAfterADeleteAndADone)
{
  constexpr int count = 3000;
  std::vector<kf_test::TestCard> cards;
  for (int i = 0; i < count; i++)
    {
      const std::string n = std::to_string (i);
      cards.push_back ({ "word" + n, "reading" + n, "meaning" + n, "0", {} });
    }
  kf_test::fill_cards (cards);
  load ();
  show ();
  GtkAdjustment *scroll = gtk_scrollable_get_vadjustment (GTK_SCROLLABLE (memory_cards_edit_scene_get_list_view (scene)));
  gtk_adjustment_set_value (scroll, gtk_adjustment_get_upper (scroll) * 2 / 3);
  kf_test::next_frame (GTK_WIDGET (scene));
  const std::string first = first_word_on_screen (scene);
  ASSERT_GT (std::stoi (first.substr (4)), 1500) << first;
  const int first_index = std::stoi (first.substr (4));
  auto word = [] (int i) { return "word" + std::to_string (i); };
  // The rebuilt list scrolls to its place at its first layout; the focus goes back to its row
  // on a frame after that.
  const auto focus_back = [this] {
    kf_test::next_frame (GTK_WIDGET (scene));
    kf_test::iterate_until ([this] { return focused_word (scene) != "<not in the list>"; }, "the focus back in the list");
  };

  // "delete" on the third row on screen, from the keyboard: the focus goes to the row after it.
  CardEntry *third = row_showing (scene, word (first_index + 2));
  ASSERT_NE (third, nullptr);
  ASSERT_TRUE (gtk_widget_grab_focus (GTK_WIDGET (card_entry_get_delete_button (third))));
  g_signal_emit_by_name (card_entry_get_delete_button (third), "clicked");
  focus_back ();
  EXPECT_EQ (first_word_on_screen (scene), first);
  GtkWidget *focus = nullptr;
  EXPECT_EQ (focused_word (scene, &focus), word (first_index + 3));
  CardEntry *after = row_showing (scene, word (first_index + 3));
  ASSERT_NE (after, nullptr);
  EXPECT_EQ (focus, GTK_WIDGET (card_entry_get_delete_button (after))) << "the same control of the row";

  // "edit" on the fifth row, then Done in its editor.
  CardEntry *fifth = row_showing (scene, word (first_index + 5));
  ASSERT_NE (fifth, nullptr);
  ASSERT_TRUE (gtk_widget_grab_focus (GTK_WIDGET (card_entry_get_edit_button (fifth))));
  int editors = kf_test::editor_count ();
  g_signal_emit_by_name (card_entry_get_edit_button (fifth), "clicked");
  MemoryCardsNewScene *editor = kf_test::opened_editor (editors);
  ASSERT_NE (editor, nullptr);
  kf_test::set_text (memory_cards_new_scene_get_translation_entry (editor), "edited");
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  focus_back ();
  EXPECT_EQ (first_word_on_screen (scene), first);
  EXPECT_EQ (focused_word (scene), word (first_index + 5));

  // The "+" editor's Done reads the cards again, and the list stays where it was.
  editors = kf_test::editor_count ();
  g_signal_emit_by_name (memory_cards_edit_scene_get_add_button (scene), "clicked");
  editor = kf_test::opened_editor (editors);
  ASSERT_NE (editor, nullptr);
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (first_word_on_screen (scene), first);
  gtk_window_destroy (GTK_WINDOW (editor));
  kf_test::iterate_until ([] { return kf_test::editor_count () == 0; }, "the editor gone");

  // Deleting the first row on screen: its neighbour comes first.
  CardEntry *top = row_showing (scene, first);
  ASSERT_NE (top, nullptr);
  g_signal_emit_by_name (card_entry_get_delete_button (top), "clicked");
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (first_word_on_screen (scene), word (first_index + 1));

  // A search and an arrival start at the top.
  search ("word");
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (first_word_on_screen (scene), "word0");
  gtk_adjustment_set_value (gtk_scrollable_get_vadjustment (GTK_SCROLLABLE (memory_cards_edit_scene_get_list_view (scene))),
                            gtk_adjustment_get_upper (scroll) / 2);
  kf_test::next_frame (GTK_WIDGET (scene));
  ASSERT_NE (first_word_on_screen (scene), "word0");
  load ();
  kf_test::next_frame (GTK_WIDGET (scene));
  EXPECT_EQ (first_word_on_screen (scene), "word0");
}

TEST_F (CardList, DeletingTheLastRowGivesTheFocusToTheRowBeforeItAndStaysAtTheEnd)
{
  // A list shorter than the window, then one scrolled down to its end.
  for (const int count : { 3, 30 })
    {
      SCOPED_TRACE (testing::Message () << count << " cards");
      auto word = [] (int i) { return "word" + std::to_string (i); };
      std::vector<kf_test::TestCard> cards;
      for (int i = 0; i < count; i++)
        cards.push_back ({ word (i), "reading", "meaning", "0", {} });
      kf_test::fill_cards (cards);
      load ();
      show ();
      gtk_widget_activate_action (GTK_WIDGET (memory_cards_edit_scene_get_list_view (scene)), "list.scroll-to-item",
                                  "u", guint (count - 1));
      CardEntry *last = nullptr;
      ASSERT_TRUE (kf_test::iterate_until ([&] {
        last = row_showing (scene, word (count - 1));
        return last != nullptr && gtk_widget_get_mapped (GTK_WIDGET (last));
      }, "the last row on screen"));
      ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (scene)));
      const int first_index = std::stoi (first_word_on_screen (scene).substr (4));

      ASSERT_TRUE (gtk_widget_grab_focus (GTK_WIDGET (card_entry_get_delete_button (last))));
      g_signal_emit_by_name (card_entry_get_delete_button (last), "clicked");
      ASSERT_TRUE (kf_test::iterate_until ([&] { return focused_word (scene) != "<not in the list>"; },
                                           "the focus back in the list"));
      ASSERT_TRUE (kf_test::next_frame (GTK_WIDGET (scene)));
      GtkWidget *focus = nullptr;
      EXPECT_EQ (focused_word (scene, &focus), word (count - 2));
      CardEntry *before = row_showing (scene, word (count - 2));
      ASSERT_NE (before, nullptr);
      EXPECT_EQ (focus, GTK_WIDGET (card_entry_get_delete_button (before)));
      // One row shorter, the list moves up by that row at most, to stay filled.
      const int shown_first = std::stoi (first_word_on_screen (scene).substr (4));
      EXPECT_GE (shown_first, std::max (0, first_index - 1));
      EXPECT_LE (shown_first, first_index);
    }
}

TEST (CardListDeathTest, ACardWithoutAWordEndsTheProcess)
{
  EXPECT_EXIT (
    {
      kf_test::fill_cards ({ { {}, "よみ", "meaning", "0", {} } });
      memory_cards_edit_scene_load_cards (memory_cards_edit_scene_new (kf_test::application ()), nullptr);
    },
    testing::ExitedWithCode (1), "no word");
}

}  // namespace
