#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a clean QCoreApplication::quit(), so
// that a logout or a closed terminal runs the same stop sequence (aboutToQuit)
// as closing the last window.
// The handler only writes a byte to a pipe; the main loop does the rest.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    static void install();
    // True once a signal asked to stop: the stop is not held then.
    static bool received();
    // The signal that asked to stop (the last one), 0 before any.
    static int signalNumber();

private:
    explicit QuitSignals(QObject *parent);
    static void handler(int signal);
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
