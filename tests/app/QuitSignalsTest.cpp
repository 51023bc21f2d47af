// The stop signals' handler runs between any two instructions of the
// application, a failed call and the reading of its errno among them: it
// leaves errno as it found it, also when its pipe is full because the main
// loop has not read it yet.

#include "app/QuitSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// In a process of its own: the handlers stay installed for good once set.
int errnoKeptThroughStopSignals()
{
    QuitSignals::install();
    // Far more requests than the pipe holds, none read meanwhile.
    for (int i = 0; i < 20000; ++i)
        ::raise(SIGHUP);
    int kept = 0;
    for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
        errno = ERANGE; // what a failed call just said
        ::raise(signal);
        kept += errno == ERANGE;
    }
    return kept;
}

} // namespace

TEST(QuitSignalsDeathTest, TheHandlerLeavesErrnoAsItFoundIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(errnoKeptThroughStopSignals() == 3 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
