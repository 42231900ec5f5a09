// The two small protobuf messages a newer Anki package carries beside its collection, read
// straight from the wire format: "meta" (PackageMetadata) and the media list (MediaEntries).
// Fields this program does not use are skipped, as protobuf readers must.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf::exchange {

// One picture or sound of the package, in the order of the list: its position is the name of
// its zip entry unless the entry carries an older numbered name of its own.
struct AnkiMediaEntry
{
  std::string name;                       // field 1
  std::uint64_t size = 0;                 // field 2
  std::string sha1;                       // field 3, the raw 20 bytes
  std::optional<std::uint32_t> zip_name;  // field 255, legacy_zip_filename
};

// The entries of a MediaEntries message (field 1, repeated), or nothing when the bytes are not
// a well-formed message of that shape (a truncated varint or length, a field of the wrong wire
// type, a group).
std::optional<std::vector<AnkiMediaEntry>> decode_media_entries (std::string_view bytes);

// PackageMetadata's version (field 1; 0 when absent), or nothing when the bytes are malformed.
std::optional<std::uint64_t> decode_package_version (std::string_view bytes);

}  // namespace kf::exchange
