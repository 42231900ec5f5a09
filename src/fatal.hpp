// The one way the program ends after a failure it cannot recover from, and its trace output.
#pragma once

#include <string_view>

namespace kf {

// Writes the message and a line feed to standard error and ends the process with status 1.
// Pending standard output is flushed first so trace lines are never lost; no destructors run,
// because a fatal end can come while a lock is held.
[[noreturn]] void fatal (std::string_view message) noexcept;

// Writes one line to standard output and flushes it, so that a reader on a pipe sees it at once.
void print_line (std::string_view line) noexcept;

}  // namespace kf
