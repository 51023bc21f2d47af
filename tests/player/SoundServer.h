#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A PulseAudio server of the test's own with one null sink: the sound goes to
// an output as on a user's desktop, and nothing is heard. It lives as long
// as the object.
class SoundServer
{
public:
    // Starts it; false with the reason in failure() when it cannot.
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return fail(QStringLiteral("pulseaudio is not installed"));
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                                  QStringLiteral("-L"),
                                  QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket),
                                  QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=palomet")});
        if (!m_process.waitForStarted(60000))
            return fail(QStringLiteral("pulseaudio did not start: ") + m_process.errorString());
        // Ready once it listens (a loaded machine may take a while).
        const bool ready = QTest::qWaitFor(
            [&] { return QFileInfo::exists(m_socket) || m_process.state() == QProcess::NotRunning; }, 120000);
        if (!ready || !QFileInfo::exists(m_socket))
            return fail(QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(m_process.readAll()));
        return true;
    }

    ~SoundServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        m_process.waitForFinished(60000);
    }

    QString failure() const { return m_failure; }
    qint64 pid() const { return m_process.processId(); }
    // What a client is given to reach it (PULSE_SERVER).
    QString address() const { return QStringLiteral("unix:") + m_socket; }

private:
    bool fail(const QString &why)
    {
        m_failure = why;
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
    QString m_failure;
};
