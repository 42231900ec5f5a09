// Reads one text a line and writes, tab-separated on one line each, what the romaji converter
// makes of it: settled, pending, typed into the answer entry key by key, and that typed text as
// Enter settles it. The oracle test compares these with the reference converter's. With
// --spellings it writes the converter's own spellings instead, one a line.
#include "romaji_input.hpp"
#include "romaji_input_testing.hpp"

#include <glib.h>

#include <cstddef>
#include <iostream>
#include <string>

namespace {

// Types `text` one character at a time, as the answer entry receives a key's text.
std::string
typed_key_by_key (const std::string &text)
{
  std::string entry;
  std::size_t cursor = 0;
  for (const char *p = text.c_str (); *p != '\0'; p = g_utf8_next_char (p))
    {
      const std::string key (p, g_utf8_next_char (p) - p);
      const kf::RomajiReplacement r = kf::romaji_insertion (entry, cursor, key);
      const std::size_t start = g_utf8_offset_to_pointer (entry.c_str (), static_cast<glong> (r.start)) - entry.c_str ();
      const std::size_t end = g_utf8_offset_to_pointer (entry.c_str (), static_cast<glong> (cursor)) - entry.c_str ();
      entry = entry.substr (0, start) + r.text + entry.substr (end);
      cursor = r.start + static_cast<std::size_t> (g_utf8_strlen (r.text.c_str (), -1));
    }
  return entry;
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc == 2 && std::string (argv[1]) == "--spellings")
    {
      for (const std::string &spelling : kf::romaji_spellings ())
        std::cout << spelling << '\n';
      return 0;
    }
  std::string line;
  while (std::getline (std::cin, line))
    {
      const std::string typed = typed_key_by_key (line);
      std::cout << kf::romaji_to_kana (line, { .end = kf::RomajiEnd::settled }) << '\t'
                << kf::romaji_to_kana (line, { .end = kf::RomajiEnd::pending }) << '\t' << typed << '\t'
                << kf::romaji_settled (typed) << '\n';
    }
  return 0;
}
