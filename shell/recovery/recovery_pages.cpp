/*
 * Writes the texts of the pages shown when a load fails, a certificate is refused or a page keeps
 * stopping. Tables map each failure or certificate problem to a phrase, with a general phrase for
 * those not listed. The three public functions put these phrases into a BuiltinPage as plain text;
 * escaping is left to the code that turns it into HTML.
 */
#include "shell/recovery/recovery_pages.h"

#include <initializer_list>
#include <utility>

namespace shell {
namespace {

constexpr const char* retry_note =
    "The app tries again by itself as soon as the network is back, and every so often until "
    "then.";
constexpr const char* no_retry_note =
    "The app does not load this page again by itself. Try again when you are ready.";

template <typename Key>
using TextTable = std::initializer_list<std::pair<Key, const char*>>;

// The table may be a temporary, since only the pointer to the text is returned and the texts here
// are string literals that live as long as the program.
template <typename Key>
const char* text_for(TextTable<Key> table, Key key, const char* otherwise) {
  for (const auto& [known, text] : table)
    if (known == key)
      return text;
  return otherwise;
}

// The values taken_over and other have no entry and get the general sentence, as would a new value
// added to the enum without a text.
const char* what_failed(LoadFailure failure) {
  return text_for<LoadFailure>(
      {
          {LoadFailure::name_not_found,
           "The site's name could not be found. This computer may be offline, or the network "
           "cannot look up names."},
          {LoadFailure::refused, "The site refused the connection. It may be down or restarting."},
          {LoadFailure::unreachable,
           "The site cannot be reached from this network. This computer may be offline."},
          {LoadFailure::timed_out, "The site did not answer in time."},
          {LoadFailure::insecure, "A secure connection to the site could not be made."},
      },
      failure, "The page could not be loaded.");
}

// Each phrase continues "The site's security certificate", so a new one must start with a verb and
// have no full stop. The value unchecked is served by the last argument.
const char* what_is_wrong(CertificateProblem problem) {
  return text_for<CertificateProblem>(
      {
          {CertificateProblem::unknown_authority,
           "is not signed by an authority this computer trusts"},
          {CertificateProblem::other_address, "belongs to another address"},
          {CertificateProblem::not_yet_valid, "is not valid yet"},
          {CertificateProblem::expired, "has expired"},
          {CertificateProblem::revoked, "has been revoked"},
          {CertificateProblem::insecure_algorithm, "uses an insecure algorithm"},
      },
      problem, "could not be checked");
}

// "a", "a and b", "a, b and c".
std::string listed(std::span<const CertificateProblem> problems) {
  // Without this the sentence would have a gap where the problem belongs.
  if (problems.empty())
    return what_is_wrong(CertificateProblem::unchecked);
  std::string text;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    // The last phrase is joined with "and", the ones before it with a comma. With three problems,
    // i = 1 adds ", " and i = 2 adds " and "; with two, i = 1 is already the last.
    if (i > 0)
      text += i + 1 == problems.size() ? " and " : ", ";
    text += what_is_wrong(problems[i]);
  }
  return text;
}

}  // namespace

// `retried` only picks the note and starts no retry, so it must match what the caller goes on to
// do.
BuiltinPage unreachable_page(std::string address, LoadFailure failure, std::string detail,
                             bool retried) {
  return {"The page could not be loaded", what_failed(failure),
          retried ? retry_note : no_retry_note, std::move(address), std::move(detail)};
}

// The note promises further tries, which the caller has to schedule; nothing here does.
BuiltinPage untrusted_site_page(std::string address, std::span<const CertificateProblem> problems) {
  return {
      "The connection is not secure",
      "The site's security certificate " + listed(problems) + ", so the app did not open the page.",
      "The app never bypasses this check. If this computer's date and time are wrong, set "
      "them right; the app tries again by itself every so often.",
      std::move(address), ""};
}

// The detail stays empty because this function is given no words from the engine.
BuiltinPage stopped_page(std::string address) {
  return {"The page stopped",
          "The page stopped working again and again, so the app stopped reloading it.",
          "The rest of the app keeps running. Try again when you are ready.", std::move(address),
          ""};
}

}  // namespace shell
