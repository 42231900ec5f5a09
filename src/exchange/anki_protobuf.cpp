#include "anki_protobuf.hpp"

namespace kf::exchange {
namespace {

// Unscoped with a 32-bit base, so its values compare directly with the raw number next_field hands
// out.
enum WireType : std::uint32_t { varint = 0, fixed64 = 1, length_delimited = 2, fixed32 = 5 };

// MediaEntry's older numbered name is field 255, not the 4 its place after sha1 would suggest.
constexpr std::uint32_t legacy_zip_filename = 255;

// Reads one message's fields front to back; any step past the end or any malformed encoding
// makes it fail for good, so the callers check once at the end.
class WireReader
{
public:
  explicit WireReader (std::string_view bytes) : rest (bytes) {}

  bool at_end () const { return rest.empty (); }
  bool failed () const { return broken; }

  // Gathers seven bits a byte, lowest group first, until a byte has its top bit clear. For example
  // AC 02 gives 44 + (2 << 7) = 300.
  std::uint64_t read_varint ()
  {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7)
      {
        if (rest.empty ())
          return fail ();
        const auto byte = static_cast<std::uint8_t> (rest.front ());
        rest.remove_prefix (1);
        // The tenth byte may only carry the top bit of the value.
        if (shift == 63 && byte > 1)
          return fail ();
        value |= static_cast<std::uint64_t> (byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
          return value;
      }
    return fail ();
  }

  std::string_view read_bytes ()
  {
    const std::uint64_t length = read_varint ();
    // The length is compared as 64 bits before anything is cut, so a huge value cannot wrap. The
    // view returned points into the caller's buffer and copies nothing.
    if (broken || length > rest.size ())
      {
        fail ();
        return {};
      }
    const std::string_view bytes = rest.substr (0, length);
    rest.remove_prefix (length);
    return bytes;
  }

  // A field's number and wire type; false at the end of the message or when it is broken.
  bool next_field (std::uint32_t &number, std::uint32_t &wire_type)
  {
    if (broken || rest.empty ())
      return false;
    const std::uint64_t key = read_varint ();
    if (broken)
      return false;
    // The low three bits are the wire type and the rest the field number: 0A is field 1,
    // length-delimited. Zero and numbers above 2^29 - 1 are outside protobuf's range.
    if ((key >> 3) == 0 || (key >> 3) > 0x1fffffff)
      {
        fail ();
        return false;
      }
    number = static_cast<std::uint32_t> (key >> 3);
    wire_type = static_cast<std::uint32_t> (key & 7);
    return true;
  }

  void skip (std::uint32_t wire_type)
  {
    switch (wire_type)
      {
      case varint: read_varint (); break;
      case fixed64: take (8); break;
      case length_delimited: read_bytes (); break;
      case fixed32: take (4); break;
      default: fail (); break;   // groups (3, 4) are long gone, 6 and 7 never existed
      }
  }

  // Emptying the view along with setting the flag stops every later read at once. The 0 lets
  // read_varint return the failure directly.
  std::uint64_t fail ()
  {
    broken = true;
    rest = {};
    return 0;
  }

private:
  void take (std::size_t count)
  {
    if (count > rest.size ())
      fail ();
    else
      rest.remove_prefix (count);
  }

  std::string_view rest;
  bool broken = false;
};

std::optional<AnkiMediaEntry>
decode_media_entry (std::string_view bytes)
{
  WireReader reader (bytes);
  AnkiMediaEntry entry;
  std::uint32_t number = 0, wire_type = 0;
  while (reader.next_field (number, wire_type))
    {
      if (number == 1 && wire_type == length_delimited)
        entry.name = std::string (reader.read_bytes ());
      else if (number == 2 && wire_type == varint)
        entry.size = reader.read_varint ();
      else if (number == 3 && wire_type == length_delimited)
        entry.sha1 = std::string (reader.read_bytes ());
      else if (number == legacy_zip_filename && wire_type == varint)
        {
          const std::uint64_t value = reader.read_varint ();
          if (value > UINT32_MAX)
            reader.fail ();
          entry.zip_name = static_cast<std::uint32_t> (value);
        }
      else if (number <= 3 || number == legacy_zip_filename)
        reader.fail ();   // a known field in another wire type is no MediaEntry
      else
        reader.skip (wire_type);
    }
  if (reader.failed ())
    return std::nullopt;
  return entry;
}

}  // namespace

std::optional<std::vector<AnkiMediaEntry>>
decode_media_entries (std::string_view bytes)
{
  WireReader reader (bytes);
  std::vector<AnkiMediaEntry> entries;
  std::uint32_t number = 0, wire_type = 0;
  while (reader.next_field (number, wire_type))
    {
      if (number == 1 && wire_type == length_delimited)
        {
          auto entry = decode_media_entry (reader.read_bytes ());
          // The outer reader is checked too: when read_bytes fails it returns an empty view, which
          // decodes as a valid default entry and would otherwise be added to the list.
          if (!entry || reader.failed ())
            return std::nullopt;
          entries.push_back (std::move (*entry));
        }
      else if (number == 1)
        reader.fail ();
      else
        reader.skip (wire_type);
    }
  if (reader.failed ())
    return std::nullopt;
  return entries;
}

// Only the varint form of field 1 is accepted; empty bytes are well formed and give 0.
std::optional<std::uint64_t>
decode_package_version (std::string_view bytes)
{
  WireReader reader (bytes);
  std::uint64_t version = 0;
  std::uint32_t number = 0, wire_type = 0;
  while (reader.next_field (number, wire_type))
    {
      if (number == 1 && wire_type == varint)
        version = reader.read_varint ();
      else if (number == 1)
        reader.fail ();
      else
        reader.skip (wire_type);
    }
  if (reader.failed ())
    return std::nullopt;
  return version;
}

}  // namespace kf::exchange
