// Any bytes as the two protobuf messages of a newer Anki package. Besides the sanitizers' own
// checks: a media list that decodes is written again in the plain encoding and must decode to
// the same entries, and what it holds can never be more than the bytes it came from.
#include "exchange/anki_protobuf.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

const char kf_fuzz::target[] = "anki protobuf";

namespace {

using kf::exchange::AnkiMediaEntry;

using kf_fuzz::finding;

void
varint (std::string &out, std::uint64_t value)
{
  while (value >= 0x80)
    {
      out += static_cast<char> ((value & 0x7f) | 0x80);
      value >>= 7;
    }
  out += static_cast<char> (value);
}

void
bytes_field (std::string &out, int number, std::string_view bytes)
{
  varint (out, static_cast<std::uint64_t> (number) << 3 | 2);
  varint (out, bytes.size ());
  out += bytes;
}

std::string
encode (const std::vector<AnkiMediaEntry> &entries)
{
  std::string message;
  for (const auto &entry : entries)
    {
      std::string inner;
      bytes_field (inner, 1, entry.name);
      varint (inner, 2 << 3);
      varint (inner, entry.size);
      bytes_field (inner, 3, entry.sha1);
      if (entry.zip_name)
        {
          varint (inner, 255 << 3);
          varint (inner, *entry.zip_name);
        }
      bytes_field (message, 1, inner);
    }
  return message;
}

bool
same (const AnkiMediaEntry &a, const AnkiMediaEntry &b)
{
  return a.name == b.name && a.size == b.size && a.sha1 == b.sha1 && a.zip_name == b.zip_name;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size)
{
  const std::string_view input (reinterpret_cast<const char *> (data), size);
  (void) kf::exchange::decode_package_version (input);
  const auto entries = kf::exchange::decode_media_entries (input);
  if (!entries)
    return 0;
  std::size_t held = 0;
  for (const auto &entry : *entries)
    held += entry.name.size () + entry.sha1.size ();
  // Each entry costs at least its two bytes of key and length in the list.
  if (held + 2 * entries->size () > size)
    finding ("the entries hold more bytes than the message");
  const auto again = kf::exchange::decode_media_entries (encode (*entries));
  if (!again || again->size () != entries->size ())
    finding ("the entries written again do not decode to as many");
  for (std::size_t i = 0; i < entries->size (); ++i)
    if (!same ((*entries)[i], (*again)[i]))
      finding ("an entry written again decodes to another");
  return 0;
}
