/*
 * Makes, locks and deletes scratch folders, with an flock on the folder itself as the sign that it
 * is in use. The kernel drops that lock when the process ends, however it ends.
 * ScratchFolder::make waits for the lock, while remove_abandoned_scratch only tries it and deletes
 * what it gets.
 */
#include "exchange/scratch_folder.hpp"

#include "i18n.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kf::exchange {
namespace {

int
open_folder (const std::string &path) noexcept
{
  // A link fails with ELOOP and a plain file with ENOTDIR, which remove_abandoned_scratch tells
  // apart by errno. Without O_CLOEXEC a program started meanwhile would inherit the descriptor and
  // keep the lock alive.
  return open (path.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

void
remove_tree (const std::string &path) noexcept
{
  std::error_code ignored;
  std::filesystem::remove_all (path, ignored);
}

}  // namespace

std::variant<ScratchFolder, ExchangeError>
ScratchFolder::make (const std::string &base)
{
  auto failed = [] (int error) {
    return ExchangeError { format_text (_("Could not make a folder to unpack into: %s"), g_strerror (error)) };
  };
  if (g_mkdir_with_parents (base.c_str (), 0700) != 0)
    return failed (errno);
  for (;;)
    {
      std::string folder = base + (!base.empty () && base.back () == '/' ? "" : "/") + "import-XXXXXX";
      if (!g_mkdtemp_full (folder.data (), 0700))
        return failed (errno);
      const int lock = open_folder (folder);
      if (lock < 0)
        return failed (errno);
      // A start that is tidying up may have taken the new folder for an abandoned one before
      // the lock was ours: then it is gone, and another is made.
      struct stat status;
      // The wait ends once a tidying start lets go; a folder it removed then has a link count of
      // 0, though the descriptor still opens it.
      if (flock (lock, LOCK_EX) == 0 && fstat (lock, &status) == 0 && status.st_nlink > 0)
        return ScratchFolder (std::move (folder), lock);
      close (lock);
    }
}

// The source keeps an empty path and -1, so its destructor removes and closes nothing.
ScratchFolder::ScratchFolder (ScratchFolder &&other) noexcept
  : path_ (std::exchange (other.path_, std::string ())), lock_ (std::exchange (other.lock_, -1))
{
}

ScratchFolder::~ScratchFolder ()
{
  // Removed before the lock is released, so that a start tidying up meanwhile passes it over.
  if (!path_.empty ())
    remove_tree (path_);
  if (lock_ >= 0)
    close (lock_);
}

void
remove_abandoned_scratch (const std::string &base)
{
  g_autoptr (GDir) folder = g_dir_open (base.c_str (), 0, nullptr);
  if (folder == nullptr)
    return;
  while (const char *name = g_dir_read_name (folder))
    {
      const std::string path = base + (!base.empty () && base.back () == '/' ? "" : "/") + name;
      const int lock = open_folder (path);
      if (lock < 0)
        {
          // Not a folder of ours: nothing an import holds.
          if (errno == ENOTDIR || errno == ELOOP)
            g_remove (path.c_str ());
          continue;
        }
      // LOCK_NB skips a folder in use instead of waiting for its import to end.
      if (flock (lock, LOCK_EX | LOCK_NB) == 0)
        remove_tree (path);
      close (lock);
    }
}

}  // namespace kf::exchange
