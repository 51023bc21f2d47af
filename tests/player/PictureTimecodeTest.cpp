#include "EditorOnFilm.h"
#include "PictureRecorder.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "editor/QtMediaBackend.h"
#include "model/FrameTimes.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorContext.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/PlayerSurface.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/TextLabel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

// The editor screen on the application's own proxy of a film whose every
// picture carries its own number, at each rate the import offers: whatever
// the transcriber does (open, click words, step, play and pause, jump while
// playing, run onto the end), the picture on show is the frame the position
// timecode names.
namespace {

using numberedproxy::numberOf;

using numberedproxy::kWaitMs;

struct Rate {
    const char *name;
    FrameRate rate;
    const char *start;
    bool variable = false; // a phone's film, its pictures at jittered times
};

const Rate kRates[] = {
    {"23_976", {24000, 1001, false}, "10:00:00:00"}, {"24", {24, 1, false}, "10:00:00:00"},
    {"25", {25, 1, false}, "10:00:00:00"},           {"29_97DF", {30000, 1001, true}, "10:00:00;00"},
    {"29_97NDF", {30000, 1001, false}, "10:00:00:00"}, {"30", {30, 1, false}, "10:00:00:00"},
    {"48", {48, 1, false}, "10:00:00:00"},           {"50", {50, 1, false}, "10:00:00:00"},
    {"59_94", {60000, 1001, false}, "10:00:00:00"},  {"60", {60, 1, false}, "10:00:00:00"},
    {"Phone30", {30, 1, false}, "00:00:00:00", true},
};

// Word starts a transcript has: on frame starts, just before and after them,
// just before key frames (2.96, 5.98, 8.92 at 23.976), and 13.32.
const double kWordStarts[] = {0.5, 1.3, 2.71, 2.96, 4.0, 5.005, 5.98, 6.48, 7.2, 8.92, 10.01, 11.7, 12.5, 13.32};
constexpr int kLastWord = int(std::size(kWordStarts)) - 1;

Transcript transcript()
{
    Transcript t;
    t.language = QStringLiteral("fr");
    Paragraph p;
    p.speakerID = QStringLiteral("S1");
    const int count = int(std::size(kWordStarts));
    for (int i = 0; i < count; ++i) {
        const double end = i + 1 < count ? kWordStarts[i + 1] : kWordStarts[i] + 0.4;
        p.words.append(Word{QStringLiteral("mot%1").arg(i), kWordStarts[i], end, false, std::nullopt});
    }
    t.paragraphs = {p};
    return t;
}

struct PictureTimecodeTest : ::testing::TestWithParam<Rate>, EditorOnFilm {
    FrameRate rate;
    qint64 startFrames = 0;
    TranscriptTextView *text = nullptr;
    // While paused, every time the timecode changes it names the picture on
    // show: it never runs ahead of the picture.
    struct Watch {
        QMetaObject::Connection time, picture;
        int ahead = 0;
        std::string first;
        ~Watch()
        {
            QObject::disconnect(time);
            QObject::disconnect(picture);
        }
    };
    std::unique_ptr<Watch> watch;
    // Every frame-time, from the opening picture on, paused and playing.
    std::unique_ptr<PictureRecorder> recorder;

    void watchLabel()
    {
        watch = std::make_unique<Watch>();
        const auto check = [this] {
            if (player()->isPlaying() || shown() < 0 || shown() == named())
                return;
            if (watch->ahead++ == 0)
                watch->first = "picture " + std::to_string(shown()) + ", timecode " + label().toStdString();
        };
        // After the side panel's own connections: the label is up to date.
        watch->time = QObject::connect(player(), &PlayerController::timeChanged, check);
        watch->picture = QObject::connect(player(), &PlayerController::pictureChanged, check);
    }
    void expectNeverAhead(const std::string &cell)
    {
        EXPECT_EQ(watch->ahead, 0) << GetParam().name << ", " << cell << ": the timecode named a frame the picture "
                                   << "had not reached, first " << watch->first;
        watch.reset();
    }

    void SetUp() override
    {
        const Rate &r = GetParam();
        rate = r.rate;
        startFrames = Timecode::frames(QString::fromLatin1(r.start), rate).value_or(0);
        // The proxy of each rate is made once for the whole program.
        const QString film = numberedproxy::shared(rate, QString::fromLatin1(r.start), r.variable);
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";

        MediaItem item = numberedproxy::readyItem(film, rate, QString::fromLatin1(r.start));
        item.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Marie"), {}}};
        item.transcript = transcript();
        ASSERT_NO_FATAL_FAILURE(open(item, film));
        text = screen->textView();
        // The application's own decode is ready once the picture's shape is known.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player()->pictureAspect() > 0; }, kWaitMs));
        recorder = std::make_unique<PictureRecorder>(
            PictureRecorder::Probe{[this] { return shown(); }, [this] { return named(); },
                                   [this] { return player()->isPlaying(); }, lastFrame(),
                                   1.0 / rate.perSecond()});
    }

    void TearDown() override
    {
        recorder.reset();
        watch.reset();
        close();
    }

    // The frame the timecode on screen names, counted from the film's first.
    qint64 named() const
    {
        const std::optional<qint64> f = Timecode::frames(label(), rate);
        return f ? *f - startFrames : -1;
    }
    int shown() const { return numberOf(surface->frame()); }
    qint64 frameOf(double seconds) const { return FrameTimes::frameAt(rate, seconds); }
    qint64 lastFrame() const { return frameOf(numberedproxy::kSeconds - 1e-6); }

    // The cell of the table: once the player rests, the picture is the frame
    // the timecode names (and the one the move must reach, when it is known).
    void expectAgree(const std::string &cell, std::optional<qint64> expected = std::nullopt)
    {
        const bool agree = QTest::qWaitFor(
            [&] {
                return !player()->isPlaying() && shown() >= 0 && shown() == named()
                       && (!expected || shown() == *expected);
            },
            kWaitMs);
        EXPECT_TRUE(agree) << GetParam().name << ", " << cell << ": picture " << shown() << ", timecode "
                           << label().toStdString() << " (frame " << named() << ")"
                           << (expected ? ", wanted " + std::to_string(*expected) : std::string());
    }

    // Clicks inside a word of the text, as the transcriber does.
    void clickWord(int index)
    {
        const QString word = QStringLiteral("mot%1").arg(index);
        const QString raw = text->document()->toRawText();
        const qsizetype at = raw.indexOf(word + QChar::Space) >= 0 ? raw.indexOf(word + QChar::Space)
                                                                    : raw.indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        QTextCursor cursor(text->document());
        cursor.setPosition(int(at + 1));
        text->ensureCursorVisible();
        const QPoint point = text->cursorRect(cursor).center();
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }

    void key(Qt::Key k) { QTest::keyClick(text, k); }

    void playUntil(double seconds)
    {
        key(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player()->isPlaying(); }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player()->time() >= seconds; }, kWaitMs))
            << GetParam().name << ": waited for " << seconds << ", " << (player()->isPlaying() ? "playing" : "stopped")
            << " at " << player()->time();
    }

    // A step from the frame on show moves picture and timecode by one.
    void step(int by, const std::string &cell)
    {
        const qint64 from = named();
        const qint64 to = std::clamp<qint64>(from + by, 0, lastFrame());
        key(by > 0 ? Qt::Key_Right : Qt::Key_Left);
        expectAgree(cell + ", then " + (by > 0 ? "→" : "←") + " from " + std::to_string(from), to);
    }
};

} // namespace

TEST_P(PictureTimecodeTest, ThePictureIsTheFrameTheTimecodeNames)
{
    text->setFocus();
    expectAgree("open", 0);

    // A click on every word: its first frame, and the word underlined.
    watchLabel();
    const auto &words = editor->maps().words;
    ASSERT_EQ(words.size(), qsizetype(std::size(kWordStarts)));
    for (int i = 0; i < int(std::size(kWordStarts)); ++i) {
        clickWord(i);
        expectAgree("word at " + std::to_string(kWordStarts[i]), frameOf(kWordStarts[i]));
        EXPECT_EQ(editor->currentWord(), words[i].range) << GetParam().name << ", word " << i;
    }

    // Steps both ways from a word, a few in a row.
    clickWord(5);
    expectAgree("word 5", frameOf(kWordStarts[5]));
    for (const int by : {+1, +1, +1, -1, -1, -1, -1})
        step(by, "steps");

    // Held down: 25 steps 30 ms apart each way, as a key's repeat sends them.
    for (const int by : {+1, -1}) {
        const qint64 from = named();
        for (int i = 0; i < 25; ++i) {
            key(by > 0 ? Qt::Key_Right : Qt::Key_Left);
            QTest::qWait(30);
        }
        expectAgree(std::string("held ") + (by > 0 ? "→" : "←") + " from " + std::to_string(from), from + 25 * by);
    }
    expectNeverAhead("paused moves");

    // Play, then pause, at several points; the next steps go from the picture on show.
    for (const double until : {2.0, 4.5, 7.0, 9.5}) {
        playUntil(until);
        key(Qt::Key_Space);
        const std::string cell = "paused after " + std::to_string(until);
        expectAgree(cell);
        step(+1, cell);
        step(-1, cell);
    }

    // A seek while playing, then a pause: at once, and once it has played on.
    for (const int word : {4, 9, 11}) {
        for (const bool playOn : {false, true}) {
            clickWord(0);
            playUntil(kWordStarts[0] + 0.5);
            clickWord(word);
            if (playOn) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return player()->time() >= kWordStarts[word] + 0.5; }, kWaitMs))
                    << GetParam().name << ": " << (player()->isPlaying() ? "playing" : "stopped") << " at "
                    << player()->time();
            }
            key(Qt::Key_Space);
            const std::string cell = "word " + std::to_string(word) + " clicked while playing, paused "
                                     + (playOn ? "later" : "at once");
            expectAgree(cell);
            step(+1, cell);
        }
    }

    // The forward jump onto the end (the side panel's +5 s, as Alt+→), while
    // paused and while playing; steps at the end stay on the last frame.
    QAbstractButton *forward = screen->sidePanel()->transport()[5];
    clickWord(kLastWord);
    expectAgree("last word", frameOf(kWordStarts[kLastWord]));
    QTest::mouseClick(forward, Qt::LeftButton);
    expectAgree("+5 s onto the end", lastFrame());
    step(+1, "at the end");
    step(-1, "at the end");
    step(+1, "at the end");
    clickWord(kLastWord - 1);
    playUntil(kWordStarts[kLastWord - 1] + 0.2);
    QTest::mouseClick(forward, Qt::LeftButton);
    expectAgree("+5 s onto the end while playing", lastFrame());
    step(-1, "at the end, from playing");

    // Played to the end: it stops on the last frame and names it.
    clickWord(kLastWord);
    playUntil(kWordStarts[kLastWord]);
    expectAgree("played to the end", lastFrame());
    step(+1, "played to the end");
    step(-1, "played to the end");

    EXPECT_GT(recorder->samples(), 0);
    EXPECT_EQ(recorder->apart(), 0) << GetParam().name << ": the timecode named another frame than the picture "
                                    << recorder->apart() << " times, first " << recorder->firstApart();
    EXPECT_EQ(recorder->pastEnd(), 0) << GetParam().name << ": " << recorder->firstPastEnd();
    EXPECT_EQ(recorder->ahead(), 0) << GetParam().name << ": " << recorder->ahead() << " times, first "
                                    << recorder->firstAhead();
}

INSTANTIATE_TEST_SUITE_P(SixRates, PictureTimecodeTest, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<Rate> &info) { return std::string(info.param.name); });
