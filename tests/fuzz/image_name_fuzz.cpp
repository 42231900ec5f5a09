// Arbitrary file names and contents through the image store. The first input byte gives the
// length of the name, the bytes after the name are the file's content. The name is used twice:
// unchanged, as a path string for image_store_name_for_digest (slashes and all), and, with only
// what would leave the fuzzer's own folder replaced, as the name of a real file that is named
// and stored. The store lives on tmpfs when there is one, where the flush to disk costs nothing.
#include "fuzz_support.hpp"
#include "image_store_testing.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

const char kf_fuzz::target[] = "image name";

namespace {

using kf_fuzz::check;
using kf_fuzz::finding;

// The folder holds a full stop, so a name taken from anywhere but the last part would show.
struct Folders
{
  std::string root;
  std::string sources;
  std::string store;

  Folders () : root (kf_fuzz::make_scratch_root ()), sources (root + "/in.put"), store (root + "/images")
  {
    if (mkdir (sources.c_str (), 0700) != 0 || mkdir (store.c_str (), 0700) != 0)
      finding ("cannot make the fuzzer's folders");
  }

  ~Folders () { kf_fuzz::remove_tree (root); }
};

Folders &
folders ()
{
  static Folders made;
  return made;
}

bool
is_digest (std::string_view text)
{
  if (text.size () != 64)
    return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

// The rule for the extension, read backwards character by character: the text after the last
// full stop of the last path part, unless that full stop starts or ends the part.
std::string
expected_suffix (std::string_view path)
{
  std::size_t i = path.size ();
  std::string extension;
  while (i > 0 && path[i - 1] != '/' && path[i - 1] != '.')
    extension.insert (extension.begin (), path[--i]);
  if (i == 0 || path[i - 1] != '.' || extension.empty ())
    return "";
  const std::size_t dot = i - 1;
  if (dot == 0 || path[dot - 1] == '/')
    return "";
  return "." + extension;
}

// What a store name must look like whatever the input: the digest, then nothing or a full stop
// and an extension that could never reach into another folder.
void
check_name_shape (const std::string &name, std::string_view digest, const std::string &where)
{
  check (is_digest (name.substr (0, 64)), where + ": does not start with 64 lower-case hex digits");
  check (name.compare (0, 64, digest) == 0, where + ": not the digest of the content");
  if (name.size () > 64)
    {
      check (name[64] == '.' && name.size () > 65, where + ": digest not followed by a full stop and an extension");
      check (name.find ('/', 65) == std::string::npos, where + ": extension holds a slash");
    }
}

// Hidden entries (a temporary left behind) included.
std::size_t
entry_count (const std::string &folder)
{
  std::size_t count = 0;
  g_autoptr (GDir) dir = g_dir_open (folder.c_str (), 0, nullptr);
  while (dir != nullptr && g_dir_read_name (dir) != nullptr)
    ++count;
  return count;
}

// Written in place: a temporary beside it would need a name longer than the longest input.
void
write_file (const std::string &path, const std::string &content)
{
  const int fd = open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    finding ("cannot create the input file: " + std::string (g_strerror (errno)));
  const bool whole = write (fd, content.data (), content.size ()) == static_cast<ssize_t> (content.size ());
  close (fd);
  if (!whole)
    finding ("cannot write the input file");
}

std::string
read_all (const std::string &path)
{
  gchar *bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents (path.c_str (), &bytes, &length, nullptr))
    return "<unreadable>";
  std::string text (bytes, length);
  g_free (bytes);
  return text;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size)
{
  if (size == 0)
    return 0;
  const std::size_t name_length = std::min<std::size_t> (data[0], size - 1);
  const std::string raw (reinterpret_cast<const char *> (data + 1), name_length);
  const std::string content (reinterpret_cast<const char *> (data + 1 + name_length), size - 1 - name_length);

  g_autofree char *digest = g_compute_checksum_for_data (
    G_CHECKSUM_SHA256, reinterpret_cast<const guchar *> (content.data ()), content.size ());

  // The name as a bare path string, slashes included: nothing is created.
  const std::string from_path = kf::image_store_name_for_digest (digest, raw);
  check_name_shape (from_path, digest, "name for a path string");
  check (from_path == digest + expected_suffix (raw), "name for a path string: wrong extension");

  // The name as a file in our folder: a slash or NUL would leave it or end it early, and "."
  // or ".." would name a folder.
  std::string file_name = raw;
  for (char &c : file_name)
    if (c == '/' || c == '\0')
      c = '_';
  if (file_name.empty () || file_name == "." || file_name == "..")
    file_name = "_" + file_name;
  Folders &made = folders ();
  const std::string path = made.sources + "/" + file_name;
  write_file (path, content);
  const std::string expected = digest + expected_suffix (path);

  const auto named = kf::image_store_name (path);
  check (std::holds_alternative<std::string> (named), "image_store_name refused a regular file");
  check_name_shape (std::get<std::string> (named), digest, "image_store_name");
  check (std::get<std::string> (named) == expected, "image_store_name: wrong extension");

  // Storing: either the one stored file holding exactly the content, or, for a name longer than
  // a folder entry can be, the copying failure with nothing left behind.
  const auto stored = kf::store_image_file (path, made.store);
  if (expected.size () > NAME_MAX)
    {
      const auto *failure = std::get_if<kf::StoreFailure> (&stored);
      check (failure != nullptr && failure->stage == kf::StoreFailure::Stage::copying
               && failure->message == std::string ("Error copying image to store: ") + g_strerror (ENAMETOOLONG),
             "an over-long name did not fail as a copy");
      check (entry_count (made.store) == 0, "a failed store left a file behind");
    }
  else
    {
      const auto *name = std::get_if<std::string> (&stored);
      if (name == nullptr)
        finding ("store_image_file failed: " + std::get<kf::StoreFailure> (stored).message);
      check (*name == expected, "store_image_file: another name than image_store_name");
      check (entry_count (made.store) == 1, "the store holds more than the one file");
      const std::string target = made.store + "/" + *name;
      check (read_all (target) == content, "the stored file differs from the source");
      unlink (target.c_str ());
    }
  unlink (path.c_str ());
  return 0;
}
