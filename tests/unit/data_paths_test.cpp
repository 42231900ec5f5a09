/*
 * Tests path joining, folder creation, the paths derived from HOME, and the rule that a path
 * cannot be read while the database is being prepared. The tests that touch the disk each work in
 * a temporary home and remove it at the end. HOME belongs to the whole process, so a test that
 * reads paths sets it first and then has them filled in again, through init_storage or
 * fill_data_paths. Only after that do the accessors describe this test's home.
 */
#include "data_paths.hpp"
#include "storage.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "store_fixture.hpp"

namespace {

TEST (JoinPath, InsertsOneSeparatorUnlessThereIsOne)
{
  struct Case { const char *left, *right, *joined; };
  const Case cases[] = {
    { "/home/user", ".config/kotoba-flashdeck", "/home/user/.config/kotoba-flashdeck" },
    { "/home/user/", ".config/kotoba-flashdeck", "/home/user/.config/kotoba-flashdeck" },
    { "", ".config/kotoba-flashdeck", ".config/kotoba-flashdeck" },
    { "/", "x", "/x" },
    { "a/b", "images/", "a/b/images/" },
    { "a//", "b", "a//b" },  // nothing is normalised
  };
  for (const Case &c : cases)
    EXPECT_EQ (kf::join_path (c.left, c.right), c.joined) << c.left << " + " << c.right;
}

TEST (MakeFolders, CreatesParentsAndAcceptsWhatExists)
{
  const std::filesystem::path root = kf_test::make_temp_home ();
  const std::string nested = (root / "a/b/c").string ();
  EXPECT_EQ (kf::make_folders (nested), 0);
  EXPECT_TRUE (std::filesystem::is_directory (nested));
  EXPECT_EQ (kf::make_folders (nested), 0) << "an existing folder is no failure";

  // A file in place of the last part fails with EEXIST, which is ignored, like mkdir -p.
  std::ofstream (root / "file") << "x";
  EXPECT_EQ (kf::make_folders ((root / "file").string ()), 0);
  // A file in place of a parent is a real failure.
  EXPECT_EQ (kf::make_folders ((root / "file/below").string ()), ENOTDIR);

  // 0777 before the umask: only a umask that keeps some write bits tells it from 0755.
  const mode_t old_umask = umask (0);
  // Each expected mode is 0777 with the mask's bits removed, for example 0777 & ~022 = 0755. The
  // parent is checked as well as the last folder, since a folder made on the way must get the same
  // mode.
  for (const auto &[mask, mode] : { std::pair { 022u, 0755u }, std::pair { 002u, 0775u }, std::pair { 0u, 0777u } })
    {
      umask (mask);
      // The mask is written in decimal, so 022 gives "mode18". A name per mask matters because an
      // existing folder would keep the mode of an earlier pass.
      const std::string folder = (root / ("mode" + std::to_string (mask)) / "inner").string ();
      ASSERT_EQ (kf::make_folders (folder), 0);
      struct stat info;
      ASSERT_EQ (stat (folder.c_str (), &info), 0);
      EXPECT_EQ (info.st_mode & 0777, mode) << "umask " << mask;
      ASSERT_EQ (stat (std::filesystem::path (folder).parent_path ().c_str (), &info), 0);
      EXPECT_EQ (info.st_mode & 0777, mode) << "the parent, umask " << mask;
    }
  umask (old_umask);
  std::filesystem::remove_all (root);
}

TEST (DataPaths, DerivedFromHomeWithTheImageFolderEndingInASeparator)
{
  const std::filesystem::path home = kf_test::make_temp_home ();
  // HOME ends in a slash here, so the expected paths also show that no second separator is added
  // before ".config".
  setenv ("HOME", (home.string () + "/").c_str (), 1);
  kf::init_storage ();
  EXPECT_EQ (kf::data_home_path (), home.string () + "/.config/kotoba-flashdeck");
  EXPECT_EQ (kf::database_path (), home.string () + "/.config/kotoba-flashdeck/db.sqlite");
  EXPECT_EQ (kf::images_path (), home.string () + "/.config/kotoba-flashdeck/images/");
  EXPECT_TRUE (std::filesystem::is_regular_file (kf::database_path ()));
  EXPECT_FALSE (std::filesystem::exists (kf::images_path ())) << "the image store is created on first use";
  std::filesystem::remove_all (home);
}

// Nothing may read a path before the database is ready: a reader started while it is prepared
// waits for the write locks, and then reads the new value.
TEST (DataPaths, ReadersWaitUntilTheDatabaseIsPrepared)
{
  const std::string home = kf_test::make_temp_home ();
  setenv ("HOME", home.c_str (), 1);
  const std::string data_home = home + "/.config/kotoba-flashdeck";
  using Accessor = std::string (*) ();
  const std::pair<Accessor, std::string> paths[] = {
    { kf::data_home_path, data_home },
    { kf::database_path, data_home + "/db.sqlite" },
    { kf::images_path, data_home + "/images/" },
  };
  // Declared outside the callback on purpose: the destructor of a future from std::async waits for
  // its task. Destroyed inside the callback, the futures would wait for readers that cannot finish
  // until the callback returns.
  std::vector<std::future<std::string>> readers;
  int prepared = 0;
  kf::fill_data_paths ([&] (const std::string &database_path) {
    ++prepared;
    EXPECT_EQ (database_path, data_home + "/db.sqlite");
    EXPECT_TRUE (std::filesystem::is_directory (data_home)) << "the data home is made before";
    for (const auto &[read, expected] : paths)
      readers.push_back (std::async (std::launch::async, read));
    // A timeout is the passing result. It needs std::launch::async above, because a deferred task
    // would report deferred and would not run before get. Three blocked readers take about 300 ms.
    for (std::future<std::string> &reader : readers)
      EXPECT_EQ (reader.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout)
        << "a reader got a path while the database was being prepared";
  });
  EXPECT_EQ (prepared, 1);
  ASSERT_EQ (readers.size (), std::size (paths));
  for (std::size_t i = 0; i < readers.size (); ++i)
    EXPECT_EQ (readers[i].get (), paths[i].second);
  std::filesystem::remove_all (home);
}

}  // namespace
