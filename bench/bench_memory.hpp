// The benchmarks' reading of the process's own memory.
#pragma once

namespace kf_bench {

// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"), in MB; ends the process when the
// field is missing.
double status_mb (const char *field);

}  // namespace kf_bench
