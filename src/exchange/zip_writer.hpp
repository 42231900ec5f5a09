// A zip written entry by entry into an open file, with libarchive: each entry's size is known
// before its bytes, and each is deflated or stored as it is. After the first failure every call
// returns false and failure() says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct archive;

namespace kf::exchange {

class ZipWriter
{
public:
  explicit ZipWriter (int fd);
  ~ZipWriter ();
  ZipWriter (const ZipWriter &) = delete;
  ZipWriter &operator= (const ZipWriter &) = delete;

  std::optional<std::string> failure () const;
  // A plain file's entry of `size` bytes, its name in UTF-8.
  bool begin (const std::string &name, std::uint64_t size, bool compressed);
  bool data (const char *bytes, std::size_t size);
  // Copies `size` bytes of an open file, from its start, into the entry.
  bool copy (int fd, std::uint64_t size);
  bool end ();
  // Writes the central directory; the file is complete only after this.
  bool close ();

private:
  archive *a_;
  bool ok_ = false;
};

}  // namespace kf::exchange
