// The built-in pages show every text they are given as text: the address comes
// from whatever the window was sent to.

#include <gtest/gtest.h>

#include "shell/recovery/recovery_pages.h"

namespace shell {
namespace {

TEST(BuiltinPage, ShowsItsTextsAsTextAndNothingElse) {
  BuiltinPage page = stopped_page("http://x/\"><script>alert(1)</script>{{icon}}&'");
  page.detail = "<b>{{address}}</b>";
  const auto html = builtin_page_html(page, "A & B");

  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  const std::string address =
      "http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;{{icon}}&amp;&#39;";
  EXPECT_NE(html.find("<p class=\"address\">" + address + "</p>"), std::string::npos);
  EXPECT_NE(html.find("href=\"" + address + "\""), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;{{address}}&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("<h1>A &amp; B</h1>"), std::string::npos);
  EXPECT_NE(html.find("<title>The page stopped</title>"), std::string::npos);
  // The icon goes in once, where the template puts it.
  ASSERT_NE(html.find("<span class=\"mark\"><svg"), std::string::npos);
  EXPECT_EQ(html.find("<svg"), html.rfind("<svg"));
}

}  // namespace
}  // namespace shell
