/*
 * Streams a zip into an open descriptor through libarchive, with one flag, ok_, carrying success
 * from call to call. Each entry goes through begin(), then data() or copy(), then end(), and
 * close() follows the last entry. Once the flag falls nothing raises it again, so a caller may run
 * the whole sequence and test only the final result.
 */
#include "exchange/zip_writer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

namespace kf::exchange {

namespace {

constexpr std::size_t block_size = 64 * 1024;

}  // namespace

ZipWriter::ZipWriter (int fd) : a_ (archive_write_new ())
{
  ok_ = a_ != nullptr && archive_write_set_format_zip (a_) == ARCHIVE_OK
        && archive_write_set_format_option (a_, "zip", "hdrcharset", "UTF-8") == ARCHIVE_OK
        && archive_write_open_fd (a_, fd) == ARCHIVE_OK;
}

ZipWriter::~ZipWriter ()
{
  if (a_ != nullptr)
    archive_write_free (a_);
}

std::optional<std::string>
ZipWriter::failure () const
{
  if (ok_)
    return std::nullopt;
  // A failed seek or read in copy() may leave libarchive without a message, hence the fixed text.
  const char *why = a_ != nullptr ? archive_error_string (a_) : nullptr;
  return std::string (why != nullptr ? why : "the zip writer failed");
}

bool
ZipWriter::begin (const std::string &name, std::uint64_t size, bool compressed)
{
  if (!ok_)
    return false;
  // The one call that may change the compression between entries.
  ok_ = (compressed ? archive_write_zip_set_compression_deflate (a_) : archive_write_zip_set_compression_store (a_))
        == ARCHIVE_OK;
  std::unique_ptr<archive_entry, decltype (&archive_entry_free)> entry (archive_entry_new (), archive_entry_free);
  archive_entry_set_pathname_utf8 (entry.get (), name.c_str ());
  archive_entry_set_filetype (entry.get (), AE_IFREG);
  archive_entry_set_perm (entry.get (), 0644);
  archive_entry_set_size (entry.get (), static_cast<la_int64_t> (size));
  archive_entry_set_mtime (entry.get (), std::time (nullptr), 0);
  ok_ = ok_ && archive_write_header (a_, entry.get ()) == ARCHIVE_OK;
  return ok_;
}

bool
ZipWriter::data (const char *bytes, std::size_t size)
{
  while (ok_ && size > 0)
    {
      const la_ssize_t n = archive_write_data (a_, bytes, size);
      // Zero bytes taken counts as failure too, or the loop would never end.
      ok_ = n > 0;
      if (ok_)
        {
          bytes += n;
          size -= static_cast<std::size_t> (n);
        }
    }
  return ok_;
}

bool
ZipWriter::copy (int fd, std::uint64_t size)
{
  std::vector<char> block (block_size);
  if (lseek (fd, 0, SEEK_SET) != 0)
    return ok_ = false;
  while (ok_ && size > 0)
    {
      // Capped by what remains: with full reads, 150000 bytes go as 65536, 65536 and 18928.
      const ssize_t n = read (fd, block.data (), std::min<std::uint64_t> (block.size (), size));
      if (n < 0 && errno == EINTR)
        continue;
      // A source that ends before `size` bytes fails, since the entry's header already declares
      // that size.
      if (n <= 0)
        return ok_ = false;
      // The result needs no test here: data() lowers ok_, which ends the loop.
      data (block.data (), static_cast<std::size_t> (n));
      size -= static_cast<std::uint64_t> (n);
    }
  return ok_;
}

bool
ZipWriter::end ()
{
  ok_ = ok_ && archive_write_finish_entry (a_) == ARCHIVE_OK;
  return ok_;
}

bool
ZipWriter::close ()
{
  ok_ = ok_ && archive_write_close (a_) == ARCHIVE_OK;
  return ok_;
}

}  // namespace kf::exchange
