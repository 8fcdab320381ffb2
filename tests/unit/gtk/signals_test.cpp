// Termination signals: the first asks the app to quit; once it is quitting, by a signal or by
// Quit in the window, the next signal ends the process at once.

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "shell/backends/gtk/gtk.signals.h"

namespace shell::gtk {
namespace {

struct SignalPair {
  int first;
  int second;
};

class TerminationSignals : public testing::TestWithParam<SignalPair> {};

// Runs in the death test's child: the quit it asks for ends the main loop, which says so.
void quit_then_signal_again(SignalPair signals) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  quit_on_termination_signals([loop] { g_main_loop_quit(loop); });
  raise(signals.first);
  g_main_loop_run(loop);
  std::fprintf(stderr, "asked to quit\n");
  raise(signals.second);
  std::_Exit(3);
}

TEST_P(TerminationSignals, TheFirstAsksToQuitAndTheNextEndsTheProcess) {
  EXPECT_EXIT(quit_then_signal_again(GetParam()), testing::KilledBySignal(GetParam().second),
              "asked to quit");
}

INSTANTIATE_TEST_SUITE_P(Pairs, TerminationSignals,
                         testing::Values(SignalPair{SIGTERM, SIGTERM}, SignalPair{SIGINT, SIGINT},
                                         SignalPair{SIGHUP, SIGTERM}, SignalPair{SIGTERM, SIGINT}));

TEST(TerminationSignalsAfterQuit, OneSignalEndsAnAppAlreadyQuitting) {
  EXPECT_EXIT(
      {
        quit_on_termination_signals([] { std::_Exit(3); });
        quitting_began();
        raise(SIGTERM);
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace shell::gtk
