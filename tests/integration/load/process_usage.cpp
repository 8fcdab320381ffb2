/*
 * Reads this process's descriptor, thread and memory figures from Linux's /proc, so that two
 * moments can be compared.
 */
#include "process_usage.h"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace load_test {

ProcessUsage process_usage() {
  ProcessUsage usage;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
       it != std::filesystem::directory_iterator(); ++it) {
    ++usage.open_files;
  }
  --usage.open_files;  // the one the listing itself holds open
  // A line such as "VmRSS:   2048 kB" splits at its blanks into the name and the number; the unit
  // is left unread.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name == "Threads:")
      fields >> usage.threads;
    else if (name == "VmRSS:")
      fields >> usage.rss_kib;
  }
  return usage;
}

std::string describe(const ProcessUsage& usage) {
  return std::to_string(usage.open_files) + " open files, " + std::to_string(usage.threads) +
         " threads, " + std::to_string(usage.rss_kib / 1024) + " MiB resident";
}

std::size_t raise_open_file_limit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  // Read again because setrlimit can fail; the caller then gets the limit that is still in force.
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

}  // namespace load_test
