// A retranscription asked for in the properties sheet, on a working folder
// whose disk is full just when the copy of the current text is written (and
// has room again right after): without that copy the transcript is not
// replaced. The item stays ready with
// the user's corrections, and the cause is told in the interface language.

#include "JobFixture.h"
#include "LanguageGuard.h"
#include "SmallDisk.h"
#include "WidgetParts.h"
#include "model/Json.h"

#include <QMessageBox>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Mode = Pipeline::Mode;

// Writes until the disk takes no more.
void fill(const QString &folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size()) {
    }
    // The last bytes that fit.
    while (filler.write("x", 1) == 1) {
    }
}

class BackupOnAFullDisk : public JobFixture
{
};

TEST_F(BackupOnAFullDisk, TheTranscriptStaysAsCorrected)
{
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        LanguageGuard guard(language);
        const QUuid id = addProcessed();
        // The user's correction, saved.
        store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.transcript->paragraphs[0].words[0].text = QStringLiteral("Hallo"); });
        ASSERT_EQ(store->saveAllAndWait(), QList<QUuid>{});
        const MediaItem before = item(id);

        // The working folder on a small disk of its own, holding what the
        // processing left (the proxy and its marker).
        const QString folder = mediaDir(id);
        QTemporaryDir aside;
        ASSERT_TRUE(copyFiles(folder, aside.path()));
        SmallDisk disk;
        if (!disk.mount(folder, QStringLiteral("size=8m")))
            GTEST_SKIP() << "mounting a small disk needs root";
        ASSERT_TRUE(copyFiles(aside.path(), folder));
        // Without the working audio: the run takes it from the proxy first,
        // then the disk fills up just before the copy.
        ProcessingJob::Options options;
        options.settings = settings.get();
        options.model = [this, folder](const std::optional<QString> &) {
            fill(folder);
            return model;
        };
        auto *filling = new ProcessingJob(pipeline, *store, *toasts, options, &pipeline);
        pipeline.setJobBody([filling](Pipeline::Job j) { return filling->process(j); });
        // Room again once the text is being replaced: a run that went on
        // without the copy would then replace it.
        const QMetaObject::Connection freeing =
            QObject::connect(store.get(), &ProjectStore::mediaChanged, store.get(), [&](const QUuid &, const QUuid &m) {
                if (m == id && item(id).status == MediaStatus::Transcribing)
                    QFile::remove(QDir(folder).filePath(QStringLiteral("filler")));
            });

        script(heard({{" Goodbye", 0.1, 0.6, 0.95}}));
        Properties properties = openProperties(id);
        ASSERT_TRUE(retranscribe(*properties.sheet));
        ASSERT_TRUE(waitIdle());

        const MediaItem after = item(id);
        const QString told = language == QLatin1String("fr")
            ? QStringLiteral("Le texte actuel est gardé tel quel : la copie de sécurité n'a pas pu être écrite : "
                             "disque plein")
            : QStringLiteral("The current text is kept as it is: the safety copy could not be written: disk full");
        EXPECT_EQ(after.status, MediaStatus::Ready);
        EXPECT_EQ(after.errorMessage, std::optional<QString>(told));
        EXPECT_EQ(toasts->message(),
                  std::optional<QString>((language == QLatin1String("fr") ? QStringLiteral("Échec : ")
                                                                           : QStringLiteral("Failed: "))
                                         + told));
        EXPECT_EQ(after.transcript, before.transcript);
        EXPECT_EQ(after.speakers, before.speakers);
        EXPECT_EQ(after.qc, before.qc);
        EXPECT_EQ(filesIn(id, QStringLiteral("transcript-before-")), QStringList{});
        // On disk too, once saved.
        ASSERT_EQ(store->saveAllAndWait(), QList<QUuid>{});
        QFile document(QDir(store->projectFolder(projectId)).filePath(QStringLiteral("project.json")));
        ASSERT_TRUE(document.open(QIODevice::ReadOnly));
        const QByteArray saved = document.readAll();
        EXPECT_TRUE(saved.contains("Hallo"));
        EXPECT_FALSE(saved.contains("Goodbye"));

        QObject::disconnect(freeing);
        pipeline.setJobBody([this](Pipeline::Job j) { return job->process(j); });
        properties = {};
    }
}

// The confirmation names everything a new transcript replaces, the
// speakers' names included, and the copy that is kept.
TEST_F(BackupOnAFullDisk, TheConfirmationSaysWhatIsReplaced)
{
    const QUuid id = addProcessed();
    const struct {
        const char *language;
        const char *text;
    } cases[] = {
        {"fr", "Le texte actuel (corrections, highlights, traduction, noms des locuteurs) sera remplacé par une "
               "nouvelle transcription. Une copie de sécurité du texte actuel est gardée dans le dossier du projet."},
        {"en", "The current text (corrections, highlights, translation, speaker names) will be replaced by a new "
               "transcript. A backup of the current text is kept in the project folder."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard guard(QString::fromLatin1(c.language));
        Properties properties = openProperties(id);
        clickNamed(*properties.sheet, "retranscribe");
        ASSERT_NE(properties.sheet->alert(), nullptr);
        EXPECT_EQ(properties.sheet->alert()->informativeText(), QString::fromUtf8(c.text));
        properties.sheet->alert()->reject();
    }
    EXPECT_TRUE(pipeline.queue().isEmpty());
}

} // namespace
