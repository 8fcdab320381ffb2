/*
 * Pins the values that the startup configuration carries and the version strings that its checker
 * accepts. The first two tests each build a configuration and stop if none comes back, since
 * everything after reads through it.
 */
#include <gtest/gtest.h>

#include "config/shell_configuration.h"

namespace {

TEST(ShellConfiguration, HoldsTheIdentityWindowAndIcon) {
  const auto configuration = config::make_shell_configuration();
  ASSERT_TRUE(configuration);
  const auto& identity = configuration->identity;
  EXPECT_EQ(identity.product_name, "Veloriant AI");
  EXPECT_EQ(identity.version, "0.1.0");
  EXPECT_EQ(identity.package_name, "veloriant-desktop");
  EXPECT_EQ(identity.package_description, "Veloriant desktop app");
  EXPECT_EQ(identity.package_authors, "Veloriant AI");
  // Only checked for being present, so its value can change without failing this test.
  EXPECT_FALSE(identity.identifier.empty());

  // Must stop the test on failure, because `front()` on an empty vector is undefined.
  ASSERT_EQ(configuration->windows.size(), 1u);
  const auto& window = configuration->windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Veloriant AI");
  EXPECT_EQ(window.inner_size.width, 1280);
  EXPECT_EQ(window.inner_size.height, 800);
  ASSERT_TRUE(window.min_inner_size);
  EXPECT_EQ(window.min_inner_size->width, 800);
  EXPECT_EQ(window.min_inner_size->height, 600);
  EXPECT_FALSE(window.max_inner_size);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_FALSE(window.zoom_hotkeys);

  EXPECT_EQ(configuration->window_icon.width, 32);
  EXPECT_EQ(configuration->window_icon.height, 32);
  // 32 × 32 pixels at 4 bytes each make 4096.
  EXPECT_EQ(configuration->window_icon.rgba.size(), 4096u);
  // Comparing whole vectors also fixes the order and rules out extra paths.
  EXPECT_EQ(
      configuration->icon_paths,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
}

TEST(ShellConfiguration, ContentIsTheBaseAddressItself) {
  const auto configuration = config::make_shell_configuration();
  ASSERT_TRUE(configuration);
  EXPECT_EQ(shell::content_address(*configuration, configuration->windows.front()),
            configuration->base_address);
  // One branch runs per build: development expects the local address with devtools on, anything
  // else an https address with devtools off.
  if (configuration->development) {
    EXPECT_EQ(configuration->base_address, "http://localhost:3000/");
    EXPECT_EQ(configuration->windows.front().devtools, true);
  } else {
    EXPECT_TRUE(configuration->base_address.starts_with("https://"));
    EXPECT_EQ(configuration->windows.front().devtools, false);
  }
}

TEST(SemanticVersion, AcceptsOnlyMajorMinorPatch) {
  // A hyphen may appear again inside the suffix, as in `rc-1`, and `0.0.0-01` shows that a leading
  // zero is accepted there.
  for (const auto* version :
       {"0.1.0", "1.2.3-beta.1", "10.0.0+build.5", "1.0.0-rc-1.0+sha.5a3f", "0.0.0-01"}) {
    EXPECT_TRUE(config::is_semantic_version(version)) << version;
  }
  // Each string breaks one rule: a part is missing, one of the three numbers has a leading zero, a
  // suffix or one of its dotted pieces is empty, a character such as `_`, a space or `é` is not
  // allowed, or a second `+` follows the first.
  for (const auto* version :
       {"0.1", "01.1.0", "0.01.0", "0.1.00", "0.1.0.", "v0.1.0", "", "1.2.3-", "1.2.3+",
        "1.2.3-a..b", "1.2.3-a.", "1.2.3+b_c", "1.2.3 ", "1.2.3-é", "1.2.3+b-c+d"}) {
    EXPECT_FALSE(config::is_semantic_version(version)) << version;
  }
}

}  // namespace
