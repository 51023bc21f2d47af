// A file that ends early, or breaks in the middle, through the whole job:
// what could be read is transcribed and kept, and the processing card and
// the project's table say how much that is.

#include "CutAudio.h"
#include "CutMedia.h"
#include "JobFixture.h"
#include "MediaKinds.h"
#include "TestMedia.h"
#include "app/StatusText.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/ProjectMediaRow.h"

#include <QDir>
#include <QTest>

using S = MediaStatus;

class ShortReads : public JobFixture
{
};

TEST_F(ShortReads, WhatCouldBeReadIsKeptAndSaidOnTheCardAndInTheTable)
{
    const QString dir = mediaFolder();
    const struct {
        const char *what;
        QString source;
        bool shortRead;
        const char *lead; // how it is told
        const char *rest;
    } cases[] = {
        {"cut at 45 %", CutMedia::cut(dir, CutMedia::Index::First, 45), true, "Incomplete file: ", "."},
        // Its end whole: what it lost, it lost in its middle.
        {"damaged in the middle", CutMedia::damaged(dir), true, "Damaged file: ", ", some passages may be missing."},
        {"whole", CutMedia::whole(dir, CutMedia::Index::First), false, "", ""},
    };
    script(heard(kHello));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QUuid id = addAudio(c.source, 1);
        // The card as the user watches it while the text is being made.
        ProcessingScreen card(*store, pipeline, projectId, id);
        card.resize(900, 700);
        card.show();
        std::optional<std::optional<QString>> whileTranscribing;
        QObject::connect(store.get(), &ProjectStore::mediaChanged, &card, [&](const QUuid &, const QUuid &m) {
            if (m == id && !whileTranscribing && item(id).status == S::Transcribing)
                whileTranscribing = card.shortReadText();
        });
        ASSERT_TRUE(waitIdle(600));
        const MediaItem m = item(id);
        ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
        ASSERT_TRUE(m.transcript); // what was read is transcribed
        ASSERT_TRUE(whileTranscribing);
        ProjectMediaRow row;
        row.display(m, false);
        // One length everywhere: the table's and the quality tab's are the
        // length read.
        EXPECT_EQ(row.durationText(), formatDuration(m.length()));
        ASSERT_TRUE(m.qc);
        EXPECT_EQ(m.qc->totalSeconds, m.length());
        if (!c.shortRead) {
            EXPECT_EQ(m.shortRead, std::nullopt) << m.shortRead->text().toStdString();
            EXPECT_EQ(*whileTranscribing, std::nullopt);
            EXPECT_EQ(card.shortReadText(), std::nullopt);
            EXPECT_EQ(row.shortReadText(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(m.shortRead);
        EXPECT_NEAR(m.shortRead->expectedSeconds, 10.0, 0.05);
        EXPECT_TRUE(m.shortRead->decodingErrors);
        EXPECT_GT(m.shortRead->readSeconds, 1.0);
        // What a damaged middle lost is silence of its length: the file
        // keeps its whole length, and says what happened.
        const bool damaged = QString::fromUtf8(c.lead).startsWith(QLatin1String("Damaged"));
        const QString summary = damaged ? QStringLiteral("FFmpeg reported decoding errors")
                                        : QStringLiteral("only %1 s of 10.0 s could be read")
                                              .arg(m.shortRead->readSeconds, 0, 'f', 1);
        if (damaged) {
            EXPECT_NEAR(m.shortRead->readSeconds, 10.0, 0.1);
            EXPECT_EQ(m.length(), m.info.duration);
        } else {
            EXPECT_LT(m.shortRead->readSeconds, 9.0);
            EXPECT_EQ(m.length(), m.shortRead->readSeconds);
        }
        const QString said = QString::fromUtf8(c.lead) + summary + QString::fromUtf8(c.rest);
        EXPECT_EQ(*whileTranscribing, std::optional<QString>(said));
        EXPECT_EQ(card.shortReadText(), std::optional<QString>(said));
        EXPECT_EQ(row.shortReadText(), std::optional<QString>(summary));
        QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
        card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-short-read.png"));
        row.resize(1100, row.sizeHint().height());
        row.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/project-row-short-read.png"));

        // A retranscription reads the proxy made of that file: still said.
        enqueue(id, Pipeline::Mode::Retranscribe);
        ASSERT_TRUE(waitIdle(600));
        EXPECT_EQ(item(id).status, S::Ready);
        EXPECT_EQ(item(id).shortRead, m.shortRead);
    }
}

// Sound files whose length ffprobe takes from what is there: an Ogg file
// cut short (Opus, Vorbis) says that its end is missing, a cut WAV's header
// how long it was meant to be. Both are told "incomplete", in either
// language, with what was read transcribed and kept.
TEST_F(ShortReads, ACutOggOrWavIsToldIncomplete)
{
    const QString dir = mediaFolder();
    const struct {
        const char *what;
        QString source;
        bool lengthKnown;
    } cases[] = {
        {"Opus cut at 50 %", CutAudio::cut(dir, CutAudio::Kind::Opus, 50), false},
        {"Vorbis cut at 50 %", CutAudio::cut(dir, CutAudio::Kind::Vorbis, 50), false},
        {"WAV cut at 50 %", CutAudio::cut(dir, CutAudio::Kind::Wav, 50), true},
    };
    script(heard(kHello));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QUuid id = addAudio(c.source, 1);
        ASSERT_TRUE(waitIdle(600));
        const MediaItem m = item(id);
        ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
        ASSERT_TRUE(m.transcript);
        ASSERT_TRUE(m.shortRead);
        const double read = m.shortRead->readSeconds;
        EXPECT_GT(read, 0.5);
        EXPECT_LT(read, 9.0);
        const QString english = QString::number(read, 'f', 1);
        const QString french = QString(english).replace(u'.', u',');
        if (c.lengthKnown) {
            EXPECT_EQ(m.shortRead->text(),
                      QStringLiteral("Incomplete file: only %1 s of 10.0 s could be read.").arg(english));
            const LanguageGuard inFrench(QStringLiteral("fr"));
            EXPECT_EQ(m.shortRead->text(),
                      QStringLiteral("Fichier incomplet : seules %1 s sur 10,0 s ont pu être lues.").arg(french));
        } else {
            EXPECT_EQ(m.shortRead->text(),
                      QStringLiteral("Incomplete file: only %1 s could be read, the end of the file is missing.")
                          .arg(english));
            const LanguageGuard inFrench(QStringLiteral("fr"));
            EXPECT_EQ(m.shortRead->text(),
                      QStringLiteral("Fichier incomplet : seules %1 s ont pu être lues, la fin du fichier manque.")
                          .arg(french));
        }
        // Kept in the document as it was told.
        const std::optional<Project> stored = ProjectStore::readProject(QDir::cleanPath(mediaDir(id) + "/../.."));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->media.constLast().shortRead, m.shortRead);
    }
}

// Files that a length header or ffprobe's guess misjudged, through the whole
// job: whole ones pass with their length everywhere, a cut one is told.
TEST_F(ShortReads, AFileIsJudgedByWhatItHoldsNotByWhatItPromises)
{
    const QString dir = mediaFolder();
    const struct {
        const char *kind;
        bool cut;
        double length; // shown everywhere
    } cases[] = {
        {"mp3-vbr", true, 0},         // no length header, cut: told
        {"wav24-pipe", false, 6.0},    // sizes left open, its last packet short
        {"wav-sox-pipe", false, 6.0},  // sox's placeholder size
        {"mkv", false, 11.0},          // the picture outlasts the sound
        {"flac-pipe", false, 6.0},     // no total of samples
        {"mp3-vbr-silence", false, 10.0}, // a bit-rate guess far off
    };
    script(heard(kHello));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString kind = QString::fromLatin1(c.kind);
        const QUuid id = addAudio(c.cut ? MediaKinds::cut(dir, kind, 40) : MediaKinds::whole(dir, kind), 1);
        ASSERT_TRUE(waitIdle(600));
        const MediaItem m = item(id);
        ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
        ASSERT_TRUE(m.transcript);
        ASSERT_TRUE(m.qc);
        ProjectMediaRow row;
        row.display(m, false);
        EXPECT_EQ(row.durationText(), formatDuration(m.length()));
        EXPECT_EQ(m.qc->totalSeconds, m.length());
        if (!c.cut) {
            EXPECT_EQ(m.shortRead, std::nullopt) << m.shortRead->text().toStdString();
            EXPECT_NEAR(m.length(), c.length, 0.15);
            continue;
        }
        ASSERT_TRUE(m.shortRead);
        EXPECT_EQ(m.length(), m.shortRead->readSeconds);
        const QString read = QString::number(m.shortRead->readSeconds, 'f', 1);
        EXPECT_EQ(m.shortRead->text(),
                  QStringLiteral("Incomplete file: only %1 s could be read, the end of the file is missing.").arg(read));
        const LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(m.shortRead->text(),
                  QStringLiteral("Fichier incomplet : seules %1 s ont pu être lues, la fin du fichier manque.")
                      .arg(QString(read).replace(u'.', u',')));
    }
}
