/*
 * Turns a failed load, a refused certificate or a page that keeps stopping into the text of a page
 * to show instead. The public functions fill a BuiltinPage in the same order: heading,
 * explanation, advice, address and, for a failed load, the error's own message. Two helpers word
 * the explanation, one from the GLib error's domain and code, the other from the certificate
 * flags.
 */
#include "shell/backends/gtk/gtk.builtin_pages.h"

#include <array>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* retry_note =
    "The app tries again by itself as soon as the network is back, and every so often until "
    "then.";
constexpr const char* no_retry_note =
    "The app does not load this page again by itself. Try again when you are ready.";

// The domain is compared before the code, since a GLib error code has meaning only within its
// domain. Domains are quarks looked up at run time, so they cannot be switch labels.
std::string what_failed(const GError& error) {
  if (error.domain == G_RESOLVER_ERROR) {
    return "The site's name could not be found. This computer may be offline, or the network "
           "cannot look up names.";
  }
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return "The site refused the connection. It may be down or restarting.";
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return "The site cannot be reached from this network. This computer may be offline.";
      case G_IO_ERROR_TIMED_OUT:
        return "The site did not answer in time.";
      // Other I/O errors leave the switch, match no later domain and end at the general sentence.
      default:
        break;
    }
  }
  if (error.domain == G_TLS_ERROR)
    return "A secure connection to the site could not be made.";
  return "The page could not be loaded.";
}

// Flags can be combined: BAD_IDENTITY with EXPIRED gives "belongs to another address and has
// expired", in the table's order.
std::string what_is_wrong(GTlsCertificateFlags errors) {
  constexpr std::array<std::pair<GTlsCertificateFlags, const char*>, 7> reasons = {{
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "is not signed by an authority this computer trusts"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "belongs to another address"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "is not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "has expired"},
      {G_TLS_CERTIFICATE_REVOKED, "has been revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "uses an insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "could not be checked"},
  }};
  std::vector<const char*> found;
  for (const auto& [flag, reason] : reasons) {
    if (errors & flag)
      found.push_back(reason);
  }
  // Zero, or only flags outside the table, still needs a phrase to complete the caller's sentence.
  // It is taken from the last entry, so the generic reason must stay last.
  if (found.empty())
    found.push_back(reasons.back().second);
  std::string text;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // With three reasons, a comma goes before index 1 and "and" before index 2, the last.
    if (i > 0)
      text += i + 1 == found.size() ? " and " : ", ";
    text += found[i];
  }
  return text;
}

}  // namespace

BuiltinPage unreachable_page(std::string address, const GError& error, bool retried) {
  return {"The page could not be loaded", what_failed(error), retried ? retry_note : no_retry_note,
          std::move(address), error.message};
}

BuiltinPage untrusted_site_page(std::string address, GTlsCertificateFlags errors) {
  return {"The connection is not secure",
          "The site's security certificate " + what_is_wrong(errors) +
              ", so the app did not open the page.",
          "The app never bypasses this check. If this computer's date and time are wrong, set "
          "them right; the app tries again by itself every so often.",
          std::move(address), ""};
}

BuiltinPage stopped_page(std::string address) {
  return {"The page stopped",
          "The page stopped working again and again, so the app stopped reloading it.",
          "The rest of the app keeps running. Try again when you are ready.", std::move(address),
          ""};
}

}  // namespace shell::gtk
