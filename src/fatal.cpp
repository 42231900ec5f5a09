/*
 * Both functions write by length, since a string_view need not end in a zero byte.
 */
#include "fatal.hpp"

#include <cstdio>
#include <unistd.h>

namespace kf {

void
fatal (std::string_view message) noexcept
{
  std::fflush (stdout);
  std::fwrite (message.data (), 1, message.size (), stderr);
  std::fputc ('\n', stderr);
  std::fflush (stderr);
  // _exit flushes no stdio buffers itself.
  _exit (1);
}

void
print_line (std::string_view line) noexcept
{
  std::fwrite (line.data (), 1, line.size (), stdout);
  std::fputc ('\n', stdout);
  std::fflush (stdout);
}

}  // namespace kf
