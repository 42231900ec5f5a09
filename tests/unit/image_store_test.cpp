/*
 * Drives the image store through real files in a temporary folder and checks the stored names,
 * bytes, file modes and error texts. The fixture makes a new folder with an empty store for each
 * of its tests, sets a known umask and undoes both afterwards. A test writes its input with
 * source(), calls image_store_name, copy_into_store or store_image_file, then reads the store back
 * with entries(), read_file() and mode_of(). Expected names are a SHA-256 digest plus the
 * extension, computed by GLib in sha256() or written out as a literal. One test has a forked child
 * killed in the middle of a copy, so that child's limits and exit must stay out of the test
 * process.
 */
#include "image_store_testing.hpp"
#include "unprivileged.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <glib.h>
#include <iterator>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

// Written out as literals, so the tests that use them do not depend on the sha256() helper below.
const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Gives the digest as 64 lower-case hex digits, the form in which it starts a stored name. The
// length is passed along, so zero bytes inside the data count too.
std::string
sha256 (const std::string &bytes)
{
  g_autofree char *digest = g_compute_checksum_for_data (
    G_CHECKSUM_SHA256, reinterpret_cast<const guchar *> (bytes.data ()), bytes.size ());
  // The returned string copies the digest before g_autofree releases GLib's buffer.
  return digest;
}

// Replaces whatever the file held. ASSERT_TRUE needs a function returning void and leaves only
// this helper, so after a failed write the calling test is marked failed but runs on.
void
write_file (const std::string &path, const std::string &bytes)
{
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out.write (bytes.data (), static_cast<std::streamsize> (bytes.size ()));
  ASSERT_TRUE (out.good ()) << path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

// The fixed seed makes the bytes the same in every run, because the standard defines the output of
// mt19937 exactly. One generator step is spent per byte and its low eight bits are kept.
std::string
random_bytes (std::size_t size, unsigned seed)
{
  std::mt19937 generator (seed);
  std::string bytes (size, '\0');
  for (char &byte : bytes)
    byte = static_cast<char> (generator () & 0xff);
  return bytes;
}

// Every entry of the folder, hidden ones included, sorted.
std::vector<std::string>
entries (const std::string &folder)
{
  std::vector<std::string> names;
  g_autoptr (GDir) dir = g_dir_open (folder.c_str (), 0, nullptr);
  // A folder that cannot be opened counts as having no entries.
  if (dir == nullptr)
    return names;
  // GLib leaves out "." and "..", so an empty folder gives an empty list. The name belongs to the
  // GDir and is copied at once.
  while (const char *name = g_dir_read_name (dir))
    names.emplace_back (name);
  // The order in which a folder is read is not defined; sorting lets tests compare whole lists.
  std::sort (names.begin (), names.end ());
  return names;
}

// Returns type and permission bits together, so callers mask with 07777 or ask S_ISDIR. If stat
// fails the zeroed struct gives 0, which matches none of the modes the tests expect.
mode_t
mode_of (const std::string &path)
{
  struct stat info {};
  stat (path.c_str (), &info);
  return info.st_mode;
}

class ImageStoreTest : public testing::Test
{
protected:
  void SetUp () override
  {
    // Fixed so that the expected modes do not depend on the user's environment. The umask belongs
    // to the whole process, so the former value is kept for TearDown.
    old_umask = umask (022);
    g_autofree char *made = g_dir_make_tmp ("image-store-XXXXXX", nullptr);
    ASSERT_NE (made, nullptr);
    root = made;
    // The store lies beside the source files and not around them, so entries (store) shows only
    // what was put into the store.
    store = root + "/images";
    ASSERT_EQ (mkdir (store.c_str (), 0777), 0);
  }

  void TearDown () override
  {
    // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that is
    // not empty. FTW_PHYS keeps the walk from following symbolic links out of the tree. The 16 is
    // the number of folders nftw may hold open at once.
    nftw (root.c_str (), [] (const char *path, const struct stat *, int, struct FTW *) noexcept {
      return remove (path);
    }, 16, FTW_DEPTH | FTW_PHYS);
    umask (old_umask);
  }

  // Makes an input file below root and returns its full path. The relative name may contain
  // folders, as in "a/Photo.JPG", and a second call with the same name replaces the content.
  std::string source (const std::string &relative, const std::string &bytes)
  {
    const std::string path = root + "/" + relative;
    g_autofree char *parent = g_path_get_dirname (path.c_str ());
    g_mkdir_with_parents (parent, 0777);
    write_file (path, bytes);
    return path;
  }

  std::string stored (const std::string &name) { return store + "/" + name; }

  // Each source is refused by all three entry points, at the reading stage, with a reason.
  void expect_refused (const std::vector<std::string> &sources)
  {
    // The sources must not include one that can be read: the copy would then land in the store
    // under the name "copy". A failed ASSERT ends this helper at that source, and the later ones
    // go untested.
    for (const std::string &path : sources)
      {
        const auto named = kf::image_store_name (path);
        ASSERT_TRUE (std::holds_alternative<kf::ImageStoreError> (named)) << path;
        EXPECT_FALSE (std::get<kf::ImageStoreError> (named).text.empty ()) << path;

        const auto copy_error = kf::copy_into_store (path, store, "copy");
        ASSERT_TRUE (copy_error.has_value ()) << path;
        EXPECT_FALSE (copy_error->text.empty ()) << path;

        const auto result = kf::store_image_file (path, store);
        ASSERT_TRUE (std::holds_alternative<kf::StoreFailure> (result)) << path;
        const auto &failure = std::get<kf::StoreFailure> (result);
        EXPECT_EQ (failure.stage, kf::StoreFailure::Stage::reading) << path;
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with that prefix. The reason after it may be any text.
        EXPECT_EQ (failure.message.rfind ("Error reading image file " + path + ": ", 0), 0u) << failure.message;
      }
  }

  // What the store must look like after any operation: no temporary left, and every file
  // named by the digest of what it holds.
  void expect_store_consistent ()
  {
    // Suits only stores whose files carry digest names. A file stored under a free name, such as
    // "copied-1" in the chunk test, would fail here.
    for (const std::string &name : entries (store))
      {
        EXPECT_NE (name.front (), '.') << "left behind: " << name;
        // The first 64 characters are the digest; what follows is the extension, which may be
        // absent.
        EXPECT_EQ (name.substr (0, 64), sha256 (read_file (stored (name)))) << name;
      }
  }

  std::string root;
  std::string store;
  // Umask found by SetUp and put back by TearDown.
  mode_t old_umask = 0;
};

// Turns either outcome into text, so a comparison with the expected name prints the error on
// failure, where std::get alone would throw.
std::string
name_of (const std::variant<std::string, kf::ImageStoreError> &result)
{
  if (const auto *error = std::get_if<kf::ImageStoreError> (&result))
    return "error: " + error->text;
  return std::get<std::string> (result);
}

std::string
name_of (const std::variant<std::string, kf::StoreFailure> &result)
{
  if (const auto *failure = std::get_if<kf::StoreFailure> (&result))
    return "failure: " + failure->message;
  return std::get<std::string> (result);
}

TEST_F (ImageStoreTest, DigestOfKnownVectors)
{
  struct Case { std::string bytes; std::string digest; };
  const Case cases[] = {
    { "", empty_digest },
    { "abc", abc_digest },
    // Longer than several read chunks; the published value, independent of GChecksum.
    { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
  };
  for (const Case &c : cases)
    {
      // The same path is rewritten on each pass, while the stored files pile up under their
      // different digests.
      const std::string path = source ("vector.png", c.bytes);
      EXPECT_EQ (name_of (kf::image_store_name (path)), c.digest + ".png") << c.bytes.size ();
      EXPECT_EQ (name_of (kf::store_image_file (path, store)), c.digest + ".png") << c.bytes.size ();
      EXPECT_EQ (read_file (stored (c.digest + ".png")), c.bytes);
    }
  expect_store_consistent ();
}

TEST_F (ImageStoreTest, SizesAroundTheChunkBoundary)
{
  // The test's own figure for the block size. The sizes cover one byte, one less than a block,
  // exactly one, one more, and 3 * 65536 + 17 = 196625, which ends in a short block.
  const std::size_t chunk = 64 * 1024;
  for (const std::size_t size : { std::size_t { 1 }, chunk - 1, chunk, chunk + 1, 3 * chunk + 17 })
    {
      const std::string bytes = random_bytes (size, static_cast<unsigned> (size));
      const std::string path = source ("picture.bin", bytes);
      const std::string expected = sha256 (bytes) + ".bin";
      EXPECT_EQ (name_of (kf::image_store_name (path)), expected) << size;
      EXPECT_EQ (name_of (kf::store_image_file (path, store)), expected) << size;
      EXPECT_EQ (read_file (stored (expected)), bytes) << size;

      // A copy under a free name shows that copy_into_store uses the name it is given and does not
      // work out a digest.
      const std::string copied = "copied-" + std::to_string (size);
      EXPECT_FALSE (kf::copy_into_store (path, store, copied).has_value ()) << size;
      EXPECT_EQ (read_file (stored (copied)), bytes) << size;
    }
}

// Needs no fixture: the function works on the path text, and the files named here need not exist.
TEST (ImageStoreName, ExtensionComesFromTheFileNameOnly)
{
  struct Case { const char *path; const char *suffix; };
  // The suffix starts at the last dot of the last path component and keeps its case. A dot that
  // begins or ends the name makes no extension, and dots in folder names do not count.
  const Case cases[] = {
    { "Photo.JPG", ".JPG" },
    { "/home/u/Pictures/Photo.JPG", ".JPG" },
    { "scan.tar.gz", ".gz" },
    { "noext", "" },
    { ".png", "" },
    { "/home/u/.png", "" },
    { "x.", "" },
    { "dir.with.dots/file", "" },
    { "/a/dir.with.dots/pic.webp", ".webp" },
    { "/a/dir.with.dots/", "" },
  };
  for (const Case &c : cases)
    EXPECT_EQ (kf::image_store_name_for_digest (abc_digest, c.path), abc_digest + c.suffix) << c.path;
}

TEST_F (ImageStoreTest, FilesWithoutExtensionAreStoredUnderTheDigestAlone)
{
  // All three sources hold the same bytes and have no extension, so they must end up as one entry.
  for (const char *relative : { "dir.with.dots/file", "hidden/.png", "trailing." })
    {
      const std::string path = source (relative, "abc");
      EXPECT_EQ (name_of (kf::image_store_name (path)), abc_digest) << relative;
      EXPECT_EQ (name_of (kf::store_image_file (path, store)), abc_digest) << relative;
    }
  EXPECT_EQ (entries (store), std::vector<std::string> { abc_digest });
  EXPECT_EQ (read_file (stored (abc_digest)), "abc");
}

TEST_F (ImageStoreTest, OnePictureIsStoredOnce)
{
  const std::string bytes = random_bytes (100000, 7);
  const std::string first = source ("a/Photo.JPG", bytes);
  // Another folder and another base name, but the same bytes and extension: neither the folder nor
  // the base name may reach the stored name.
  const std::string second = source ("b/Copy.JPG", bytes);
  const std::string name = sha256 (bytes) + ".JPG";

  EXPECT_EQ (name_of (kf::store_image_file (first, store)), name);
  EXPECT_EQ (name_of (kf::store_image_file (second, store)), name);
  // Choosing it again writes the same bytes over the stored file.
  EXPECT_EQ (name_of (kf::store_image_file (first, store)), name);
  EXPECT_EQ (entries (store), std::vector<std::string> { name });
  EXPECT_EQ (read_file (stored (name)), bytes);

  // The case of the extension is kept, so it makes another name.
  const std::string lower = source ("c/photo.jpg", bytes);
  EXPECT_EQ (name_of (kf::store_image_file (lower, store)), sha256 (bytes) + ".jpg");
  EXPECT_EQ (entries (store).size (), 2u);
  expect_store_consistent ();
}

TEST_F (ImageStoreTest, ContentAtTheTimeOfTheCallIsStored)
{
  const std::string path = source ("pic.png", "before");
  EXPECT_EQ (name_of (kf::store_image_file (path, store)), sha256 ("before") + ".png");
  // The path stays the same and the content grows from 6 to 17 bytes. The name has to be worked
  // out anew, and the file stored earlier stays, which makes two entries.
  write_file (path, "after, and longer");
  EXPECT_EQ (name_of (kf::store_image_file (path, store)), sha256 ("after, and longer") + ".png");
  EXPECT_EQ (entries (store).size (), 2u);
  expect_store_consistent ();
}

TEST_F (ImageStoreTest, CopyReplacesAnExistingFile)
{
  const std::string bytes = random_bytes (70000, 3);
  const std::string path = source ("pic.png", bytes);
  const std::string name = sha256 (bytes) + ".png";
  // A longer stale file: a copy that wrote in place without truncating would keep its tail.
  write_file (stored (name), std::string (200000, 'x'));

  EXPECT_FALSE (kf::copy_into_store (path, store, name).has_value ());
  EXPECT_EQ (read_file (stored (name)), bytes);
  EXPECT_EQ (entries (store), std::vector<std::string> { name });
}

TEST_F (ImageStoreTest, StoredFileChosenAgainStaysIntact)
{
  const std::string bytes = random_bytes (150000, 11);
  const std::string name = name_of (kf::store_image_file (source ("pic.png", bytes), store));
  ASSERT_EQ (name, sha256 (bytes) + ".png");

  // Source and target are the same file here. A copy that emptied its target before reading would
  // lose the picture.
  EXPECT_FALSE (kf::copy_into_store (stored (name), store, name).has_value ());
  EXPECT_EQ (read_file (stored (name)), bytes);
  EXPECT_EQ (name_of (kf::store_image_file (stored (name), store)), name);
  EXPECT_EQ (read_file (stored (name)), bytes);
  EXPECT_EQ (entries (store), std::vector<std::string> { name });
}

TEST_F (ImageStoreTest, StoredFilesTakeTheUmask)
{
  // 0666 before the umask, as for any new file; under 022 alone 0644 would pass as well.
  for (const auto &[mask, mode] : { std::pair { 022u, 0644u }, std::pair { 002u, 0664u } })
    {
      umask (mask);
      // The mask goes into the content in decimal, "abc18" and then "abc2", so each pass stores a
      // new file and no mode is left over from the pass before.
      const std::string bytes = "abc" + std::to_string (mask);
      const std::string name = name_of (kf::store_image_file (source ("pic.png", bytes), store));
      // 0666 without the bits of 022 is 0644, and without those of 002 it is 0664. The mask 07777
      // drops the file type bits.
      EXPECT_EQ (mode_of (stored (name)) & 07777, mode) << "umask " << mask;
      EXPECT_FALSE (kf::copy_into_store (source ("other.png", "x"), store, "other" + bytes).has_value ());
      EXPECT_EQ (mode_of (stored ("other" + bytes)) & 07777, mode) << "umask " << mask;
    }
}

TEST_F (ImageStoreTest, UnreadableSourcesAreRefusedWithoutWaiting)
{
  std::vector<std::string> sources = { root + "/missing.png" };
  const std::string folder = root + "/folder.png";
  ASSERT_EQ (mkdir (folder.c_str (), 0777), 0);
  sources.push_back (folder);
  // Opened for reading with no writer: a blocking open would never return.
  const std::string fifo = root + "/fifo.png";
  ASSERT_EQ (mkfifo (fifo.c_str (), 0666), 0);
  sources.push_back (fifo);
  // Opens and reads without an error, yet is a device and not a regular file, so it has to be
  // refused for its type.
  sources.push_back ("/dev/null");
  expect_refused (sources);
  // For the folder and the missing file the exact system text is required; for the pipe and the
  // device any text will do.
  EXPECT_EQ (std::get<kf::ImageStoreError> (kf::image_store_name (folder)).text, g_strerror (EISDIR));
  EXPECT_EQ (std::get<kf::ImageStoreError> (kf::image_store_name (root + "/missing.png")).text,
             g_strerror (ENOENT));
  EXPECT_TRUE (entries (store).empty ());
}

TEST_F (ImageStoreTest, ASourceWithoutReadPermissionIsRefused)
{
  // Permission bits do not stop root from reading, so the checks below mean something only for an
  // ordinary user. When this call returns true, the rest of the body is skipped.
  if (kf_test::ran_as_unprivileged_user ())
    return;
  const std::string locked = source ("locked.png", "abc");
  // TearDown can still delete the file, because that needs write permission on the folder and not
  // on the file.
  ASSERT_EQ (chmod (locked.c_str (), 0), 0);
  expect_refused ({ locked });
  EXPECT_EQ (std::get<kf::ImageStoreError> (kf::image_store_name (locked)).text, g_strerror (EACCES));
  EXPECT_TRUE (entries (store).empty ());
  // Shows that the refusal came from the file's mode and not from the store or the user.
  EXPECT_TRUE (std::holds_alternative<std::string> (kf::store_image_file (source ("open.png", "abc"), store)))
    << "beside it, a readable source is stored";
}

TEST_F (ImageStoreTest, ReadFailureAfterTheCopyStartedLeavesNothing)
{
  // A regular file by its type whose first read fails (EIO: address 0 is never mapped), so
  // the failure comes after the temporary was made.
  const int probe = open ("/proc/self/mem", O_RDONLY);
  if (probe < 0)
    GTEST_SKIP () << "/proc/self/mem cannot be opened here";
  close (probe);

  const auto result = kf::store_image_file ("/proc/self/mem", store);
  ASSERT_TRUE (std::holds_alternative<kf::StoreFailure> (result));
  // The stage names the side that failed: this is a reading error even though the copy was under
  // way.
  EXPECT_EQ (std::get<kf::StoreFailure> (result).stage, kf::StoreFailure::Stage::reading);
  EXPECT_TRUE (kf::copy_into_store ("/proc/self/mem", store, "copy").has_value ());
  EXPECT_TRUE (entries (store).empty ());
}

// A process killed while it writes the copy runs no clean-up: what it was writing must not stay
// in the store. The file size limit kills the writer (SIGXFSZ) at a known point, half-way.
TEST_F (ImageStoreTest, CopyKilledHalfWayLeavesNothing)
{
  const std::string bytes = random_bytes (1 << 20, 5);
  const std::string path = source ("big.png", bytes);
  for (const bool replacing : { false, true })
    {
      // On the second pass a complete copy is already stored under the final name, and it must
      // survive the killed attempt.
      if (replacing)
        write_file (stored (sha256 (bytes) + ".png"), bytes);
      const pid_t child = fork ();
      ASSERT_GE (child, 0);
      if (child == 0)
        {
          // The file is 1048576 bytes long and the limit is 524288. The limits are set in the
          // child, so the test process can still write big files; the core limit of 0 keeps the
          // kill from leaving a core file.
          const struct rlimit no_core { 0, 0 }, half { 1 << 19, 1 << 19 };
          setrlimit (RLIMIT_CORE, &no_core);
          setrlimit (RLIMIT_FSIZE, &half);
          kf::store_image_file (path, store);
          // Reached only if the child was not killed. _exit ends it without running the rest of
          // the test, so the child does not go through TearDown and delete the parent's folder.
          _exit (0);
        }
      int status = 0;
      ASSERT_EQ (waitpid (child, &status, 0), child);
      // Makes sure the child really died at the limit; after a normal exit the checks below would
      // prove nothing about a killed copy.
      ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << "status " << status;
      EXPECT_EQ (entries (store), replacing ? std::vector<std::string> { sha256 (bytes) + ".png" }
                                            : std::vector<std::string> {})
        << (replacing ? "replacing a stored copy" : "storing a new picture");
      expect_store_consistent ();
    }
}

TEST_F (ImageStoreTest, CopyFailuresNameTheSystemErrorAndLeaveNothing)
{
  const std::string path = source ("pic.png", "abc");

  const auto no_folder = kf::store_image_file (path, root + "/no-such-folder");
  ASSERT_TRUE (std::holds_alternative<kf::StoreFailure> (no_folder));
  // The source can be read and the target folder is missing, so the failure belongs to copying and
  // has the other message prefix.
  EXPECT_EQ (std::get<kf::StoreFailure> (no_folder).stage, kf::StoreFailure::Stage::copying);
  EXPECT_EQ (std::get<kf::StoreFailure> (no_folder).message,
             std::string ("Error copying image to store: ") + g_strerror (ENOENT));
  EXPECT_EQ (kf::copy_into_store (path, root + "/no-such-folder", "x")->text, g_strerror (ENOENT));

  // The bytes are written before the rename refuses the name: the temporary must go again.
  const std::string long_name = source (std::string ("pic.") + std::string (240, 'e'), "abc");
  const auto too_long = kf::store_image_file (long_name, store);
  ASSERT_TRUE (std::holds_alternative<kf::StoreFailure> (too_long));
  EXPECT_EQ (std::get<kf::StoreFailure> (too_long).message,
             std::string ("Error copying image to store: ") + g_strerror (ENAMETOOLONG));
  EXPECT_EQ (kf::copy_into_store (path, store, std::string (300, 'n'))->text, g_strerror (ENAMETOOLONG));

  // A folder holding the final name cannot be replaced by a file.
  const std::string blocked = std::string (abc_digest) + ".png";
  ASSERT_EQ (mkdir (stored (blocked).c_str (), 0777), 0);
  // Content inside the folder means that it cannot be cleared away as an empty one either.
  ASSERT_EQ (mkdir ((stored (blocked) + "/inside").c_str (), 0777), 0);
  EXPECT_TRUE (std::holds_alternative<kf::StoreFailure> (kf::store_image_file (path, store)));
  EXPECT_EQ (entries (store), std::vector<std::string> { blocked });
}

TEST_F (ImageStoreTest, FolderCreation)
{
  // Under a umask that keeps the group's write bit: with 022, 0755 before the umask would give
  // the same bits as the 0777 a folder is made with.
  umask (002);
  const std::string nested = root + "/a/b/c/images";
  // The result is 0 or an errno value. Missing parent folders are made as well.
  EXPECT_EQ (kf::ensure_image_folder (nested), 0);
  EXPECT_TRUE (S_ISDIR (mode_of (nested)));
  // 0777 without the bits of 002 is 0775, and the folders made on the way must get the same mode.
  EXPECT_EQ (mode_of (nested) & 07777, 0775u);
  EXPECT_EQ (mode_of (root + "/a/b") & 07777, 0775u);

  EXPECT_EQ (kf::ensure_image_folder (nested), 0) << "an existing folder is no failure";
  EXPECT_EQ (kf::ensure_image_folder (store), 0);

  write_file (root + "/plain", "not a folder");
  // A plain file in the way is an error both as the last part of the path and in the middle of it,
  // and it must keep its content.
  EXPECT_EQ (kf::ensure_image_folder (root + "/plain"), ENOTDIR);
  EXPECT_EQ (kf::ensure_image_folder (root + "/plain/images"), ENOTDIR);
  EXPECT_EQ (read_file (root + "/plain"), "not a folder");
}

}  // namespace
