#pragma once
// Checks on what the page asks the ProPresenter link to contact: only this machine and the local
// network, and only relative REST paths. Pure functions: no lookup, no connection, no state.

#include <string_view>

#include "shell/commands/result.h"
#include "src/propresenter/host_address.h"

namespace propresenter {

// Accepts "host" or "host:port" where host is localhost or a loopback, private or link-local IPv4
// address and the port part holds only ASCII digits. The text itself is never rewritten: the
// address handed on keeps it exactly as given.
shell::Result<HostAddress> validate_host(std::string_view host);

// Accepts a relative path without control characters; it may be empty or begin with '/'.
shell::Result<void> validate_path(std::string_view path);

}  // namespace propresenter
