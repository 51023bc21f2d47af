#include "EditorOnFilm.h"
#include "LanguageGuard.h"
#include "PictureRecorder.h"
#include "SoundServer.h"

#include "model/FrameTimes.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/TranscriptTextView.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <set>
#include <string>

#include <gtest/gtest.h>

// Short films played to their end through the editor screen, with the sound
// going to a sound server as on a user's desktop, and with no sound output
// at all, at every rate whose frames start between two milliseconds too:
// from the opening, from places clicked on the position slider and after a
// click near the end while playing, a play stops by itself on the last
// picture, both play buttons show Play, the timecode names the last frame
// and never one past it; Space on the last picture shows the opening picture
// at once and plays from it, and a second Space at once pauses there, the
// picture and the timecode on one frame; with no sound output the film
// plays no faster than the clock on the wall.
namespace {

using numberedproxy::numberOf;

constexpr double kShortFilmSeconds = 3;
constexpr const char *kFilmsVariable = "PALOMET_PLAY_FILMS";

struct Film {
    const char *name;
    FrameRate rate;
    const char *start = "10:00:00:00";
    bool variable = false; // a phone's film, its pictures at jittered times
};

const Film kFilms[] = {
    {"23_976", {24000, 1001, false}},
    {"25", {25, 1, false}},
    {"29_97DF", {30000, 1001, true}, "10:00:00;00"},
    {"29_97NDF", {30000, 1001, false}},
    {"30", {30, 1, false}},
    {"50", {50, 1, false}},
    {"59_94", {60000, 1001, false}},
    {"Phone30", {30, 1, false}, "00:00:00:00", true},
};

// A film whose sound runs 4 s past its 12 s of pictures, at 25 frames a second.
constexpr double kPictureSeconds = 12;
constexpr double kSoundSeconds = 16;
const char *const kLongSound = "LongSound";

// Where the position slider is clicked before Space, as shares of its length:
// with the opening and a click while playing, plays from ten places.
const double kClicks[] = {0.1, 0.25, 0.4, 0.5, 0.6, 0.72, 0.8, 0.9};

// The film played while the sound server ends.
const Film &kFilmWhoseSoundEnds = kFilms[1]; // 25 frames a second

struct PlayToTheEnd : ::testing::Test {
    // The folder of the films: every one, or only the one played while the
    // sound server ends, each made once for the whole program (the program
    // run for each sound set-up plays its parent's). Empty when ffmpeg is
    // missing.
    static QString films(bool every)
    {
        static QTemporaryDir dir;
        static std::set<std::string> made;
        const auto need = [&](const Film &f, double seconds, double soundSeconds) {
            if (made.count(f.name))
                return true;
            const QString folder = dir.filePath(QString::fromLatin1(f.name));
            QDir().mkpath(folder);
            if (numberedproxy::make(folder, f.rate, QString::fromLatin1(f.start), f.variable, seconds, soundSeconds)
                    .isEmpty())
                return false;
            made.insert(f.name);
            return true;
        };
        for (const Film &f : kFilms)
            if ((every || &f == &kFilmWhoseSoundEnds) && !need(f, kShortFilmSeconds, 0))
                return {};
        if (every && !need(Film{kLongSound, numberedproxy::rate()}, kPictureSeconds, kSoundSeconds))
            return {};
        return dir.path();
    }

    // Runs the films in a program of their own (the sound devices are read
    // once per program), with PULSE_SERVER set to `server`; whether the
    // sound output must then be there.
    void playInAProgram(const QString &server, bool withSound,
                        const QString &test = QStringLiteral("PlayToTheEnd.DISABLED_EveryFilm"), qint64 serverPid = 0)
    {
        const QString folder = films(test == QStringLiteral("PlayToTheEnd.DISABLED_EveryFilm"));
        if (folder.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFilmsVariable), folder);
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        env.insert(QStringLiteral("PALOMET_PLAY_SOUND"), withSound ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("PALOMET_SOUND_SERVER_PID"), QString::number(serverPid));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + test,
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        const bool ended = child.waitForFinished(20 * 60 * 1000);
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (!ended)
            child.kill();
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
};

// One film in the editor, as the transcriber has it.
struct FilmInEditor : EditorOnFilm {
    FrameRate rate;
    qint64 startFrames = 0;

    void open(const Film &f, const QString &path, double seconds = kShortFilmSeconds)
    {
        rate = f.rate;
        const QString start = QString::fromLatin1(f.start);
        startFrames = Timecode::frames(start, rate).value_or(0);
        MediaItem item = numberedproxy::readyItem(path, rate, start, seconds);
        giveOneWord(item);
        ASSERT_NO_FATAL_FAILURE(EditorOnFilm::open(item, path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player()->pictureAspect() > 0; }, kWaitMs));
    }

    qint64 named() const
    {
        const std::optional<qint64> f = Timecode::frames(label(), rate);
        return f ? *f - startFrames : -1;
    }
    int shown() const { return numberOf(surface->frame()); }
    qint64 lastFrame() const { return FrameTimes::frameAt(rate, kShortFilmSeconds - 1e-6); }
    void space() { QTest::keyClick(screen->textView(), Qt::Key_Space); }
    QString playSymbol() const { return screen->sidePanel()->transport()[2]->symbol(); }
    QString pictureSymbol() const { return screen->sidePanel()->picture()->playButton()->symbol(); }
    // A click on the picture's position slider, at a share of its length.
    void click(double share)
    {
        PictureSlider *slider = screen->sidePanel()->picture()->positionSlider();
        const int handle = 10;
        const int x = int(handle / 2.0 + share * (slider->width() - handle));
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    }
    // Playing stopped by itself on the last picture, as the user sees it.
    void expectRestingOnTheLast(PlayerController *player, const std::string &what)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, 10 * EditorOnFilm::kWaitMs))
            << what << ": still playing at " << player->time() << ", picture " << shown() << ", timecode "
            << label().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == lastFrame() && named() == lastFrame(); },
                                    EditorOnFilm::kWaitMs))
            << what << ": picture " << shown() << ", timecode " << label().toStdString();
        EXPECT_EQ(playSymbol(), QStringLiteral("play.fill")) << what;
        EXPECT_EQ(pictureSymbol(), QStringLiteral("play.fill")) << what;
        EXPECT_EQ(player->time(), *player->lastPosition()) << what;
    }
};

} // namespace

TEST_F(PlayToTheEnd, WithASoundServer)
{
    SoundServer server;
    if (!server.start())
        GTEST_SKIP() << "no sound server to play to: " << server.failure().toStdString();
    playInAProgram(server.address(), true);
}

TEST_F(PlayToTheEnd, WithoutAnySoundOutput)
{
    QTemporaryDir nowhere;
    playInAProgram(QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("no-server")), false);
}

// The sound server ends in the middle of a play (killed): the pictures play
// on without the sound to the last one, no stop shown before it, and a toast
// says so in the interface's language.
TEST_F(PlayToTheEnd, ASoundServerEndingMidPlayLetsThePicturesPlayOn)
{
    SoundServer server;
    if (!server.start())
        GTEST_SKIP() << "no sound server to play to: " << server.failure().toStdString();
    playInAProgram(server.address(), true, QStringLiteral("PlayToTheEnd.DISABLED_SoundServerEnds"), server.pid());
}

TEST_F(PlayToTheEnd, DISABLED_SoundServerEnds)
{
    const QString folder = qEnvironmentVariable(kFilmsVariable);
    const qint64 server = qEnvironmentVariable("PALOMET_SOUND_SERVER_PID").toLongLong();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_GT(server, 0);
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty());
    LanguageGuard language(QStringLiteral("fr"));
    QStringList toasts;
    QObject::connect(&ToastCenter::shared(), &ToastCenter::changed, [&] {
        if (const std::optional<QString> m = ToastCenter::shared().message())
            toasts << *m;
    });
    const Film &f = kFilmWhoseSoundEnds;
    FilmInEditor editor;
    ASSERT_NO_FATAL_FAILURE(editor.open(f, QDir(folder).filePath(QString::fromLatin1(f.name) + "/proxy.mov")));
    editor.screen->textView()->setFocus();
    PlayerController *player = editor.player();
    QSignalSpy rates(player, &PlayerController::rateChanged);
    editor.space();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->time() >= 0.6; }, 10 * EditorOnFilm::kWaitMs));
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
    ASSERT_NO_FATAL_FAILURE(editor.expectRestingOnTheLast(player, "the sound server killed"));
    EXPECT_EQ(rates.count(), 2) << "only the start and the end were shown";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("La sortie son ne répond plus : la lecture continue sans le son. "
                                                 "Rétablissez la sortie son de l'ordinateur ; le son reviendra à la "
                                                 "lecture suivante.")});
    EXPECT_TRUE(editor.screen->sidePanel()->picture()->problemLabel()->isHidden());
    // Space plays again from the opening picture, without sound still.
    editor.space();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->time() >= 0.5; }, 10 * EditorOnFilm::kWaitMs))
        << (player->isPlaying() ? "playing" : "stopped") << " at " << player->time() << ": "
        << player->notice().toStdString();
    editor.space();
    editor.close();
}

// Run by the two tests above, in a program of its own.
TEST_F(PlayToTheEnd, DISABLED_EveryFilm)
{
    const QString folder = qEnvironmentVariable(kFilmsVariable);
    ASSERT_FALSE(folder.isEmpty());
    const bool withSound = qEnvironmentVariable("PALOMET_PLAY_SOUND") == QStringLiteral("1");
    // The set-up is what the test says it is.
    ASSERT_EQ(!QMediaDevices::audioOutputs().isEmpty(), withSound);

    for (const Film &f : kFilms) {
        const std::string cell = std::string(f.name) + (withSound ? ", with sound" : ", without sound");
        FilmInEditor editor;
        ASSERT_NO_FATAL_FAILURE(editor.open(f, QDir(folder).filePath(QString::fromLatin1(f.name) + "/proxy.mov")));
        editor.screen->textView()->setFocus();
        PlayerController *player = editor.player();
        const qint64 last = editor.lastFrame();
        ASSERT_TRUE(player->lastPosition());
        EXPECT_DOUBLE_EQ(*player->lastPosition(), FrameTimes::startOf(f.rate, last)) << cell;

        PictureRecorder recorder({[&] { return editor.shown(); }, [&] { return editor.named(); },
                                  [&] { return player->isPlaying(); }, last,
                                  1.0 / f.rate.perSecond()});
        // While playing, the position moves no faster than the wall's clock
        // (a loaded machine only makes it slower).
        QElapsedTimer wall;
        double from = -1;
        double ahead = 0;
        QTimer clock;
        clock.setInterval(20);
        QObject::connect(&clock, &QTimer::timeout, [&] {
            if (!player->isPlaying()) {
                from = -1;
                return;
            }
            if (from < 0) {
                from = player->time();
                wall.start();
                return;
            }
            ahead = std::max(ahead, player->time() - from - wall.elapsed() / 1000.0);
            EXPECT_LE(player->time(), *player->lastPosition()) << cell << ": the position passed the last picture";
        });
        clock.start();

        // Twice from the start to the end: the first Space from the opening
        // picture, the second from the last one, which shows the opening
        // picture at once.
        for (int run = 0; run < 2; ++run) {
            const std::string what = cell + (run == 0 ? ", from the opening" : ", Space on the last picture");
            QMediaPlayer *engine = player->mediaPlayer();
            qint64 engineAt = -1;
            if (run == 1) {
                // The engine too has ended by itself.
                ASSERT_TRUE(QTest::qWaitFor([&] { return engine->playbackState() != QMediaPlayer::PlayingState; },
                                            EditorOnFilm::kWaitMs))
                    << what;
                engineAt = engine->position();
            }
            editor.space();
            if (run == 1) {
                // The key's handler does not wait on an ended engine: it is
                // placed and started afterwards, the picture already shown.
                EXPECT_NE(engine->playbackState(), QMediaPlayer::PlayingState) << what;
                EXPECT_EQ(engine->position(), engineAt) << what;
                EXPECT_EQ(editor.playSymbol(), QStringLiteral("pause.fill")) << what;
            }
            EXPECT_EQ(FrameTimes::frameAt(f.rate, player->time()), 0) << what << ": it plays from the start";
            EXPECT_EQ(editor.shown(), 0) << what << ": the opening picture at once";
            EXPECT_EQ(editor.named(), 0) << what << ": " << editor.label().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, EditorOnFilm::kWaitMs)) << what;
            ASSERT_NO_FATAL_FAILURE(editor.expectRestingOnTheLast(player, what));
        }
        // Space on the last picture, and again at once: each Space does what
        // the button shows, and the pause rests near where the play was.
        {
            const std::string what = cell + ", Space twice on the last picture";
            editor.space();
            EXPECT_EQ(editor.playSymbol(), QStringLiteral("pause.fill")) << what;
            editor.space();
            EXPECT_FALSE(player->isPlaying()) << what;
            EXPECT_EQ(editor.playSymbol(), QStringLiteral("play.fill")) << what;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !player->isPlaying() && editor.shown() >= 0 && editor.shown() == editor.named(); },
                EditorOnFilm::kWaitMs))
                << what << ": picture " << editor.shown() << ", timecode " << editor.label().toStdString();
            EXPECT_LT(editor.named(), editor.lastFrame() / 2) << what << ": " << editor.label().toStdString();
        }
        // From places clicked on the slider, and after a click near the end
        // while playing.
        for (const double share : kClicks) {
            const std::string what = cell + ", from a click at " + std::to_string(int(share * 100)) + " %";
            editor.click(share);
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor.shown() >= 0 && editor.shown() == editor.named(); },
                                        EditorOnFilm::kWaitMs))
                << what;
            editor.space();
            ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, EditorOnFilm::kWaitMs)) << what;
            ASSERT_NO_FATAL_FAILURE(editor.expectRestingOnTheLast(player, what));
        }
        {
            const std::string what = cell + ", a click at 90 % while playing";
            editor.click(0.3);
            editor.space();
            ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->time() >= 1.2; },
                                        10 * EditorOnFilm::kWaitMs))
                << what;
            editor.click(0.9);
            from = -1; // the clock's check starts again from the place clicked
            ASSERT_NO_FATAL_FAILURE(editor.expectRestingOnTheLast(player, what));
        }
        // Paused halfway, it stays there.
        editor.space();
        EXPECT_EQ(FrameTimes::frameAt(f.rate, player->time()), 0) << cell << ": it plays from the start";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying() || player->time() >= 1.5; },
                                    10 * EditorOnFilm::kWaitMs))
            << cell;
        EXPECT_TRUE(player->isPlaying()) << cell << ": stopped at " << player->time();
        editor.space();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !player->isPlaying() && editor.shown() >= 0 && editor.shown() == editor.named(); },
            EditorOnFilm::kWaitMs))
            << cell << ": paused on picture " << editor.shown() << ", timecode " << editor.label().toStdString();
        EXPECT_LT(editor.named(), last) << cell;

        clock.stop();
        // A sound server starved of time may start its clock a few tenths of
        // a second on; a film played many times too fast is seconds ahead.
        EXPECT_LE(ahead, 1.0) << cell << ": the film ran ahead of the clock by " << ahead << " s";
        EXPECT_GT(recorder.samples(), 0);
        EXPECT_EQ(recorder.apart(), 0) << cell << ": first " << recorder.firstApart();
        EXPECT_EQ(recorder.pastEnd(), 0) << cell << ": first " << recorder.firstPastEnd();
        EXPECT_EQ(recorder.ahead(), 0) << cell << ": first " << recorder.firstAhead();
        editor.close();
    }

    // Sound that runs on past the pictures: the play ends where the sound
    // ends, the last picture held meanwhile, and at that end nothing plays on.
    const std::string what = std::string(withSound ? "with sound" : "without sound") + ", sound longer than the pictures";
    FilmInEditor editor;
    const Film longSound{kLongSound, numberedproxy::rate()};
    ASSERT_NO_FATAL_FAILURE(editor.open(longSound, QDir(folder).filePath(QString::fromLatin1(kLongSound) + "/proxy.mov"),
                                        kSoundSeconds));
    editor.screen->textView()->setFocus();
    PlayerController *player = editor.player();
    QMediaPlayer *engine = player->mediaPlayer();
    const qint64 lastPicture = qint64(kPictureSeconds * 25) - 1;
    ASSERT_TRUE(player->lastPosition());
    EXPECT_DOUBLE_EQ(*player->lastPosition(), kSoundSeconds - 0.04) << what;
    editor.click(0.6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.shown() >= 0 && editor.shown() == editor.named(); },
                                EditorOnFilm::kWaitMs))
        << what;
    editor.space();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, EditorOnFilm::kWaitMs)) << what;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying() || player->time() >= kPictureSeconds + 1; },
                                10 * EditorOnFilm::kWaitMs))
        << what;
    EXPECT_TRUE(player->isPlaying()) << what << ": stopped at " << player->time();
    EXPECT_EQ(editor.shown(), lastPicture) << what << ": the last picture is held";
    // The position names the moment the last picture is held for.
    EXPECT_GT(editor.named(), lastPicture) << what << ": " << editor.label().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, 10 * EditorOnFilm::kWaitMs)) << what;
    // Play is shown at the end of the sound, not before.
    EXPECT_EQ(player->time(), *player->lastPosition()) << what;
    EXPECT_EQ(editor.playSymbol(), QStringLiteral("play.fill")) << what;
    const qint64 endFrame = qint64(kSoundSeconds * 25) - 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.shown() == lastPicture && editor.named() == endFrame; },
                                EditorOnFilm::kWaitMs))
        << what << ": picture " << editor.shown() << ", timecode " << editor.label().toStdString();
    // Nothing plays on: the engine has reached its end as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->playbackState() != QMediaPlayer::PlayingState; },
                                EditorOnFilm::kWaitMs))
        << what;
    // Space there plays again from the opening picture.
    editor.space();
    EXPECT_EQ(editor.shown(), 0) << what;
    EXPECT_EQ(editor.named(), 0) << what;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->time() > 0.5; }, EditorOnFilm::kWaitMs))
        << what;
    editor.space();
    editor.close();
}
