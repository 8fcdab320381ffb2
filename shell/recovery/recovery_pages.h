#pragma once
// What the window's own pages say when a load fails or the page keeps stopping. They are
// loaded as about:blank documents, which the bridge refuses like any page that is not one of
// the app's own.

#include <span>
#include <string>

#include "shell/pages/builtin_page.h"
#include "shell/recovery/load_failure.h"

namespace shell {

// A main-frame load of `address` failed with `failure`, which the engine describes as
// `detail`; the app loads it again by itself when `retried`.
BuiltinPage unreachable_page(std::string address, LoadFailure failure, std::string detail,
                             bool retried);

// A main-frame load of `address` was stopped because the site's certificate has `problems`
// (none stands for one that could not be checked).
BuiltinPage untrusted_site_page(std::string address, std::span<const CertificateProblem> problems);

// The content process of the page at `address` kept ending, so the app stopped reloading it.
BuiltinPage stopped_page(std::string address);

}  // namespace shell
