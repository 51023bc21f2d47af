// The self-test's second series retranscribes its file; on a data disk that
// is full just when the copy of the current text is written, the
// retranscription does not replace the text and the run fails, naming the
// cause in the interface language.

#include "PrivateEnvironment.h"
#include "SmallDisk.h"
#include "TestMedia.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the whisper stand-in hears in the whole file (one piece: speech
// detection is off), spread over both voices.
QString writeScript(const QString &path)
{
    QJsonArray tokens;
    for (int i = 0; i < 16; ++i)
        tokens.append(QJsonObject{{"text", i % 4 == 3 ? QStringLiteral(" mot.") : QStringLiteral(" mot")},
                                  {"start", 0.2 + 0.9 * i},
                                  {"end", 0.6 + 0.9 * i},
                                  {"p", 0.95}});
    const QJsonObject entry{{"language", "fr"},
                            {"languageProbability", 0.97},
                            {"segments", QJsonArray{QJsonObject{{"tokens", tokens}}}}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(QJsonObject{{"*", entry}}).toJson());
    return path;
}

// ffmpeg behind a wrapper that, each time the working audio is taken from
// the proxy, asks the test ("ask-<pid>") and, when told "fill", fills the
// data disk once the audio is written.
void writeWrapper(const QString &bin, const QString &talk, const QString &root)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QDir().mkpath(bin);
    QFile file(QDir(bin).filePath(QStringLiteral("ffmpeg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\n"
                              "case \"$*\" in *proxy.*audio16k.wav*)\n"
                              "  touch '%1/ask-'$$\n"
                              "  while [ ! -e '%1/answer-'$$ ]; do sleep 0.05; done\n"
                              "  '%2' \"$@\"; status=$?\n"
                              "  if grep -q fill '%1/answer-'$$; then cat /dev/zero > '%3/filler' 2>/dev/null; fi\n"
                              "  exit $status;;\n"
                              "esac\n"
                              "exec '%2' \"$@\"\n")
                   .arg(talk, real, root)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SelfTestOnAFullDisk, ARetranscriptionWithoutItsCopyFailsTheRunAndSaysWhy)
{
    const struct {
        const char *language;
        const char *cause;
    } cases[] = {
        {"fr", "Le texte actuel est gardé tel quel : la copie de sécurité n'a pas pu être écrite : disque plein"},
        {"en", "The current text is kept as it is: the safety copy could not be written: disk full"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QTemporaryDir dir;
        for (const char *name : {"root", "config/Palomet", "data", "cache", "runtime", "work", "talk"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(name)));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString root = dir.filePath(QStringLiteral("root"));
        SmallDisk disk;
        if (!disk.mount(root, QStringLiteral("size=64m")))
            GTEST_SKIP() << "mounting a small disk needs root";
        // Speech detection off: once the working audio is there, the copy
        // is the next file the retranscription writes.
        QFile config(dir.filePath(QStringLiteral("config/Palomet/Palomet.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[General]\nqcEnabled=false\nuiLanguage=%1\n").arg(QLatin1String(c.language)).toUtf8());
        config.close();
        const QString talk = dir.filePath(QStringLiteral("talk"));
        writeWrapper(dir.filePath(QStringLiteral("bin")), talk, root);

        QProcessEnvironment env = privateEnvironment(dir.path());
        env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("PL_V03"), QString());
        env.insert(QStringLiteral("PL_STANDIN_SCRIPT"), writeScript(dir.filePath(QStringLiteral("heard.json"))));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setStandardInputFile(QProcess::nullDevice());
        run.start(QStringLiteral(PALOMET_EXE),
                  {QStringLiteral("--selftest"), TestMedia::interview(TestMedia::sharedDir()), dir.filePath(QStringLiteral("work"))});
        ASSERT_TRUE(run.waitForStarted());
        // The working audio taken from the proxy for the speaker detection
        // fits; the one of the retranscription, asked for once the speaker
        // detection's check is printed, fills the disk.
        QByteArray out;
        // The limit only catches a hang: the run is then stopped as a user
        // would stop it, so that nothing of it keeps the small disk busy.
        const QDeadlineTimer limit(10 * 60 * 1000);
        while (run.state() == QProcess::Running && !limit.hasExpired()) {
            run.waitForReadyRead(50);
            out += run.readAllStandardOutput();
            for (const QString &ask : QDir(talk).entryList({QStringLiteral("ask-*")}, QDir::Files)) {
                QFile answer(QDir(talk).filePath(QStringLiteral("answer-") + ask.mid(4)));
                if (answer.exists())
                    continue;
                ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
                answer.write(out.contains("speaker detection afterwards") ? "fill" : "plain");
            }
        }
        if (run.state() == QProcess::Running) {
            run.terminate();
            run.waitForFinished(120000);
            ADD_FAILURE() << "the self-test did not end";
        }
        out += run.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        EXPECT_EQ(run.exitCode(), 1) << qPrintable(text);
        const QStringList lines = text.trimmed().split(u'\n');
        EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^  \u2714 speaker detection afterwards: "))).isEmpty())
            << qPrintable(text);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^SELFTEST FAILED: check failed: retranscription done \\(\\d+ words, "
                                                      "quality report present\\): ")
                                       + QRegularExpression::escape(QString::fromUtf8(c.cause)) + u'$')
                        .match(lines.constLast())
                        .hasMatch())
            << qPrintable(text);
        // The text before the retranscription is the one kept.
        EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^  \u2714 retranscription done"))).isEmpty());
    }
}

} // namespace
