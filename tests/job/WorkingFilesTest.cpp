// The working files of a job: the proxy built beside the text, files left
// cut by a failure, and a full disk.

#include "SmallDisk.h"
#include "JobFixture.h"
#include "Pixels.h"
#include "TestMedia.h"
#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "pipeline/Proxy.h"
#include "pipeline/Wav.h"
#include "app/StatusText.h"
#include "ui/kit/Theme.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/ProjectMediaRow.h"
#include "ui/shell/ProjectScreen.h"
#include "ui/shell/RowButton.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/SidebarRowWidgets.h"
#include "ui/shell/StageView.h"
#include "ui/shell/WindowRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using Mode = Pipeline::Mode;
using S = MediaStatus;

// An ffmpeg on PATH that runs the real one, the proxy's run only once the
// test lets it go.
class WorkingFiles : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        ASSERT_TRUE(m_proxy.install(root->path()));
        // What the item looked like at the moment it became ready.
        QObject::connect(store.get(), &ProjectStore::mediaChanged, store.get(), [this](const QUuid &p, const QUuid &m) {
            const auto media = store->media(p, m);
            if (media && media->status == S::Ready && !readyWithProxy.contains(m))
                readyWithProxy[m] = QFileInfo::exists(QDir(mediaDir(m)).filePath(media->proxyFileName))
                                    && QFileInfo::exists(Proxy::completeMarkerPath(mediaDir(m)));
        });
    }
    void TearDown() override
    {
        openGate();
        JobFixture::TearDown();
        m_proxy.restorePath();
    }
    void openGate() { m_proxy.open(); }

    QHash<QUuid, bool> readyWithProxy;

private:
    HeldProxy m_proxy;
};

TEST_F(WorkingFiles, TextStartsBeforeTheProxyAndReadyWaitsForIt)
{
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::dropFrameMov(mediaFolder()), 1);
    ASSERT_EQ(item(id).proxyFileName, QStringLiteral("proxy.mov"));
    // The proxy cannot start, yet the text comes.
    const bool transcribed = QTest::qWaitFor([&] { return statuses(id).contains(S::Transcribing); }, 180000);
    const QString proxy = QDir(mediaDir(id)).filePath(QStringLiteral("proxy.mov"));
    EXPECT_FALSE(QFileInfo::exists(proxy));
    // Done with the text, the job shows what it waits for.
    if (transcribed) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return item(id).status == S::Proxy; }, 180000));
    }
    EXPECT_NE(item(id).status, S::Ready);
    openGate();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(transcribed);
    const MediaItem m = item(id);
    EXPECT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    EXPECT_EQ(statuses(id), (QList<S>{S::Queued, S::Proxy, S::Transcribing, S::Proxy, S::Ready}));
    EXPECT_TRUE(readyWithProxy.value(id)); // the editor can play it from the first moment
    EXPECT_DOUBLE_EQ(m.progress, 1.0);
    ASSERT_TRUE(m.transcript);
    EXPECT_FALSE(m.transcript->paragraphs.isEmpty());
    EXPECT_EQ(filesIn(id), (QStringList{".proxy-complete", "proxy.mov"}));
    // A playable H.265 copy, read-only.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,height", "-of", "csv=p=0", proxy});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "hevc,180");
    EXPECT_FALSE(QFileInfo(proxy).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// While the proxy is built beside the text, the processing screen and the
// status line show both steps; the proxy's step is ticked only once it is
// whole, and the item keeps no trace of it afterwards.
TEST_F(WorkingFiles, TheProxyBuiltBesideIsShownUntilItIsDone)
{
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::dropFrameMov(mediaFolder()), 1);
    ProcessingScreen screen(*store, pipeline, projectId, id);
    struct Seen {
        MediaStatus status;
        QList<StageState> stages;
        QString line;
    };
    QList<Seen> seen;
    // After the screen's own refresh: what it shows at each change.
    QObject::connect(store.get(), &ProjectStore::mediaChanged, &screen, [&](const QUuid &, const QUuid &m) {
        const auto media = store->media(projectId, m);
        if (!media || media->status == S::Queued)
            return;
        QList<StageState> stages;
        for (int n = 1; n <= stageCount; ++n)
            stages.append(screen.stage(n)->state());
        seen.append({media->status, stages, statusText(*media)});
    });
    // The proxy is held: the text is done and the job waits for it alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses(id).contains(S::Transcribing) && item(id).status == S::Proxy; },
                                180000));
    using St = StageState;
    ASSERT_FALSE(seen.isEmpty());
    bool besideShown = false;
    for (const Seen &s : std::as_const(seen)) {
        EXPECT_NE(s.stages[0], St::Done) << qPrintable(s.line); // never ticked while held
        if (s.status == S::Transcribing) {
            EXPECT_EQ(s.stages.mid(0, 2), (QList<St>{St::Active, St::Active})) << qPrintable(s.line);
            EXPECT_TRUE(s.line.startsWith(QStringLiteral("Transcribing "))) << qPrintable(s.line);
            EXPECT_TRUE(s.line.contains(QStringLiteral(" · proxy "))) << qPrintable(s.line);
            besideShown = true;
        }
    }
    EXPECT_TRUE(besideShown);
    EXPECT_EQ(seen.last().stages, (QList<St>{St::Active, St::Done, St::Done}));
    EXPECT_TRUE(seen.last().line.startsWith(QStringLiteral("Building proxy "))) << qPrintable(seen.last().line);

    openGate();
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    EXPECT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    EXPECT_FALSE(m.proxyBeside);
    EXPECT_TRUE(readyWithProxy.value(id));
}

// A speaker detection that fails beside the text: the transcript still
// comes, all with one speaker, but the card shows the step failed with its
// cause (an amber mark, not the green tick) while the proxy is awaited, and
// once the file is ready both lists say so.
TEST_F(WorkingFiles, AFailedSpeakerDetectionIsShownFailedNotTicked)
{
    // A diarization program that cannot run, first on PATH.
    const QString diarization = root->filePath(QStringLiteral("bin/sherpa-onnx-offline-speaker-diarization"));
    ASSERT_TRUE(writeFile(diarization, "#!/bin/sh\necho 'cannot load model' >&2\nexit 3\n"));
    QFile::setPermissions(diarization, QFile::permissions(diarization) | QFileDevice::ExeOwner);
    const QString cause = QStringLiteral("sherpa-onnx-offline-speaker-diarization (3): cannot load model");

    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::dropFrameMov(mediaFolder())); // speakers detected automatically
    ProcessingScreen card(*store, pipeline, projectId, id);
    card.resize(900, 700);
    card.show();
    // The text is done; the proxy is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses(id).contains(S::Diarizing) && item(id).status == S::Proxy; },
                                180000));
    using St = StageState;
    EXPECT_EQ(card.stage(1)->state(), St::Active);
    EXPECT_EQ(card.stage(2)->state(), St::Done);
    StageView *speakers = card.stage(3);
    EXPECT_EQ(speakers->state(), St::Failed);
    EXPECT_EQ(speakers->noteText(), QStringLiteral("Failed, all the text goes to one speaker: ") + cause);
    EXPECT_FALSE(speakers->isSpinnerShown());
    // As drawn: the step's circle is amber, the transcription's green.
    const auto circle = [](StageView *stage) {
        auto *mark = stage->findChild<StageIndicator *>();
        return mark ? mark->grab().toImage().pixelColor(6, 13) : QColor();
    };
    EXPECT_TRUE(pixels::near(circle(speakers), Theme::orange())) << qPrintable(circle(speakers).name());
    EXPECT_TRUE(pixels::near(circle(card.stage(2)), Theme::success()));
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
    card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-speakers-failed.png"));

    openGate();
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    ASSERT_TRUE(m.transcript && m.qc);
    EXPECT_EQ(m.speakers, (QList<Speaker>{{"S1", "Speaker 1", 0}}));
    EXPECT_EQ(m.qc->speakerDetectionError, std::optional<QString>(cause));
    EXPECT_EQ(speakers->state(), St::Failed);

    // The lists: the sidebar's row under the open project, and the project's table.
    AppModel app(*store, *toasts);
    WindowRegistry windows;
    SourceAvailability sources([](const QString &) { return true; });
    store->setSelectedProjectID(projectId);
    Sidebar sidebar(*store, app, pipeline, *toasts, windows);
    sidebar.resize(260, 500);
    sidebar.show();
    SidebarMediaRow *row = nullptr;
    for (QWidget *widget : sidebar.rowWidgets())
        if (auto *r = qobject_cast<SidebarMediaRow *>(widget))
            row = r;
    ASSERT_TRUE(row);
    const QString told = QStringLiteral("Speaker detection failed: all the text goes to one speaker.\n") + cause;
    EXPECT_EQ(row->warningText(), std::optional<QString>(told));
    EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("speakerWarning"))->isVisible());
    ProjectScreen table(*store, app, pipeline, *toasts, sources, projectId);
    table.resize(1200, 600);
    table.show();
    ASSERT_EQ(table.rows().size(), 1);
    EXPECT_EQ(table.rows()[0]->statusShown(), QStringLiteral("Transcribed · speakers failed"));
    EXPECT_EQ(table.rows()[0]->rowButton()->toolTip(), told);
    sidebar.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/sidebar-speakers-failed.png"));
    table.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/project-speakers-failed.png"));
}

TEST_F(WorkingFiles, CancelWhileTheProxyIsBuiltBesideLeavesNoHalfFile)
{
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::dropFrameMov(mediaFolder()), 1);
    // The text is done; the job waits for the proxy, which is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses(id).contains(S::Transcribing) && item(id).status == S::Proxy; },
                                180000));
    pipeline.cancel(id);
    ASSERT_TRUE(waitIdle(30));
    EXPECT_EQ(item(id).status, S::Proxy); // a cancelled full job writes nothing
    EXPECT_FALSE(item(id).transcript.has_value());
    EXPECT_FALSE(item(id).errorMessage.has_value());
    EXPECT_TRUE(filesIn(id, QStringLiteral("partial-")).isEmpty());
    EXPECT_TRUE(filesIn(id, QStringLiteral("proxy")).isEmpty());
    EXPECT_TRUE(filesIn(id, QStringLiteral(".proxy-complete")).isEmpty());

    // Started again, it ends whole.
    openGate();
    enqueue(id, Mode::Full);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready) << item(id).errorMessage.value_or("").toStdString();
    EXPECT_TRUE(readyWithProxy.value(id));
}

TEST_F(WorkingFiles, ACutWorkingWavIsNotTrusted)
{
    openGate();
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(item(id).status, S::Ready);
    qputenv("PL_KEEP", "");
    const QString wav = QDir(mediaDir(id)).filePath(QStringLiteral("audio16k.wav"));
    // What a failed extraction left: nothing at all, then a file cut short.
    ASSERT_TRUE(writeFile(wav, {}));
    for (int round = 0; round < 2; ++round) {
        enqueue(id, Mode::Retranscribe);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(item(id).status, S::Ready);
        EXPECT_FALSE(item(id).errorMessage.has_value()) << item(id).errorMessage.value_or("").toStdString();
        EXPECT_TRUE(Wav::isWhole(wav));
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(file.size() / 2);
    }
    qunsetenv("PL_KEEP");
}

// A real full disk: the item's working folder on a small tmpfs (root only),
// else a file-size limit set on ffmpeg.
class FullDisk : public WorkingFiles
{
protected:
    void TearDown() override
    {
        m_disk.unmount();
        WorkingFiles::TearDown();
    }
    bool mountSmallDisk(const QString &folder) { return m_disk.mount(folder, QStringLiteral("size=4m")); }

private:
    SmallDisk m_disk;
};

TEST_F(FullDisk, AFailedExtractionLeavesNothingAndTheRetryWorks)
{
    openGate();
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1);
    const QString folder = mediaDir(id);
    // Before the job's first turn: the whole folder lies on the small disk.
    const bool tmpfs = mountSmallDisk(folder);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(item(id).status, S::Ready) << item(id).errorMessage.value_or("").toStdString();
    ASSERT_EQ(filesIn(id), (QStringList{".proxy-complete", "proxy.m4a"}));

    // The disk fills up; the working WAV must be taken from the proxy again.
    const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
    QByteArray limit;
    if (tmpfs) {
        QFile fill(filler);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size()) {
        }
        fill.close();
        QFile::resize(filler, fill.size() - 16 * 1024); // room for a sliver of audio only
    } else {
        // The same cut through a size limit on ffmpeg's files.
        limit = qgetenv("PATH");
        const QString bin = root->filePath(QStringLiteral("limited"));
        ASSERT_TRUE(QDir().mkpath(bin));
        const QString wrapper = QDir(bin).filePath(QStringLiteral("ffmpeg"));
        ASSERT_TRUE(writeFile(wrapper, QStringLiteral("#!/bin/sh\ntrap '' XFSZ\nulimit -f 16\nexec '%1' \"$@\"\n")
                                           .arg(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")))
                                           .toUtf8()));
        QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin) + ':' + limit);
    }
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(waitIdle());
    const QString message = item(id).errorMessage.value_or("");
    EXPECT_FALSE(message.isEmpty());
    if (tmpfs)
        EXPECT_TRUE(message.startsWith(QStringLiteral("The disk holding \"%1\" is full").arg(folder)))
            << message.toStdString();
    else
        EXPECT_TRUE(message.contains(QLatin1String("File too large"))) << message.toStdString();
    // Nothing cut is left to be trusted later.
    EXPECT_TRUE(filesIn(id, QStringLiteral("audio16k")).isEmpty());
    EXPECT_TRUE(filesIn(id, QStringLiteral("partial-")).isEmpty());

    // Space freed: the same request now succeeds.
    if (tmpfs)
        QFile::remove(filler);
    else
        qputenv("PATH", limit);
    enqueue(id, Mode::Retranscribe);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready);
    EXPECT_FALSE(item(id).errorMessage.has_value()) << item(id).errorMessage.value_or("").toStdString();
}
