/*
 * Finds the grants that let a caller run a command. Denied grants are tried first, and a single
 * fitting one refuses the call; otherwise the fitting allowed grants are returned, and having none
 * is also a refusal.
 */
#include <fnmatch.h>

#include <algorithm>

#include "shell/commands/permissions.h"

namespace shell {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return label_matches(pattern, label); });
}

bool grant_fits(const CommandGrant& grant, const Caller& caller) {
  // A grant covers own pages or remote ones, not both; the address is matched for remote pages
  // only.
  const bool origin_fits = grant.origin.own_pages
                               ? caller.page == PageKind::own
                               : caller.page == PageKind::remote &&
                                     label_matches(grant.origin.remote_pattern, caller.page_url);
  // One matching label of either kind is enough, and an empty pattern list matches nothing.
  return origin_fits &&
         (any_matches(grant.webviews, caller.webview) || any_matches(grant.windows, caller.window));
}

std::vector<CommandGrant> fitting(
    const std::map<std::string, std::vector<CommandGrant>, std::less<>>& grants,
    std::string_view command, const Caller& caller) {
  std::vector<CommandGrant> found;
  if (const auto entry = grants.find(command); entry != grants.end()) {
    std::ranges::copy_if(entry->second, std::back_inserter(found),
                         [&](const CommandGrant& grant) { return grant_fits(grant, caller); });
  }
  return found;
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  return fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

Result<std::vector<CommandGrant>> check_permission(const PermissionSet& permissions,
                                                   std::string_view command, const Caller& caller) {
  const auto refusal = fail(acl_refusal(command));
  if (!fitting(permissions.denied, command, caller).empty())
    return refusal;
  auto allowed = fitting(permissions.allowed, command, caller);
  if (allowed.empty())
    return refusal;
  return allowed;
}

}  // namespace shell
