#pragma once
// What this process holds right now, as the kernel counts it.

#include <cstddef>
#include <string>

namespace load_test {

struct ProcessUsage {
  std::size_t open_files = 0;  // entries of /proc/self/fd
  std::size_t threads = 0;     // "Threads:" of /proc/self/status
  std::size_t rss_kib = 0;     // "VmRSS:" of /proc/self/status
};

ProcessUsage process_usage();

std::string describe(const ProcessUsage& usage);

// Raises the soft limit on open files to the hard limit; the limit it is now.
std::size_t raise_open_file_limit();

}  // namespace load_test
