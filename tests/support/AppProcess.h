/*
 * Runs the built application as a child process with the offscreen platform and the launch logging
 * category turned on. Tests read its standard error to follow the launch. The environment is
 * filled in the constructor but handed over only in start(), so a test may change `env` in
 * between. waitForLine() and finish() add everything read to `err`, and quit() sends a terminate
 * and expects the process to end.
 */
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The application, offscreen, telling its launch steps on standard error.
struct AppProcess {
    QProcess process;
    QByteArray err;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    explicit AppProcess(const QString &root, const QStringList &arguments = {}, const QString &config = {})
        : m_arguments(arguments)
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without this rule the launch steps would not be printed, and waitForLine would wait
        // until its limit.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("palomet.launch.info=true"));
        env.insert(QStringLiteral("PL_ROOT"), root);
        // XDG_CONFIG_HOME is replaced only when a config folder is given; otherwise the inherited
        // one stays.
        if (!config.isEmpty())
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardError);
        // Standard input is the null device, so the application never waits on input from the
        // terminal.
        process.setStandardInputFile(QProcess::nullDevice());
    }
    void start()
    {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PALOMET_EXE), m_arguments);
    }
    // Until `line` was printed; the limit only ends a hung run.
    bool waitForLine(const QByteArray &line, int ms = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(line)) {
            // After exit or timeout, output still buffered is read once more, so a line printed
            // just before the end still counts.
            if (process.state() == QProcess::NotRunning || clock.elapsed() > ms) {
                err += process.readAllStandardError();
                return err.contains(line);
            }
            // Waits at most 200 ms per turn, so the exit and the limit are checked at least that
            // often.
            process.waitForReadyRead(200);
            err += process.readAllStandardError();
        }
        return true;
    }
    bool finish(int ms = 30000)
    {
        const bool done = process.waitForFinished(ms);
        err += process.readAllStandardError();
        return done;
    }
    void quit()
    {
        process.terminate(); // SIGTERM: a clean quit
        EXPECT_TRUE(finish());
    }

private:
    QStringList m_arguments;
};
