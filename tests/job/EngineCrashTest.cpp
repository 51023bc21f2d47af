#include "JobFixture.h"
#include "TestMedia.h"
#include "base/L.h"
#include "ui/shell/ProcessingScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

class EngineCrashTest : public JobFixture
{
protected:
    // The damaged model set as the job's model.
    QString damagedModel(const QString &name, const std::function<void(QByteArray &)> &damage, QString &why)
    {
        const QString damaged = JobFixture::damagedModel(name, damage, why);
        if (!damaged.isEmpty())
            model = ActiveModel{damaged, QString()};
        return damaged;
    }
};

// An engine killed by a signal (a damaged model file makes whisper-cli crash)
// fails the item with a message that names the model file and says to
// reinstall it, the tool's own line below.
TEST_F(EngineCrashTest, ATranscriptionEndedByASignalNamesTheModelToReinstall)
{
    QJsonObject crash = heard({{" Hello", 0.1, 0.5, 0.9}});
    crash.insert("exitCode", -9);
    script(crash);
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, MediaStatus::Failed);
    const QString message = m.errorMessage.value_or(QString());
    const QString file = QFileInfo(devModel()).fileName();
    const QStringList lines = message.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << qPrintable(message);
    EXPECT_EQ(lines[0], QStringLiteral("The transcription engine crashed with the model “%1”: this file is probably "
                                       "damaged, reinstall it in Preferences ▸ Transcription models.")
                            .arg(file));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("whisper-cli crashed (signal 9): error: scripted failure for '")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" · ") + QDir::toNativeSeparators(devModel()))) << qPrintable(lines[1]);
}

// A model whisper.cpp cannot load (its header is whole, a tensor inside is
// damaged) fails the item with a sentence in the interface language that
// names the model file and says to reinstall it, whisper's line below.
TEST_F(EngineCrashTest, AModelWhisperCannotLoadNamesTheModelToReinstall)
{
    QString why;
    const QString damaged = damagedModel(
        QStringLiteral("ggml-small-q5_1.bin"),
        [](QByteArray &bytes) {
            const qsizetype tensor = bytes.indexOf("encoder.positional_embedding");
            ASSERT_GT(tensor, 0);
            bytes.replace(tensor, 3, "zzz"); // a tensor whisper.cpp does not know
        },
        why);
    ASSERT_FALSE(HasFatalFailure());
    if (damaged.isEmpty())
        GTEST_SKIP() << why.toStdString();

    for (const char *language : {"en", "fr"}) {
        LanguageGuard lang(QString::fromLatin1(language));
        const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1, QStringLiteral("en"));
        ASSERT_TRUE(waitIdle(300));
        const MediaItem m = item(id);
        ASSERT_EQ(m.status, MediaStatus::Failed);
        const QString message = m.errorMessage.value_or(QString());
        const QStringList lines = message.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << qPrintable(message);
        EXPECT_EQ(lines[0], L::tr(QStringLiteral("Whisper n'a pas pu charger le modèle « ggml-small-q5_1.bin » : ce "
                                                 "fichier est sans doute abîmé, réinstallez-le dans Préférences ▸ "
                                                 "Modèles de transcription."),
                                  QStringLiteral("Whisper couldn't load the model “ggml-small-q5_1.bin”: this file is "
                                                 "probably damaged, reinstall it in Preferences ▸ Transcription "
                                                 "models.")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("whisper-cli (3)") + L::tr(QStringLiteral(" : "), QStringLiteral(": "))
                                        + QStringLiteral("error: failed to initialize whisper context")))
            << qPrintable(lines[1]);
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" · ") + QDir::toNativeSeparators(damaged))) << qPrintable(lines[1]);
    }
}

// whisper.cpp stopped by one of its own checks (a model whose attention heads
// do not divide its width: ggml's GGML_ASSERT aborts the real program, and its
// crash handler prints a backtrace after it): the card's technical line gives
// the program's reason, not the crash handler's last words.
TEST_F(EngineCrashTest, AnAbortedTranscriptionGivesTheProgramsReason)
{
    QString why;
    const QString damaged = damagedModel(
        QStringLiteral("ggml-base.en.bin"),
        [](QByteArray &bytes) {
            // The header's fourth number is the encoder's head count: 3 for a width of 64.
            ASSERT_EQ(bytes.mid(16, 4), QByteArray("\x01\x00\x00\x00", 4));
            bytes.replace(16, 4, QByteArray("\x03\x00\x00\x00", 4));
        },
        why);
    ASSERT_FALSE(HasFatalFailure());
    if (damaged.isEmpty())
        GTEST_SKIP() << why.toStdString();

    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle(300));
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, MediaStatus::Failed);
    ProcessingScreen card(*store, pipeline, projectId, id);
    ASSERT_TRUE(card.isErrorShown());
    const QStringList lines = card.errorText().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << qPrintable(card.errorText());
    EXPECT_EQ(lines[0], QStringLiteral("The transcription engine crashed with the model “ggml-base.en.bin”: this file is "
                                       "probably damaged, reinstall it in Preferences ▸ Transcription models."));
    const QRegularExpression reason(QStringLiteral("^whisper-cli crashed \\(signal 6\\): ggml\\.c:\\d+: "
                                                   "GGML_ASSERT\\(ggml_nelements\\(a\\) == ne0\\*ne1\\*ne2\\) failed · "));
    EXPECT_TRUE(reason.match(lines[1]).hasMatch()) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" · ") + QDir::toNativeSeparators(damaged))) << qPrintable(lines[1]);
}
