// The built-in page names every fault the engine finds in a certificate, in its own order.

#include <gtest/gtest.h>

#include "shell/backends/gtk/gtk.load_failure.h"
#include "shell/recovery/recovery_pages.h"

namespace shell::gtk {
namespace {

TEST(BuiltinPage, NamesEveryCertificateProblem) {
  const auto page = untrusted_site_page(
      "https://x/", certificate_problems(GTlsCertificateFlags(G_TLS_CERTIFICATE_UNKNOWN_CA |
                                                              G_TLS_CERTIFICATE_EXPIRED |
                                                              G_TLS_CERTIFICATE_BAD_IDENTITY)));
  EXPECT_EQ(page.message,
            "The site's security certificate is not signed by an authority this computer trusts, "
            "belongs to another address and has expired, so the app did not open the page.");
}

}  // namespace
}  // namespace shell::gtk
