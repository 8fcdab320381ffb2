#include <gtest/gtest.h>

#include <string>

#include "shell/commands/origin.h"

namespace {

struct ClassifyCase {
  const char* page;
  const char* base;
  shell::PageKind expected;
};

class ClassifyPage : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyPage, ComparesSchemeHostAndPortExactly) {
  const auto& c = GetParam();
  const auto base = shell::origin_of(c.base);
  ASSERT_TRUE(base);
  EXPECT_EQ(shell::classify_page(c.page, *base), c.expected) << c.page << " against " << c.base;
}

constexpr auto own = shell::PageKind::own;
constexpr auto remote = shell::PageKind::remote;
constexpr auto dev = "http://localhost:3000/";
constexpr auto release = "https://app.veloriant.ai/";

INSTANTIATE_TEST_SUITE_P(
    Pages, ClassifyPage,
    testing::Values(
        // Development base.
        ClassifyCase{"http://localhost:3000/", dev, own},
        ClassifyCase{"http://localhost:3000/settings/a?b=c#d", dev, own},
        ClassifyCase{"http://LOCALHOST:3000/x", dev, own},
        ClassifyCase{"http://user@localhost:3000/", dev, own},
        ClassifyCase{"http://localhost:3000.evil.example/", dev, remote},
        ClassifyCase{"http://localhost.evil.example:3000/", dev, remote},
        ClassifyCase{"http://localhost.:3000/", dev, remote},
        ClassifyCase{"http://localhost:3001/", dev, remote},
        ClassifyCase{"http://localhost/", dev, remote},
        ClassifyCase{"https://localhost:3000/", dev, remote},
        ClassifyCase{"http://127.0.0.1:3000/", dev, remote},
        ClassifyCase{"http://localhost:3000@evil.example/", dev, remote},
        ClassifyCase{"http://evil.example/?http://localhost:3000/", dev, remote},
        ClassifyCase{"https://app.veloriant.ai/", dev, remote},
        // Release base: the production origin is own, the development server is not.
        ClassifyCase{"https://app.veloriant.ai/", release, own},
        ClassifyCase{"https://app.veloriant.ai:443/chat", release, own},
        ClassifyCase{"https://app.veloriant.ai:8443/", release, remote},
        ClassifyCase{"http://app.veloriant.ai/", release, remote},
        ClassifyCase{"https://app.veloriant.ai.evil.example/", release, remote},
        ClassifyCase{"https://evilapp.veloriant.ai/", release, remote},
        ClassifyCase{"http://localhost:3000/", release, remote},
        // The shell's internal scheme is always own; what has no origin never is.
        ClassifyCase{"veloriant://localhost/index.html", release, own},
        ClassifyCase{"veloriant://other/index.html", release, remote},
        ClassifyCase{"file:///home/user/index.html", dev, remote},
        ClassifyCase{"about:blank", dev, remote}, ClassifyCase{"", dev, remote},
        ClassifyCase{"http://localhost:99999/", dev, remote},
        ClassifyCase{"http://localhost:-1/", dev, remote},
        ClassifyCase{"veloriant://localhost:-0/", dev, remote},
        ClassifyCase{"veloriant://localhost:+1/", dev, remote}));

TEST(OriginOf, FillsTheSchemesDefaultPort) {
  EXPECT_EQ(shell::origin_of("https://a.example/x"), (shell::Origin{"https", "a.example", 443}));
  EXPECT_EQ(shell::origin_of("http://a.example/x"), (shell::Origin{"http", "a.example", 80}));
  EXPECT_EQ(shell::origin_of("HTTP://[::1]:8080/"), (shell::Origin{"http", "[::1]", 8080}));
  EXPECT_FALSE(shell::origin_of("mailto:someone@example.com"));
}

TEST(SamePageOrigin, ComparesSchemeHostAndPortExactly) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"http://localhost:3000/", "http://localhost:3000/other/page?x#y", true},
      {"http://localhost/", "http://LOCALHOST:80/", true},
      {"http://localhost:3000/", "http://localhost:3001/", false},
      {"http://localhost:3000/", "http://127.0.0.1:3000/", false},
      {"http://localhost:3000/", "http://localhost.:3000/", false},
      {"http://localhost:3000/", "https://localhost:3000/", false},
      {"http://localhost:3000/", "http://localhost:3000.evil.test/", false},
      {"about:blank", "about:blank", true},
      {"about:blank", "http://localhost:3000/", false},
      {"", "http://localhost:3000/", false},
      {"data:text/html,a", "data:text/html,b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    EXPECT_EQ(shell::same_page_origin(c.first, c.second), c.same);
    EXPECT_EQ(shell::same_page_origin(c.second, c.first), c.same);
  }
}

}  // namespace
