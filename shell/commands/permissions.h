#pragma once
// The page permission set: which facility commands a page may invoke, from
// which window and web view, and from which pages.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/result.h"

namespace shell {

// Own pages, or remote pages whose full address matches `remote_pattern`.
struct GrantOrigin {
  bool own_pages = true;
  std::string remote_pattern;
};

struct CommandGrant {
  std::string command;                // "plugin:<facility>|<command>"
  std::vector<std::string> windows;   // window-label wildcard patterns
  std::vector<std::string> webviews;  // web-view-label wildcard patterns
  GrantOrigin origin;
  std::optional<std::string> scope;
};

struct PermissionSet {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  bool app_declares_own_commands = false;
};

enum class PageKind { own, remote };

// Who is calling: the labels of the calling web view and its window, and the
// page it shows.
struct Caller {
  std::string window;
  std::string webview;
  std::string page_url;
  PageKind page = PageKind::remote;
};

// The one text of every refusal of `command`, whoever refuses it.
std::string acl_refusal(std::string_view command);

// The grants under which `command` may run for `caller`, or the refusal text.
Result<std::vector<CommandGrant>> check_permission(const PermissionSet& permissions,
                                                   std::string_view command, const Caller& caller);

// Shell file-name matching of a label against a pattern (`*`, `?`, `[...]`).
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace shell
