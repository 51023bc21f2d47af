#include "Dialogue.h"
#include "JobFixture.h"
#include "pipeline/Engines.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using Mode = Pipeline::Mode;
using S = MediaStatus;

namespace {

QList<Word> allWords(const MediaItem &m)
{
    QList<Word> out;
    for (const Paragraph &p : m.transcript.value_or(Transcript{}).paragraphs)
        out += p.words;
    return out;
}

QSet<QString> speakersUsed(const MediaItem &m)
{
    QSet<QString> ids;
    for (const Paragraph &p : m.transcript.value_or(Transcript{}).paragraphs)
        ids.insert(p.speakerID);
    return ids;
}

} // namespace

// The whole road of an imported recording, without windows, on the
// development build's stand-in engines (real recognition, no script).
class EndToEnd : public JobFixture
{
};

TEST_F(EndToEnd, DialogueFromImportToEditedTranscript)
{
    const QString source = Dialogue::make(mediaFolder());
    // The stand-in cannot tell espeak-ng's English from other languages:
    // the language is chosen, as a user of the stand-in must.
    const QUuid id = addAudio(source, 0, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle(240));
    MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    EXPECT_EQ(statusesBesideProxy(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Diarizing, S::Ready}));
    const QDir dir(mediaDir(id));
    EXPECT_TRUE(dir.exists(QStringLiteral("proxy.m4a")));
    EXPECT_TRUE(dir.exists(QStringLiteral(".proxy-complete")));

    // Timed words in source time, some of them words of the dialogue.
    const QList<Word> words = allWords(m);
    ASSERT_GE(words.size(), 8);
    double previous = 0;
    for (const Word &w : words) {
        EXPECT_GE(w.start, previous);
        EXPECT_LE(w.start, w.end);
        EXPECT_LE(w.end, m.info.duration + 0.05);
        previous = w.start;
    }
    const QStringList said = Dialogue::vocabulary();
    int recognised = 0;
    for (const Word &w : words)
        recognised += said.contains(w.text.toLower().remove(QRegularExpression(QStringLiteral("[^a-z]")))) ? 1 : 0;
    EXPECT_GE(recognised, 4);
    EXPECT_EQ(m.speakers.size(), 2);
    EXPECT_EQ(speakersUsed(m).size(), 2);
    ASSERT_TRUE(m.qc.has_value());
    EXPECT_GE(m.qc->speechRegions, 2);
    EXPECT_LT(m.qc->speechSeconds, m.qc->totalSeconds);
    EXPECT_FALSE(m.qc->languageDetected.has_value());
    EXPECT_EQ(m.transcript->language, "en");
    EXPECT_EQ(m.qc->transcriptionEngine, std::optional<QString>("stand-in"));
    // The real detector where set-up installed its model, else the stand-in.
    EXPECT_EQ(m.qc->speechEngine, std::optional<QString>(Engines::speechDetector().program.label));
    // Clearly spoken English is not removed for low confidence.
    for (const QCItem &removed : m.qc->removed)
        EXPECT_NE(removed.reason, QStringLiteral("lowconf")) << removed.text.toStdString();

    // The user names the second voice; a new speaker detection keeps it on that voice.
    const QString second = m.transcript->paragraphs.last().speakerID;
    store->mutateMedia(projectId, id, false, [&](MediaItem &item) {
        for (Speaker &s : item.speakers)
            if (s.id == second)
                s.name = QStringLiteral("Paul");
    });
    clearStatuses(id);
    enqueue(id, Mode::Speakers);
    ASSERT_TRUE(waitIdle(120));
    m = item(id);
    EXPECT_EQ(statuses(id), (QList<S>{S::Ready, S::Queued, S::Proxy, S::Diarizing, S::Ready}));
    EXPECT_EQ(allWords(m), words);
    EXPECT_EQ(m.speakerName(m.transcript->paragraphs.last().speakerID), "Paul");

    // A retranscription keeps one copy of what it replaces.
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(waitIdle(240));
    EXPECT_EQ(item(id).status, S::Ready);
    EXPECT_EQ(filesIn(id, QStringLiteral("transcript-before-")).size(), 1);

    // A source that went away fails a re-run that needs it, and the item stays usable.
    QFile::remove(dir.filePath(QStringLiteral(".proxy-complete")));
    store->mutateMedia(projectId, id, false,
                       [&](MediaItem &item) { item.sourcePath = root->filePath(QStringLiteral("unplugged.wav")); });
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(waitIdle(60));
    m = item(id);
    EXPECT_EQ(m.status, S::Ready);
    EXPECT_TRUE(m.transcript.has_value());
    EXPECT_TRUE(m.errorMessage.value_or("").startsWith("The source file can't be found"));
    EXPECT_EQ(toasts->message(), std::optional<QString>("Failed: " + m.errorMessage.value_or("")));
}

// French speech, language "auto": the stand-in does not pass it off as
// English; the job fails with its message and stores no transcript.
TEST_F(EndToEnd, FrenchSpeechFailsWithTheStandInsMessage)
{
    const QString source = QDir(mediaFolder()).filePath(QStringLiteral("francais.wav"));
    if (!QFileInfo::exists(source))
        TestMedia::run(QStringLiteral("espeak-ng"),
                       {QStringLiteral("-v"), QStringLiteral("fr"), QStringLiteral("-w"), source,
                        QStringLiteral("Bonjour et merci d'avoir accepté cet entretien. Pouvez-vous nous parler "
                                       "de votre enfance à Marseille ?")});
    const QUuid id = addAudio(source, 1, QStringLiteral("auto"));
    ASSERT_TRUE(waitIdle(240));
    const MediaItem m = item(id);
    EXPECT_EQ(m.status, S::Failed);
    EXPECT_TRUE(m.errorMessage.value_or("").contains(QLatin1String("recognises English only")))
        << m.errorMessage.value_or("").toStdString();
    EXPECT_FALSE(m.transcript.has_value());
}
