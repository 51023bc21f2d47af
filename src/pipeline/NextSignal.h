#pragma once

#include <QObject>

#include <coroutine>

// Awaits the next emission of a signal of `sender` (its arguments are
// dropped). The connection is single-shot and queued: a signal emitted twice
// resumes the coroutine once, and the coroutine goes on from the event loop,
// never inside the emitter's own code. When the sender is destroyed first,
// the coroutine is never resumed.
template<typename Sender, typename Signal> auto nextSignal(Sender *sender, Signal signal)
{
    struct Awaiter {
        Sender *sender;
        Signal signal;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) const
        {
            QObject::connect(sender, signal, sender, [waiting] { waiting.resume(); },
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{sender, signal};
}
