#include <gtest/gtest.h>

#include "config/shell_configuration.h"
#include "shell/commands/permissions.h"

namespace {

using shell::PageKind;

struct PermissionCase {
  const char* command;
  PageKind page;
  const char* window;
  bool allowed;
};

class PermissionCheck : public testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionCheck, JudgesByCommandPageAndWindow) {
  const auto& c = GetParam();
  const auto permissions = config::make_permission_set();
  const shell::Caller caller{c.window, c.window, "http://localhost:3000/", c.page};
  const auto result = shell::check_permission(permissions, c.command, caller);
  EXPECT_EQ(result.ok(), c.allowed) << c.command;
  if (!c.allowed) {
    EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
  } else {
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front().command, c.command);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PermissionCheck,
    testing::Values(PermissionCase{"plugin:window|title", PageKind::own, "main", true},
                    PermissionCase{"plugin:event|listen", PageKind::own, "main", true},
                    PermissionCase{"plugin:event|unlisten", PageKind::own, "main", true},
                    PermissionCase{"plugin:shell|open", PageKind::own, "main", true},
                    PermissionCase{"plugin:window|internal_toggle_maximize", PageKind::own, "main",
                                   true},
                    PermissionCase{"plugin:app|version", PageKind::own, "main", true},
                    // Window-changing, dialog and process commands are never granted.
                    PermissionCase{"plugin:window|set_title", PageKind::own, "main", false},
                    PermissionCase{"plugin:window|close", PageKind::own, "main", false},
                    PermissionCase{"plugin:window|create", PageKind::own, "main", false},
                    PermissionCase{"plugin:webview|create_webview", PageKind::own, "main", false},
                    PermissionCase{"plugin:app|app_hide", PageKind::own, "main", false},
                    PermissionCase{"plugin:dialog|save", PageKind::own, "main", false},
                    PermissionCase{"plugin:dialog|open", PageKind::own, "main", false},
                    PermissionCase{"plugin:dialog|message", PageKind::own, "main", false},
                    PermissionCase{"plugin:shell|execute", PageKind::own, "main", false},
                    PermissionCase{"plugin:shell|spawn", PageKind::own, "main", false},
                    PermissionCase{"plugin:shell|kill", PageKind::own, "main", false},
                    // Only the window `main`, matched exactly.
                    PermissionCase{"plugin:window|title", PageKind::own, "main2", false},
                    PermissionCase{"plugin:window|title", PageKind::own, "Main", false},
                    // Remote pages get nothing, own commands included.
                    PermissionCase{"plugin:window|title", PageKind::remote, "main", false},
                    PermissionCase{"plugin:event|listen", PageKind::remote, "main", false},
                    PermissionCase{"plugin:shell|open", PageKind::remote, "main", false},
                    PermissionCase{"propresenter_rest_get", PageKind::remote, "main", false},
                    PermissionCase{"save_png_with_dialog", PageKind::remote, "main", false},
                    // A name differing only in case is not a granted key.
                    PermissionCase{"plugin:Window|title", PageKind::own, "main", false}));

TEST(PermissionSet, GrantsExactlyTheListedFacilityCommands) {
  const auto permissions = config::make_permission_set();
  EXPECT_EQ(permissions.allowed.size(), 93u);
  EXPECT_TRUE(permissions.denied.empty());
  EXPECT_FALSE(permissions.app_declares_own_commands);
  for (const auto& [key, grants] : permissions.allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const auto& grant = grants.front();
    EXPECT_EQ(grant.command, key);
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grant.webviews.empty());
    EXPECT_TRUE(grant.origin.own_pages);
    EXPECT_FALSE(grant.scope);
    EXPECT_FALSE(key.starts_with("plugin:dialog|")) << key;
  }
}

TEST(PermissionSet, DeniedGrantsWinOverAllowedOnes) {
  auto permissions = config::make_permission_set();
  permissions.denied["plugin:window|title"] = permissions.allowed["plugin:window|title"];
  const shell::Caller caller{"main", "main", "http://localhost:3000/", PageKind::own};
  EXPECT_FALSE(shell::check_permission(permissions, "plugin:window|title", caller));
}

TEST(PermissionSet, RemoteGrantsMatchTheAddressPattern) {
  shell::PermissionSet permissions;
  permissions.allowed["plugin:app|name"] = {{.command = "plugin:app|name",
                                             .windows = {"ma?n"},
                                             .webviews = {},
                                             .origin = {false, "https://*.example/*"},
                                             .scope = {}}};
  const auto check = [&](const char* url, PageKind page) {
    return shell::check_permission(permissions, "plugin:app|name", {"main", "main", url, page})
        .ok();
  };
  EXPECT_TRUE(check("https://a.example/x", PageKind::remote));
  EXPECT_FALSE(check("https://a.other/x", PageKind::remote));
  EXPECT_FALSE(check("https://a.example/x", PageKind::own));
}

TEST(LabelMatches, UsesShellWildcards) {
  EXPECT_TRUE(shell::label_matches("main", "main"));
  EXPECT_FALSE(shell::label_matches("main", "main-2"));
  EXPECT_TRUE(shell::label_matches("main-*", "main-2"));
  EXPECT_TRUE(shell::label_matches("m?in", "main"));
  EXPECT_TRUE(shell::label_matches("[lm]ain", "lain"));
  EXPECT_FALSE(shell::label_matches("[lm]ain", "rain"));
}

}  // namespace
