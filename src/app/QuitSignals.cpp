#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
bool g_received = false;
int g_signal = 0;
// A logout (SIGTERM), Ctrl+C (SIGINT), and a closed terminal or an ended
// session (SIGHUP): each asks the application to quit, nothing more.
constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
}

bool QuitSignals::received()
{
    return g_received;
}

int QuitSignals::signalNumber()
{
    return g_signal;
}

void QuitSignals::install()
{
    static QuitSignals *instance = nullptr;
    if (instance || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    ::fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_fds[1], F_SETFL, O_NONBLOCK);
    instance = new QuitSignals(QCoreApplication::instance());

    struct sigaction sa = {};
    sa.sa_handler = &QuitSignals::handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int signal : stopSignals)
        ::sigaction(signal, &sa, nullptr);
}

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    m_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onReadable);
}

void QuitSignals::handler(int signal)
{
    // The interrupted code may be about to read errno: a full pipe's
    // EAGAIN must not reach it.
    const int interrupted = errno;
    // The signal's number travels as the byte (every stop signal fits).
    const char byte = char(signal);
    [[maybe_unused]] auto written = ::write(g_fds[1], &byte, 1);
    errno = interrupted;
}

void QuitSignals::onReadable()
{
    char buffer[16];
    for (qint64 got; (got = ::read(g_fds[0], buffer, sizeof buffer)) > 0;)
        g_signal = quint8(buffer[got - 1]);
    g_received = true;
    QCoreApplication::quit();
}
