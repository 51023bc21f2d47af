// Sound-only files: the text does not wait for the AAC proxy, and a failed
// job leaves behind only the working audio a retry reads.

#include "JobFixture.h"
#include "TestMedia.h"
#include "app/StatusText.h"
#include "pipeline/Proxy.h"
#include "pipeline/SpeechDetection.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/StageView.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Mode = Pipeline::Mode;
using S = MediaStatus;
using St = StageState;

namespace {

QString probeStreams(const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of",
                                            "csv=p=0", file});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace

// The real ffmpeg first on PATH, its proxy runs held until the test lets
// them go (the working WAV's run is not held).
class AudioFiles : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        ASSERT_TRUE(m_proxy.install(root->path()));
    }
    void TearDown() override
    {
        openGate();
        JobFixture::TearDown();
        m_proxy.restorePath();
    }
    void openGate() { m_proxy.open(); }

    // The real whisper-cli's model, cut short as an interrupted copy leaves
    // it; empty (with `why`) where whisper.cpp was not built.
    QString cutModel(QString &why)
    {
        return damagedModel(QStringLiteral("ggml-cut.bin"), [](QByteArray &bytes) { bytes.truncate(bytes.size() / 2); },
                            why);
    }

private:
    HeldProxy m_proxy;
};

// While the AAC proxy cannot even start, the recording is transcribed and its
// speakers detected; the card and the status line show both steps, and the
// item is ready, with its proxy, only once the proxy is whole.
TEST_F(AudioFiles, TheTranscriptDoesNotWaitForTheAacProxy)
{
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::voice(mediaFolder())); // speakers detected beside the text
    ASSERT_EQ(item(id).proxyFileName, QStringLiteral("proxy.m4a"));
    ProcessingScreen card(*store, pipeline, projectId, id);
    card.resize(900, 700);
    card.show();
    const QString proxy = QDir(mediaDir(id)).filePath(QStringLiteral("proxy.m4a"));
    QStringList lines;
    QObject::connect(store.get(), &ProjectStore::mediaChanged, &card, [&](const QUuid &, const QUuid &m) {
        if (const auto media = store->media(projectId, m); media && media->status == S::Transcribing) {
            lines.append(statusText(*media));
            EXPECT_EQ(card.stage(1)->state(), St::Active);
            EXPECT_EQ(card.stage(2)->state(), St::Active);
            EXPECT_FALSE(QFileInfo::exists(proxy));
            if (lines.size() == 1) {
                QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
                card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-audio-text-beside-proxy.png"));
            }
        }
    });

    // The text is done and the job waits for the proxy alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return statuses(id).contains(S::Diarizing) && item(id).status == S::Proxy; }, 120000))
        << "statuses seen: " << statuses(id).size();
    EXPECT_EQ(statuses(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Diarizing, S::Proxy}));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : std::as_const(lines))
        EXPECT_TRUE(line.startsWith(QStringLiteral("Transcribing ")) && line.contains(QStringLiteral(" · proxy ")))
            << qPrintable(line);
    const MediaItem waiting = item(id);
    ASSERT_TRUE(waiting.proxyBeside);
    EXPECT_TRUE(waiting.proxyBeside->textDone);
    EXPECT_FALSE(waiting.transcript); // stored with "ready", once playable
    EXPECT_FALSE(QFileInfo::exists(proxy));
    EXPECT_EQ(card.stage(1)->state(), St::Active);
    EXPECT_EQ(card.stage(1)->titleText(), QStringLiteral("AAC audio proxy"));
    EXPECT_EQ(card.stage(2)->state(), St::Done);
    EXPECT_EQ(card.stage(3)->state(), St::Done);
    card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-audio-proxy-beside.png"));

    bool readyWithProxy = false;
    QObject::connect(store.get(), &ProjectStore::mediaChanged, &card, [&](const QUuid &, const QUuid &m) {
        if (const auto media = store->media(projectId, m); media && media->status == S::Ready)
            readyWithProxy = QFileInfo::exists(proxy) && QFileInfo::exists(Proxy::completeMarkerPath(mediaDir(id)));
    });
    openGate();
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    EXPECT_EQ(statuses(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Diarizing, S::Proxy, S::Ready}));
    EXPECT_TRUE(readyWithProxy);
    EXPECT_FALSE(m.proxyBeside);
    EXPECT_DOUBLE_EQ(m.progress, 1.0);
    EXPECT_EQ(wordTexts(m), (QStringList{"Hello", "there."}));
    // The proxy's rules hold: AAC alone, read-only, marked complete; the working audio is gone.
    EXPECT_EQ(probeStreams(proxy), QStringLiteral("aac,audio"));
    EXPECT_FALSE(QFileInfo(proxy).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup
                                                   | QFileDevice::WriteOther));
    EXPECT_EQ(filesIn(id), (QStringList{".proxy-complete", "proxy.m4a"}));
}

// The real whisper-cli cannot load its model: the job fails once its proxy
// is whole. The speech WAV and pieces are made again by any later job and
// go; the working WAV stays beside the complete proxy, and the retry reads it
// instead of taking it from the proxy again. A failed re-run of the ready
// file keeps the same rule.
TEST_F(AudioFiles, AFailedTranscriptionKeepsOnlyTheWorkingWavTheRetryReads)
{
    openGate();
    QString why;
    const QString cut = cutModel(why);
    if (cut.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const std::optional<ActiveModel> good = model;
    model = ActiveModel{cut, QString()};

    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle(300));
    MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Failed);
    EXPECT_TRUE(m.errorMessage.value_or("").contains(QLatin1String("whisper-cli ("))) << m.errorMessage->toStdString();
    EXPECT_EQ(filesIn(id), (QStringList{".proxy-complete", "audio16k.wav", "proxy.m4a"}));

    // Retried with a model that loads: no proxy step, the kept WAV is read.
    model = good;
    clearStatuses(id);
    enqueue(id, Mode::Full);
    ASSERT_TRUE(waitIdle());
    m = item(id);
    ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    // Queued again, it says it waits, not the old error.
    EXPECT_EQ(statuses(id), (QList<S>{S::Failed, S::Queued, S::Transcribing, S::Ready}));
    EXPECT_EQ(wordTexts(m), (QStringList{"Hello", "there."}));
    EXPECT_EQ(filesIn(id), (QStringList{".proxy-complete", "proxy.m4a"}));

    // A retranscription that fails: the file stays ready with its text.
    model = ActiveModel{cut, QString()};
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(waitIdle(300));
    m = item(id);
    EXPECT_EQ(m.status, S::Ready);
    EXPECT_TRUE(m.errorMessage.has_value());
    EXPECT_EQ(wordTexts(m), (QStringList{"Hello", "there."}));
    const QStringList left = filesIn(id);
    EXPECT_FALSE(left.contains(QStringLiteral("speech16k.wav")));
    EXPECT_FALSE(left.contains(QStringLiteral("pieces")));
    EXPECT_TRUE(left.contains(QStringLiteral("audio16k.wav")));
}

// The proxy of a one-pixel picture fails in ffmpeg after the text is done:
// no proxy was completed, so a retry takes its working WAV from the source
// again, and nothing of the working audio is left behind.
TEST_F(AudioFiles, AFailedProxyLeavesNoWorkingAudio)
{
    openGate();
    // Named apart from the one-pixel film of the encoder's reason: made
    // otherwise, it shares the program's media folder.
    const QString source = QDir(mediaFolder()).filePath(QStringLiteral("one-pixel-png.mov"));
    if (!QFileInfo::exists(source)) {
        QProcess make;
        make.start(QStringLiteral("ffmpeg"),
                   {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=black:s=16x16:r=25", "-i",
                    TestMedia::voice(mediaFolder()), "-vf", "scale=1:1", "-shortest", "-c:v", "png", "-pix_fmt",
                    "rgb24", "-c:a", "pcm_s16le", source});
        ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    }
    script(heard(kHello));
    const QUuid id = addAudio(source, 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle(300));
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Failed);
    EXPECT_TRUE(statuses(id).contains(S::Transcribing)); // the text was done beside it
    EXPECT_TRUE(m.errorMessage.value_or("").startsWith(QStringLiteral("Couldn't make the proxy of this file.\nffmpeg (")))
        << m.errorMessage.value_or("").toStdString();
    EXPECT_EQ(filesIn(id), QStringList{});

    // Retried, it fails the same way and again leaves nothing.
    enqueue(id, Mode::Full);
    ASSERT_TRUE(waitIdle(300));
    EXPECT_EQ(item(id).status, S::Failed);
    EXPECT_EQ(filesIn(id), QStringList{});
}

// What a failed job leaves, by what a retry would read.
TEST(FailedJobFiles, OnlyAWholeWavBesideACompleteProxyStays)
{
    const QByteArray keep = qgetenv("PL_KEEP");
    const bool kept = qEnvironmentVariableIsSet("PL_KEEP");
    struct Case {
        const char *what;
        bool marker, cutWav, keepAll;
        QStringList left;
    };
    const QStringList all{".proxy-complete", "audio16k.wav", "pieces", "proxy.m4a", "speech16k.wav"};
    const QList<Case> cases{
        {"complete proxy", true, false, false, {".proxy-complete", "audio16k.wav", "proxy.m4a"}},
        {"complete proxy, cut WAV", true, true, false, {".proxy-complete", "proxy.m4a"}},
        {"no complete proxy", false, false, false, {"proxy.m4a"}},
        {"PL_KEEP", true, false, true, all},
        {"PL_KEEP, no complete proxy", false, false, true, all.mid(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QDir d(dir.path());
        const std::vector<qint16> samples(16000, 1000);
        QualityControl::writeSpeechWav(samples, {{0, 1}}, d.filePath(QStringLiteral("audio16k.wav")));
        QualityControl::writeSpeechWav(samples, {{0, 1}}, d.filePath(QStringLiteral("speech16k.wav")));
        if (c.cutWav)
            QFile::resize(d.filePath(QStringLiteral("audio16k.wav")), 1000);
        ASSERT_TRUE(d.mkpath(QStringLiteral("pieces")));
        ASSERT_TRUE(writeFile(d.filePath(QStringLiteral("pieces/piece00000.wav")), "x"));
        ASSERT_TRUE(writeFile(d.filePath(QStringLiteral("proxy.m4a")), "x"));
        if (c.marker) {
            ASSERT_TRUE(writeFile(Proxy::completeMarkerPath(dir.path()), {}));
        }
        if (c.keepAll)
            qputenv("PL_KEEP", "");
        else
            qunsetenv("PL_KEEP");
        ProcessingJob::cleanupAfterFailure(dir.path());
        EXPECT_EQ(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), c.left);
    }
    if (kept)
        qputenv("PL_KEEP", keep);
    else
        qunsetenv("PL_KEEP");
}
