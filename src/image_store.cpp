#include "image_store.hpp"

#include "data_paths.hpp"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kf {
namespace {

// Memory stays at one chunk whatever the size of the picture.
constexpr std::size_t chunk_size = 64 * 1024;

// Stored names start with a hex digit, so a temporary can never take or shadow one, and the
// leading dot keeps one left by a crash out of the way.
constexpr std::string_view temporary_pattern = ".incoming.XXXXXX";

ImageStoreError
error_of_errno (int error)
{
  return ImageStoreError { g_strerror (error) };
}

struct FileDescriptor
{
  int fd = -1;

  FileDescriptor () = default;
  FileDescriptor (const FileDescriptor &) = delete;
  FileDescriptor &operator= (const FileDescriptor &) = delete;
  ~FileDescriptor () { if (fd >= 0) close (fd); }
};

// O_NONBLOCK so that opening a FIFO with no writer returns at once; the type check then
// refuses it before anything is read.
std::optional<ImageStoreError>
open_source (const std::string &path, FileDescriptor &file)
{
  file.fd = open (path.c_str (), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0)
    return error_of_errno (errno);
  struct stat info;
  if (fstat (file.fd, &info) != 0)
    return error_of_errno (errno);
  if (S_ISDIR (info.st_mode))
    return error_of_errno (EISDIR);
  if (!S_ISREG (info.st_mode))
    return ImageStoreError { "Not a regular file" };
  return std::nullopt;
}

bool
write_all (int fd, const guchar *data, std::size_t size)
{
  while (size > 0)
    {
      const ssize_t put = write (fd, data, size);
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0)
        return false;
      data += put;
      size -= static_cast<std::size_t> (put);
    }
  return true;
}

struct PumpError
{
  bool reading;  // false: writing the copy failed
  ImageStoreError error;
};

// Reads the source to its end, feeding each chunk to the checksum and to the copy, either of
// which may be absent.
std::optional<PumpError>
pump (int from, int to, GChecksum *checksum)
{
  std::vector<guchar> buffer (chunk_size);
  for (;;)
    {
      const ssize_t got = read (from, buffer.data (), buffer.size ());
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return PumpError { true, error_of_errno (errno) };
      if (got == 0)
        return std::nullopt;
      if (checksum != nullptr)
        g_checksum_update (checksum, buffer.data (), got);
      if (to >= 0 && !write_all (to, buffer.data (), static_cast<std::size_t> (got)))
        return PumpError { false, error_of_errno (errno) };
    }
}

// A file in the store folder that is removed again unless it is renamed into place. Where the
// file system allows, it has no name while it is written (O_TMPFILE): a process killed half-way
// then leaves nothing behind, where a named temporary would stay in the store for good.
struct TemporaryFile
{
  std::string path;  // empty while the file has no name
  int fd = -1;
  int error = 0;

  explicit TemporaryFile (const std::string &folder)
  {
    // An unnamed file is named later through /proc; without it, or without O_TMPFILE in the
    // kernel or file system, the temporary is named from the start.
    if (access ("/proc/self/fd", F_OK) == 0)
      {
        fd = open (folder.c_str (), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
          {
            error = fd < 0 ? errno : 0;
            return;
          }
      }
    path = join_path (folder, temporary_pattern);
    fd = g_mkstemp_full (path.data (), O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
      {
        error = errno;
        path.clear ();
      }
  }

  TemporaryFile (const TemporaryFile &) = delete;
  TemporaryFile &operator= (const TemporaryFile &) = delete;

  ~TemporaryFile ()
  {
    if (fd >= 0)
      close (fd);
    if (!path.empty ())
      g_unlink (path.c_str ());
  }

  // The content reaches the disk before the name does, so a crash leaves the old file or the
  // whole new one. Renaming over the source itself is safe: it was read to its end already.
  std::optional<ImageStoreError> commit (const std::string &folder, const std::string &target)
  {
    if (fsync (fd) != 0)
      return error_of_errno (errno);
    if (path.empty ())
      {
        // linkat refuses a name that exists: a picture new to the store is linked under its
        // final name at once; one the store holds already is linked under a hidden name and
        // renamed over the old file, as a named temporary is.
        const std::string self = "/proc/self/fd/" + std::to_string (fd);
        if (linkat (AT_FDCWD, self.c_str (), AT_FDCWD, target.c_str (), AT_SYMLINK_FOLLOW) == 0)
          {
            close (fd);
            fd = -1;
            sync_folder (folder);
            return std::nullopt;
          }
        if (errno != EEXIST)
          return error_of_errno (errno);
        if (const int failed = link_hidden (folder, self); failed != 0)
          return error_of_errno (failed);
      }
    const int descriptor = fd;
    fd = -1;
    if (close (descriptor) != 0)
      return error_of_errno (errno);
    if (rename (path.c_str (), target.c_str ()) != 0)
      return error_of_errno (errno);
    path.clear ();
    sync_folder (folder);
    return std::nullopt;
  }

  // Links the unnamed file under a fresh name of the temporary pattern. Returns 0 or the errno.
  int link_hidden (const std::string &folder, const std::string &self)
  {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt)
      {
        std::string name (temporary_pattern);
        for (char &c : name)
          if (c == 'X')
            c = letters[g_random_int_range (0, sizeof letters - 1)];
        std::string candidate = join_path (folder, name);
        if (linkat (AT_FDCWD, self.c_str (), AT_FDCWD, candidate.c_str (), AT_SYMLINK_FOLLOW) == 0)
          {
            path = std::move (candidate);
            return 0;
          }
        if (errno != EEXIST)
          return errno;
      }
    return EEXIST;
  }

  // Makes the new name itself durable. The file is in place already, so a failure here is
  // not reported.
  static void sync_folder (const std::string &folder)
  {
    const int descriptor = open (folder.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
      {
        fsync (descriptor);
        close (descriptor);
      }
  }
};

std::string
reading_message (const std::string &source, const ImageStoreError &error)
{
  return "Error reading image file " + source + ": " + error.text;
}

std::string
copying_message (const ImageStoreError &error)
{
  return "Error copying image to store: " + error.text;
}

}  // namespace

std::string
image_store_name_for_digest (std::string_view digest, std::string_view path)
{
  const std::size_t slash = path.rfind ('/');
  const std::string_view file_name = slash == std::string_view::npos ? path : path.substr (slash + 1);
  const std::size_t dot = file_name.rfind ('.');
  std::string name (digest);
  if (dot != std::string_view::npos && dot != 0 && dot + 1 < file_name.size ())
    {
      name += '.';
      name += file_name.substr (dot + 1);
    }
  return name;
}

std::variant<std::string, ImageStoreError>
image_store_name (const std::string &path)
{
  FileDescriptor source;
  if (auto failure = open_source (path, source))
    return *failure;
  g_autoptr (GChecksum) checksum = g_checksum_new (G_CHECKSUM_SHA256);
  if (auto failure = pump (source.fd, -1, checksum))
    return failure->error;
  return image_store_name_for_digest (g_checksum_get_string (checksum), path);
}

int
ensure_image_folder (const std::string &folder) noexcept
{
  if (const int error = make_folders (folder); error != 0)
    return error;
  // make_folders lets any existing entry stand, a plain file too, which could hold no picture.
  struct stat info;
  if (stat (folder.c_str (), &info) != 0)
    return errno;
  return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;
}

std::optional<ImageStoreError>
copy_into_store (const std::string &source, const std::string &folder, const std::string &name)
{
  FileDescriptor from;
  if (auto failure = open_source (source, from))
    return failure;
  TemporaryFile temporary (folder);
  if (temporary.fd < 0)
    return error_of_errno (temporary.error);
  if (auto failure = pump (from.fd, temporary.fd, nullptr))
    return failure->error;
  return temporary.commit (folder, join_path (folder, name));
}

std::variant<std::string, StoreFailure>
store_image_file (const std::string &source, const std::string &folder)
{
  using Stage = StoreFailure::Stage;
  FileDescriptor from;
  if (auto failure = open_source (source, from))
    return StoreFailure { Stage::reading, reading_message (source, *failure) };
  TemporaryFile temporary (folder);
  if (temporary.fd < 0)
    return StoreFailure { Stage::copying, copying_message (error_of_errno (temporary.error)) };
  g_autoptr (GChecksum) checksum = g_checksum_new (G_CHECKSUM_SHA256);
  if (auto failure = pump (from.fd, temporary.fd, checksum))
    return failure->reading ? StoreFailure { Stage::reading, reading_message (source, failure->error) }
                            : StoreFailure { Stage::copying, copying_message (failure->error) };
  std::string name = image_store_name_for_digest (g_checksum_get_string (checksum), source);
  if (auto failure = temporary.commit (folder, join_path (folder, name)))
    return StoreFailure { Stage::copying, copying_message (*failure) };
  return name;
}

}  // namespace kf
