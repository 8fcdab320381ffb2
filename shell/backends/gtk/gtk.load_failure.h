#pragma once
// The engine's load errors and certificate flags in the window's own terms
// (shell/recovery/load_failure.h).

#include <webkit2/webkit2.h>

#include <vector>

#include "shell/recovery/load_failure.h"

namespace shell::gtk {

LoadFailure load_failure(const GError& error);

// In the order the built-in page names them.
std::vector<CertificateProblem> certificate_problems(GTlsCertificateFlags flags);

}  // namespace shell::gtk
