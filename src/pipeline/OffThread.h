#pragma once

#include <QObject>
#include <QThread>

#include <coroutine>
#include <exception>
#include <functional>

// Awaits `work` run on a thread of its own, so that the awaiting thread's
// event loop (the interface) keeps going meanwhile. The coroutine resumes on
// the awaiting thread, with what `work` threw rethrown there.
inline auto offThread(std::function<void()> work)
{
    struct Awaiter {
        std::function<void()> work;
        std::exception_ptr error;
        QThread *thread = nullptr;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            thread = QThread::create([this] {
                try {
                    work();
                } catch (...) {
                    error = std::current_exception();
                }
            });
            // Connected before the start, so the end is never missed.
            QObject::connect(thread, &QThread::finished, thread, [waiting] { waiting.resume(); },
                             Qt::QueuedConnection);
            thread->start();
        }
        void await_resume()
        {
            thread->wait();
            thread->deleteLater(); // resumed from its own signal: not deleted in there
            if (error)
                std::rethrow_exception(error);
        }
    };
    return Awaiter{std::move(work), nullptr, nullptr};
}
