/*
 * Runs the application's --selftest as a separate process on the test voice and checks its
 * standard output. The process gets a private environment whose settings choose a scripted French
 * model. The output must show that both real engines ran and that the scripted words came back for
 * one speaker. The test is skipped unless both the real transcription program and the real
 * detector are available.
 */
#include "PrivateEnvironment.h"
#include "RealEngines.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The application's self-test with the real detector and the real
// whisper-cli, its model a scripted French one chosen in the settings as a
// user would after installing it: the run is whisper.cpp's from end to end.
TEST(ScriptedSelfTest, RunsOnTheRealProgramsToSelftestOk)
{
    for (const QString &why : {RealEngines::missing(), RealEngines::missingDetector()})
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    QString why;
    // The scripted model says a fixed French script, the four words checked on the transcript line
    // at the end.
    const QString model = RealEngines::scriptedModel(QStringLiteral("fr"), &why);
    ASSERT_FALSE(model.isEmpty()) << why.toStdString();

    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    // One temporary tree holds the settings, the models folder and the work folder, so the run
    // reads none of this machine's own settings.
    for (const char *name : {"root/Models", "config/Palomet", "data", "cache", "runtime", "work"})
        QDir().mkpath(path(name));
    QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::copy(model, path("root/Models/scripted-fr.bin")));
    QFile conf(path("config/Palomet/Palomet.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // The model is named by its file name in the Models folder, and the interface is set to
    // English so the lines below match.
    conf.write("[General]\nwhisperModel=scripted-fr.bin\nuiLanguage=en\n");
    conf.close();

    QProcess palomet;
    palomet.setProcessEnvironment(privateEnvironment(dir.path()));
    palomet.setStandardInputFile(QProcess::nullDevice());
    palomet.start(QStringLiteral(PALOMET_EXE),
                  {QStringLiteral("--selftest"), TestMedia::voice(TestMedia::sharedDir()), path("work")});
    // The limit is fifteen minutes, because the whole pipeline runs on the real programs.
    ASSERT_TRUE(palomet.waitForFinished(900000)) << "the self-test did not end";
    const QStringList lines = QString::fromUtf8(palomet.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Standard output and standard error together, attached to every failure message.
    const std::string shown = lines.join(u'\n').toStdString() + "\n" + palomet.readAllStandardError().toStdString();
    ASSERT_FALSE(lines.isEmpty()) << shown;
    EXPECT_EQ(lines.last(), QStringLiteral("SELFTEST OK")) << shown;
    EXPECT_EQ(palomet.exitCode(), 0) << shown;
    EXPECT_TRUE(lines.contains(QStringLiteral("engines: transcription whisper.cpp 1.9.3, speech detection "
                                              "whisper.cpp 1.9.3, speakers stand-in")))
        << shown;
    EXPECT_TRUE(lines.contains(QStringLiteral("speakers: [\"Speaker 1\"] language: fr"))) << shown;
    const auto qc = std::find_if(lines.cbegin(), lines.cend(),
                                 [](const QString &l) { return l.startsWith(QLatin1String("QC: speech ")); });
    ASSERT_NE(qc, lines.cend()) << shown;
    // The scripted model reports French with certainty, one speech region and no uncertain word.
    EXPECT_TRUE(qc->endsWith(QLatin1String("in 1 regions; language fr (p=1.00); uncertain words 0"))) << shown;
    // Some transcript line starts within the first ten seconds and holds the scripted words for
    // the single speaker.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) {
        return l.startsWith(QLatin1String("  [00:00:0")) && l.endsWith(QLatin1String("] Speaker 1: witness1 saw1 two1 people1"));
    })) << shown;
}

} // namespace
