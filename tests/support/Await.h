#pragma once

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// Drives a task on the event loop until it completes or the time limit
// passes (a hung test fails instead of blocking the suite).
template<typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};

namespace detail {
template<typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}
} // namespace detail

template<typename T>
std::shared_ptr<Outcome<T>> await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto out = std::make_shared<Outcome<T>>();
    detail::collect(std::move(task), out);
    if (!out->done) {
        QEventLoop loop;
        out->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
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
