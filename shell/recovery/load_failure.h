#pragma once
// Why a page did not load, in the window's own terms. Each backend maps its engine's errors to
// these; the recovery policy and the built-in pages' texts need nothing else.

namespace shell {

enum class LoadFailure {
  taken_over,      // another load or a download replaced it: no failure at all
  name_not_found,  // the site's name could not be looked up
  refused,         // the site refused the connection
  unreachable,     // no route to the site, or no network
  timed_out,       // the site did not answer in time
  insecure,        // no secure connection could be made
  other,
};

// What is wrong with a site's certificate; a certificate can have several faults.
enum class CertificateProblem {
  unknown_authority,
  other_address,
  not_yet_valid,
  expired,
  revoked,
  insecure_algorithm,
  unchecked,
};

}  // namespace shell
