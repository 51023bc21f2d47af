/*
 * Table tests of the functions that turn a media item into user-facing status: duration text,
 * truncated progress percent, the status line in French and English, and the three processing
 * stages with their state, progress, title and note. Cases build MediaItem values directly, or
 * through ScreensFixture::media for the summary and title tests, and switch language with
 * LanguageGuard. ProxyBeside carries the proxy's progress beside the text steps: a flag that lets
 * the proxy stand alone, and an optional speaker detection error. The last test follows a speaker
 * detection failure from the waiting item into its QC report.
 */
#include "app/StatusText.h"
#include "base/L.h"

#include "ScreensFixture.h"

#include <cmath>
#include <limits>

TEST(FormatDuration, RoundsHalfAwayAndSwitchesToHoursAtAnHour)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0:00"},         {0.49, "0:00"},      {0.5, "0:01"},       {59.4, "0:59"},
        {59.5, "1:00"},      {3599.4, "59:59"},   {3599.5, "1:00:00"}, {3600, "1:00:00"},
        {4000, "1:06:40"},   {36000, "10:00:00"}, {360000, "100:00:00"},
        {std::nan(""), "--:--"}, {std::numeric_limits<double>::infinity(), "--:--"},
    };
    // Halves round away from zero (0.5 gives 0:01, 59.5 gives 1:00), and 3599.5 rounds to 3600,
    // which takes the hour form. Hours have no upper width (100:00:00), and NaN or infinity give
    // "--:--".
    for (const auto &c : cases)
        EXPECT_EQ(formatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ProgressPercent, TruncatesTowardZero)
{
    // 0.426 gives 42, not 43: truncation. Negative values and NaN give 0, and 1e300 must still
    // give a positive value.
    EXPECT_EQ(progressPercent(0.426), 42);
    EXPECT_EQ(progressPercent(0.999), 99);
    EXPECT_EQ(progressPercent(1.0), 100);
    EXPECT_EQ(progressPercent(0.0), 0);
    EXPECT_EQ(progressPercent(-0.005), 0);
    EXPECT_EQ(progressPercent(std::nan("")), 0);
    EXPECT_GT(progressPercent(1e300), 0); // clamped, never undefined
}

TEST(StatusText, EveryStatusInBothLanguages)
{
    const std::optional<ProxyBeside> none;
    const struct {
        MediaStatus status;
        double progress;
        std::optional<ProxyBeside> beside;
        const char *fr;
        const char *en;
        // Defaults to false; only the last two cases set it.
        bool preparingAudio = false;
    } cases[] = {
        {MediaStatus::Queued, 0.5, none, "En attente", "Queued"},
        {MediaStatus::Proxy, 0.426, none, "Création du proxy 42 %", "Building proxy 42 %"},
        {MediaStatus::Transcribing, 0.999, none, "Transcription 99 %", "Transcribing 99 %"},
        {MediaStatus::Transcribing, 0, none, "Transcription 0 %", "Transcribing 0 %"},
        {MediaStatus::Diarizing, 0.5, none, "Détection des locuteurs", "Detecting speakers"},
        {MediaStatus::Ready, 1, none, "Prêt", "Ready"},
        {MediaStatus::Failed, 0.3, none, "Erreur", "Error"},
        // Both running steps, the proxy beside the text.
        {MediaStatus::Transcribing, 0.94, ProxyBeside{0.625, false}, "Transcription 94 % · proxy 62 %",
         "Transcribing 94 % · proxy 62 %"},
        {MediaStatus::Diarizing, 0, ProxyBeside{0.9, false}, "Détection des locuteurs · proxy 90 %",
         "Detecting speakers · proxy 90 %"},
        // The text done, the proxy alone.
        {MediaStatus::Proxy, 0.9, ProxyBeside{0.9, true}, "Création du proxy 90 %", "Building proxy 90 %"},
        // The working audio taken from a proxy already whole.
        {MediaStatus::Proxy, 0, none, "Préparation de l'audio", "Preparing the audio", true},
        {MediaStatus::Transcribing, 0.5, none, "Transcription 50 %", "Transcribing 50 %", true},
    };
    for (const auto &c : cases) {
        MediaItem m;
        m.status = c.status;
        m.progress = c.progress;
        m.proxyBeside = c.beside;
        m.preparingAudio = c.preparingAudio;
        {
            LanguageGuard fr(QStringLiteral("fr"));
            EXPECT_EQ(statusText(m), QString::fromUtf8(c.fr));
        }
        LanguageGuard en(QStringLiteral("en"));
        EXPECT_EQ(statusText(m), QString::fromUtf8(c.en));
    }
}

TEST(StageState, FollowsTheStatusAndTheProxyBesideIt)
{
    using S = StageState;
    const std::optional<ProxyBeside> none;
    const struct {
        MediaStatus status;
        double progress;
        std::optional<ProxyBeside> beside;
        S stages[3];
        // Stage 1 shows the beside-proxy's progress when present, otherwise the item's; stage 2
        // always shows the item's progress.
        double proxyProgress; // what stage 1 shows
    } cases[] = {
        {MediaStatus::Queued, 0, none, {S::Pending, S::Pending, S::Pending}, 0},
        {MediaStatus::Proxy, 0.4, none, {S::Active, S::Pending, S::Pending}, 0.4},
        {MediaStatus::Transcribing, 0.3, none, {S::Done, S::Active, S::Pending}, 0.3},
        {MediaStatus::Diarizing, 0, none, {S::Done, S::Done, S::Active}, 0},
        {MediaStatus::Ready, 1, none, {S::Done, S::Done, S::Done}, 1},
        {MediaStatus::Failed, 0.3, none, {S::Pending, S::Pending, S::Pending}, 0.3},
        // The proxy is ticked only once it is whole.
        {MediaStatus::Transcribing, 0.3, ProxyBeside{0.6, false}, {S::Active, S::Active, S::Pending}, 0.6},
        {MediaStatus::Diarizing, 0, ProxyBeside{0.7, false}, {S::Active, S::Done, S::Active}, 0.7},
        {MediaStatus::Proxy, 0.9, ProxyBeside{0.9, true}, {S::Active, S::Done, S::Done}, 0.9},
        {MediaStatus::Failed, 0.3, ProxyBeside{0.7, false}, {S::Pending, S::Pending, S::Pending}, 0.7},
    };
    for (const auto &c : cases) {
        MediaItem m;
        m.status = c.status;
        m.progress = c.progress;
        m.proxyBeside = c.beside;
        for (int stage = 1; stage <= stageCount; ++stage)
            EXPECT_EQ(stageState(stage, m), c.stages[stage - 1])
                << "status " << static_cast<int>(c.status) << " stage " << stage;
        EXPECT_DOUBLE_EQ(stageProgress(1, m), c.proxyProgress) << static_cast<int>(c.status);
        EXPECT_DOUBLE_EQ(stageProgress(2, m), c.progress);
    }
}

TEST(MediaSummary, JoinsCodecDurationTimecodeAndRate)
{
    LanguageGuard en(QStringLiteral("en"));
    // The fixture's media gives H.264, 4000 seconds (1:06:40), timecode 10:00:00:00 and 25 fps.
    MediaItem m = ScreensFixture::media(QStringLiteral("a.mov"), MediaStatus::Proxy);
    EXPECT_EQ(mediaSummary(m), QStringLiteral("H.264 · 1:06:40 · TC 10:00:00:00 · 25 fps"));
    m.startTimecode.clear();
    EXPECT_EQ(mediaSummary(m), QStringLiteral("H.264 · 1:06:40 · TC  · 25 fps"));
    const MediaItem audio = ScreensFixture::media(QStringLiteral("a.wav"), MediaStatus::Proxy, false);
    EXPECT_TRUE(mediaSummary(audio).startsWith(QStringLiteral("Audio only · ")));
    // The rate in the interface's number format.
    LanguageGuard fr(QStringLiteral("fr"));
    // 30000/1001 drop-frame shows as "29,97 i/s DF" under French, with a decimal comma.
    m.rate = FrameRate{30000, 1001, true};
    EXPECT_TRUE(mediaSummary(m).endsWith(QStringLiteral(" · 29,97 i/s DF"))) << mediaSummary(m).toStdString();
}

// The proxy's step says what is built: a picture's H.265 copy at its real height, or the sound
// alone as AAC (an audio file's proxy is "proxy.m4a", with no picture).
TEST(StageTitle, TheProxyStepSaysWhatIsBuilt)
{
    // A 1080-high picture gets a 720p proxy, a 576-high one stays 576p, and an unknown height
    // drops the resolution from the title.
    MediaItem video = ScreensFixture::media(QStringLiteral("a.mov"), MediaStatus::Proxy);
    video.info.height = 1080;
    MediaItem dv = video;
    dv.info.height = 576;
    MediaItem unknown = video;
    unknown.info.height.reset();
    const MediaItem audio = ScreensFixture::media(QStringLiteral("a.wav"), MediaStatus::Proxy, false);
    const struct {
        const char *language;
        const MediaItem &media;
        const char *title;
    } cases[] = {
        {"fr", video, "Copie proxy H.265 720p + audio AAC (timecode conservé)"},
        {"en", video, "H.265 720p proxy + AAC audio (timecode kept)"},
        {"fr", dv, "Copie proxy H.265 576p + audio AAC (timecode conservé)"},
        {"en", dv, "H.265 576p proxy + AAC audio (timecode kept)"},
        {"en", unknown, "H.265 proxy + AAC audio (timecode kept)"},
        {"fr", audio, "Copie proxy audio AAC"},
        {"en", audio, "AAC audio proxy"},
    };
    for (const auto &c : cases) {
        LanguageGuard lang(QString::fromLatin1(c.language));
        EXPECT_EQ(stageTitle(1, c.media), QString::fromUtf8(c.title));
        // The stage 3 title is the same for every item, video or audio.
        EXPECT_EQ(stageTitle(3, c.media), L::tr(QStringLiteral("Détection automatique des locuteurs"),
                                                QStringLiteral("Automatic speaker detection")));
    }
}

// Speaker detection that failed beside the text is over, but failed: never
// ticked, with its cause, whether the proxy is still awaited or the item is
// ready. The transcript came all the same.
TEST(StageState, AFailedSpeakerDetectionIsFailedNeverDone)
{
    using S = StageState;
    // The cause has two lines: stage notes keep the first, and speakerFailureText appends it whole
    // after its sentence.
    const QString cause = QStringLiteral("sherpa-onnx-offline-speaker-diarization (3): cannot load model\nsecond line");
    MediaItem waiting;
    waiting.status = MediaStatus::Proxy;
    waiting.progress = 0.9;
    // While the proxy is still awaited, the error travels in ProxyBeside; once ready, it is in the
    // QC report.
    waiting.proxyBeside = ProxyBeside{0.9, true, cause};
    MediaItem ready;
    ready.status = MediaStatus::Ready;
    ready.progress = 1;
    ready.qc = QCReport{};
    ready.qc->speakerDetectionError = cause;
    for (const MediaItem &m : {waiting, ready}) {
        // Stage 2 is done either way: the transcript was produced.
        EXPECT_EQ(stageState(2, m), S::Done);
        EXPECT_EQ(stageState(3, m), S::Failed);
        EXPECT_EQ(speakerFailure(m), std::optional<QString>(cause));
        EXPECT_TRUE(stageNote(2, m).isEmpty());
        {
            LanguageGuard fr(QStringLiteral("fr"));
            EXPECT_EQ(stageNote(3, m), QStringLiteral("Échec, tout le texte va à un seul locuteur : "
                                                      "sherpa-onnx-offline-speaker-diarization (3): cannot load model"));
            EXPECT_EQ(speakerFailureText(m),
                      QStringLiteral("La détection des locuteurs a échoué : tout le texte va à un seul locuteur.\n") + cause);
        }
        LanguageGuard en(QStringLiteral("en"));
        EXPECT_EQ(stageNote(3, m), QStringLiteral("Failed, all the text goes to one speaker: "
                                                  "sherpa-onnx-offline-speaker-diarization (3): cannot load model"));
        EXPECT_EQ(speakerFailureText(m), QStringLiteral("Speaker detection failed: all the text goes to one speaker.\n") + cause);
    }
    // Stage 1 stays active while the proxy is awaited and is done once the item is ready.
    EXPECT_EQ(stageState(1, waiting), S::Active);
    EXPECT_EQ(stageState(1, ready), S::Done);

    // Gone from view where it does not hold: a speaker detection that worked,
    // a new job on the item, a failed item.
    MediaItem fine = ready;
    fine.qc->speakerDetectionError.reset();
    MediaItem again = ready;
    // A new job makes stage 3 pending again even though the QC report still holds the error.
    again.status = MediaStatus::Transcribing;
    MediaItem failed = ready;
    failed.status = MediaStatus::Failed;
    MediaItem held = waiting;
    // The proxy is still awaited but no error is held, so stage 3 is done.
    held.proxyBeside->speakerError.reset();
    EXPECT_EQ(stageState(3, fine), S::Done);
    EXPECT_EQ(stageState(3, again), S::Pending);
    EXPECT_EQ(stageState(3, failed), S::Pending);
    EXPECT_EQ(stageState(3, held), S::Done);
    for (const MediaItem &m : {fine, again, failed, held}) {
        EXPECT_FALSE(speakerFailure(m));
        EXPECT_TRUE(stageNote(3, m).isEmpty());
        EXPECT_TRUE(speakerFailureText(m).isEmpty());
    }
}
