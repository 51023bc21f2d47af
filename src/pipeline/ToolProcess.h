#pragma once

#include "model/Errors.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

// The result of one external-program run.
struct ToolOutput {
    QByteArray out; // all of standard output
    QString err;    // standard error (capped), decoded as UTF-8
};

using LineCallback = std::function<void(const QString &line)>;

// A program that ended with a non-zero status or by a signal. Keeps what its
// message was made of, so that a caller can say it in the user's terms.
class ToolFailure : public ToolError
{
public:
    ToolFailure(QString message, QString program, int status, bool bySignal, QString err)
        : ToolError(std::move(message)), m_program(std::move(program)), m_status(status), m_bySignal(bySignal),
          m_err(std::move(err))
    {
    }
    const QString &program() const { return m_program; }
    int status() const { return m_status; }
    bool bySignal() const { return m_bySignal; }
    const QString &err() const { return m_err; }

private:
    QString m_program;
    int m_status = 0;
    bool m_bySignal = false;
    QString m_err;
};

// The unfinished-line text of one output stream. Decodes chunks as UTF-8
// with state kept between chunks, so a character cut between two reads
// arrives whole; returns the lines completed by each chunk.
class ToolLineBuffer
{
public:
    QStringList feed(const QByteArray &chunk);

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_pending;
};

// One run of one external program: an argument list (never a shell), stdin
// from the null device, output read on the main event loop and split into
// lines at CR and LF for the optional callbacks. One instance per run.
// Callbacks run on the main thread and must not throw.
//
// The program must be an absolute path (run() refuses a relative one), and
// arguments that name files must be absolute too, so that a file name that
// begins with "-" can never be read as an option.
//
// run() returns the output, or throws:
//  - CancelledError when cancel() was called, whatever the exit status;
//  - ToolFailure (a ToolError) "<file name> (<status>): <last six non-empty
//    stderr lines>" for a non-zero status, and "<file name> crashed (signal
//    <n>): ..." for a death by signal, which is never a success; the lines
//    are split at CR and LF and carry no control characters;
//  - ToolError naming the program when it cannot be started.
// Makes the program started by `process` end when this process ends, even
// by a crash or SIGKILL (Linux's parent-death signal). Every QProcess of the
// application goes through it.
void endWithParent(QProcess &process);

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
    // The colon after words of the interface language: ": ", or " : " in
    // French, whose colon takes a space before it.
    static QString colon();
    // The ToolError message for a program that exited with `status`.
    static QString failureMessage(const QString &program, int status, const QString &err);
    // The ToolError message for a program killed by signal `signal`.
    static QString crashMessage(const QString &program, int signal, const QString &err);
    // The lines of ffmpeg's or ffprobe's standard error that say what went
    // wrong: no banner, stream listing or progress, no memory addresses.
    static QString errorLinesOnly(const QString &err);
    // The program's own reason among the lines it printed: the first line
    // that starts by naming an error ("error: …", "fatal: …"), else the
    // first that names one further on ("x.cc:88 Error: …", "… failed"), else
    // an assertion's "ggml.c:12: …" (the build's folders left out), else,
    // unless `lastLineSaysNothing` (a crash other than an abort: it stopped
    // wherever it was), its last line that neither a crash handler nor
    // ffmpeg's closing summary wrote. Empty when none is found.
    static QString reason(const QString &err, bool lastLineSaysNothing = false);
    // `text` without control characters (line feeds and tabs kept) nor
    // terminal escape sequences: a program's garbage shown or stored.
    static QString printable(const QString &text);
    // "<file name> (<status>)", or "<file name> crashed (signal <n>)".
    static QString failureHead(const ToolFailure &failure);
    // "<head>: <reason>"; the head alone when the program said nothing.
    static QString reasonLine(const ToolFailure &failure);
    // `first` on its own line, then the last six non-empty lines of `err`
    // other than `skip`: the reason first, its context below.
    static QString withContext(const QString &first, const QString &err, const QString &skip = {});
    // The failure told reason first: reasonLine, then its other last lines.
    static QString told(const ToolFailure &failure);
    // `lead` (one sentence in the interface language), then the failure told
    // from its error lines only.
    static QString explain(const QString &lead, const ToolFailure &failure);

    // Standard error is kept up to about this many bytes.
    static constexpr qsizetype errorCap = 2'000'000;

    // For measurements only (the benchmarks): told on the main thread of
    // every run that started, with its program and the steady clock's
    // nanoseconds at its start and at its end. Empty: nobody is told.
    using RunObserver = std::function<void(const QString &program, qint64 startNs, qint64 endNs)>;
    static void setRunObserver(RunObserver observer);

signals:
    // The run is over (finished, killed or failed to start).
    void ended();

private:
    void readOut();
    void readErr();
    void appendOut(const QByteArray &chunk);
    void appendErr(const QByteArray &chunk);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void markEnded();
    ToolError launchError(const QString &program) const;

    QProcess *m_process = nullptr;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_failedToStart = false;
    bool m_crashed = false;
    int m_exitCode = 0;
    qint64 m_startNs = 0;
    QByteArray m_out;
    QByteArray m_err;
    ToolLineBuffer m_outLines;
    ToolLineBuffer m_errLines;
    LineCallback m_onStdout;
    LineCallback m_onStderr;
};

// Where the external programs and their data files are.
namespace Tools {
// Install folders (<prefix>/lib/palomet, <prefix>/share/palomet), then PATH
// (programs only, by file name), then the development tree's tools folder.
// When nothing exists, the first candidate.
QString find(const QString &name, const QString &devRel);
// The same rule over the given folders (tests).
QString find(const QString &name, const QString &devRel, const QStringList &installDirs,
             const QString &devDir);
// Threads for the engines: half the processors, at least 2.
int performanceCores();
int performanceCores(int processors); // the rule, for tests
// The monospaced font burnt into clips.
QString burnInFont();
} // namespace Tools
