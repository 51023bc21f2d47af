// A translation engine that is a wrapper script running a pipeline, as the
// real one is, and that stops making progress: once the run is stopped for
// its stall, no program the script started is left running.

#include "WaitFor.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/ToolProcessGroups.h"
#include "translation/ApertiumEngine.h"
#include "translation/TranslationController.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

TEST(StalledTranslation, NothingTheEngineStartedOutlivesTheStop)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("apertium"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // A program that refuses SIGTERM beside the pipeline: it goes at the end
    // of the grace.
    script.write("#!/bin/sh\n"
                 "if [ \"$1\" = -l ]; then printf '  eng-spa\\n'; exit 0; fi\n"
                 "(trap '' TERM; exec sleep 600) &\n"
                 "echo $$ > \"$0.pid\"\n"
                 "cat \"$3\" | sleep 600 | cat\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ApertiumEngine engine({program, dir.path()});
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    ProjectStore store(dir.filePath(QStringLiteral("root")), settings);
    ToastCenter toasts;
    TranslationController controller(store, settings, toasts, engine);
    const QUuid project = store.createProject(QStringLiteral("P")).id;
    MediaItem item;
    item.name = QStringLiteral("interview.wav");
    Transcript t;
    t.language = QStringLiteral("en");
    Paragraph p;
    const auto word = [](const char *text, double start, double end) {
        return Word{QString::fromLatin1(text), start, end, false, std::nullopt};
    };
    p.words = {word("The", 0, 1), word("cat", 1, 2), word("sleeps.", 2, 3)};
    t.paragraphs = {p};
    item.transcript = t;
    store.addMedia(item, project);

    controller.setStallLimit(std::chrono::milliseconds(500));
    controller.start(project, item.id, QStringLiteral("es"));
    pid_t group = 0;
    ASSERT_TRUE(waitFor([&] {
        QFile file(program + QStringLiteral(".pid"));
        if (file.open(QIODevice::ReadOnly))
            group = pid_t(file.readAll().trimmed().toInt());
        return group > 0 && ProcessGroups::members(group).size() >= 4;
    }));
    ASSERT_TRUE(waitFor([&] { return !controller.isRunning(); }));
    ASSERT_TRUE(controller.error());

    EXPECT_TRUE(waitFor([&] { return !ProcessGroups::shared().isEnding(group); }));
    const QList<pid_t> left = ProcessGroups::members(group);
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    EXPECT_EQ(left, QList<pid_t>{});
}
