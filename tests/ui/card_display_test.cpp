// CardDisplay: the layout and size it gives itself, properties that only store, and show_card.
#include "data_paths.hpp"
#include "property_notify.hpp"
#include "support.hpp"
#include "widgets/card_display/card_display.hpp"
#include "widgets/card_display/card_display_testing.hpp"
#include "widgets/picture_loader/picture_loader.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Finds a child by its id in the widget's template. The template keeps the reference, so the
// result must not be released and lives no longer than the display.
GtkWidget *
child (CardDisplay *display, const char *id)
{
  return GTK_WIDGET (gtk_widget_get_template_child (GTK_WIDGET (display), KF_TYPE_CARD_DISPLAY, id));
}

// Gives a null text as "<null>", so that a test can tell it from an empty one. g_object_get hands
// over a copy, which is freed here.
std::string
text_property (gpointer object, const char *name)
{
  g_autofree char *value = nullptr;
  g_object_get (object, name, &value, nullptr);
  return value ? value : "<null>";
}

class CardDisplayTest : public testing::Test
{
protected:
  void SetUp () override
  {
    // The new widget has a floating reference and no parent to take it. Sinking it makes the
    // fixture the owner, and TearDown's unref then drops that reference.
    display = KF_CARD_DISPLAY (g_object_ref_sink (card_display_new ()));
    image = GTK_IMAGE (child (display, "image"));
    error_message = child (display, "error_message");
  }
  void TearDown () override { g_object_unref (display); }

  // The path has to be set first, because setting the property only stores it and show_card is
  // what acts on it. Loading may finish later, so the wait comes before any check of the picture.
  void show (const std::string &path)
  {
    g_object_set (display, "imagepath", path.c_str (), nullptr);
    card_display_show_card (display);
    EXPECT_TRUE (kf_test::wait_for_pictures ());
  }

  // The path the loader has recorded for the image widget, which can differ from the imagepath
  // property: an empty property leaves the earlier picture and its path in place.
  std::string shown_path () const
  {
    const char *path = kf::shown_picture_path (GTK_WIDGET (image));
    return path ? path : "<null>";
  }

  CardDisplay *display = nullptr;
  GtkImage *image = nullptr;
  GtkWidget *error_message = nullptr;
};

// Pins the structure that the template and the widget's own set-up give together, before any card
// is shown.
TEST_F (CardDisplayTest, StandsTopToBottomAndAsksForASmallerPicture)
{
  GtkLayoutManager *layout = gtk_widget_get_layout_manager (GTK_WIDGET (display));
  ASSERT_TRUE (GTK_IS_BOX_LAYOUT (layout));
  EXPECT_EQ (gtk_orientable_get_orientation (GTK_ORIENTABLE (layout)), GTK_ORIENTATION_VERTICAL);

  int width = 0, height = 0;
  gtk_widget_get_size_request (GTK_WIDGET (image), &width, &height);
  EXPECT_EQ (width, 256);
  EXPECT_EQ (height, 256);

  GtkWidget *expected[] = { GTK_WIDGET (image), error_message, child (display, "incorrect_message"),
                            child (display, "answer_entry") };
  // Walks the real children beside the expected ones. With too few children the walk stays at null
  // and the comparison fails without a crash; one too many is caught by the null check after the
  // loop.
  GtkWidget *widget = gtk_widget_get_first_child (GTK_WIDGET (display));
  for (GtkWidget *want : expected)
    {
      EXPECT_EQ (widget, want);
      widget = widget ? gtk_widget_get_next_sibling (widget) : nullptr;
    }
  EXPECT_EQ (widget, nullptr);

  EXPECT_EQ (GTK_WIDGET (card_display_get_answer_entry (display)), child (display, "answer_entry"));
  EXPECT_EQ (GTK_WIDGET (card_display_get_incorrect_message (display)), child (display, "incorrect_message"));
  EXPECT_STREQ (gtk_entry_get_placeholder_text (card_display_get_answer_entry (display)), "Type kana that image means");
  EXPECT_FALSE (gtk_widget_get_visible (error_message));
  EXPECT_FALSE (gtk_widget_get_visible (child (display, "incorrect_message")));
}

// Setting the texts must have no visible effect: no picture is loaded and no error is shown. The
// translation holds markup characters to show that it comes back exactly as it was set.
TEST_F (CardDisplayTest, PropertiesOnlyStoreTheirTexts)
{
  const char *names[] = { "imagepath", "hieroglyph", "reading", "translation" };
  for (const char *name : names)
    EXPECT_EQ (text_property (display, name), "") << name;

  g_object_set (display, "imagepath", "/nowhere/cat.png", "hieroglyph", "猫", "reading", "ねこ", "translation",
                "cat; <b>puss</b>", nullptr);
  EXPECT_EQ (text_property (display, "imagepath"), "/nowhere/cat.png");
  EXPECT_EQ (text_property (display, "hieroglyph"), "猫");
  EXPECT_EQ (text_property (display, "reading"), "ねこ");
  EXPECT_EQ (text_property (display, "translation"), "cat; <b>puss</b>");
  EXPECT_EQ (gtk_image_get_storage_type (image), GTK_IMAGE_EMPTY) << "no picture until show_card";
  EXPECT_FALSE (gtk_widget_get_visible (error_message));

  // A null is stored as an empty text, so a reader of the property gets a string and not null.
  g_object_set (display, "hieroglyph", nullptr, nullptr);
  EXPECT_EQ (text_property (display, "hieroglyph"), "");
}

// Each text notifies only when it changes; a null, which is stored as empty, is no change from
// an empty text.
TEST_F (CardDisplayTest, PropertiesNotifyOnlyOnAChange)
{
  const kf_test::NotifyCase cases[] = {
    {"imagepath", "/store/a.png", "/store/b.png", 0},
    {"hieroglyph", "猫", "犬", 0},
    {"reading", "ねこ", "いぬ", 0},
    {"translation", "cat", "dog", 0},
  };
  for (const auto &c : cases)
    {
      kf_test::expect_notifies (display, c);
      // One notification, since the property still holds one of the case's texts at this point.
      // The null after it meets a text that is already empty and must stay silent.
      EXPECT_EQ (kf_test::notifies_of_set (display, c.property, ""), 1) << c.property;
      EXPECT_EQ (kf_test::notifies_of_set (display, c.property, static_cast<const char *> (nullptr)), 0) << c.property;
    }
}

// Three outcomes of a path that is set: a readable picture is shown, while a missing file and a
// file that is no picture both give the icon. The error message stays hidden in all of them, as it
// belongs to a card without a path.
TEST_F (CardDisplayTest, ShowCardLoadsThePictureOrTheMissingImageIcon)
{
  kf::make_folders (kf::images_path ());
  // images_path ends in a slash, so this path has two in a row. It must come back just as it was
  // set, because the check compares the texts.
  const std::string picture = kf::images_path () + "/shown.png";
  kf_test::write_png (picture);
  const std::string not_a_picture = kf::images_path () + "notes.png";
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the widget reads it.
  std::ofstream (not_a_picture) << "not a picture";

  show (picture);
  EXPECT_EQ (gtk_image_get_storage_type (image), GTK_IMAGE_PAINTABLE);
  EXPECT_EQ (shown_path (), picture);
  EXPECT_FALSE (gtk_widget_get_visible (error_message));

  for (const std::string &path : { kf::images_path () + "missing.png", not_a_picture })
    {
      SCOPED_TRACE (path);
      show (path);
      EXPECT_EQ (gtk_image_get_storage_type (image), GTK_IMAGE_ICON_NAME);
      // GTK keeps no file name for a picture it could not load, only the icon.
      EXPECT_STREQ (gtk_image_get_icon_name (image), "image-missing");
      EXPECT_FALSE (gtk_widget_get_visible (error_message));
    }
}

// An empty path makes the error visible but changes nothing else: the earlier picture stays.
// Showing a card with a path afterwards does not hide the error either.
TEST_F (CardDisplayTest, ShowCardWithoutAPathShowsTheErrorAndKeepsThePicture)
{
  kf::make_folders (kf::images_path ());
  const std::string picture = kf::images_path () + "kept.png";
  kf_test::write_png (picture, 0x00ff00ff);
  show (picture);
  // Kept without a reference and compared by address below, so the check proves that the very same
  // paintable stayed and not that an equal one was loaded again.
  GdkPaintable *shown = gtk_image_get_paintable (image);
  ASSERT_NE (shown, nullptr);

  GtkEntry *entry = card_display_get_answer_entry (display);
  GtkLabel *incorrect = card_display_get_incorrect_message (display);
  gtk_editable_set_text (GTK_EDITABLE (entry), "typed");
  gtk_label_set_text (incorrect, "Incorrect! It was x reading as y with meaning z");
  gtk_widget_set_visible (GTK_WIDGET (incorrect), TRUE);

  show ("");
  EXPECT_TRUE (gtk_widget_get_visible (error_message));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (error_message)),
                "No card image found in database. If you think this is an error, please, create an issue.");
  EXPECT_EQ (gtk_image_get_paintable (image), shown);
  EXPECT_EQ (shown_path (), picture);

  // show_card hides nothing and leaves the entry and the feedback to the owner.
  show (picture);
  EXPECT_TRUE (gtk_widget_get_visible (error_message));
  EXPECT_STREQ (gtk_editable_get_text (GTK_EDITABLE (entry)), "typed");
  EXPECT_TRUE (gtk_widget_get_visible (GTK_WIDGET (incorrect)));
  EXPECT_STREQ (gtk_label_get_text (incorrect), "Incorrect! It was x reading as y with meaning z");
}

TEST (CardDisplay, DisposesItsTemplateChildrenWithIt)
{
  auto *display = KF_CARD_DISPLAY (g_object_ref_sink (card_display_new ()));
  gpointer entry = card_display_get_answer_entry (display);
  // GObject sets the variable to null when the entry is finalized. If something still held a
  // reference to the entry after the display went, the variable would keep its value and the check
  // would fail.
  g_object_add_weak_pointer (G_OBJECT (entry), &entry);
  g_object_unref (display);
  EXPECT_EQ (entry, nullptr);
}

}  // namespace
