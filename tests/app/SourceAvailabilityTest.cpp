#include "app/SourceAvailability.h"

#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A check runs on a pool thread and may read what its owner holds: the
// owner going away must not leave it running on freed state.
TEST(SourceAvailabilityChecks, AnInstanceGoesOnlyOnceItsChecksHaveReturned)
{
    QSemaphore started;
    QSemaphore gate;
    std::atomic<bool> returned{false};
    auto *sources = new SourceAvailability([&](const QString &) {
        started.release();
        gate.acquire();
        returned = true;
        return true;
    });
    sources->refresh({QStringLiteral("/media/interviews/entretien-1.mov")});
    started.acquire(); // the check is running
    std::thread opener([&] { gate.release(); });
    delete sources;
    EXPECT_TRUE(returned.load());
    opener.join();
}
