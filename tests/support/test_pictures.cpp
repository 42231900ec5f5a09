/*
 * Builds a PNG in memory from its parts, without an image or compression library. Each chunk is
 * framed with its length and CRC, and the pixels travel uncompressed inside a zlib stream with its
 * own checksum.
 */
#include "test_pictures.hpp"

#include <array>
#include <cstdint>

namespace kf_test {
namespace {

std::uint32_t
crc32 (std::string_view bytes)
{
  // Built once, on the first call: entry n is the CRC remainder of the byte n, lowest bit first.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made {};
    for (std::uint32_t n = 0; n < 256; ++n)
      {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
          c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        made[n] = c;
      }
    return made;
  }();
  std::uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes)
    c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void
put_u32 (std::string &out, std::uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char> ((value >> shift) & 0xff);
}

void
chunk (std::string &out, std::string_view kind, std::string_view data)
{
  // The length counts the data alone, while the CRC covers the kind as well.
  put_u32 (out, static_cast<std::uint32_t> (data.size ()));
  const std::string typed = std::string (kind) + std::string (data);
  out += typed;
  put_u32 (out, crc32 (typed));
}

}  // namespace

std::string
png (std::string_view seed)
{
  const std::string pixels = seed.empty () ? std::string (1, '\0') : std::string (seed);
  std::string header;
  put_u32 (header, static_cast<std::uint32_t> (pixels.size ()));
  put_u32 (header, 1);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  header += std::string ("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  // The one row, its filter byte first, in a zlib stream of one stored block.
  const std::string row = std::string (1, '\0') + pixels;
  std::string data ("\x78\x01\x01", 3);
  // A stored block gives its length in 16 bits, low byte first, then the complement: "abc" makes a
  // row of 4, written 04 00 fb ff. The seed can thus have at most 65534 bytes.
  const auto length = static_cast<std::uint16_t> (row.size ());
  data += static_cast<char> (length & 0xff);
  data += static_cast<char> (length >> 8);
  data += static_cast<char> (~length & 0xff);
  data += static_cast<char> ((~length >> 8) & 0xff);
  data += row;
  // Adler-32 of the uncompressed row, stored high byte first, unlike the block length.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : row)
    {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
  put_u32 (data, (b << 16) | a);
  std::string out ("\x89PNG\r\n\x1a\n", 8);
  chunk (out, "IHDR", header);
  chunk (out, "IDAT", data);
  chunk (out, "IEND", "");
  return out;
}

}  // namespace kf_test
