#include "app/StatusText.h"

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
    for (const auto &c : cases)
        EXPECT_EQ(formatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ProgressPercent, TruncatesTowardZero)
{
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
    const struct {
        MediaStatus status;
        double progress;
        const char *fr;
        const char *en;
    } cases[] = {
        {MediaStatus::Queued, 0.5, "En attente", "Queued"},
        {MediaStatus::Proxy, 0.426, "Création du proxy 42 %", "Building proxy 42 %"},
        {MediaStatus::Transcribing, 0.999, "Transcription 99 %", "Transcribing 99 %"},
        {MediaStatus::Transcribing, 0, "Transcription 0 %", "Transcribing 0 %"},
        {MediaStatus::Diarizing, 0.5, "Détection des locuteurs", "Detecting speakers"},
        {MediaStatus::Ready, 1, "Prêt", "Ready"},
        {MediaStatus::Failed, 0.3, "Erreur", "Error"},
    };
    for (const auto &c : cases) {
        MediaItem m;
        m.status = c.status;
        m.progress = c.progress;
        {
            LanguageGuard fr(QStringLiteral("fr"));
            EXPECT_EQ(statusText(m), QString::fromUtf8(c.fr));
        }
        LanguageGuard en(QStringLiteral("en"));
        EXPECT_EQ(statusText(m), QString::fromUtf8(c.en));
    }
}

TEST(StageState, FollowsTheStatus)
{
    using S = StageState;
    const struct {
        MediaStatus status;
        S stages[3];
    } cases[] = {
        {MediaStatus::Queued, {S::Pending, S::Pending, S::Pending}},
        {MediaStatus::Proxy, {S::Active, S::Pending, S::Pending}},
        {MediaStatus::Transcribing, {S::Done, S::Active, S::Pending}},
        {MediaStatus::Diarizing, {S::Done, S::Done, S::Active}},
        {MediaStatus::Ready, {S::Done, S::Done, S::Done}},
        {MediaStatus::Failed, {S::Pending, S::Pending, S::Pending}},
    };
    for (const auto &c : cases)
        for (int stage = 1; stage <= stageCount; ++stage)
            EXPECT_EQ(stageState(stage, c.status), c.stages[stage - 1])
                << "status " << static_cast<int>(c.status) << " stage " << stage;
}

TEST(MediaSummary, JoinsCodecDurationTimecodeAndRate)
{
    LanguageGuard en(QStringLiteral("en"));
    MediaItem m = ScreensFixture::media(QStringLiteral("a.mov"), MediaStatus::Proxy);
    EXPECT_EQ(mediaSummary(m), QStringLiteral("H.264 · 1:06:40 · TC 10:00:00:00 · 25 fps"));
    m.startTimecode.clear();
    EXPECT_EQ(mediaSummary(m), QStringLiteral("H.264 · 1:06:40 · TC  · 25 fps"));
    const MediaItem audio = ScreensFixture::media(QStringLiteral("a.wav"), MediaStatus::Proxy, false);
    EXPECT_TRUE(mediaSummary(audio).startsWith(QStringLiteral("Audio only · ")));
}
