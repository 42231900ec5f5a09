// Card pictures decoded at the size shown, off the main thread, through the shared cache: the
// size of what the row, the quiz and the editor hold, rows re-bound while a picture is on its
// way, one decode for many rows, pictures that cannot be read, and the stored copy.
#include "card_helpers.hpp"
#include "data_paths.hpp"
#include "support.hpp"
#include "ui/cards/edit/card_editor.hpp"
#include "ui/cards/game/memory_cards_game_scene.hpp"
#include "widgets/card_display/card_display.hpp"
#include "widgets/picture_loader/picture_loader.hpp"
#include "widgets/picture_loader/picture_loader_testing.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Pure primaries, so the rounding of JPEG and of scaling leaves every channel on its own side of
// the 128 threshold in main_colour. None of them is 0, which main_colour keeps for "no match".
constexpr guint32 red = 0xff0000, blue = 0x0000ff, green = 0x00ff00;

// A photo's size: 12 megapixels.
constexpr int photo_width = 4000, photo_height = 3000;

// A row widget of the test's own, outside any list.
struct OwnedRow
{
  // A reference of the test's own. The row has no parent widget, so this is what keeps it alive
  // until the destructor runs.
  CardEntry *row;
  // A new widget's reference is floating; sinking it makes it the test's, and the destructor's
  // unref balances exactly that one.
  OwnedRow () : row (KF_CARD_ENTRY (g_object_ref_sink (card_entry_new ()))) {}
  ~OwnedRow () { g_object_unref (row); }
  // A copy would unref the same row a second time.
  OwnedRow (const OwnedRow &) = delete;
  OwnedRow &operator= (const OwnedRow &) = delete;
  GtkImage *image () const { return card_entry_get_image (row); }
};

// The texture an image shows, or nullptr.
GdkTexture *
texture_of (GtkImage *image)
{
  // An image that is empty or shows an icon name has no texture, and both cases come back as
  // nullptr. Callers use that to tell "nothing yet" and "image-missing" from a picture.
  if (gtk_image_get_storage_type (image) != GTK_IMAGE_PAINTABLE)
    return nullptr;
  GdkPaintable *paintable = gtk_image_get_paintable (image);
  return GDK_IS_TEXTURE (paintable) ? GDK_TEXTURE (paintable) : nullptr;
}

// The colour, 0xRRGGBB, nearest to the texture's middle pixel among red, green and blue.
guint32
main_colour (GdkTexture *texture)
{
  const int width = gdk_texture_get_width (texture), height = gdk_texture_get_height (texture);
  // Four bytes for each pixel and no padding between rows, which has to match the stride given to
  // the download below.
  std::vector<guchar> pixels (static_cast<std::size_t> (width) * height * 4);
  gdk_texture_download (texture, pixels.data (), static_cast<gsize> (width) * 4);
  // Cairo's order in memory: blue, green, red, alpha.
  const guchar *middle = pixels.data () + (static_cast<std::size_t> (height / 2) * width + width / 2) * 4;
  // One channel must lie above 128 and both others below it. For a texture of 128 by 96 the pixel
  // read is row 48, column 64, at byte (48 * 128 + 64) * 4 = 24832.
  if (middle[2] > 128 && middle[1] < 128 && middle[0] < 128)
    return red;
  if (middle[1] > 128 && middle[2] < 128 && middle[0] < 128)
    return green;
  if (middle[0] > 128 && middle[2] < 128 && middle[1] < 128)
    return blue;
  // White, grey, black and mixed colours end here, so a wrongly decoded picture fails a comparison
  // instead of passing as the nearest primary.
  return 0;
}

// The picture cache, its limit and its counters are shared by the whole process, so each test
// starts from an empty cache with the default limit and measures counters as differences from a
// value read beforehand.
class PictureLoader : public testing::Test
{
protected:
  void SetUp () override
  {
    // Only messages logged from here on count against this test in TearDown.
    kf_test::LogWatch::reset ();
    kf::make_folders (kf::images_path ());
    kf::clear_picture_cache ();
    // One test shrinks the limit and does not restore it; setting it here keeps the tests
    // independent of their order.
    kf::set_picture_cache_limit (kf::picture_cache_default_limit);
  }

  void TearDown () override
  {
    // The order matters: the windows go first, then decodes still under way are waited for, so
    // that a late result lands in this test and not the next. The log is read last, to include
    // warnings raised by either step.
    kf_test::destroy_windows ();
    EXPECT_TRUE (kf_test::wait_for_pictures ());
    EXPECT_EQ (kf_test::LogWatch::messages (), Words {}) << "GTK warned";
  }

  // A picture in the image store under a name of its own, as the editor stores them.
  static std::string stored_photo (const std::string &name, guint32 rgb, int width = photo_width,
                                   int height = photo_height)
  {
    // The name is appended directly, so images_path must end in a separator.
    const std::string path = kf::images_path () + name;
    kf_test::write_jpeg (path, width, height, rgb);
    return path;
  }

  // The count rises when a decode is requested, not when it finishes: tests below see it one
  // higher before the main loop has turned.
  static std::uint64_t decodes () { return kf::picture_loader_stats ().decodes; }
};

// Follows one 4:3 photo through a list row and then the quiz, each with a box of its own, and
// checks the texture's real pixels rather than the widget's size.
TEST_F (PictureLoader, TheRowAndTheQuizHoldAPhotoAtTheSizeTheyShowIt)
{
  const std::string path = stored_photo ("sized.jpg", red);
  OwnedRow row;
  card_entry_show_picture (row.row, path.c_str ());
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  GdkTexture *in_row = texture_of (row.image ());
  ASSERT_NE (in_row, nullptr);
  const int row_scale = gtk_widget_get_scale_factor (GTK_WIDGET (row.image ()));
  // When the run forces a scale, the display must really have it; otherwise the size checks would
  // quietly pass at scale 1.
  if (const char *forced = g_getenv ("GDK_SCALE"))
    {
      ASSERT_EQ (row_scale, std::atoi (forced)) << "the display's scale, as the test run asks for";
    }
  // Fitted into 128 by 128, with the photo's 4:3 kept.
  EXPECT_EQ (gdk_texture_get_width (in_row), 128 * row_scale);
  // 4000 by 3000 shrinks by 128 / 4000 = 0.032, and 3000 * 0.032 = 96. At scale 2 the texture is
  // 256 by 192 device pixels.
  EXPECT_EQ (gdk_texture_get_height (in_row), 96 * row_scale);
  EXPECT_EQ (main_colour (in_row), red);

  // The store holds this card alone, so the picture the quiz shows can only be this one.
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "1", "sized.jpg" } });
  MemoryCardsGameScene *quiz = memory_cards_game_scene_new (kf_test::application ());
  // The image is reached through two templates, quiz then card display, so renaming either child
  // in its template breaks this lookup.
  auto *display = KF_CARD_DISPLAY (
    gtk_widget_get_template_child (GTK_WIDGET (quiz), KF_TYPE_MEMORY_CARDS_GAME_SCENE, "card_display"));
  auto *image = GTK_IMAGE (gtk_widget_get_template_child (GTK_WIDGET (display), KF_TYPE_CARD_DISPLAY, "image"));
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  GdkTexture *in_quiz = texture_of (image);
  ASSERT_NE (in_quiz, nullptr);
  const int quiz_scale = gtk_widget_get_scale_factor (GTK_WIDGET (image));
  // The box is 256 wide here, so the smaller texture already decoded for the row must not be
  // reused for the same file.
  EXPECT_EQ (gdk_texture_get_width (in_quiz), 256 * quiz_scale);
  EXPECT_EQ (gdk_texture_get_height (in_quiz), 192 * quiz_scale);
  EXPECT_EQ (main_colour (in_quiz), red);

  // A picture smaller than the box keeps its own size; the image scales it as before.
  const std::string small = stored_photo ("small.jpg", blue, 40, 30);
  card_entry_show_picture (row.row, small.c_str ());
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  ASSERT_NE (texture_of (row.image ()), nullptr);
  // Not multiplied by the scale: the decoder shrinks pictures but does not enlarge them.
  EXPECT_EQ (gdk_texture_get_width (texture_of (row.image ())), 40);
  EXPECT_EQ (gdk_texture_get_height (texture_of (row.image ())), 30);
}

// Each texture the image was given, by its colour.
void
record_colour (GObject *image, GParamSpec *, gpointer data) noexcept
{
  // The signal also fires when the image is cleared; those calls find no texture and are skipped,
  // so the list holds just the pictures put on show.
  if (GdkTexture *texture = texture_of (GTK_IMAGE (image)))
    static_cast<std::vector<guint32> *> (data)->push_back (main_colour (texture));
}

// The abandoned picture is 12 megapixels and its successor 640 by 480, which gives the late result
// every chance to arrive last and overwrite the right one.
TEST_F (PictureLoader, ARowReboundBeforeItsPictureArrivesShowsOnlyTheNewCardsPicture)
{
  struct Case
  {
    const char *name;
    bool second_cached;  // the second card's picture comes from the cache, before the first's
  };
  for (const Case c : { Case { "decoded", false }, Case { "cached", true } })
    {
      SCOPED_TRACE (c.name);
      kf::clear_picture_cache ();
      const std::string first = stored_photo (std::string ("first-") + c.name + ".jpg", red);
      const std::string second = stored_photo (std::string ("second-") + c.name + ".jpg", blue, 640, 480);
      // Another row loads the second picture first and is then destroyed; the cache alone keeps
      // the texture for the row under test.
      if (c.second_cached)
        {
          OwnedRow other;
          card_entry_show_picture (other.row, second.c_str ());
          ASSERT_TRUE (kf_test::wait_for_pictures ());
        }

      OwnedRow row;
      std::vector<guint32> shown;
      // Connected before the first request, so no texture can slip past unrecorded.
      g_signal_connect (row.image (), "notify::paintable", G_CALLBACK (record_colour), &shown);
      card_entry_show_picture (row.row, first.c_str ());
      EXPECT_EQ (texture_of (row.image ()), nullptr) << "nothing before the picture arrives";
      card_entry_show_picture (row.row, second.c_str ());
      // A cached picture is set inside the call itself, while one that needs decoding leaves the
      // image without a texture for now.
      EXPECT_EQ (texture_of (row.image ()) != nullptr, c.second_cached);
      // Waits for both decodes, the abandoned one included; without that, the check on the
      // recorded colours could pass merely because the first had not come back yet.
      ASSERT_TRUE (kf_test::wait_for_pictures ());

      ASSERT_NE (texture_of (row.image ()), nullptr);
      EXPECT_EQ (main_colour (texture_of (row.image ())), blue);
      // A stale picture shown even briefly would leave red in the list, though the final state
      // would still be blue.
      EXPECT_EQ (shown, std::vector<guint32> { blue }) << "the first card's picture was never shown";
      EXPECT_STREQ (kf::shown_picture_path (GTK_WIDGET (row.image ())), second.c_str ());
    }
}

// Covers the path where a request neither starts a decode nor hits the cache but waits on one
// already running; the old picture has to be cleared there as well.
TEST_F (PictureLoader, ARowReboundToAPictureOnItsWayForAnotherRowDropsItsOldPictureAtOnce)
{
  const std::string first = stored_photo ("joined-first.jpg", red, 640, 480);
  const std::string second = stored_photo ("joined-second.jpg", blue, 640, 480);
  OwnedRow row, other;
  card_entry_show_picture (row.row, first.c_str ());
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  ASSERT_NE (texture_of (row.image ()), nullptr);
  ASSERT_EQ (main_colour (texture_of (row.image ())), red);

  // No turn of the main loop until the row is re-bound: the other row's decode cannot have
  // come back yet, so the row joins it rather than finding the picture in the cache.
  const std::uint64_t before = decodes ();
  card_entry_show_picture (other.row, second.c_str ());
  card_entry_show_picture (row.row, second.c_str ());
  EXPECT_EQ (decodes (), before + 1) << "the row joins the other row's decode";
  // Pending counts decodes, not waiting rows: two rows wait here on one.
  EXPECT_EQ (kf::picture_loader_stats ().pending, 1u);
  EXPECT_EQ (gtk_image_get_storage_type (row.image ()), GTK_IMAGE_EMPTY) << "the first card's picture stays on show";

  ASSERT_TRUE (kf_test::wait_for_pictures ());
  for (GtkImage *image : { row.image (), other.image () })
    {
      ASSERT_NE (texture_of (image), nullptr);
      EXPECT_EQ (main_colour (texture_of (image)), blue);
    }
}

// The row is destroyed at the end of the inner block with its request still open. The test passes
// if the late result touches nothing, which would otherwise show as a crash or as a GTK message in
// TearDown.
TEST_F (PictureLoader, ADisposedRowIsLeftAloneByItsLatePicture)
{
  const std::string path = stored_photo ("late.jpg", green);
  const std::uint64_t before = decodes ();
  {
    OwnedRow row;
    card_entry_show_picture (row.row, path.c_str ());
  }
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (decodes (), before + 1);
}

// Five cards name two files between them, so the number of decodes must follow the files and not
// the rows.
TEST_F (PictureLoader, TheSamePictureIsDecodedOnceForManyRowsAndARebuiltListFindsItsPictures)
{
  const std::string shared = stored_photo ("shared.jpg", green);
  stored_photo ("own.jpg", red);
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", "shared.jpg" },
                         { "犬", "いぬ", "dog", "0", "shared.jpg" },
                         { "鳥", "とり", "bird", "0", "shared.jpg" },
                         { "魚", "さかな", "fish", "0", "own.jpg" },
                         { "木", "き", "tree", "0", {} } });
  const std::uint64_t before = decodes ();
  MemoryCardsEditScene *list = memory_cards_edit_scene_new (kf_test::application ());
  memory_cards_edit_scene_load_cards (list, nullptr);
  memory_cards_edit_scene_show_cards (list);
  gtk_window_present (GTK_WINDOW (list));
  // The rows ask for their pictures when the first frame lays them out.
  kf_test::next_frame (GTK_WIDGET (list));
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (decodes (), before + 2) << "one for the three cards sharing a picture, one for the fourth";

  // A missing row or texture gives 0, so it appears as a wrong colour in the comparison instead of
  // a null dereference.
  const auto colours = [list] {
    std::vector<guint32> found;
    for (const char *word : { "猫", "犬", "鳥", "魚" })
      {
        CardEntry *row = kf_test::row_showing (list, word);
        GdkTexture *texture = row ? texture_of (card_entry_get_image (row)) : nullptr;
        found.push_back (texture ? main_colour (texture) : 0);
      }
    return found;
  };
  const std::vector<guint32> expected { green, green, green, red };
  EXPECT_EQ (colours (), expected);
  CardEntry *tree = kf_test::row_showing (list, "木");
  ASSERT_NE (tree, nullptr);
  EXPECT_STREQ (gtk_image_get_icon_name (card_entry_get_image (tree)), "image-missing") << "a card without a picture";

  // A rebuilt list: its new rows show the pictures in its first frame, decoding nothing again.
  const std::uint64_t hits = kf::picture_loader_stats ().cache_hits;
  memory_cards_edit_scene_load_cards (list, nullptr);
  memory_cards_edit_scene_show_cards (list);
  kf_test::next_frame (GTK_WIDGET (list));
  // Nothing waits for pictures after the rebuild; the colours below can be right only if the cache
  // answered while the rows were being laid out.
  EXPECT_EQ (kf::picture_loader_stats ().pending, 0u);
  EXPECT_EQ (colours (), expected);
  EXPECT_EQ (decodes (), before + 2);
  // Three rows with shared.jpg and one with own.jpg make four hits. The card without a picture
  // adds none.
  EXPECT_EQ (kf::picture_loader_stats ().cache_hits, hits + 4);

  // Another row asking for the shared picture gets it at once.
  OwnedRow row;
  card_entry_show_picture (row.row, shared.c_str ());
  ASSERT_NE (texture_of (row.image ()), nullptr);
  EXPECT_EQ (main_colour (texture_of (row.image ())), green);
}

TEST_F (PictureLoader, TheCacheKeepsToItsBoundLeastRecentlyUsedOut)
{
  OwnedRow row;
  // Room for one row's picture of 128 by 96 at the display's scale, not two.
  const std::size_t scale = static_cast<std::size_t> (gtk_widget_get_scale_factor (GTK_WIDGET (row.image ())));
  // At scale 1 a picture takes 128 * 96 * 4 = 49152 bytes and the limit is half as much again,
  // 73728, while two pictures would need 98304.
  const std::size_t limit = 128 * scale * 96 * scale * 4 * 3 / 2;
  kf::set_picture_cache_limit (limit);
  const std::string one = stored_photo ("one.jpg", red), two = stored_photo ("two.jpg", blue);
  card_entry_show_picture (row.row, one.c_str ());
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  card_entry_show_picture (row.row, two.c_str ());
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  // The second arrival pushed the first out.
  EXPECT_EQ (kf::picture_loader_stats ().cached, 1u);
  EXPECT_LE (kf::picture_loader_stats ().cached_bytes, limit);

  const std::uint64_t before = decodes ();
  card_entry_show_picture (row.row, two.c_str ());
  EXPECT_EQ (decodes (), before) << "the newer one is kept";
  card_entry_show_picture (row.row, one.c_str ());
  // Counted at the request, so this needs no wait; the wait below is for the texture.
  EXPECT_EQ (decodes (), before + 1) << "the older one made room";
  ASSERT_TRUE (kf_test::wait_for_pictures ());
  EXPECT_EQ (main_colour (texture_of (row.image ())), red);
}

// Covers a missing file, contents that are no picture, an empty file, a folder, a FIFO and the two
// paths that mean no picture. All must end in the same icon, without blocking.
TEST_F (PictureLoader, PicturesThatCannotBeReadShowTheMissingImageIcon)
{
  const std::string images = kf::images_path ();
  std::ofstream (images + "notes.png") << "not a picture";
  // Opening the stream is enough to create a file of zero bytes.
  std::ofstream (images + "empty.jpg");
  std::filesystem::create_directories (images + "folder.png");
  // mkfifo fails if the name exists, so the image store must not still hold this file from an
  // earlier run.
  ASSERT_EQ (mkfifo ((images + "pipe.png").c_str (), 0666), 0);
  const std::string cases[] = {
    images + "missing.png",
    images + "notes.png",
    images + "empty.jpg",
    images + "folder.png",
    // Opened without waiting for a writer, and never read.
    images + "pipe.png",
    images,  // the image store folder: a card without a picture
    "",
  };
  for (const std::string &path : cases)
    {
      SCOPED_TRACE (path);
      OwnedRow row;
      // Each time after a picture, which must not stay on show.
      card_entry_show_picture (row.row, stored_photo ("before.jpg", red, 64, 48).c_str ());
      ASSERT_TRUE (kf_test::wait_for_pictures ());
      ASSERT_NE (texture_of (row.image ()), nullptr);
      card_entry_show_picture (row.row, path.c_str ());
      // A decode stuck on the FIFO would never finish, and this wait is where it would show.
      ASSERT_TRUE (kf_test::wait_for_pictures ()) << "a read that waits";
      EXPECT_EQ (gtk_image_get_storage_type (row.image ()), GTK_IMAGE_ICON_NAME);
      EXPECT_STREQ (gtk_image_get_icon_name (row.image ()), "image-missing");
    }
  // The one entry is before.jpg, loaded in every round; a cached failure would raise the count.
  EXPECT_EQ (kf::picture_loader_stats ().cached, 1u) << "failures are not cached";
}

// The preview is a reduced copy for display only; what Done stores must be the chosen file itself,
// not a re-encoded preview.
TEST_F (PictureLoader, TheEditorPreviewsAPhotoAtMostAsLargeAsTheScreenAndStoresItsExactBytes)
{
  kf_test::fill_cards ({ { "猫", "ねこ", "cat", "0", {} } });
  const std::string chosen = kf_test::home () + "/photo.jpg";
  kf_test::write_jpeg (chosen, photo_width, photo_height, green);
  MemoryCardsEditScene *list = memory_cards_edit_scene_new (kf_test::application ());
  // Counted before the click, so that opened_editor can tell the new editor from those already
  // open.
  const int editors = kf_test::editor_count ();
  g_signal_emit_by_name (memory_cards_edit_scene_get_add_button (list), "clicked");
  MemoryCardsNewScene *editor = kf_test::opened_editor (editors);
  ASSERT_NE (editor, nullptr);
  // What the choice prints is captured and dropped, to keep it out of the test's output.
  testing::internal::CaptureStdout ();
  kf::take_chosen_path (editor, chosen.c_str (), nullptr);
  testing::internal::GetCapturedStdout ();
  ASSERT_TRUE (kf_test::wait_for_pictures ());

  GtkPicture *picture = memory_cards_new_scene_get_picture (editor);
  GdkPaintable *preview = gtk_picture_get_paintable (picture);
  ASSERT_TRUE (GDK_IS_TEXTURE (preview));
  const kf::PictureBox screen = kf::screen_box (GTK_WIDGET (picture));
  const int scale = gtk_widget_get_scale_factor (GTK_WIDGET (picture));
  // The screen box is in logical pixels and the texture in device pixels, hence the factor.
  EXPECT_LE (gdk_texture_get_width (GDK_TEXTURE (preview)), screen.width * scale);
  EXPECT_LE (gdk_texture_get_height (GDK_TEXTURE (preview)), screen.height * scale);
  // Shows that the photo was reduced at all. It relies on a display too small, in device pixels,
  // to hold the photo whole.
  EXPECT_LT (gdk_texture_get_width (GDK_TEXTURE (preview)), photo_width);
  EXPECT_EQ (main_colour (GDK_TEXTURE (preview)), green);

  kf_test::set_text (memory_cards_new_scene_get_heiroglyph_entry (editor), "猫");
  // Done stores the file inside the click.
  g_signal_emit_by_name (memory_cards_new_scene_get_done_button (editor), "clicked");
  // The stored name is the SHA-256 of the file's contents plus its extension, so it does not
  // depend on what the chosen file was called.
  const std::string name = kf_test::sha256_of_file (chosen) + ".jpg";
  EXPECT_EQ (kf_test::read_file (kf::images_path () + name), kf_test::read_file (chosen));
  EXPECT_EQ (kf_test::query_column ("SELECT imagename FROM cards"), Words { name });
}

}  // namespace
