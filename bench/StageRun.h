#pragma once

// Runs a coroutine on a local event loop until it ends; rethrows its error.

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

inline void runToEnd(const std::function<QCoro::Task<void>()> &start)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            co_await start();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = body();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
