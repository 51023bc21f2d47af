#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <memory>
#include <type_traits>

// Runs `work` on the global thread pool; the future can be awaited from a
// coroutine with qCoro(future). `work` must not touch main-thread state and
// should return failures as values. Should it throw all the same (out of
// memory), the exception stops here: a void task just ends, and another gives
// a default-made result, so one bad input never ends the process.
template <typename F>
auto inBackground(F work) -> QFuture<std::invoke_result_t<F>>
{
    using T = std::invoke_result_t<F>;
    static_assert(std::is_void_v<T> || std::is_default_constructible_v<T>);
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Palomet: background task failed: %s\n", e.what());
            if constexpr (!std::is_void_v<T>)
                promise->addResult(T{});
        } catch (...) {
            std::fprintf(stderr, "Palomet: background task failed\n");
            if constexpr (!std::is_void_v<T>)
                promise->addResult(T{});
        }
        promise->finish();
    });
    return future;
}
