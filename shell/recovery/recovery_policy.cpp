/*
 * Decides what follows a failed load or an ended content process. CrashBudget counts recent ends,
 * RetrySchedule spaces the tries, and after_failed_load chooses between ignoring, showing a page
 * and also retrying.
 */
#include "shell/recovery/recovery_policy.h"

#include <algorithm>

#include "shell/commands/origin.h"

namespace shell {
namespace {

constexpr std::size_t ends_to_stop = 3;
constexpr auto ends_period = std::chrono::minutes(1);

// A POST is not repeated because that could submit the same form twice.
bool worth_loading_again(std::string_view address, std::string_view method) {
  const auto origin = origin_of(address);
  return origin && (origin->scheme == "http" || origin->scheme == "https") && method != "POST";
}

}  // namespace

bool CrashBudget::spent_by_end_at(Clock::time_point now) {
  ends_.push_back(now);
  // The end just added is never too old, so the list cannot run empty here. Ends at 0, 30 and 60
  // seconds use up the budget; with the last at 61, the first is dropped.
  while (now - ends_.front() > ends_period)
    ends_.pop_front();
  if (ends_.size() < ends_to_stop)
    return false;
  // Starts the count afresh, so the next verdict again takes three ends.
  ends_.clear();
  return true;
}

std::chrono::seconds RetrySchedule::next() {
  const auto delay = delay_;
  // With a first delay of 5 and a longest of 30 seconds, the calls return 5, 10, 20, 30, 30.
  delay_ = std::min(delay_ * 2, longest_);
  return delay;
}

void RetrySchedule::reset() {
  delay_ = first_;
}

AfterFailedLoad after_failed_load(LoadFailure failure, std::string_view address,
                                  std::string_view method) {
  if (failure == LoadFailure::taken_over)
    return AfterFailedLoad::nothing;
  return worth_loading_again(address, method) ? AfterFailedLoad::show_and_retry
                                              : AfterFailedLoad::show;
}

}  // namespace shell
