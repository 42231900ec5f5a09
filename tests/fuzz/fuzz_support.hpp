// What every fuzz target reports a finding with, and the scratch folders of those that write
// files. Each target defines kf_fuzz::target, the name its findings go under.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <glib.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace kf_fuzz {

extern const char target[];

[[noreturn]] inline void
finding (std::string_view what)
{
  std::fprintf (stderr, "%s fuzz finding: %.*s\n", target, static_cast<int> (what.size ()), what.data ());
  std::abort ();
}

inline void
check (bool holds, std::string_view what)
{
  if (!holds)
    finding (what);
}

// A new folder in TMPDIR when it is set (tools/fuzz gives each run one there that it removes
// even after a finding, when no destructor runs), else on tmpfs when there is one, where
// writing costs nothing. The name holds a full stop.
inline std::string
make_scratch_root ()
{
  const char *base = g_get_tmp_dir ();
  if (g_getenv ("TMPDIR") == nullptr && access ("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  std::string pattern = std::string (base) + "/kf.fuzz-XXXXXX";
  if (g_mkdtemp (pattern.data ()) == nullptr)
    finding ("cannot make the fuzzer's folder");
  return pattern;
}

inline void
remove_tree (const std::string &root) noexcept
{
  nftw (root.c_str (), [] (const char *path, const struct stat *, int, struct FTW *) noexcept { return remove (path); },
        16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace kf_fuzz
