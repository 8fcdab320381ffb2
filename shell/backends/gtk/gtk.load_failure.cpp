/*
 * Translates the engine's load errors and TLS certificate flags into the window's own
 * enumerations. An error becomes exactly one reason, chosen by its domain and, for I/O errors, its
 * code; certificate flags are a bit set and can become several problems.
 */
#include "shell/backends/gtk/gtk.load_failure.h"

#include <array>
#include <utility>

namespace shell::gtk {

LoadFailure load_failure(const GError& error) {
  // Cancelled or interrupted loads are sorted out first: G_IO_ERROR_CANCELLED shares its domain
  // with real connection failures and would otherwise end up as `other`.
  if (g_error_matches(&error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(&error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return LoadFailure::taken_over;
  }
  if (error.domain == G_RESOLVER_ERROR)
    return LoadFailure::name_not_found;
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::refused;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::unreachable;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::timed_out;
      // I/O errors without a reason of their own leave the switch and reach `other` at the end.
      default:
        break;
    }
  }
  if (error.domain == G_TLS_ERROR)
    return LoadFailure::insecure;
  return LoadFailure::other;
}

std::vector<CertificateProblem> certificate_problems(GTlsCertificateFlags flags) {
  constexpr std::array<std::pair<GTlsCertificateFlags, CertificateProblem>, 7> problems = {{
      {G_TLS_CERTIFICATE_UNKNOWN_CA, CertificateProblem::unknown_authority},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, CertificateProblem::other_address},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, CertificateProblem::not_yet_valid},
      {G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::expired},
      {G_TLS_CERTIFICATE_REVOKED, CertificateProblem::revoked},
      {G_TLS_CERTIFICATE_INSECURE, CertificateProblem::insecure_algorithm},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, CertificateProblem::unchecked},
  }};
  // The table's order decides the result's, not the flags' values: expired together with unknown
  // CA gives unknown_authority, then expired. No flags give an empty list.
  std::vector<CertificateProblem> found;
  for (const auto& [flag, problem] : problems) {
    if (flags & flag)
      found.push_back(problem);
  }
  return found;
}

}  // namespace shell::gtk
