// Programs that start programs of their own (a script running a pipeline, as
// the translation engine's wrapper is) end whole: after a cancel, after a
// failure and when the application quits, no process of the program's group
// is left, the ones that refuse SIGTERM included.

#include "Await.h"
#include "PrivateEnvironment.h"
#include "ReadyInterview.h"
#include "Shell.h"
#include "WaitFor.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/ToolProcessGroups.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// A pipeline in the background, a program that ignores SIGTERM, then a
// pipeline in the foreground: the shapes a wrapper script takes.
const QString pipelineScript = QStringLiteral("sleep 600 | cat &\n"
                                              "(trap '' TERM; exec sleep 600) &\n"
                                              "echo ready $$\n"
                                              "cat /dev/zero | sleep 600\n");

// Waits until the group has ended (ended at once when it never began to),
// then says which of its processes are still alive, and kills those.
QList<pid_t> survivors(pid_t group)
{
    EXPECT_TRUE(waitFor([group] { return !ProcessGroups::shared().isEnding(group); }));
    const QList<pid_t> left = ProcessGroups::members(group);
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    return left;
}

} // namespace

TEST(ProcessGroups, ACancelEndsEveryProgramTheRunStarted)
{
    ToolProcess run;
    pid_t group = 0; // the shell's number names its group
    QCoro::Task<ToolOutput> task = run.run(shell, {QStringLiteral("-c"), pipelineScript}, [&](const QString &line) {
        if (line.startsWith(QLatin1String("ready ")))
            group = pid_t(line.mid(6).toInt());
    });
    // The shell and the five programs it started, all in the group.
    ASSERT_TRUE(waitFor([&] { return group > 0 && ProcessGroups::members(group).size() >= 6; }))
        << ProcessGroups::members(group).size();
    run.cancel();
    const auto outcome = await(std::move(task));
    EXPECT_THROW(valueOf(outcome), CancelledError);
    EXPECT_EQ(survivors(group), QList<pid_t>{});
}

// A program that fails leaves nothing behind either; one that succeeds,
// whatever it left in the background, neither.
TEST(ProcessGroups, AFailedOrFinishedRunLeavesNothingBehind)
{
    for (const int status : {3, 0}) {
        SCOPED_TRACE(status);
        ToolProcess run;
        const QString script =
            QStringLiteral("sleep 600 | cat &\n(trap '' TERM; exec sleep 600) &\necho $$\nexit %1").arg(status);
        pid_t group = 0;
        const auto outcome = await(run.run(shell, {QStringLiteral("-c"), script}, [&](const QString &line) {
            group = pid_t(line.toInt());
        }));
        ASSERT_TRUE(outcome->done);
        if (status != 0)
            EXPECT_THROW(valueOf(outcome), ToolError);
        else
            valueOf(outcome);
        ASSERT_GT(group, 0);
        EXPECT_EQ(survivors(group), QList<pid_t>{});
    }
}

// The application quits while its translation engine, a wrapper script that
// runs a pipeline, is at work: nothing the script started outlives it.
TEST(ProcessGroups, QuittingEndsTheTranslationEnginesPipeline)
{
    QTemporaryDir dir;
    for (const char *name : {"root", "config", "data", "cache", "runtime", "bin"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::fromLatin1(name))));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    addReadyInterview(dir.filePath(QStringLiteral("root")));
    const QString pidFile = dir.filePath(QStringLiteral("engine.pid"));
    QFile engine(dir.filePath(QStringLiteral("bin/apertium")));
    ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
    engine.write(QStringLiteral("#!/bin/sh\n"
                                "if [ \"$1\" = -l ]; then printf '  eng-spa\\n'; exit 0; fi\n"
                                "(trap '' TERM; exec sleep 600) &\n"
                                "echo $$ > '%1'\n"
                                "cat \"$3\" | sleep 600 | cat\n")
                     .arg(pidFile)
                     .toUtf8());
    engine.close();
    engine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = privateEnvironment(dir.path());
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("PL_SCREEN"), QStringLiteral("editor"));
    env.insert(QStringLiteral("PL_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
    env.insert(QStringLiteral("PL_TRANSLATE"), QStringLiteral("es"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardInputFile(QProcess::nullDevice());
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForStarted());
    pid_t group = 0;
    ASSERT_TRUE(waitFor([&] {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly))
            group = pid_t(file.readAll().trimmed().toInt());
        return group > 0 && ProcessGroups::members(group).size() >= 4;
    })) << app.readAllStandardError().toStdString();

    app.terminate(); // SIGTERM: the clean quit of a logout
    ASSERT_TRUE(app.waitForFinished(180000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
    // Nothing to wait for: the application ended them before it went.
    const QList<pid_t> left = ProcessGroups::members(group);
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    EXPECT_EQ(left, QList<pid_t>{});
}
