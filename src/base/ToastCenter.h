#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// The application's one transient message line. A caller sets the text (in
// the interface language) and bumps; the text goes away 2.2 s after the last
// bump. Main thread only.
class ToastCenter : public QObject
{
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; tests pass their own.
    using Clock = std::function<qint64()>;

    static constexpr int clearDelayMs = 2200;

    static ToastCenter &shared();

    explicit ToastCenter(Clock clock = {}, QObject *parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    // Replaces the text on screen at once; does not restart the delay.
    void setMessage(const std::optional<QString> &message);
    // setMessage, then bump.
    void show(const QString &text);
    // Restarts the clearing delay: cancels the pending clearing and clears
    // clearDelayMs from now.
    void bump();

    // When the pending clearing is due (clock time), if one is pending.
    std::optional<qint64> clearAt() const { return m_clearAt; }
    // The timer's handler: clears the text once the delay has run out.
    void clearIfDue();

signals:
    void changed();

private:
    Clock m_clock;
    QTimer m_timer;
    std::optional<QString> m_message;
    std::optional<qint64> m_clearAt;
};
