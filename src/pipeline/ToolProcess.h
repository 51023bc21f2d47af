#pragma once

#include "model/Errors.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

// The result of one external-program run.
struct ToolOutput {
    QByteArray out; // all of standard output
    QString err;    // standard error (capped), decoded as UTF-8
};

using LineCallback = std::function<void(const QString &line)>;

// One run of one external program: an argument list (never a shell), stdin
// from the null device, output read on the main event loop and split into
// lines at CR and LF for the optional callbacks. One instance per run.
//
// run() returns the output, or throws:
//  - CancelledError when cancel() was called, whatever the exit status;
//  - ToolError "<file name> (<status>): <last six non-empty stderr lines>"
//    for a non-zero status, and a failure too for a death by signal;
//  - ToolError with the launch error when the program cannot be started.
class ToolProcess : public QObject
{
    Q_OBJECT
public:
    explicit ToolProcess(QObject *parent = nullptr);
    ~ToolProcess() override;

    QCoro::Task<ToolOutput> run(QString program, QStringList arguments, LineCallback onStdout = {},
                                LineCallback onStderr = {});

    bool isRunning() const;
    bool isCancelled() const { return m_cancelled; }
    // Marks the run cancelled, then terminates the program when it runs.
    void cancel();

    // Splits the unfinished-line text at CR and LF; the rest stays in `pending`.
    static QStringList split(QString &pending);
    // The ToolError message for a program that exited with `status`.
    static QString failureMessage(const QString &program, int status, const QString &err);

private:
    QProcess *m_process = nullptr;
    bool m_cancelled = false;
};

// Where the external programs and their data files are.
namespace Tools {
// Install folders (<prefix>/lib/palomet, <prefix>/share/palomet), then PATH
// (by file name), then the development tree's tools folder. When nothing
// exists, the first candidate.
QString find(const QString &name, const QString &devRel);
// Threads for the engines: half the processors, at least 2.
int performanceCores();
int performanceCores(int processors); // the rule, for tests
// The monospaced font burnt into clips.
QString burnInFont();
} // namespace Tools
