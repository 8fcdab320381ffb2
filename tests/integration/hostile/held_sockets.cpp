/*
 * Finds a connection's socket in the kernel's TCP table and later watches this process's open
 * descriptors until that socket is gone. The inode number links the two steps, so it must be
 * looked up while the connection is still established.
 */
#include "held_sockets.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>

namespace hostile {

std::optional<unsigned long> loopback_socket(unsigned short port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  std::ostringstream local;
  // The table writes addresses in upper-case hex with a four-digit port: port 3000 gives
  // 0100007F:0BB8.
  local << "0100007F:" << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << port;
  const std::string established = "01";
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues, timer, retransmits, uid,
        timeout;
    unsigned long inode = 0;
    fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >>
        uid >> timeout >> inode;
    if (local_address == local.str() && state == established)
      return inode;
  }
  return std::nullopt;
}

bool released(unsigned long inode, std::chrono::seconds bound) {
  const std::filesystem::path name = "socket:[" + std::to_string(inode) + "]";
  const auto held = [&name] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      // A descriptor closed during the scan gives an empty path here, which never equals the name.
      if (std::filesystem::read_symlink(entry.path(), error) == name)
        return true;
    }
    return false;
  };
  // The descriptors are scanned before the clock is checked, so even a zero bound gets one look.
  for (auto deadline = std::chrono::steady_clock::now() + bound; held();) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace hostile
