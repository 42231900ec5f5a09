// Writes an Anki package with the tests' package writer, for the Python tests.
// Usage: kf-anki-package OUTPUT LAYOUT (anki2, anki21 or latest); standard input, one item a
// line, tab-separated: "type ID NAME FIELD...", "note TYPE-ID TAGS FIELD...",
// "media NAME FILE" (the bytes of FILE under NAME), "review NOTE AT EASE" (see AnkiTestReview),
// "sql STATEMENTS" (run on the collection once written, see AnkiTestPackage::collection_sql).
#include "anki_test_packages.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string>
split_tabs (const std::string &line)
{
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in (line);
  while (std::getline (in, part, '\t'))
    parts.push_back (part);
  if (!line.empty () && line.back () == '\t')
    parts.emplace_back ();
  return parts;
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc != 3)
    {
      std::fprintf (stderr, "usage: kf-anki-package OUTPUT anki2|anki21|latest < items\n");
      return 2;
    }
  try
    {
      kf_test::AnkiTestPackage package;
      const std::string layout = argv[2];
      if (layout == "anki2")
        package.layout = kf_test::AnkiLayout::anki2;
      else if (layout == "anki21")
        package.layout = kf_test::AnkiLayout::anki21;
      else if (layout == "latest")
        package.layout = kf_test::AnkiLayout::latest;
      else
        throw std::runtime_error ("unknown layout " + layout);
      std::string line;
      while (std::getline (std::cin, line))
        {
          const std::vector<std::string> parts = split_tabs (line);
          if (parts.empty ())
            continue;
          if (parts[0] == "type" && parts.size () >= 3)
            package.types.push_back ({ std::stoll (parts[1]), parts[2], { parts.begin () + 3, parts.end () } });
          else if (parts[0] == "note" && parts.size () >= 3)
            package.notes.push_back ({ std::stoll (parts[1]), { parts.begin () + 3, parts.end () }, parts[2] });
          else if (parts[0] == "review" && parts.size () == 4)
            package.reviews.push_back ({ std::stoul (parts[1]), std::stoll (parts[2]), std::stoi (parts[3]) });
          else if (parts[0] == "sql" && parts.size () == 2)
            package.collection_sql += parts[1] + ";";
          else if (parts[0] == "media" && parts.size () == 3)
            package.media.emplace_back (parts[1], kf_test::read_file (parts[2]));
          else
            throw std::runtime_error ("cannot read the line: " + line);
        }
      kf_test::write_anki_package (argv[1], package);
    }
  catch (const std::exception &error)
    {
      std::fprintf (stderr, "kf-anki-package: %s\n", error.what ());
      return 1;
    }
  return 0;
}
