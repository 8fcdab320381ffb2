// The window's recovery: which failed loads it tries again, how long it waits before each try,
// and when a page whose content process keeps ending is given up.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "shell/recovery/recovery_policy.h"

namespace shell {
namespace {

using std::chrono::seconds;

// The third wait would be 8 seconds by doubling, but is cut to 5 and stays there.
TEST(RetrySchedule, DoublesFromTwoSecondsUpToFiveAndStartsOverAfterALoad) {
  RetrySchedule schedule;
  std::vector<seconds> waits;
  for (int i = 0; i < 5; ++i)
    waits.push_back(schedule.next());
  EXPECT_EQ(waits,
            (std::vector<seconds>{seconds(2), seconds(4), seconds(5), seconds(5), seconds(5)}));
  // Without the reset the next wait would be 5 seconds again.
  schedule.reset();
  EXPECT_EQ(schedule.next(), seconds(2));
}

// The ends at 0, 30 and 60 seconds make three, and exactly 60 seconds apart still counts as within
// the minute. Giving up clears the count: had the ends at 30 and 60 been kept, the one at 61 would
// already spend the budget instead of the one at 63.
TEST(CrashBudget, GivesUpAtTheThirdEndWithinAMinuteAndThenCountsAfresh) {
  // The caller passes in the time of each end, so the test uses made-up times and never has to
  // wait.
  const CrashBudget::Clock::time_point start{};
  CrashBudget budget;
  EXPECT_FALSE(budget.spent_by_end_at(start));
  EXPECT_FALSE(budget.spent_by_end_at(start + seconds(30)));
  EXPECT_TRUE(budget.spent_by_end_at(start + seconds(60)));
  EXPECT_FALSE(budget.spent_by_end_at(start + seconds(61)));
  EXPECT_FALSE(budget.spent_by_end_at(start + seconds(62)));
  EXPECT_TRUE(budget.spent_by_end_at(start + seconds(63)));
}

// At 61 seconds the end at 0 is too old, which leaves 50 and 61. At 100 the three ends 50, 61 and
// 100 lie within 50 seconds, so the budget is spent: the window slides with each end and is not a
// fixed minute.
TEST(CrashBudget, EndsOlderThanAMinuteNoLongerCount) {
  const CrashBudget::Clock::time_point start{};
  CrashBudget budget;
  EXPECT_FALSE(budget.spent_by_end_at(start));
  EXPECT_FALSE(budget.spent_by_end_at(start + seconds(50)));
  EXPECT_FALSE(budget.spent_by_end_at(start + seconds(61)));  // the first has aged out
  EXPECT_TRUE(budget.spent_by_end_at(start + seconds(100)));
}

// One failed load and the reaction it must lead to. An empty method is allowed and is treated like
// GET.
struct FailedLoad {
  LoadFailure failure;
  const char* address;
  const char* method;
  AfterFailedLoad expected;
};

// GoogleTest finds this by the argument's type and uses it to print the parameter, which would
// otherwise appear as raw bytes.
void PrintTo(const FailedLoad& load, std::ostream* out) {
  *out << load.method << " \"" << load.address << '"';
}

class AfterFailedLoadCase : public testing::TestWithParam<FailedLoad> {};

// A load is tried again only when its address is http or https, in either letter case, and its
// method is GET, HEAD or empty. A POST or another scheme only shows the failure. A load that was
// taken over gives nothing, even for a POST, so that reason outranks the method.
TEST_P(AfterFailedLoadCase, TriesAgainOnlyWhatComesBackTheSame) {
  const auto& load = GetParam();
  EXPECT_EQ(after_failed_load(load.failure, load.address, load.method), load.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterFailedLoadCase,
    testing::Values(
        FailedLoad{LoadFailure::refused, "http://localhost:3000/", "GET",
                   AfterFailedLoad::show_and_retry},
        FailedLoad{LoadFailure::name_not_found, "HTTPS://app.example/x", "GET",
                   AfterFailedLoad::show_and_retry},
        FailedLoad{LoadFailure::timed_out, "https://app.example/", "",
                   AfterFailedLoad::show_and_retry},
        FailedLoad{LoadFailure::other, "https://app.example/", "HEAD",
                   AfterFailedLoad::show_and_retry},
        // A form's data would not go again.
        FailedLoad{LoadFailure::refused, "https://app.example/form", "POST", AfterFailedLoad::show},
        // Other schemes fail the same way every time.
        FailedLoad{LoadFailure::other, "file:///tmp/missing.html", "GET", AfterFailedLoad::show},
        FailedLoad{LoadFailure::other, "ftp://app.example/", "GET", AfterFailedLoad::show},
        FailedLoad{LoadFailure::other, "about:blank", "GET", AfterFailedLoad::show},
        FailedLoad{LoadFailure::other, "", "GET", AfterFailedLoad::show},
        // Another load or a download took over: nothing failed.
        FailedLoad{LoadFailure::taken_over, "https://app.example/", "GET",
                   AfterFailedLoad::nothing},
        FailedLoad{LoadFailure::taken_over, "https://app.example/form", "POST",
                   AfterFailedLoad::nothing}));

}  // namespace
}  // namespace shell
