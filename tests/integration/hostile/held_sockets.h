#pragma once
// Which sockets this process holds, as the kernel lists them: to tell whether the application has
// let go of a connection, also one that the other side reset.

#include <chrono>
#include <optional>

namespace hostile {

// The kernel's number for the socket of this host's established connection from 127.0.0.1:`port`.
std::optional<unsigned long> loopback_socket(unsigned short port);

// Whether this process no longer holds the socket `inode`, waiting up to `bound` for it to go.
bool released(unsigned long inode, std::chrono::seconds bound);

}  // namespace hostile
