/*
 * Tests ToolProcess, which runs a program given by absolute path with empty standard input and
 * keeps its output bytes and capped error text. It passes complete lines to optional callbacks
 * through ToolLineBuffer, and turns a non-zero status, a signal, a failed launch or a cancel into
 * ToolError, ToolFailure or CancelledError. Most tests run /bin/sh -c scripts through runShell and
 * read the result with valueOf, which rethrows the run's error. The message helpers are checked on
 * fixed text and on real failures, in English and French set through LanguageGuard.
 */
#include "Await.h"
#include "LanguageGuard.h"
#include "Shell.h"
#include "pipeline/ToolProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// The callbacks append to this by reference; runShell awaits the run before returning, so no
// callback fires after the lists are handed back.
struct Captured {
    std::shared_ptr<Outcome<ToolOutput>> outcome;
    QStringList outLines;
    QStringList errLines;
};

// Runs `script` with sh -c; with `lines` the callbacks collect the lines.
Captured runShell(const QString &script, bool lines = true, ToolProcess *process = nullptr)
{
    // The local process serves unless a caller passes one, for instance to cancel it before the
    // run.
    ToolProcess local;
    ToolProcess &run = process ? *process : local;
    Captured c;
    // Left empty when lines is false, so the run gets no callbacks at all.
    LineCallback onOut, onErr;
    if (lines) {
        onOut = [&c](const QString &line) { c.outLines.append(line); };
        onErr = [&c](const QString &line) { c.errLines.append(line); };
    }
    const QStringList args{QStringLiteral("-c"), script};
    c.outcome = await(run.run(shell, args, onOut, onErr));
    return c;
}

// Returns the ToolError's text, or a marker text when the run succeeded so a comparison fails with
// a visible value. A CancelledError still propagates.
QString errorMessage(const Captured &c)
{
    try {
        valueOf(c.outcome);
    } catch (const ToolError &error) {
        return error.message();
    }
    return QStringLiteral("<no ToolError>");
}

} // namespace

// A CR ends a line on its own, so a CR LF pair yields a line and then an empty one: the output
// a\r\nb gives a, then an empty line, then b. The raw bytes still reach out and err unchanged.
TEST(ToolProcess, SplitsLinesAtCarriageReturnAndLineFeed)
{
    const Captured c = runShell(QStringLiteral("printf 'a\\r\\nb\\n'; printf 'e1\\re2\\n' >&2"));
    const ToolOutput out = valueOf(c.outcome);
    EXPECT_EQ(out.out, QByteArray("a\r\nb\n"));
    EXPECT_EQ(c.outLines, (QStringList{"a", "", "b"}));
    EXPECT_EQ(c.errLines, (QStringList{"e1", "e2"}));
    EXPECT_EQ(out.err, QStringLiteral("e1\re2\n"));
}

// A trailing part with no line end stays in out and err but is never passed to a callback.
TEST(ToolProcess, LastLineWithoutEndStaysOutOfCallbacks)
{
    const Captured c = runShell(QStringLiteral("printf 'x\\ny'; printf 'p\\nq' >&2"));
    const ToolOutput out = valueOf(c.outcome);
    EXPECT_EQ(out.out, QByteArray("x\ny"));
    EXPECT_EQ(c.outLines, QStringList{"x"});
    EXPECT_EQ(out.err, QStringLiteral("p\nq"));
    EXPECT_EQ(c.errLines, QStringList{"p"});
}

// With no callbacks, out keeps a lone CR and bytes that are not valid text exactly as printed.
TEST(ToolProcess, WithoutCallbacksReturnsTheExactBytes)
{
    const Captured c = runShell(QStringLiteral("printf 'a\\rb\\n\\303\\251\\377tail'"), false);
    const ToolOutput out = valueOf(c.outcome);
    EXPECT_EQ(out.out, QByteArray("a\rb\n\xc3\xa9\xfftail"));
    EXPECT_TRUE(c.outLines.isEmpty());
}

// The message gives the file name, the status in parentheses, then the error lines with empty ones
// dropped. With no LanguageGuard the expected form is the French one, with a space before the
// colon.
TEST(ToolProcess, NonZeroStatusGivesFileNameStatusAndErrorLines)
{
    const Captured c = runShell(QStringLiteral("printf 'x\\n\\ny\\n' >&2; exit 2"));
    EXPECT_EQ(errorMessage(c), QStringLiteral("sh (2) : x\ny"));
}

// Twenty lines, l1 to l20, go to standard error, and the message keeps only l15 to l20.
TEST(ToolProcess, MessageKeepsOnlyTheLastSixErrorLines)
{
    const Captured c = runShell(QStringLiteral("i=1; while [ $i -le 20 ]; do echo l$i >&2; i=$((i+1)); done; exit 1"));
    EXPECT_EQ(errorMessage(c), QStringLiteral("sh (1) : l15\nl16\nl17\nl18\nl19\nl20"));
}

// Empty lines around the text are trimmed, so the input \n\nonly\n\n gives only. An empty error
// text still gets the head and the colon, and a crash names the signal instead of a status.
TEST(ToolProcess, FailureMessageForm)
{
    {
        LanguageGuard english("en");
        EXPECT_EQ(ToolProcess::failureMessage("/usr/bin/ffmpeg", 1, "\n\nonly\n\n"), "ffmpeg (1): only");
        EXPECT_EQ(ToolProcess::failureMessage("/x/tool", 3, ""), "tool (3): ");
        EXPECT_EQ(ToolProcess::crashMessage("/x/tool", 9, "a\nb"), "tool crashed (signal 9): a\nb");
    }
    // The line is the interface's, in French typography; the program's own
    // words stay as printed.
    LanguageGuard french("fr");
    EXPECT_EQ(ToolProcess::failureMessage("/usr/bin/ffmpeg", 1, "\n\nonly\n\n"), "ffmpeg (1) : only");
    EXPECT_EQ(ToolProcess::failureMessage("/usr/bin/apertium", 1, "Error: this is not a pair: x-y"),
              "apertium (1) : Error: this is not a pair: x-y");
    EXPECT_EQ(ToolProcess::crashMessage("/x/tool", 6, "what():  map::at"),
              QStringLiteral("tool a planté (signal 6) : what():  map::at"));
}


TEST(ToolProcess, ExplainedFailureKeepsOnlyTheToolsErrorLines)
{
    // ffmpeg at its default level: the input listing, then the errors.
    const QString err = QStringLiteral(
        "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n"
        "  built with gcc 12 (Debian 12.2.0-14)\n"
        "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d1c2f0a8c0] moov atom not found\n"
        "Input #0, wav, from 'file:/m/a.wav':\n"
        "  Duration: 00:00:04.00, bitrate: 256 kb/s\n"
        "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 16000 Hz, mono, s16, 256 kb/s\n"
        "Stream mapping:\n"
        "Press [q] to stop, [?] for help\n"
        "file:/m/a.mov: Invalid data found when processing input\n");
    // Only ffmpeg's two error lines survive. The tag loses its @ address and the path loses its
    // file: prefix, while the banner, build, input listing and prompt lines are dropped.
    EXPECT_EQ(ToolProcess::errorLinesOnly(err),
              QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2] moov atom not found\n/m/a.mov: Invalid data found when "
                             "processing input"));
    const ToolFailure failure(QStringLiteral("raw"), QStringLiteral("/usr/bin/ffprobe"), 1, false, err);
    // The reason first, the line before it as context.
    EXPECT_EQ(ToolProcess::explain(QStringLiteral("Lead."), failure),
              QStringLiteral("Lead.\nffprobe (1) : /m/a.mov: Invalid data found when processing input\n"
                             "[mov,mp4,m4a,3gp,3g2,mj2] moov atom not found"));
}

// The line that says what went wrong, wherever it is: a line naming an
// error, else the last line that is neither a crash handler's nor ffmpeg's
// closing summary.
TEST(ToolProcess, TheReasonIsTheLineThatSaysWhatWentWrong)
{
    // Three thousand progress lines bury the real error, so the reason must be found past them.
    QString chatty;
    for (int i = 1; i <= 3000; ++i)
        chatty += QStringLiteral("progress line %1 of 3000\n").arg(i);
    const struct {
        const char *what;
        QString err;
        QString reason;
    } cases[] = {
        {"a chatty program's last word", chatty + "fatal: cannot read the model\n", "fatal: cannot read the model"},
        {"an error named before later lines", "error: no such file\nshutting down\n", "error: no such file"},
        {"a tagged error line", "[info] starting\n[x] Error: bad header\n[info] done\n", "[x] Error: bad header"},
        // ffmpeg 5.1 on a 1x1 picture, as its error lines are kept.
        {"ffmpeg's encoder after the audio filter's notes",
         "[Parsed_pan_2] [SWR] Input channel layout has a different number of channels than the number of used "
         "channels, ignoring layout\n[Parsed_pan_2] Pure channel mapping detected: 0 0\n"
         "[libx265] Image size is too small (2x1).\nError initializing output stream 0:0 -- Error while opening "
         "encoder for output stream #0:0 - maybe incorrect parameters such as bit_rate, rate, width or height\n"
         "Conversion failed!\n",
         "[libx265] Image size is too small (2x1)."},
        {"only ffmpeg's summary", "Error opening output files: Invalid argument\n",
         "Error opening output files: Invalid argument"},
        {"nothing said", "\n\n", ""},
        // A logger's prefix before the word, then progress lines.
        {"an error further on in its line",
         "/b/sherpa-onnx/csrc/offline-speaker-diarization-pyannote-impl.cc:Init:88 Error: cannot open model\n"
         "Processing chunk 1/7\nProcessing chunk 2/7\n",
         "/b/sherpa-onnx/csrc/offline-speaker-diarization-pyannote-impl.cc:Init:88 Error: cannot open model"},
        {"a failure said in passing", "loading\nread_header: failed to read the model header\nstep 3\n",
         "read_header: failed to read the model header"},
        {"a fatal note", "[ggml] FATAL model broken\nstep 3\n", "[ggml] FATAL model broken"},
        {"words that only contain the names", "0 errors so far\nunfailed\nterror\nlast words\n", "last words"},
        {"an assertion that failed, without the build's folders",
         "step 1\n/build/ggml/src/ggml.c:1234: GGML_ASSERT(n > 0) failed\nstep 2\n",
         "ggml.c:1234: GGML_ASSERT(n > 0) failed"},
        {"colours, bells and overwritten progress",
         "\x1b[1;31mError:\x1b[0m cannot\x07 open\x01 model\n50 %\r75 %\r\n", "Error: cannot open model"},
    };
    // Each case's description names the failing case in the report.
    for (const auto &c : cases)
        EXPECT_EQ(ToolProcess::reason(c.err), c.reason) << c.what;

    // Run for real: the failure's reason line and its context below it.
    const Captured run = runShell(
        QStringLiteral("i=1; while [ $i -le 3000 ]; do echo \"progress line $i of 3000\" >&2; i=$((i+1)); done; "
                       "echo 'fatal: cannot read the model' >&2; exit 1"));
    // Caught as ToolFailure because reasonLine and told take one.
    std::optional<ToolFailure> failure;
    try {
        valueOf(run.outcome);
    } catch (const ToolFailure &f) {
        failure = f;
    }
    ASSERT_TRUE(failure);
    // reasonLine is the head joined to the reason line alone, without context.
    EXPECT_EQ(ToolProcess::reasonLine(*failure), QStringLiteral("sh (1) : fatal: cannot read the model"));
    EXPECT_EQ(ToolProcess::told(*failure),
              QStringLiteral("sh (1) : fatal: cannot read the model\nprogress line 2996 of 3000\nprogress line 2997 of "
                             "3000\nprogress line 2998 of 3000\nprogress line 2999 of 3000\nprogress line 3000 of 3000"));
}

// The shell kills itself with signal 9, which gives the crash form: the signal number, then the
// error lines.
TEST(ToolProcess, ProgramKilledBySignalIsAFailure)
{
    LanguageGuard english("en");
    const Captured c = runShell(QStringLiteral("echo dying >&2; kill -9 $$"));
    EXPECT_EQ(errorMessage(c), QStringLiteral("sh crashed (signal 9): dying"));
}

namespace {

// Empty when the run succeeded; a CancelledError still propagates.
std::optional<ToolFailure> failureOf(const Captured &c)
{
    try {
        valueOf(c.outcome);
    } catch (const ToolFailure &f) {
        return f;
    }
    return std::nullopt;
}

} // namespace

// A crash says so first: its last line is only where it stopped (often a
// progress line), and a reason said earlier in any line is still found.
TEST(ToolProcess, ACrashIsToldAsOneBeforeItsProgressLines)
{
    LanguageGuard english("en");
    const QString progress = QStringLiteral("i=1; while [ $i -le 7 ]; do echo \"Processing chunk $i/7\" >&2; "
                                            "i=$((i+1)); done; ");
    // A crash with no reason has no colon part (first case). An abort takes the what() line as its
    // reason, leading spaces trimmed, and keeps the terminate line as context. The last two cases
    // print the same text, but one ends in a crash and one in exit 1; both give the same layout
    // with their own head.
    const struct {
        const char *what;
        QString script;
        QString told;
    } cases[] = {
        {"progress, then a segmentation fault", QStringLiteral("echo 'Processing chunk 1/7' >&2; kill -SEGV $$"),
         "sh crashed (signal 11)\nProcessing chunk 1/7"},
        // An abort follows the program's own last words.
        {"an uncaught exception's abort",
         QStringLiteral("echo 'terminate called after throwing an instance of std::out_of_range' >&2; "
                        "echo '  what():  map::at' >&2; kill -ABRT $$"),
         "sh crashed (signal 6): what():  map::at\nterminate called after throwing an instance of std::out_of_range"},
        {"a reason mid-line, progress, then a crash",
         QStringLiteral("echo '/b/x-impl.cc:Init:88 Error: cannot open model' >&2; ") + progress
             + QStringLiteral("kill -SEGV $$"),
         "sh crashed (signal 11): /b/x-impl.cc:Init:88 Error: cannot open model\nProcessing chunk 2/7\nProcessing chunk 3/7\n"
         "Processing chunk 4/7\nProcessing chunk 5/7\nProcessing chunk 6/7\nProcessing chunk 7/7"},
        {"a reason mid-line, then progress, then exit 1",
         QStringLiteral("echo '/b/x-impl.cc:Init:88 Error: cannot open model' >&2; ") + progress
             + QStringLiteral("exit 1"),
         "sh (1): /b/x-impl.cc:Init:88 Error: cannot open model\nProcessing chunk 2/7\nProcessing chunk 3/7\n"
         "Processing chunk 4/7\nProcessing chunk 5/7\nProcessing chunk 6/7\nProcessing chunk 7/7"},
    };
    // Each case runs a real shell, so the signal numbers come from the kill commands in the
    // scripts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ToolFailure> failure = failureOf(runShell(c.script));
        ASSERT_TRUE(failure);
        EXPECT_EQ(ToolProcess::told(*failure), c.told);
    }
}

// Whatever bytes a program prints, what is told holds no control character
// (line feeds between lines aside): no escape, bell, NUL or carriage return.
TEST(ToolProcess, AProgramsGarbageReachesNoMessageAsControlBytes)
{
    LanguageGuard english("en");
    // The output mixes colour escapes, control bytes, a NUL, CR LF, a lone CR, a title escape
    // ended by a bell, and a two-byte sequence before csi. The expected text shows each removed,
    // with CR LF and the lone CR turned into line breaks.
    const QString script = QStringLiteral(
        "printf '\\033[31mred\\033[0m \\001\\002\\007bell\\000nul\\r\\nhalf\\rwhole\\n\\033]0;title\\007tail\\n"
        "\\302\\233csi\\n' >&2; exit 4");
    const std::optional<ToolFailure> failure = failureOf(runShell(script));
    ASSERT_TRUE(failure);
    const QString expected = QStringLiteral("red bellnul\nhalf\nwhole\ntail\ncsi");
    EXPECT_EQ(failure->message(), QStringLiteral("sh (4): ") + expected);
    // csi is the last line and names no error, so it becomes the reason; the other lines follow as
    // context.
    EXPECT_EQ(ToolProcess::told(*failure), QStringLiteral("sh (4): csi\nred bellnul\nhalf\nwhole\ntail"));
    // Every character of the three forms is checked, and the line feed is the only control
    // character allowed.
    for (const QString &said : {failure->message(), ToolProcess::told(*failure),
                                ToolProcess::explain(QStringLiteral("Lead."), *failure)})
        for (const QChar c : said)
            EXPECT_TRUE(c == u'\n' || c.category() != QChar::Other_Control) << int(c.unicode());
}

// The cancel comes from the output callback once the script is ready; even though the program then
// exits 0, the outcome is still CancelledError.
TEST(ToolProcess, CancelledRunThatExitsZeroIsACancellation)
{
    // The program survives the termination request and exits 0 by itself.
    ToolProcess run;
    const QStringList args{QStringLiteral("-c"),
                           QStringLiteral("trap 'exit 0' TERM; echo ready; while :; do sleep 0.05; done")};
    const auto outcome = await(run.run(shell, args, [&run](const QString &line) {
        if (line == QLatin1String("ready"))
            run.cancel();
    }));
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(run.isCancelled());
    EXPECT_THROW(valueOf(outcome), CancelledError);
}

// The first line of output triggers the cancel; exec puts sleep in the shell's place, so the
// cancel has to stop sleep itself.
TEST(ToolProcess, CancelTerminatesALongRun)
{
    ToolProcess run;
    const QStringList args{QStringLiteral("-c"), QStringLiteral("echo ready; exec sleep 60")};
    const auto outcome = await(run.run(shell, args, [&run](const QString &) { run.cancel(); }));
    ASSERT_TRUE(outcome->done);
    EXPECT_THROW(valueOf(outcome), CancelledError);
    EXPECT_FALSE(run.isRunning());
}

// A ToolProcess cancelled before run() throws CancelledError without starting the program, as the
// missing marker file shows.
TEST(ToolProcess, CancelledBeforeTheRunStartsNothing)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    ToolProcess run;
    run.cancel();
    const Captured c = runShell(QStringLiteral("touch '%1'").arg(marker), true, &run);
    EXPECT_THROW(valueOf(c.outcome), CancelledError);
    EXPECT_FALSE(QFile::exists(marker));
}

// cat ends at once and prints nothing, so end is the only output.
TEST(ToolProcess, StandardInputIsEmpty)
{
    const Captured c = runShell(QStringLiteral("cat; echo end"));
    EXPECT_EQ(valueOf(c.outcome).out, QByteArray("end\n"));
}

// The arguments arrive unexpanded: sh becomes $0, and $@ prints $HOME, a b;c and 'q' exactly as
// given.
TEST(ToolProcess, ArgumentsArePassedUnchangedWithoutAShell)
{
    ToolProcess run;
    const QStringList args{QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\""), QStringLiteral("sh"),
                           QStringLiteral("$HOME"), QStringLiteral("a b;c"), QStringLiteral("'q'")};
    const auto outcome = await(run.run(shell, args));
    EXPECT_EQ(valueOf(outcome).out, QByteArray("$HOME|a b;c|'q'|"));
}

// 2500000 bytes of five-byte lines make 500000 lines, and all of them reach the callback. err
// keeps at least errorCap bytes, but not all 2.5 MB.
TEST(ToolProcess, ErrorIsCappedButLinesStillArrive)
{
    // 2.5 MB of "eeee\n" on standard error.
    const Captured c = runShell(QStringLiteral("yes eeee | head -c 2500000 >&2"));
    const ToolOutput out = valueOf(c.outcome);
    EXPECT_GE(out.err.size(), ToolProcess::errorCap);
    EXPECT_LT(out.err.size(), 2'500'000);
    EXPECT_EQ(c.errLines.size(), 500'000);
}

TEST(ToolProcess, RefusesARelativeProgram)
{
    // Names that are not absolute paths are refused with a ToolError naming them, and nothing
    // runs; -rf shows that a name looking like an option is refused too.
    for (const QString &program : {QStringLiteral("-rf"), QStringLiteral("sh"), QStringLiteral("bin/sh")}) {
        ToolProcess run;
        const auto outcome = await(run.run(program, {}));
        try {
            valueOf(outcome);
            ADD_FAILURE() << "ran " << program.toStdString();
        } catch (const ToolError &error) {
            EXPECT_TRUE(error.message().contains(program)) << error.message().toStdString();
        }
        EXPECT_FALSE(run.isRunning());
    }
}

// A missing file and a file without execute permission both fail to start with a ToolError that
// names the path.
TEST(ToolProcess, LaunchFailureNamesTheProgram)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-tool"));
    const QString plain = dir.filePath(QStringLiteral("not-executable"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    for (const QString &program : {missing, plain}) {
        ToolProcess run;
        const auto outcome = await(run.run(program, {}));
        try {
            valueOf(outcome);
            ADD_FAILURE() << "started " << program.toStdString();
        } catch (const ToolError &error) {
            EXPECT_TRUE(error.message().contains(program)) << error.message().toStdString();
        }
    }
}

// The last byte of the first feed starts a character that is not complete yet, so it is held until
// the next feed. The trailing next is likewise held until the CR in the third feed ends it.
TEST(ToolLineBuffer, CharacterCutBetweenChunksArrivesWhole)
{
    ToolLineBuffer buffer;
    EXPECT_TRUE(buffer.feed(QByteArray("caf\xc3")).isEmpty());
    EXPECT_EQ(buffer.feed(QByteArray("\xa9\nnext")), QStringList{QStringLiteral("caf\u00e9")});
    EXPECT_EQ(buffer.feed(QByteArray("\r")), QStringList{"next"});
}

// Bytes that are not valid UTF-8 become U+FFFD in the line.
TEST(ToolLineBuffer, InvalidBytesAreReplaced)
{
    ToolLineBuffer buffer;
    EXPECT_EQ(buffer.feed(QByteArray("a\xff" "b\n")), QStringList{QStringLiteral("a\ufffdb")});
}

namespace {

// Alive and not a zombie waiting to be reaped.
bool running(pid_t pid)
{
    // The state letter follows the command name's closing parenthesis and one space, so it sits at
    // close + 2. The last ')' is searched because a command name may itself contain parentheses. A
    // missing file means the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

} // namespace

// The test program plays the application: started again as a parent with
// PALOMET_TEST_CHILD_PIDFILE, it runs a long program and is killed with
// SIGKILL, which gives it no chance to end its child itself.
TEST(ToolProcess, ProgramEndsWhenTheApplicationIsKilled)
{
    // Child mode, entered when the variable is set: runs a five-minute sleep and writes its pid
    // for the outer copy to read.
    if (const QString pidFile = qEnvironmentVariable("PALOMET_TEST_CHILD_PIDFILE"); !pidFile.isEmpty()) {
        ToolProcess run;
        const QStringList args{QStringLiteral("-c"), QStringLiteral("echo $$ > '%1'; exec sleep 300").arg(pidFile)};
        await(run.run(shell, args), std::chrono::minutes(5));
        return;
    }
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    QProcess parent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PALOMET_TEST_CHILD_PIDFILE"), pidFile);
    parent.setProcessEnvironment(env);
    // Starts this same test binary filtered to this one test, so the new copy takes the child-mode
    // branch above.
    parent.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ToolProcess.ProgramEndsWhenTheApplicationIsKilled")});
    ASSERT_TRUE(parent.waitForStarted());
    pid_t child = 0;
    // Polls for the pid file for up to two minutes; the timer starts on the first pass.
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 120000;) {
        if (!t.isValid())
            t.start();
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly))
            child = file.readAll().trimmed().toInt();
        if (child > 0)
            break;
        QThread::msleep(50);
    }
    ASSERT_GT(child, 0) << "the parent never started its program";
    ASSERT_TRUE(running(child));
    ::kill(pid_t(parent.processId()), SIGKILL);
    // Reaps the killed parent so it does not linger as a zombie.
    parent.waitForFinished();
    QElapsedTimer t;
    t.start();
    // Gives the orphaned program ten seconds to end without any help from its parent.
    while (running(child) && t.elapsed() < 10000)
        QThread::msleep(20);
    const bool outlived = running(child);
    // Kills a survivor, so a failed check does not leave a sleep running for five minutes.
    if (outlived)
        ::kill(child, SIGKILL);
    EXPECT_FALSE(outlived) << "the program outlived the application";
}

// An abort told in French: the head and the cause joined the French way.
TEST(ToolProcess, ACrashToldInFrench)
{
    LanguageGuard french("fr");
    const std::optional<ToolFailure> failure = failureOf(runShell(
        QStringLiteral("echo 'terminate called after throwing an instance of std::out_of_range' >&2; "
                       "echo '  what():  map::at' >&2; kill -ABRT $$")));
    ASSERT_TRUE(failure);
    // reasonLine joins the French crash head and the reason with a space before the colon; the
    // full message starts with that same head.
    EXPECT_EQ(ToolProcess::reasonLine(*failure), QStringLiteral("sh a planté (signal 6) : what():  map::at"));
    EXPECT_TRUE(failure->message().startsWith(QStringLiteral("sh a planté (signal 6) : "))) << failure->message().toStdString();
}
