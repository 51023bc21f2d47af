/*
 * Each film is played in the editor by a child program running the disabled test, which the two
 * outer tests hand to runTestInAProgram with their own environment. The child learns from
 * kEndServerVariable whether it has sound, and if so records the server's monitor. For each film
 * and each click on the position slider, it presses Space in the transcript view, waits for the
 * play to stop, and then checks the pictures seen, the rate changes, the end position, the label,
 * the slider and the sound heard. The films are shared, so each is made once however many tests
 * ask for it.
 */
#include "ChildProgram.h"
#include "EditorOnFilm.h"
#include "SoundRecorder.h"
#include "SoundServer.h"

#include "model/FrameTimes.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/TranscriptTextView.h"

#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Films whose sound runs on past their pictures, played in the editor from
// the opening, from a place before the last picture and from places past
// it: the sound plays on with the last picture held, and the play ends once,
// where the sound ends; nothing plays after it (no tail heard twice, no
// picture shown again), and the position, the slider and the picture agree.
// With a sound server (its monitor recorded) and without one.
namespace {

struct LongSoundFilm {
    const char *name;
    FrameRate rate;
    const char *start;
    // Lengths in seconds; in every entry the sound runs longer than the pictures.
    double pictures, sound;
};

const LongSoundFilm kLongSoundFilms[] = {
    {"25, sound 4 s longer", {25, 1, false}, "10:00:00:00", 4, 8},
    {"29.97 DF, sound 1 s longer", {30000, 1001, true}, "10:00:00;00", 4, 5},
    {"29.97 DF, sound 4 s longer", {30000, 1001, true}, "10:00:00;00", 4, 8},
};

// Where the slider is clicked before Space, as shares of its length.
const double kLongSoundClicks[] = {0.0, 0.3, 0.6, 0.9};

// Four times NumberedProxy's per-move wait, 120 s, since one play here can last up to 8 s of sound
// on a loaded machine.
constexpr int kEndWaitMs = 4 * numberedproxy::kWaitMs;
// Seconds of recorded sound allowed either side of what the play should have given.
constexpr double kHeardSlack = 0.35;
// Passes the sound server's address to the child program; an empty value means the child runs
// without sound.
const char *const kEndServerVariable = "PALOMET_END_TEST_SERVER";

QString longSoundFilm(const LongSoundFilm &f)
{
    // Pictures last f.pictures seconds and sound f.sound; shared() keys on both, so each film is
    // made once per program.
    return numberedproxy::shared(f.rate, QString::fromLatin1(f.start), false, f.pictures, f.sound);
}

// False as soon as one film comes back empty, which shared() gives only when ffmpeg is missing.
bool makeLongSoundFilms()
{
    for (const LongSoundFilm &f : kLongSoundFilms)
        if (longSoundFilm(f).isEmpty())
            return false;
    return true;
}

} // namespace

TEST(LongSoundEnds, WithASoundServer)
{
    SoundServer server;
    if (!server.start())
        GTEST_SKIP() << "no sound server to play to: " << server.failure().toStdString();
    if (!makeLongSoundFilms())
        GTEST_SKIP() << "ffmpeg is not installed";
    // PULSE_SERVER points the child at the test's server, and the second variable tells it to
    // record that server.
    runTestInAProgram(QStringLiteral("LongSoundEnds.DISABLED_InTheEditor"),
                      {{QStringLiteral("PULSE_SERVER"), server.address()},
                       {QString::fromLatin1(kEndServerVariable), server.address()}});
}

TEST(LongSoundEnds, WithoutAnySoundOutput)
{
    if (!makeLongSoundFilms())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir nowhere;
    // PULSE_SERVER names a socket in an empty folder, so the child finds no sound output at all.
    runTestInAProgram(QStringLiteral("LongSoundEnds.DISABLED_InTheEditor"),
                      {{QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("none"))},
                       {QString::fromLatin1(kEndServerVariable), QString()}});
}

TEST(LongSoundEnds, DISABLED_InTheEditor)
{
    const QString address = qEnvironmentVariable(kEndServerVariable);
    const bool withSound = !address.isEmpty();
    // The child's sound outputs must match the variant it was started for; otherwise the checks
    // below would test the wrong case.
    ASSERT_EQ(!QMediaDevices::audioOutputs().isEmpty(), withSound);
    SoundRecorder recorder;
    if (withSound) {
        ASSERT_TRUE(recorder.start(address)) << recorder.failure().toStdString();
    }

    for (const LongSoundFilm &f : kLongSoundFilms) {
        const QString film = longSoundFilm(f);
        ASSERT_FALSE(film.isEmpty());
        EditorOnFilm editor;
        MediaItem item = numberedproxy::readyItem(film, f.rate, QString::fromLatin1(f.start), f.sound);
        EditorOnFilm::giveOneWord(item);
        ASSERT_NO_FATAL_FAILURE(editor.open(item, film));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.player()->pictureAspect() > 0; }, kEndWaitMs));
        editor.screen->textView()->setFocus();
        PlayerController *player = editor.player();
        // Timecodes are turned into picture counts from the film's start, so named() gives the
        // label's picture within the film.
        const qint64 startFrames = Timecode::frames(QString::fromLatin1(f.start), f.rate).value_or(0);
        const auto named = [&] {
            const std::optional<qint64> n = Timecode::frames(editor.label(), f.rate);
            return n ? *n - startFrames : -1;
        };
        const auto shown = [&] { return numberedproxy::numberOf(editor.surface->frame()); };
        // The picture still on show as the pictures end; the 1e-6 keeps it from the picture that
        // would begin exactly at f.pictures.
        const qint64 lastPicture = FrameTimes::frameAt(f.rate, f.pictures - 1e-6);
        ASSERT_TRUE(player->lastPosition());
        const double end = *player->lastPosition();
        // The end is where the sound ends, not the pictures: e.g. 8 s for a 4 s film with 8 s of
        // sound.
        EXPECT_NEAR(end, f.sound, 0.05) << f.name;
        PictureSlider *slider = editor.screen->sidePanel()->picture()->positionSlider();

        for (const double share : kLongSoundClicks) {
            const std::string what = std::string(f.name) + ", from " + std::to_string(int(share * 100)) + " %"
                                     + (withSound ? ", with sound" : ", without sound");
            // Keeps 5 px clear of each end: share 0 clicks at x = 5, and 0.3 on a 210 px slider at
            // 65.
            const int x = int(5 + share * (slider->width() - 10));
            QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
            const double from = player->time();
            // The click only seeks, so the player must be showing a numbered picture and still be
            // paused before Space.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown() >= 0 && !player->isPlaying(); }, kEndWaitMs)) << what;

            // The pictures shown during the play never go back, and the
            // engines met never play again once the play has ended.
            int highest = -1;
            bool back = false;
            QMetaObject::Connection pictures =
                QObject::connect(editor.surface->sink(), &QVideoSink::videoFrameChanged, [&](const QVideoFrame &v) {
                    const int n = numberedproxy::numberOf(v);
                    if (n < 0)
                        return;
                    // Once set, back stays set; black or frameless pictures (n < 0) were skipped
                    // above.
                    back = back || n < highest;
                    highest = std::max(highest, n);
                });
            QSignalSpy rates(player, &PlayerController::rateChanged);
            // Taken before Space, so the sound heard counts only this play.
            const qint64 heardBefore = recorder.soundBlocks();
            QTest::keyClick(editor.screen->textView(), Qt::Key_Space);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, kEndWaitMs))
                << what << ": still playing at " << player->time() << ", timecode " << editor.label().toStdString();
            QObject::disconnect(pictures);
            EXPECT_FALSE(back) << what << ": a picture was shown again";
            // Two rate changes, one as the play starts and one as it ends; a restart would add
            // more.
            EXPECT_EQ(rates.count(), 2) << what << ": one start and one end";
            // Exact: the play must stop on the reported last position itself.
            EXPECT_EQ(player->time(), end) << what;
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == lastPicture; }, kEndWaitMs))
                << what << ": picture " << shown();
            // The label names the picture at the sound's end, past the last picture shown.
            EXPECT_EQ(named(), FrameTimes::frameAt(f.rate, end)) << what << ": " << editor.label().toStdString();
            // The slider counts milliseconds: an end of 8 s reads 8000.
            EXPECT_EQ(slider->value(), int(std::lround(end * 1000))) << what;
            // Nothing plays after the end.
            QSignalSpy after(player, &PlayerController::rateChanged);
            if (withSound) {
                // Records 1.5 s more after the end, so a tail played again would add to the sound
                // heard.
                ASSERT_TRUE(recorder.recordOn(1.5)) << what;
                const double heard = recorder.soundSecondsSince(heardBefore);
                // E.g. with 8 s of sound played from 2.4 s, between 5.25 and 5.95 s must be heard.
                EXPECT_LE(heard, f.sound - from + kHeardSlack) << what << ": the sound's tail played again";
                EXPECT_GE(heard, f.sound - from - kHeardSlack) << what;
            } else {
                QTest::qWait(1500);
            }
            // Spied only after the play ended, so any change here is a new play.
            EXPECT_EQ(after.count(), 0) << what;
            EXPECT_FALSE(player->isPlaying()) << what;
            QMediaPlayer *engine = player->mediaPlayer();
            EXPECT_NE(engine->playbackState(), QMediaPlayer::PlayingState) << what;
        }
        editor.close();
    }
}
