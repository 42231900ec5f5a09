// Arbitrary bytes as a Mnemosyne cards package. Whatever the input: a refused package hands over
// no card, and nothing is ever written outside the scratch folder, where only the unpacked
// pictures are, each card's picture one of them or a name inside it.
#include "exchange/mnemosyne_cards_testing.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

const char kf_fuzz::target[] = "mnemosyne cards";

namespace {

using kf_fuzz::check;
using kf_fuzz::finding;

struct Folders
{
  std::string root, input, scratch;

  Folders () : root (kf_fuzz::make_scratch_root ()), input (root + "/in.cards"), scratch (root + "/scratch") {}

  ~Folders () { kf_fuzz::remove_tree (root); }
};

std::size_t
entry_count (const std::string &folder, bool only_pictures)
{
  std::size_t count = 0;
  g_autoptr (GDir) dir = g_dir_open (folder.c_str (), 0, nullptr);
  const char *name;
  while (dir != nullptr && (name = g_dir_read_name (dir)) != nullptr)
    {
      check (!only_pictures || g_str_has_prefix (name, "picture-"), std::string ("unexpected scratch file ") + name);
      ++count;
    }
  return count;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size)
{
  static Folders made;
  const int fd = open (made.input.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write (fd, data, size) != static_cast<ssize_t> (size))
    finding ("cannot write the input file");
  close (fd);
  if (mkdir (made.scratch.c_str (), 0700) != 0)
    finding ("cannot make the scratch folder");

  std::size_t handed = 0;
  bool pictures_inside = true;
  // Small bounds, so that an input that swells is refused before it costs the run its speed.
  const auto read = kf::exchange::read_mnemosyne_cards (made.input, made.scratch, [&] (const kf::exchange::ExchangeCard &card) {
    handed++;
    if (!card.picture.empty ()
        && (card.picture.rfind (made.scratch + "/", 0) != 0
            || card.picture.find ('/', made.scratch.size () + 1) != std::string::npos))
      pictures_inside = false;
    return true;
  }, kf::exchange::PackageLimits{ 16 << 20, 1 << 20, 100 });

  check (pictures_inside, "a card's picture lies outside the scratch folder");
  if (std::holds_alternative<kf::exchange::ExchangeError> (read))
    check (handed == 0, "a refused package handed over cards");
  check (entry_count (made.root, false) == 2, "something was written beside the scratch folder");
  entry_count (made.scratch, true);
  kf_fuzz::remove_tree (made.scratch);
  return 0;
}
