#include <gtest/gtest.h>

#include "shell/app/facility.h"

namespace {

struct OpenCase {
  const char* address;
  bool allowed;
};

class OpenRule : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenRule, AcceptsOnlyMailTelAndWebAddresses) {
  EXPECT_EQ(shell::open_allowed(GetParam().address), GetParam().allowed) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenRule,
    testing::Values(OpenCase{"https://example.com/path", true},
                    OpenCase{"http://example.com", true}, OpenCase{"https://ab", true},
                    OpenCase{"tel:5551234", true}, OpenCase{"mailto:someone@example.com", true},
                    OpenCase{"https://a", false}, OpenCase{"https://", false},
                    OpenCase{"https://-example.com/", false},
                    OpenCase{"https:///etc/passwd", false}, OpenCase{"file:///etc/passwd", false},
                    OpenCase{"ftp://example.com/", false}, OpenCase{"javascript:alert(1)", false},
                    OpenCase{"tel:", false}, OpenCase{"tel:+1", false}, OpenCase{"mailto:", false},
                    OpenCase{"HTTPS://example.com/", false}, OpenCase{"", false}));

}  // namespace
