// The application's own road to the speaker stand-in: its self-test, run as a
// user runs it, on an interview of two men whose voices differ in pitch, with
// speakers left to automatic detection.

#include "PrivateEnvironment.h"
#include "StandinRun.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

TEST(AutomaticSpeakers, SelfTestGivesEachTurnOfTwoVoicesItsSpeaker)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString wav = interview({"en-us", {"-p", "40"}}, {"en-us", {"-p", "60"}}).wav;
    ASSERT_FALSE(wav.isEmpty());

    for (const char *name : {"root", "config", "data", "cache", "runtime", "work"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(name)));
    QFile::setPermissions(QDir(dir.path()).filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = privateEnvironment(dir.path());
    // The transcription stand-in cannot tell espeak-ng's English by itself.
    env.insert(QStringLiteral("PL_STANDIN_LANGUAGE"), QStringLiteral("en"));
    QProcess palomet;
    palomet.setProcessEnvironment(env);
    palomet.setStandardInputFile(QProcess::nullDevice());
    palomet.start(QStringLiteral(PALOMET_EXE),
                  {QStringLiteral("--selftest"), wav, QDir(dir.path()).filePath(QStringLiteral("work"))});
    ASSERT_TRUE(palomet.waitForFinished(600000));
    const QString out = QString::fromUtf8(palomet.readAllStandardOutput());
    ASSERT_EQ(palomet.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(palomet.exitCode(), 0) << qPrintable(out) << qPrintable(palomet.readAllStandardError());

    // Speaker names in the interface's language; every paragraph's speaker by
    // its number, one paragraph a turn.
    static const QRegularExpression speakersLine(
        QStringLiteral("^speakers: \\[\"(Speaker|Locuteur) 1\", \"(Speaker|Locuteur) 2\"\\] language: en$"));
    static const QRegularExpression paragraphLine(QStringLiteral("^  \\[[0-9:;]+\\] (?:Speaker|Locuteur) (\\d+): "));
    bool named = false;
    QList<int> speakers;
    for (const QString &line : out.split(u'\n')) {
        named = named || speakersLine.match(line).hasMatch();
        const QRegularExpressionMatch m = paragraphLine.match(line);
        if (m.hasMatch())
            speakers.append(m.captured(1).toInt());
    }
    EXPECT_TRUE(named) << qPrintable(out);
    EXPECT_EQ(speakers, (QList<int>{1, 2, 1, 2, 1, 2, 1, 2})) << qPrintable(out);
}
