/*
 * Keeps the single transient message and clears it once the delay after the last bump has run out.
 * show sets the text and then bumps. bump records a deadline on the clock and starts a single-shot
 * timer. When that timer fires, clearIfDue compares the clock with the deadline: if it woke early
 * it rearms for the rest, otherwise it drops the deadline and the text.
 */
#include "base/ToastCenter.h"

#include <QElapsedTimer>

ToastCenter &ToastCenter::shared()
{
    // Lives for the whole process, like the application itself.
    static ToastCenter *instance = new ToastCenter();
    return *instance;
}

ToastCenter::ToastCenter(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    if (!m_clock) {
        // When no clock is given, one QElapsedTimer is shared by every instance. It starts on the
        // first call and counts milliseconds from then.
        m_clock = [] {
            static QElapsedTimer since = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return since.elapsed();
        };
    }
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ToastCenter::clearIfDue);
}

void ToastCenter::setMessage(const std::optional<QString> &message)
{
    // An equal message emits nothing, so changed fires only when the text really changes.
    if (m_message == message)
        return;
    m_message = message;
    emit changed();
}

void ToastCenter::show(const QString &text)
{
    setMessage(text);
    bump();
}

void ToastCenter::bump()
{
    m_timer.stop();
    m_clearAt = m_clock() + clearDelayMs;
    m_timer.start(clearDelayMs);
}

void ToastCenter::clearIfDue()
{
    if (!m_clearAt)
        return;
    const qint64 now = m_clock();
    if (now < *m_clearAt) {
        // Woken early: wait for the rest.
        m_timer.start(static_cast<int>(*m_clearAt - now));
        return;
    }
    m_clearAt.reset();
    m_timer.stop();
    setMessage(std::nullopt);
}
