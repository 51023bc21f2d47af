#include "ChildProgram.h"
#include "EditorOnFilm.h"
#include "SoundRecorder.h"
#include "SoundServer.h"

#include "ui/editor/TranscriptTextView.h"

#include <QMediaDevices>

#include <gtest/gtest.h>

// Every play has its sound from its first picture, however long the window
// sat idle before it: after the file opened (at once, 5 s and 15 s later)
// and after a pause. The sound goes to a sound server's null sink, whose
// monitor is recorded: the seconds of tone heard are the seconds played.
namespace {

struct SoundFilm {
    const char *name;
    FrameRate rate;
    const char *start;
};

const SoundFilm kSoundFilms[] = {
    {"25", {25, 1, false}, "10:00:00:00"},
    {"29_97DF", {30000, 1001, true}, "10:00:00;00"},
};

const int kIdleSeconds[] = {0, 5, 15};
constexpr double kPlaySeconds = 2.5;
// Sound heard may fall short of the seconds played by the server's own
// latency and a few frames; an opening lost is seconds.
constexpr double kShortBy = 0.3;
constexpr int kSoundWaitMs = 10 * numberedproxy::kWaitMs;

const char *const kServerVariable = "PALOMET_SOUND_TEST_SERVER";

} // namespace

TEST(SoundOfEveryPlay, FromTheFirstPictureAfterAnyWait)
{
    SoundServer server;
    if (!server.start())
        GTEST_SKIP() << "no sound server to play to: " << server.failure().toStdString();
    for (const SoundFilm &f : kSoundFilms)
        if (numberedproxy::shared(f.rate, QString::fromLatin1(f.start)).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
    runTestInAProgram(QStringLiteral("SoundOfEveryPlay.DISABLED_InTheEditor"),
                      {{QStringLiteral("PULSE_SERVER"), server.address()},
                       {QString::fromLatin1(kServerVariable), server.address()}});
}

TEST(SoundOfEveryPlay, DISABLED_InTheEditor)
{
    const QString address = qEnvironmentVariable(kServerVariable);
    ASSERT_FALSE(address.isEmpty());
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty());
    SoundRecorder recorder;
    ASSERT_TRUE(recorder.start(address)) << recorder.failure().toStdString();

    for (const SoundFilm &f : kSoundFilms) {
        const QString film = numberedproxy::shared(f.rate, QString::fromLatin1(f.start));
        ASSERT_FALSE(film.isEmpty());
        for (const int idle : kIdleSeconds) {
            const std::string cell = std::string(f.name) + ", Space " + std::to_string(idle) + " s after opening";
            EditorOnFilm editor;
            MediaItem item = numberedproxy::readyItem(film, f.rate, QString::fromLatin1(f.start));
            EditorOnFilm::giveOneWord(item);
            ASSERT_NO_FATAL_FAILURE(editor.open(item, film));
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor.player()->pictureAspect() > 0; }, kSoundWaitMs));
            editor.screen->textView()->setFocus();
            PlayerController *player = editor.player();
            // The window sits idle: this wait is the condition itself.
            QTest::qWait(idle * 1000);

            // Two plays: the first after the idle time, the second after a pause.
            for (int run = 0; run < 2; ++run) {
                const std::string what = cell + (run == 0 ? ", first play" : ", play after a pause");
                if (run == 1)
                    QTest::qWait(1500);
                const double from = player->time();
                const qint64 heardBefore = recorder.soundBlocks();
                QTest::keyClick(editor.screen->textView(), Qt::Key_Space);
                ASSERT_TRUE(QTest::qWaitFor([&] { return player->time() >= from + kPlaySeconds || !player->isPlaying(); },
                                            kSoundWaitMs))
                    << what;
                ASSERT_TRUE(player->isPlaying()) << what << ": stopped at " << player->time();
                QTest::keyClick(editor.screen->textView(), Qt::Key_Space);
                ASSERT_FALSE(player->isPlaying()) << what;
                const double played = player->time() - from;
                // What the server still held reaches the monitor.
                ASSERT_TRUE(recorder.recordOn(1.0)) << what;
                const double heard = recorder.soundSecondsSince(heardBefore);
                EXPECT_GE(heard, played - kShortBy) << what << ": " << played << " s played";
                EXPECT_LE(heard, played + kShortBy) << what << ": " << played << " s played";
            }
            editor.close();
        }
    }
}
