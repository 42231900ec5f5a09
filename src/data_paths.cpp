/*
 * Holds the data home, database and images paths in three lock-guarded slots, which
 * fill_data_paths writes and the accessors copy out. Before that call has taken a slot's lock, its
 * accessor returns an empty string; during it, the accessor waits until the database is prepared.
 */
#include "data_paths.hpp"

#include "fatal.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>

namespace kf {
namespace {

struct Slot
{
  std::shared_mutex lock;
  std::string value;

  std::string read ()
  {
    std::shared_lock guard (lock);
    // The returned copy is made before the guard is destroyed, so no caller holds a reference into
    // the slot.
    return value;
  }
};

Slot data_home_slot;
Slot database_slot;
Slot images_slot;

std::string
read_home ()
{
  const char *home = std::getenv ("HOME");
  if (home == nullptr)
    fatal ("No HOME directory: the environment variable HOME is not set");
  if (!g_utf8_validate (home, -1, nullptr))
    fatal ("No HOME directory: the value of HOME is not valid UTF-8");
  return home;
}

}  // namespace

std::string data_home_path () { return data_home_slot.read (); }
std::string database_path () { return database_slot.read (); }
std::string images_path () { return images_slot.read (); }
std::string import_scratch_path () { return join_path (data_home_path (), "import-scratch"); }

std::string
join_path (std::string_view left, std::string_view right)
{
  std::string joined (left);
  // An empty left part gets no separator, which would turn a relative right part into an absolute
  // path.
  if (!joined.empty () && joined.back () != '/')
    joined += '/';
  joined += right;
  return joined;
}

int
make_folders (const std::string &path) noexcept
{
  // Every prefix that ends just before a separator is a parent to create first.
  for (std::size_t end = path.find ('/', 1); ; end = path.find ('/', end + 1))
    {
      // For "/home/a" the parts are "/home", then the whole path: the search starts at 1 to pass
      // over the root. A part ending in a slash, as from "a//b" or a trailing one, is skipped
      // below, its folder having been handled already.
      std::string part = path.substr (0, end);
      if (!part.empty () && part.back () != '/' && mkdir (part.c_str (), 0777) != 0 && errno != EEXIST)
        return errno;
      if (end == std::string::npos)
        return 0;
    }
}

void
fill_data_paths (const std::function<void (const std::string &database_path)> &prepare_database)
{
  const std::string home = read_home ();
  const std::string data_home = join_path (home, ".config/kotoba-flashdeck");
  if (make_folders (data_home) != 0)
    fatal ("Could not create app home folder: " + data_home);

  // The locks stay held, in this order, until the database is prepared; released in reverse.
  std::unique_lock home_guard (data_home_slot.lock);
  data_home_slot.value = data_home;
  const std::string database = join_path (data_home, "db.sqlite");
  std::unique_lock database_guard (database_slot.lock);
  database_slot.value = database;
  // The slash at the end lets a stored image name be appended directly; only the path is set here,
  // no folder is created.
  const std::string images = join_path (data_home, "images/");
  std::unique_lock images_guard (images_slot.lock);
  images_slot.value = images;

  prepare_database (database);
}

}  // namespace kf
