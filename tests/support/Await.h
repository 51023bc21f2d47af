#pragma once

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Drives a task on the event loop until it completes or the time limit
// passes (a hung test fails instead of blocking the suite).
template<typename T> struct Outcome {
    // Completed within the limit.
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
    bool late = false;  // the limit passed first
    bool ended = false; // completed, in time or not
};

namespace detail {
template<typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->ended = true;
    out->done = !out->late;
    if (out->loop)
        out->loop->quit();
}

// A task past its limit still refers to what the test made (its callbacks,
// its folders): the test has failed, but must not end, and free those,
// before the task does. Waits for it a while longer; a task that never ends
// stops the binary with that said, rather than resume on freed objects.
inline void outliveLateTask(const bool &ended, std::chrono::milliseconds limit, QEventLoop &loop)
{
    const auto grace = std::max<std::chrono::milliseconds>(4 * limit, std::chrono::minutes(2));
    QTimer::singleShot(grace, &loop, &QEventLoop::quit);
    if (!ended)
        loop.exec();
    if (!ended) {
        std::fprintf(stderr, "FAILED: a task still runs %lld s after its limit; stopping here.\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(grace).count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
}
} // namespace detail

template<typename T>
std::shared_ptr<Outcome<T>> await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::minutes(5))
{
    // A limit only catches a hang: a loaded machine may take minutes for what
    // a quiet one does in seconds.
    limit = std::max<std::chrono::milliseconds>(limit, std::chrono::minutes(3));
    auto out = std::make_shared<Outcome<T>>();
    detail::collect(std::move(task), out);
    if (!out->ended) {
        QEventLoop loop;
        out->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        if (!out->ended) {
            out->late = true;
            detail::outliveLateTask(out->ended, limit, loop);
        }
        out->loop = nullptr;
    }
    return out;
}

namespace detail {
inline QCoro::Task<bool> asBool(QCoro::Task<void> task)
{
    co_await task;
    co_return true;
}
} // namespace detail

inline std::shared_ptr<Outcome<bool>> await(QCoro::Task<void> task,
                                            std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    return await(detail::asBool(std::move(task)), limit);
}

// Rethrows the task's error, so that tests can use EXPECT_THROW on it.
template<typename T> T valueOf(const std::shared_ptr<Outcome<T>> &out)
{
    if (!out->done)
        throw std::runtime_error("task did not complete in time");
    if (out->error)
        std::rethrow_exception(out->error);
    return *out->value;
}
