#include "ChildProgram.h"
#include "EditorOnFilm.h"
#include "LanguageGuard.h"
#include "SoundServer.h"

#include "ui/editor/TranscriptTextView.h"

#include <QMediaDevices>
#include <QStandardPaths>

#include <csignal>

#include <gtest/gtest.h>

// A sound file playing when the sound server is killed: the user is told
// once, with one text in the toast and over the placeholder (in full, in
// the interface's language), the position stays where the play was, and
// Space answers.
namespace {

const char *const kLostServerVariable = "PALOMET_LOST_SERVER_PID";
constexpr int kLostWaitMs = 4 * numberedproxy::kWaitMs;

// A sound file of `seconds` as the proxy stage leaves one (AAC in .m4a).
QString soundProxy(const QString &folder, double seconds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString out = QDir(folder).filePath(QStringLiteral("proxy.m4a"));
    const QStringList args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("sine=f=440:r=48000:d=%1").arg(seconds), "-c:a", "aac", "-b:a", "160k", out};
    if (QProcess::execute(ffmpeg, args) != 0)
        throw std::runtime_error("ffmpeg could not make the sound file");
    return out;
}

QString sharedSoundProxy()
{
    static QTemporaryDir dir;
    static const QString made = soundProxy(dir.path(), 20);
    return made;
}

} // namespace

TEST(SoundFileServerLost, ToldOnceAndSpaceAnswers)
{
    if (sharedSoundProxy().isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const char *language : {"fr", "en"}) {
        SCOPED_TRACE(language);
        SoundServer server;
        if (!server.start())
            GTEST_SKIP() << "no sound server to play to: " << server.failure().toStdString();
        runTestInAProgram(QStringLiteral("SoundFileServerLost.DISABLED_InTheEditor"),
                          {{QStringLiteral("PULSE_SERVER"), server.address()},
                           {QString::fromLatin1(kLostServerVariable), QString::number(server.pid())},
                           {QStringLiteral("PALOMET_LOST_LANGUAGE"), QString::fromLatin1(language)}});
    }
}

TEST(SoundFileServerLost, DISABLED_InTheEditor)
{
    const qint64 server = qEnvironmentVariable(kLostServerVariable).toLongLong();
    ASSERT_GT(server, 0);
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty());
    LanguageGuard language(qEnvironmentVariable("PALOMET_LOST_LANGUAGE"));
    const QString proxy = sharedSoundProxy();
    ASSERT_FALSE(proxy.isEmpty());

    EditorOnFilm editor;
    MediaItem item = numberedproxy::readyItem(proxy, FrameRate{25, 1, false}, QStringLiteral("00:00:00:00"), 20);
    item.name = QStringLiteral("entretien.m4a");
    item.info.videoCodec.reset();
    item.proxyFileName = QStringLiteral("proxy.m4a");
    EditorOnFilm::giveOneWord(item);
    QUuid project;
    ASSERT_NO_FATAL_FAILURE(project = editor.add(item, proxy));
    // A sound file's panel has its placeholder, and no picture to wait for.
    editor.editor = std::make_unique<EditorController>(*editor.store, *editor.settings, std::make_unique<QtMediaBackend>());
    editor.screen = std::make_unique<EditorScreen>(
        EditorContext{*editor.store, *editor.model, *editor.editor, *editor.sources, *editor.settings, project, item.id});
    editor.screen->resize(1400, 900);
    editor.screen->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.player()->duration() > 0; }, kLostWaitMs));
    QStringList toasts;
    QObject::connect(&ToastCenter::shared(), &ToastCenter::changed, [&] {
        if (const std::optional<QString> m = ToastCenter::shared().message())
            toasts << *m;
    });
    TranscriptTextView *text = editor.screen->textView();
    text->setFocus();
    PlayerController *player = editor.player();
    QTest::keyClick(text, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->time() >= 1.5; }, kLostWaitMs));
    const double killedAt = player->time();
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);

    // Told, once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, kLostWaitMs))
        << (player->isPlaying() ? "playing" : "stopped") << " at " << player->time() << ", nothing told";
    QTest::qWait(2000); // a second word would come now
    EXPECT_EQ(toasts.size(), 1) << toasts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GE(player->time(), killedAt - 0.1) << "the position went back";
    // Over the placeholder: the same text, whole.
    TextLabel *said = nullptr;
    for (TextLabel *label : editor.screen->findChildren<TextLabel *>(QStringLiteral("proxyProblem")))
        if (label->isVisible())
            said = label;
    if (!player->isPlaying()) {
        ASSERT_TRUE(said) << "nothing over the placeholder";
        EXPECT_EQ(said->text(), toasts.value(0));
        EXPECT_GE(said->height(), said->heightForWidth(said->width())) << "the placeholder's text is cut";
    }

    // Space answers: the engine loaded anew tries the sound output again
    // from where the play stopped; with the server still gone (a sound file
    // cannot play without it) the stop is told again, the same words in the
    // toast and over the placeholder, and the position stays.
    if (player->isPlaying())
        QTest::keyClick(text, Qt::Key_Space);
    const double from = player->time();
    EXPECT_GE(from, killedAt - 0.1);
    const qsizetype before = toasts.size();
    QTest::keyClick(text, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts.size() > before && !player->isPlaying(); }, kLostWaitMs))
        << (player->isPlaying() ? "playing" : "stopped") << " at " << player->time();
    EXPECT_GE(player->time(), from - 0.1) << "the position went back";
    EXPECT_EQ(player->notice(), toasts.value(toasts.size() - 1));
    editor.close();
}
