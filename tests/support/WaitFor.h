#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

// Runs the event loop until the condition holds or the time is up; whether it
// holds. The limit only matters when a test is about to fail.
template <typename F>
bool waitFor(F condition, int ms = 180000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
