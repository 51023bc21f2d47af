#pragma once

#include "PrivateEnvironment.h"
#include "WaitFor.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QtGlobal>

// The application on an X server of its own (Xvfb), read from outside with
// the X utilities: what the window system holds, not what Qt was told.
class X11Session
{
public:
    ~X11Session()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished();
        }
        // Asked to end, the server removes its lock and socket: a server
        // started next on the same display number meets nothing of this one.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(30000)) {
                m_server.kill();
                m_server.waitForFinished();
            }
        }
    }

    // Starts the server on a free display; false (with why) when it cannot.
    bool startServer(QString *why, const QString &screen = QStringLiteral("1600x1000x24"))
    {
        return startXvfb(m_server, screen, &m_display, why);
    }

    QString display() const { return m_display; }

    void startApp(const QString &base, const QString &open, const QHash<QString, QString> &more = {})
    {
        QProcessEnvironment env = privateEnvironment(base);
        for (auto it = more.begin(); it != more.end(); ++it)
            env.insert(it.key(), it.value());
        QDir().mkpath(QDir(base).filePath(QStringLiteral("runtime")));
        QFile::setPermissions(QDir(base).filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("PL_OPEN"), open);
        m_app.setProcessEnvironment(env);
        m_app.setStandardInputFile(QProcess::nullDevice());
        m_connectRetried = false;
        launch();
    }

    // Whether the application runs. One that could not reach a server that
    // is up (seen once in a few dozen starts on a loaded machine, the server
    // answering the X utilities at once) is started once more.
    bool appRunning()
    {
        if (m_app.state() == QProcess::Running)
            return true;
        if (m_connectRetried || m_server.state() != QProcess::Running)
            return false;
        const QByteArray said = m_app.readAllStandardError();
        m_earlierSaid += said;
        if (!said.contains("could not connect to display"))
            return false;
        m_connectRetried = true;
        qWarning("The application could not reach %s, which is up; started once more. Server said: %s",
                 qPrintable(m_display), m_server.readAllStandardError().constData());
        launch();
        return m_app.state() == QProcess::Running;
    }
    // What the application said, and how it ended, when it did.
    QString appReport()
    {
        return QStringLiteral("display %1, exit %2 (%3): ")
                   .arg(m_display)
                   .arg(m_app.exitCode())
                   .arg(m_app.errorString())
               + QString::fromUtf8(m_earlierSaid + m_app.readAllStandardOutput() + m_app.readAllStandardError())
               + QStringLiteral("\nserver %1: ").arg(m_server.state() == QProcess::Running ? QStringLiteral("running")
                                                                                            : QStringLiteral("ended"))
               + QString::fromUtf8(m_server.readAllStandardError());
    }

    // An X utility's output on this display.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The top-level windows shown on the display, by title.
    QHash<QString, quint32> viewableWindows() const
    {
        QHash<QString, quint32> found;
        static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"([^\"]*)\":"),
                                             QRegularExpression::MultilineOption);
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        for (auto it = line.globalMatch(tree); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString id = m.captured(1);
            if (run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable")))
                found.insert(m.captured(2), id.toUInt(nullptr, 16));
        }
        return found;
    }

    // The window an X window is transient for (ICCCM's WM_TRANSIENT_FOR), 0 when none.
    quint32 transientFor(quint32 window) const
    {
        const QString out = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                         QStringLiteral("WM_TRANSIENT_FOR")});
        static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-f]+)"));
        const QRegularExpressionMatch m = id.match(out);
        return m.hasMatch() ? m.captured(1).toUInt(nullptr, 16) : 0;
    }

    QString property(quint32 window, const QString &name) const
    {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).trimmed();
    }

    // Where a window lies on the display, in the display's pixels.
    QRect geometry(quint32 window) const
    {
        const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        const auto field = [&](const char *name) {
            const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
            return re.match(out).captured(1).toInt();
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    }

private:
    void launch()
    {
        m_app.start(QStringLiteral(PALOMET_EXE), {});
        m_app.waitForStarted();
    }

    QProcess m_server;
    QProcess m_app;
    QString m_display;
    bool m_connectRetried = false;
    QByteArray m_earlierSaid; // what an earlier start said, for the report
};

