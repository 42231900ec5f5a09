/*
 * Scans the process's status file line by line for one field and divides its number by 1024.
 */
#include "bench_memory.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kf_bench {

double
status_mb (const char *field)
{
  std::ifstream status ("/proc/self/status");
  std::string line;
  // The colon keeps a field from matching a longer name that begins with it.
  const std::string prefix = std::string (field) + ":";
  while (std::getline (status, line))
    if (line.starts_with (prefix))
      return std::strtod (line.c_str () + prefix.size (), nullptr) / 1024.0;
  std::fprintf (stderr, "no %s in /proc/self/status\n", field);
  std::exit (1);
}

}  // namespace kf_bench
