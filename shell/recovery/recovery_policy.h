#pragma once
// How the window keeps its page going: when a content process that ends is loaded again, when
// a failed load is tried again and how long the window waits before each try. Free of platform
// code; a backend feeds it the engine's events and runs the timers it asks for.

#include <chrono>
#include <deque>
#include <string_view>

#include "shell/recovery/load_failure.h"

namespace shell {

// A page whose content process ends this often within a minute brings it down each time;
// loading it again would only repeat that.
class CrashBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts an end of the content process at `now`; true when the page should no longer be
  // reloaded (the count then starts afresh).
  bool spent_by_end_at(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;  // within the period
};

// The wait before each load again of a page that failed: 2 s, doubled after each failure up to
// 5 s. The longest is short: a site that is back (a restarted server, a network the system does
// not report) shows within seconds, and one failed load every few seconds costs nothing.
class RetrySchedule {
 public:
  // The wait before the next try; the one after it is longer.
  std::chrono::seconds next();
  // A page loaded: the next failure waits the shortest time again.
  void reset();

 private:
  std::chrono::seconds delay_ = first_;
  static constexpr std::chrono::seconds first_{2};
  static constexpr std::chrono::seconds longest_{5};
};

enum class AfterFailedLoad {
  nothing,         // the load was taken over: the window is on its way elsewhere
  show,            // the built-in page, and no try again
  show_and_retry,  // the built-in page, then the page again on the schedule
};

// What the window does when its load of `address` with the HTTP `method` fails with `failure`.
// Only what comes back the same when asked again is tried again: an http or https page asked
// for without a form's data. A form's POST would go again as a GET without its data, and
// another scheme (a file, say) fails the same way every time.
AfterFailedLoad after_failed_load(LoadFailure failure, std::string_view address,
                                  std::string_view method);

}  // namespace shell
