// The row widget of the card list and the list's model items.
#include "card_helpers.hpp"
#include "property_notify.hpp"
#include "support.hpp"
#include "widgets/card_entry/card_entry.hpp"
#include "widgets/card_entry/card_item.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kf_test::boolean_property;
using kf_test::string_property;

// Names the properties that the object's own type declares, in the order the class lists them. The
// class list also holds inherited ones, such as those of GtkWidget, so the owner type sorts them
// out. Only the array is freed here: the specs in it belong to the class, and the names are
// copied.
std::vector<std::string>
property_names (gpointer object)
{
  guint count = 0;
  g_autofree GParamSpec **specs = g_object_class_list_properties (G_OBJECT_GET_CLASS (object), &count);
  std::vector<std::string> names;
  for (guint i = 0; i < count; i++)
    if (specs[i]->owner_type == G_OBJECT_TYPE (object))
      names.emplace_back (specs[i]->name);
  return names;
}

// Compared as a whole vector with both CardEntry and CardItem, so a property added, dropped or
// declared in another order in either class fails a test.
const std::vector<std::string> card_properties { "imagepath", "hieroglyph", "reading", "translation", "islearning" };

// A row widget owned by the test, with the card's values.
struct OwnedEntry
{
  CardEntry *entry;
  // A new widget starts with a floating reference and no parent here to claim it. Sinking makes
  // that reference the test's own, which the destructor gives back.
  explicit OwnedEntry (GtkWidget *widget) : entry (KF_CARD_ENTRY (g_object_ref_sink (widget))) {}
  ~OwnedEntry () { g_object_unref (entry); }
  // A copy would hold the same pointer without a reference of its own, and the widget would be
  // unreferenced twice.
  OwnedEntry (const OwnedEntry &) = delete;
  OwnedEntry &operator= (const OwnedEntry &) = delete;
};

TEST (CardEntry, IsRegisteredUnderItsNameWithABoxLayoutAndItsFiveProperties)
{
  OwnedEntry row (card_entry_new ());
  EXPECT_STREQ (G_OBJECT_TYPE_NAME (row.entry), "CardEntry");
  EXPECT_EQ (g_type_parent (KF_TYPE_CARD_ENTRY), GTK_TYPE_WIDGET);
  EXPECT_TRUE (GTK_IS_BOX_LAYOUT (gtk_widget_get_layout_manager (GTK_WIDGET (row.entry))));
  EXPECT_EQ (property_names (row.entry), card_properties);

  // The template's children, left to right.
  std::vector<GtkWidget *> children;
  for (GtkWidget *child = gtk_widget_get_first_child (GTK_WIDGET (row.entry)); child;
       child = gtk_widget_get_next_sibling (child))
    children.push_back (child);
  // Comparing the walked children with the getters' results checks three things at once: that each
  // getter returns a direct child of the row, that they stand in this order, and that there is no
  // eighth child.
  const std::vector<GtkWidget *> expected {
    GTK_WIDGET (card_entry_get_image (row.entry)), GTK_WIDGET (card_entry_get_hieroglyph_label (row.entry)),
    GTK_WIDGET (card_entry_get_reading_label (row.entry)), GTK_WIDGET (card_entry_get_translation_label (row.entry)),
    GTK_WIDGET (card_entry_get_is_learning_switch (row.entry)), GTK_WIDGET (card_entry_get_edit_button (row.entry)),
    GTK_WIDGET (card_entry_get_delete_button (row.entry)),
  };
  EXPECT_EQ (children, expected);
  EXPECT_STREQ (gtk_button_get_label (card_entry_get_edit_button (row.entry)), "edit");
  EXPECT_STREQ (gtk_button_get_label (card_entry_get_delete_button (row.entry)), "delete");
}

TEST (CardEntry, WithoutACardShowsEmptyTextsAndASwitchThatIsOff)
{
  OwnedEntry row (card_entry_new ());
  // string_property turns a null into "<null>", so a match with "" shows that an unset text is
  // empty and not null.
  for (const char *name : { "imagepath", "hieroglyph", "reading", "translation" })
    EXPECT_EQ (string_property (row.entry, name), "") << name;
  EXPECT_FALSE (boolean_property (row.entry, "islearning"));
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_hieroglyph_label (row.entry)), "");
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_translation_label (row.entry)), "");
  EXPECT_FALSE (gtk_switch_get_active (card_entry_get_is_learning_switch (row.entry)));
  EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row.entry)), GTK_IMAGE_EMPTY);
}

TEST (CardEntry, FromACardShowsItsValuesButNotYetItsPicture)
{
  // The file really exists, so the image that is still empty after the properties are set shows
  // that no load was started, not that one failed.
  const std::string picture = kf_test::home () + "/entry.png";
  kf_test::write_png (picture);
  OwnedEntry row (card_entry_new ());
  g_object_set (row.entry, "imagepath", picture.c_str (), "hieroglyph", "猫", "reading", "ねこ", "translation",
                "cat;feline", "islearning", TRUE, nullptr);

  EXPECT_EQ (string_property (row.entry, "imagepath"), picture);
  EXPECT_EQ (string_property (row.entry, "hieroglyph"), "猫");
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_hieroglyph_label (row.entry)), "猫");
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_reading_label (row.entry)), "ねこ");
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_translation_label (row.entry)), "cat;feline");
  EXPECT_TRUE (gtk_switch_get_active (card_entry_get_is_learning_switch (row.entry)));
  EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row.entry)), GTK_IMAGE_EMPTY);

  // The refresh starts the load, and the picture may arrive later, so the storage type is read
  // only after the wait.
  card_entry_refresh_image (row.entry);
  EXPECT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row.entry)), GTK_IMAGE_PAINTABLE);
}

TEST (CardEntry, ValuesFlowToTheChildrenButNeverBack)
{
  OwnedEntry row (card_entry_new ());
  g_object_set (row.entry, "islearning", TRUE, "hieroglyph", "犬", nullptr);
  EXPECT_TRUE (gtk_switch_get_active (card_entry_get_is_learning_switch (row.entry)));
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_hieroglyph_label (row.entry)), "犬");

  // Flipped by hand: the property keeps what was set last.
  gtk_switch_set_active (card_entry_get_is_learning_switch (row.entry), FALSE);
  // The switch is off at this point while the property still says TRUE: the value goes one way,
  // from property to child.
  EXPECT_TRUE (boolean_property (row.entry, "islearning"));
  gtk_label_set_text (card_entry_get_hieroglyph_label (row.entry), "edited");
  EXPECT_EQ (string_property (row.entry, "hieroglyph"), "犬");
}

TEST (CardEntry, SettingTheImagePathAloneKeepsThePictureUntilRefreshed)
{
  const std::string picture = kf_test::home () + "/refresh.png";
  kf_test::write_png (picture);
  OwnedEntry row (card_entry_new ());
  g_object_set (row.entry, "imagepath", picture.c_str (), nullptr);
  EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row.entry)), GTK_IMAGE_EMPTY);
  card_entry_refresh_image (row.entry);
  EXPECT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row.entry)), GTK_IMAGE_PAINTABLE);

  // A missing file, or the image store folder of a card without a picture: the broken image.
  for (const std::string &path : { kf_test::home () + "/missing.png", kf_test::home () + "/" })
    {
      // Names the path in a failure message, as both passes run the same checks.
      SCOPED_TRACE (path);
      // In the first pass the image still holds the picture loaded above, so the icon name checked
      // below also proves that a failed load replaces an old picture instead of leaving it.
      g_object_set (row.entry, "imagepath", path.c_str (), nullptr);
      card_entry_refresh_image (row.entry);
      EXPECT_TRUE (kf_test::wait_for_pictures ());
      EXPECT_EQ (gtk_image_get_storage_type (card_entry_get_image (row.entry)), GTK_IMAGE_ICON_NAME);
      EXPECT_STREQ (gtk_image_get_icon_name (card_entry_get_image (row.entry)), "image-missing");
    }
}

// The texts notify only when they change: a row bound again to a card with the same texts
// leaves its labels be. `islearning` notifies on every set, so that binding a row whose switch
// was flipped by hand to a card with the flag it last had puts the switch back.
TEST (CardEntry, TextsNotifyOnlyOnAChangeAndTheLearningFlagOnEverySet)
{
  // The last number tells the two behaviours apart: 0 for the texts, which notify only on a
  // change, and 1 for the flag, which notifies on every set. The table for CardItem has 0 for the
  // flag too.
  const kf_test::NotifyCase cases[] = {
    {"imagepath", "/store/a.png", "/store/b.png", 0},
    {"hieroglyph", "猫", "犬", 0},
    {"reading", "ねこ", "いぬ", 0},
    {"translation", "cat", "dog", 0},
    {"islearning", true, false, 1},
  };
  for (const auto &c : cases)
    {
      // A fresh row for each case, so that none begins with a value set by the one before.
      OwnedEntry row (card_entry_new ());
      kf_test::expect_notifies (row.entry, c);
    }

  // Another fresh row: its islearning is FALSE and has not been set yet, which the last steps of
  // the test rely on.
  OwnedEntry row (card_entry_new ());
  g_object_set (row.entry, "hieroglyph", "猫", nullptr);
  g_object_set (row.entry, "hieroglyph", "犬", nullptr);
  EXPECT_STREQ (gtk_label_get_text (card_entry_get_hieroglyph_label (row.entry)), "犬");
  GtkSwitch *learning = card_entry_get_is_learning_switch (row.entry);
  gtk_switch_set_active (learning, TRUE);
  // The property is FALSE already, since the flip by hand did not reach it. Setting FALSE again
  // changes nothing, so only a notify on every set can carry the value to the switch and turn it
  // off.
  g_object_set (row.entry, "islearning", FALSE, nullptr);
  EXPECT_FALSE (gtk_switch_get_active (learning));
}

TEST (CardEntryDeathTest, RefusesANullText)
{
  // The statement runs in a child process, which must end with exit code 1 and name the property
  // on its error output. In the g_object_set call the first nullptr is the value and the second
  // ends the list.
  EXPECT_EXIT (
    {
      OwnedEntry row (card_entry_new ());
      g_object_set (row.entry, "reading", nullptr, nullptr);
    },
    testing::ExitedWithCode (1), "reading");
}

TEST (CardItem, IsPlainDataWithExactlyTheFiveCardProperties)
{
  // The folder and the file name are simply joined: "/store/" and "a.png" give "/store/a.png",
  // with the slash coming from the folder.
  g_autoptr (CardItem) item = card_item_new ("/store/", { "a.png", "猫", "ねこ", "cat", 1 });
  EXPECT_STREQ (G_OBJECT_TYPE_NAME (item), "CardItem");
  EXPECT_EQ (g_type_parent (KF_TYPE_CARD_ITEM), G_TYPE_OBJECT);
  EXPECT_EQ (property_names (item), card_properties);

  EXPECT_EQ (string_property (item, "imagepath"), "/store/a.png");
  EXPECT_EQ (string_property (item, "hieroglyph"), "猫");
  EXPECT_EQ (string_property (item, "reading"), "ねこ");
  EXPECT_EQ (string_property (item, "translation"), "cat");
  EXPECT_TRUE (boolean_property (item, "islearning"));

  // The texts are copies: the row's views may go away.
  std::string word = "一二三";
  // Each of the three characters takes three bytes in UTF-8, so the first three bytes are exactly
  // "一". The view points into word and has no terminating null of its own there.
  g_autoptr (CardItem) copied = card_item_new ("", { {}, std::string_view (word).substr (0, 3), "", "", 0 });
  // Nine bytes replace nine bytes, so an item that had kept the view instead of a copy would now
  // read "xxx".
  word = "xxxxxxxxx";
  EXPECT_STREQ (card_item_get_hieroglyph (copied), "一");
  EXPECT_FALSE (card_item_get_islearning (copied));

  g_object_set (item, "reading", "びょう", "islearning", FALSE, nullptr);
  EXPECT_STREQ (card_item_get_reading (item), "びょう");
  EXPECT_FALSE (card_item_get_islearning (item));

  // Replacing one text keeps the others, also when the new text is one of the item's own.
  GValue own = G_VALUE_INIT;
  g_value_init (&own, G_TYPE_STRING);
  // A static string is not copied into the value, so the setter receives a pointer to the item's
  // own translation. A setter that released its old texts before reading the new one would read
  // freed memory here.
  g_value_set_static_string (&own, card_item_get_translation (item));
  g_object_set_property (G_OBJECT (item), "hieroglyph", &own);
  // Unsetting leaves a static string alone, so the item's text is not freed with the value.
  g_value_unset (&own);
  EXPECT_STREQ (card_item_get_imagepath (item), "/store/a.png");
  EXPECT_STREQ (card_item_get_hieroglyph (item), "cat");
  EXPECT_STREQ (card_item_get_reading (item), "びょう");
  EXPECT_STREQ (card_item_get_translation (item), "cat");
}

// The item notifies each property only when it changes; nothing on screen follows it.
TEST (CardItem, NotifiesOnlyOnAChange)
{
  const kf_test::NotifyCase cases[] = {
    {"imagepath", "/store/a.png", "/store/b.png", 0},
    {"hieroglyph", "猫", "犬", 0},
    {"reading", "ねこ", "いぬ", 0},
    {"translation", "cat", "dog", 0},
    {"islearning", true, false, 0},
  };
  for (const auto &c : cases)
    {
      // The item starts with empty texts and the flag off, so the first value of each case is a
      // real change.
      g_autoptr (CardItem) item = card_item_new ("", {"", "", "", "", 0});
      kf_test::expect_notifies (item, c);
    }
}

}  // namespace
