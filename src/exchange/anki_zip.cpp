/*
 * Copies the entries an Anki package uses out of its zip into one flat folder and returns their
 * names. extract_anki_entries walks the zip once: a header is checked for paths, links and repeats
 * before names that is_anki_entry_name does not know are passed over, and the data of the rest is
 * charged to the caller's budget block by block before it is written. Once the walk has begun, a
 * failure or a stop leaves through one exit that removes the copies made so far.
 */
#include "anki_zip.hpp"
#include "i18n.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kf::exchange {
namespace {

struct ArchiveFreer { void operator() (archive *reader) const noexcept { archive_read_free (reader); } };
using Archive = std::unique_ptr<archive, ArchiveFreer>;

// Closes the file on each way out of the copying loop, the refusals included; a negative fd, from
// a failed open, is left alone.
struct FileDescriptor
{
  int fd;
  ~FileDescriptor () { if (fd >= 0) close (fd); }
};

// Looks at whole parts between slashes of either kind: "a/../b" and "..\b" climb out, "..jpg" and
// "a/b" do not. An empty name counts as climbing out too.
bool
climbs_out (std::string_view name)
{
  if (name.empty () || name.front () == '/' || name.front () == '\\')
    return true;
  std::size_t start = 0;
  for (;;)
    {
      const std::size_t end = name.find_first_of ("/\\", start);
      const std::string_view part = name.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (part == "..")
        return true;
      if (end == std::string_view::npos)
        return false;
      start = end + 1;
    }
}

std::string
archive_message (archive *reader)
{
  // The library may have no text for an error, and a std::string must not be built from null.
  const char *text = archive_error_string (reader);
  return text != nullptr ? text : _("unknown error");
}

void
remove_entries (const std::string &folder, const std::set<std::string> &names)
{
  for (const auto &name : names)
    unlink ((folder + "/" + name).c_str ());
}

}  // namespace

bool
is_anki_entry_name (std::string_view name)
{
  if (name == "collection.anki2" || name == "collection.anki21" || name == "collection.anki21b"
      || name == "media" || name == "meta")
    return true;
  // Refusing leading zeros gives each number a single spelling: "0" and "12" pass, "00" and "012"
  // do not. At most nine digits are taken.
  if (name.empty () || name.size () > 9 || (name.size () > 1 && name.front () == '0'))
    return false;
  for (char c : name)
    if (c < '0' || c > '9')
      return false;
  return true;
}

std::variant<std::set<std::string>, ExchangeError>
extract_anki_entries (const std::string &package, const std::string &folder, ExpansionBudget &budget,
                      const WorkWatch &watch)
{
  struct stat status {};
  // Falls back to 1 when the size is unknown or zero, so the division for the progress is never by
  // zero.
  const double package_size = stat (package.c_str (), &status) == 0 && status.st_size > 0 ? static_cast<double> (status.st_size) : 1;
  Archive reader (archive_read_new ());
  if (!reader)
    return ExchangeError { _("Out of memory opening the package") };
  archive_read_support_format_zip_seekable (reader.get ());
  if (archive_read_open_filename (reader.get (), package.c_str (), 64 * 1024) != ARCHIVE_OK)
    return ExchangeError { format_text (_("This is not an Anki package (a zip file): %s"), archive_message (reader.get ()).c_str ()) };

  // Holds the names of all entries met, the ignored ones too, while copied holds just those with a
  // file in the folder.
  std::set<std::string> seen;
  std::set<std::string> copied;
  std::vector<char> buffer (64 * 1024);
  auto refuse = [&] (std::string message) -> std::variant<std::set<std::string>, ExchangeError> {
    remove_entries (folder, copied);
    return ExchangeError { std::move (message) };
  };
  archive_entry *entry = nullptr;
  // Told after every block: how much of the package the reader took in.
  auto keep_going = [&] {
    // Capped because the count can pass package_size, as it does when that is the fallback 1.
    watch.report (std::min (1.0, static_cast<double> (archive_filter_bytes (reader.get (), -1)) / package_size));
    return !watch.stop_asked ();
  };
  for (;;)
    {
      if (!keep_going ())
        return refuse ("Cancelled");
      const int status = archive_read_next_header (reader.get (), &entry);
      if (status == ARCHIVE_EOF)
        break;
      // A warning still leaves a usable header; any other status ends the walk.
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        return refuse (format_text (_("The package is damaged: %s"), archive_message (reader.get ()).c_str ()));
      const char *raw_name = archive_entry_pathname (entry);
      // A name the library cannot give becomes empty, which climbs_out refuses.
      const std::string name = raw_name != nullptr ? raw_name : "";
      if (climbs_out (name))
        return refuse (format_text (_("The package holds an entry “%s” that points outside its folder; it is refused"), name.c_str ()));
      if (archive_entry_hardlink (entry) != nullptr || archive_entry_symlink (entry) != nullptr
          || archive_entry_filetype (entry) == AE_IFLNK)
        return refuse (format_text (_("The package holds an entry “%s” that is a link; it is refused"), name.c_str ()));
      if (!seen.insert (name).second)
        return refuse (format_text (_("The package holds the entry “%s” twice; it is refused"), name.c_str ()));
      // Folders and unknown names are skipped after the checks above, so a link or a repeated name
      // refuses the package even where the entry would not be copied.
      if (archive_entry_filetype (entry) != AE_IFREG || !is_anki_entry_name (name))
        continue;
      // An early refusal from the declared size, before a file is made. That size can be absent or
      // wrong, so the loop below still counts the bytes that really come out.
      if (archive_entry_size_is_set (entry) && static_cast<std::uint64_t> (archive_entry_size (entry)) > budget.left)
        return refuse (format_text (_("The package's entry “%s” expands beyond %s; it is refused"), name.c_str (), budget.bound.c_str ()));

      const std::string path = folder + "/" + name;
      // O_EXCL and O_NOFOLLOW make the open fail if anything, a link included, already has that
      // name.
      FileDescriptor out { open (path.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600) };
      if (out.fd < 0)
        return refuse (format_text (_("Cannot write the scratch copy of “%s”: %s"), name.c_str (), g_strerror (errno)));
      // Noted only after the open succeeded, so remove_entries does not delete a file this call
      // did not create.
      copied.insert (name);
      for (;;)
        {
          const la_ssize_t got = archive_read_data (reader.get (), buffer.data (), buffer.size ());
          if (got == 0)
            break;
          if (got < 0)
            return refuse (format_text (_("The package is damaged at “%s”: %s"), name.c_str (),
                                        archive_message (reader.get ()).c_str ()));
          // Charged before the write, so a block beyond the budget never reaches the disk.
          if (!budget.take (static_cast<std::uint64_t> (got)))
            return refuse (format_text (_("The package's entries expand beyond %s; it is refused"), budget.bound.c_str ()));
          if (!keep_going ())
            return refuse ("Cancelled");
          const char *bytes = buffer.data ();
          std::size_t size = static_cast<std::size_t> (got);
          // write may take only part of a block; the loop goes on from where it stopped, and an
          // interrupted call is repeated.
          while (size > 0)
            {
              const ssize_t put = write (out.fd, bytes, size);
              if (put < 0 && errno == EINTR)
                continue;
              if (put <= 0)
                return refuse (format_text (_("Cannot write the scratch copy of “%s”: %s"), name.c_str (), g_strerror (errno)));
              bytes += put;
              size -= static_cast<std::size_t> (put);
            }
        }
    }
  return copied;
}

}  // namespace kf::exchange
