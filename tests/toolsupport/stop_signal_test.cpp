// The stop request: an interrupt or termination request is noted instead of
// ending the process, and the system's default handling comes back after.
#include "toolsupport/stop_signal.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

using namespace corvane::toolsupport;
using corvane::platform::Event;
using corvane::platform::WaitOne;
using corvane::platform::WaitResult;

namespace {

bool DefaultHandling(int signal) {
  struct sigaction action {};
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL;
}

}  // namespace

TEST(StopSignals, NoteEachRequestWhileOneExists) {
  for (const int signal : {SIGINT, SIGTERM}) {
    {
      StopSignals signals;
      EXPECT_FALSE(StopSignals::Requested()) << signal;
      ASSERT_EQ(raise(signal), 0);  // would end the test process unless taken
      EXPECT_TRUE(StopSignals::Requested()) << signal;
    }
    // A new one starts afresh; the old request is gone.
    StopSignals again;
    EXPECT_FALSE(StopSignals::Requested()) << signal;
  }
  EXPECT_TRUE(DefaultHandling(SIGINT));
  EXPECT_TRUE(DefaultHandling(SIGTERM));
}

// In a child process, since the event's handlers stay for the process's life.
TEST(StopSignals, SetTheEventAndKeepItsHandlersPastAStopSignals) {
  EXPECT_EXIT(
      {
        std::unique_ptr<Event> event = Event::Create(true);
        if (!event || !SetEventOnStopSignal(*event)) std::exit(2);
        { StopSignals signals; }
        if (DefaultHandling(SIGTERM)) std::exit(3);
        raise(SIGTERM);
        if (WaitOne(*event, 0) != WaitResult::kObject0) std::exit(4);
        if (!StopSignals::Requested()) std::exit(5);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
