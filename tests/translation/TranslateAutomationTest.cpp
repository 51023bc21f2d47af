// PL_TRANSLATE through the real application: the line it prints and the
// status it ends with.

#include "PrivateEnvironment.h"
#include "ReadyInterview.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A translation that fails makes the run fail: the error is printed and the
// status is not 0; one that works prints OK and ends with 0.
TEST(TranslateAutomation, ExitStatusTellsTheOutcome)
{
    const bool spanish = QFileInfo::exists(s("/usr/share/apertium/modes/eng-spa.mode"));
    const struct {
        const char *target;
        int status;
        const char *line;
    } cases[] = {
        {"ja", 1, "TRANSLATION ERROR: Cette paire de langues n'est pas prise en charge"},
        {"es", 0, "TRANSLATION OK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        if (!spanish && c.status == 0)
            continue;
        QTemporaryDir dir;
        for (const char *name : {"root", "config", "data", "cache", "runtime"})
            ASSERT_TRUE(QDir().mkpath(dir.filePath(s(name))));
        QFile::setPermissions(dir.filePath(s("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        addReadyInterview(dir.filePath(s("root")));

        QProcessEnvironment env = privateEnvironment(dir.path());
        env.insert(s("PL_SCREEN"), s("editor"));
        env.insert(s("PL_SNAPSHOT"), dir.filePath(s("shot.png")));
        env.insert(s("PL_TRANSLATE"), s(c.target));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setStandardInputFile(QProcess::nullDevice());
        app.start(s(PALOMET_EXE), {});
        ASSERT_TRUE(app.waitForFinished(600000)) << "still running";
        ASSERT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        EXPECT_EQ(out.toStdString(), std::string(c.line) + "\n");
        EXPECT_EQ(app.exitCode(), c.status);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(s("shot.png")))) << "the windows are still saved";
    }
}
