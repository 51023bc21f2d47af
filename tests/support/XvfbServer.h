#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>

// Starts an X server of the test's own (Xvfb) and gives its display.
//
// Servers that search for a free display from the same first number, as
// tests run side by side do, meet on it: one server's start can take over
// the listening socket of another that is starting or ending, and the
// application then cannot reach its own server. Each test asks for a number
// of its own, spread by its process id, and takes the next one when the
// server refuses it. The server never resets: by default it starts over when
// its last client leaves, and a client that connects meanwhile (the
// application after an X utility) is refused.
inline bool startXvfb(QProcess &server, const QString &screen, QString *display, QString *why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *why = QStringLiteral("Xvfb is not on PATH (scripts/setup installs it)");
        return false;
    }
    const int first = 100 + int(::getpid() % 3000) * 16;
    QString said;
    for (int number = first; number < first + 16; ++number) {
        server.setStandardInputFile(QProcess::nullDevice());
        server.start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                            QStringLiteral("0"), screen});
        // The number is written once the server listens; a server that
        // cannot have this number ends instead.
        QByteArray out;
        while (!out.contains('\n') && server.waitForReadyRead(60000))
            out += server.readAllStandardOutput();
        bool ok = false;
        if (out.trimmed().toInt(&ok) == number && ok) {
            *display = QStringLiteral(":%1").arg(number);
            return true;
        }
        if (server.state() != QProcess::NotRunning)
            server.kill();
        server.waitForFinished();
        said = QString::fromUtf8(server.readAllStandardError());
    }
    *why = QStringLiteral("Xvfb could not start on displays :%1 to :%2: ").arg(first).arg(first + 15) + said;
    return false;
}
