#include "pipeline/ToolProcess.h"

#include "base/L.h"
#include "pipeline/NextSignal.h"
#include "pipeline/ToolProcessGroups.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <stdexcept>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

QStringList ToolLineBuffer::feed(const QByteArray &chunk)
{
    m_pending += m_decoder.decode(chunk);
    return ToolProcess::split(m_pending);
}

void endWithParent(QProcess &process)
{
    // Runs in the child between fork and exec: async-signal-safe calls only.
    // A program left running after a crash would hold the processor and its
    // files; the kernel ends it when the thread that started it goes.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        ProcessGroups::leadOwnGroup();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) // the parent died before the call
            _exit(127);
    });
}

namespace {

// The process group of each run once its program started: the program's
// number, which it keeps as the group's name after it ended.
QHash<const ToolProcess *, pid_t> &leaders()
{
    static QHash<const ToolProcess *, pid_t> byRun;
    return byRun;
}

pid_t leaderOf(const ToolProcess *run)
{
    return leaders().value(run, 0);
}

} // namespace

ToolProcess::ToolProcess(QObject *parent) : QObject(parent), m_process(new QProcess(this))
{
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ToolProcess::readOut);
    connect(m_process, &QProcess::readyReadStandardError, this, &ToolProcess::readErr);
    connect(m_process, &QProcess::finished, this, &ToolProcess::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &ToolProcess::onError);
}

ToolProcess::~ToolProcess()
{
    // QProcess's own destructor would wait for the program and emit into a
    // half-destroyed object; stop listening and end the program here.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        // What the program started is asked to stop, and killed after the grace.
        ProcessGroups::shared().end(leaderOf(this));
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    if (leaderOf(this) > 0)
        ProcessGroups::stopped(leaderOf(this));
    leaders().remove(this);
}

bool ToolProcess::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void ToolProcess::cancel()
{
    m_cancelled = true;
    if (!isRunning())
        return;
    // The whole group: a script's pipeline ends with the script.
    if (leaderOf(this) > 0)
        ProcessGroups::shared().end(leaderOf(this));
    else
        m_process->terminate();
}

QStringList ToolProcess::split(QString &pending)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const QChar c = pending.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(pending.mid(from, i - from));
            from = i + 1;
        }
    }
    pending.remove(0, from);
    return lines;
}

QString ToolProcess::printable(const QString &text)
{
    // Terminal colour and cursor sequences go whole, not as their letters.
    static const QRegularExpression escape(
        QStringLiteral("\\x1b(?:\\[[0-?]*[ -/]*[@-~]|\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)?|[@-Z\\\\-_])"));
    QString kept = text;
    kept.replace(escape, QString());
    QString out;
    out.reserve(kept.size());
    for (const QChar c : std::as_const(kept)) {
        if (c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control)
            out.append(c);
    }
    return out;
}

// The program's lines as a terminal shows them: split at line feeds and
// carriage returns, no control bytes, blank lines dropped.
static QStringList shownLines(const QString &err)
{
    QStringList lines;
    for (const QString &line : err.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const QString clean = ToolProcess::printable(line);
        if (!clean.trimmed().isEmpty())
            lines.append(clean);
    }
    return lines;
}

static QString lastErrorLines(const QString &err)
{
    QStringList lines = shownLines(err);
    if (lines.size() > 6)
        lines = lines.mid(lines.size() - 6);
    return lines.join(u'\n');
}

QString ToolProcess::colon()
{
    return L::tr(QStringLiteral(" : "), QStringLiteral(": "));
}

QString ToolProcess::failureMessage(const QString &program, int status, const QString &err)
{
    // A line of the interface: its colon is the interface language's.
    return QStringLiteral("%1 (%2)").arg(QFileInfo(program).fileName(), QString::number(status)) + colon()
           + lastErrorLines(err);
}

static QString crashHead(const QString &program, int signal)
{
    return L::tr(QStringLiteral("%1 a planté (signal %2)"), QStringLiteral("%1 crashed (signal %2)"))
        .arg(QFileInfo(program).fileName(), QString::number(signal));
}

QString ToolProcess::crashMessage(const QString &program, int signal, const QString &err)
{
    return crashHead(program, signal) + colon() + lastErrorLines(err);
}

QString ToolProcess::errorLinesOnly(const QString &err)
{
    // What ffmpeg prints around its errors at its default level.
    static const QRegularExpression listing(
        QStringLiteral("^(\\s|Input #|Output #|Stream mapping:|Press \\[q\\]|ffmpeg version|ffprobe version|"
                       "frame=|size=|video:|\\[out#|x265 \\[info\\]|encoded \\d+ frames|Conversion failed!)"));
    // Encoder statistics and the muxer's second pass: not errors.
    static const QRegularExpression statistics(QStringLiteral("\\] (Qavg: |Starting second pass)"));
    static const QRegularExpression address(QStringLiteral(" @ 0x[0-9a-fA-F]+\\]"));
    QStringList kept;
    for (QString line : shownLines(err)) {
        if (listing.match(line).hasMatch() || statistics.match(line).hasMatch())
            continue;
        line.replace(address, QStringLiteral("]"));
        if (line.startsWith(QLatin1String("file:")))
            line.remove(0, 5); // the prefix we put before every path
        kept.append(line.trimmed());
    }
    return kept.join(u'\n');
}

namespace {

// What a crash handler prints after the program's own last words: gdb's
// attach and backtrace, glibc's backtrace_symbols_fd ("prog(+0x1a)[0x5f]"),
// an unwinder's "3: 0x5f symbol", and gdb's complaint that the C library's
// sources are missing ("30\t../sysdeps/...: No such file or directory.").
bool isCrashHandlerLine(const QString &line)
{
    static const QRegularExpression noise(QStringLiteral(
        "^(#\\d+\\s+0x[0-9a-fA-F]+|0x[0-9a-fA-F]+ in |\\d+\\t|\\d+: 0x[0-9a-fA-F]+|\\[Thread debugging|"
        "\\[Inferior \\d+|\\[New LWP|Using host libthread_db|WARNING: (Using native backtrace|GGML_BACKTRACE)|"
        "See: https://github\\.com/ggml-org/)|\\[0x[0-9a-fA-F]+\\]$"));
    return noise.match(line).hasMatch();
}

// ffmpeg's closing lines only say that an earlier line's cause stopped it.
bool isClosingSummary(const QString &line)
{
    static const QRegularExpression summary(QStringLiteral(
        "^(Error (initializing output stream|while opening encoder|initializing complex filters|while filtering|"
        "reinitializing filters|opening output files)|Conversion failed!)"));
    return summary.match(line).hasMatch();
}

} // namespace

QString ToolProcess::reason(const QString &err, bool lastLineSaysNothing)
{
    // "error:" or "fatal:", after the tags some programs put first ("[x265] ").
    static const QRegularExpression named(
        QStringLiteral("^(?:\\[[^\\]]*\\]\\s*)*(?:fatal error|error|fatal)\\s*:"),
        QRegularExpression::CaseInsensitiveOption);
    // The same words further on, after a logger's own prefix
    // ("model-impl.cc:Init:88 Error: ...", "load: failed to open").
    static const QRegularExpression naming(QStringLiteral("\\b(?:error|fatal|failed)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The source file's folders are the build's, not the program's words.
    static const QRegularExpression abortLine(
        QStringLiteral("^(?:\\S*/)?(\\S+\\.(?:c|cc|cpp|cxx|h|hpp|cu|m|mm):\\d+: \\S.*)$"));
    const auto withoutFolders = [](const QString &line) {
        const QRegularExpressionMatch m = abortLine.match(line);
        return m.hasMatch() ? m.captured(1) : line;
    };
    QStringList lines;
    for (const QString &raw : shownLines(err))
        lines.append(raw.trimmed());
    QString aborted;
    QString naming1;
    for (const QString &l : std::as_const(lines)) {
        if (named.match(l).hasMatch())
            return l;
        if (isCrashHandlerLine(l) || isClosingSummary(l))
            continue;
        if (naming1.isEmpty() && naming.match(l).hasMatch())
            naming1 = withoutFolders(l);
        if (const QRegularExpressionMatch m = abortLine.match(l); aborted.isEmpty() && m.hasMatch())
            aborted = m.captured(1);
    }
    if (!naming1.isEmpty())
        return naming1;
    if (!aborted.isEmpty())
        return aborted;
    // A crash's last line is only where it was, most often a progress line.
    if (lastLineSaysNothing)
        return {};
    QString last;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString &l = *it;
        if (isCrashHandlerLine(l))
            continue;
        if (!isClosingSummary(l))
            return l;
        if (last.isEmpty())
            last = l; // when nothing else is said, the summary is all there is
    }
    return last;
}

QString ToolProcess::failureHead(const ToolFailure &failure)
{
    if (failure.bySignal())
        return crashHead(failure.program(), failure.status());
    return QStringLiteral("%1 (%2)").arg(QFileInfo(failure.program()).fileName()).arg(failure.status());
}

namespace {

// A program that aborted itself said why just before (an uncaught
// exception's "what(): …"); any other signal stops it wherever it was.
bool lastLineSaysNothing(const ToolFailure &failure)
{
    return failure.bySignal() && failure.status() != SIGABRT;
}

} // namespace

QString ToolProcess::reasonLine(const ToolFailure &failure)
{
    const QString why = reason(failure.err(), lastLineSaysNothing(failure));
    if (why.isEmpty())
        return failureHead(failure);
    return failureHead(failure) + colon() + why;
}

QString ToolProcess::withContext(const QString &first, const QString &err, const QString &skip)
{
    QStringList kept{first};
    for (const QString &line : lastErrorLines(err).split(u'\n', Qt::SkipEmptyParts))
        if (skip.isEmpty() || line.trimmed() != skip)
            kept.append(line);
    return kept.join(u'\n');
}

QString ToolProcess::told(const ToolFailure &failure)
{
    return withContext(reasonLine(failure), failure.err(), reason(failure.err(), lastLineSaysNothing(failure)));
}

QString ToolProcess::explain(const QString &lead, const ToolFailure &failure)
{
    const ToolFailure errorsOnly(failure.message(), failure.program(), failure.status(), failure.bySignal(),
                                 errorLinesOnly(failure.err()));
    return lead + u'\n' + told(errorsOnly);
}

void ToolProcess::readOut()
{
    appendOut(m_process->readAllStandardOutput());
}

void ToolProcess::readErr()
{
    appendErr(m_process->readAllStandardError());
}

void ToolProcess::appendOut(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    m_out += chunk;
    if (!m_onStdout)
        return;
    const QStringList lines = m_outLines.feed(chunk);
    for (const QString &line : lines)
        m_onStdout(line);
}

void ToolProcess::appendErr(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    // A chunk that starts below the cap is kept whole; later ones are dropped.
    if (m_err.size() < errorCap)
        m_err += chunk;
    if (!m_onStderr)
        return;
    const QStringList lines = m_errLines.feed(chunk);
    for (const QString &line : lines)
        m_onStderr(line);
}

void ToolProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    readOut();
    readErr();
    m_exitCode = exitCode;
    m_crashed = status == QProcess::CrashExit;
    markEnded();
}

void ToolProcess::onError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_ended)
        return;
    m_failedToStart = true;
    markEnded();
}

namespace {

ToolProcess::RunObserver &runObserver()
{
    static ToolProcess::RunObserver observer;
    return observer;
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void ToolProcess::setRunObserver(RunObserver observer)
{
    runObserver() = std::move(observer);
}

void ToolProcess::markEnded()
{
    m_ended = true;
    if (leaderOf(this) > 0) {
        ProcessGroups::stopped(leaderOf(this));
        // Whatever the program left behind ends with it, however it ended.
        ProcessGroups::shared().end(leaderOf(this));
    }
    if (runObserver() && !m_failedToStart)
        runObserver()(m_process->program(), m_startNs, steadyNs());
    emit ended();
}

ToolError ToolProcess::launchError(const QString &program) const
{
    const QFileInfo info(program);
    QString reason;
    if (!info.exists())
        reason = L::tr(QStringLiteral("fichier introuvable"), QStringLiteral("file not found"));
    else if (!info.isFile() || !info.isExecutable())
        reason = L::tr(QStringLiteral("fichier non exécutable"), QStringLiteral("file is not executable"));
    else
        reason = m_process->errorString();
    return ToolError(L::tr(QStringLiteral("Impossible de lancer le programme « %1 » : %2"),
                           QStringLiteral("Can't start the program \"%1\": %2"))
                         .arg(program, reason));
}

QCoro::Task<ToolOutput> ToolProcess::run(QString program, QStringList arguments, LineCallback onStdout,
                                         LineCallback onStderr)
{
    if (m_started)
        throw std::logic_error("ToolProcess runs once");
    m_started = true;
    if (QDir::isRelativePath(program)) {
        throw ToolError(L::tr(QStringLiteral("Le programme « %1 » doit être désigné par un chemin absolu."),
                              QStringLiteral("The program \"%1\" must be given as an absolute path."))
                            .arg(program));
    }
    // Cancelled before it began: nothing to start.
    if (m_cancelled)
        throw CancelledError();

    m_onStdout = std::move(onStdout);
    m_onStderr = std::move(onStderr);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    endWithParent(*m_process);
    m_startNs = steadyNs();
    m_process->start(QIODevice::ReadOnly);
    if (!m_ended && m_process->processId() > 0) {
        leaders().insert(this, pid_t(m_process->processId()));
        ProcessGroups::started(leaderOf(this));
    }
    if (!m_ended)
        co_await nextSignal(this, &ToolProcess::ended);

    if (m_cancelled)
        throw CancelledError();
    if (m_failedToStart)
        throw launchError(program);
    ToolOutput output{m_out, QString::fromUtf8(m_err)};
    if (m_crashed)
        throw ToolFailure(crashMessage(program, m_exitCode, output.err), program, m_exitCode, true, output.err);
    if (m_exitCode != 0)
        throw ToolFailure(failureMessage(program, m_exitCode, output.err), program, m_exitCode, false, output.err);
    co_return output;
}

namespace Tools {

QString find(const QString &name, const QString &devRel, const QStringList &installDirs,
             const QString &devDir)
{
    QStringList candidates;
    for (const QString &dir : installDirs)
        candidates.append(QDir(dir).filePath(name));
    // findExecutable answers only executable files, so data files never
    // come from PATH.
    const QString onPath = QStandardPaths::findExecutable(QFileInfo(name).fileName());
    if (!onPath.isEmpty())
        candidates.append(onPath);
    if (!devDir.isEmpty())
        candidates.append(QDir(devDir).filePath(devRel));
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return candidates.value(0);
}

QString find(const QString &name, const QString &devRel)
{
    const QStringList installDirs{QStringLiteral(PALOMET_INSTALL_LIBDIR),
                                  QStringLiteral(PALOMET_INSTALL_DATADIR)};
    return find(name, devRel, installDirs, QStringLiteral(PALOMET_DEV_TOOLS_DIR));
}

int performanceCores(int processors)
{
    return processors < 4 ? 2 : processors / 2;
}

int performanceCores()
{
    return performanceCores(QThread::idealThreadCount());
}

QString burnInFont()
{
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
}

} // namespace Tools
