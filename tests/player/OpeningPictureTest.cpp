#include "NumberedProxy.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "editor/QtMediaBackend.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorContext.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/PlayerSurface.h"
#include "ui/editor/SidePanel.h"
#include "ui/kit/Theme.h"
#include "ui/shell/TextLabel.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <memory>

// The editor's picture shows the frame at the playhead as soon as a file
// opens, before anything plays, however the picture and the file come
// together: the picture made just after the file starts opening (the editor
// opening an item), made again while it opens (the window rebuilt at start),
// made once it has opened, or there before it (another item chosen).
namespace {

using numberedproxy::numberOf;
using numberedproxy::timecodeAt;
using numberedproxy::timecodeOf;

using numberedproxy::kWaitMs;

struct OpeningPictureTest : numberedproxy::Suite {

    PlayerController player;

    void SetUp() override
    {
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    std::unique_ptr<PictureView> newPicture()
    {
        auto view = std::make_unique<PictureView>(&player);
        view->resize(320, 180);
        view->show();
        return view;
    }

    // Waits for the picture on the surface, then reads it as painted.
    void expectShows(PictureView &view, int expected, const char *how)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return numberOf(view.surface()->frame()) == expected; }, kWaitMs))
            << how << ": picture " << numberOf(view.surface()->frame()) << " instead of " << expected;
        EXPECT_EQ(numberOf(view.surface()->grab().toImage()), expected) << how << ": painted";
        EXPECT_EQ(timecodeAt(player.time()).toStdString(), timecodeOf(expected).toStdString()) << how;
        EXPECT_FALSE(player.isPlaying()) << how;
    }
};

} // namespace

TEST_F(OpeningPictureTest, PictureMadeAsTheFileOpens)
{
    player.load(QUrl::fromLocalFile(film));
    auto view = newPicture();
    expectShows(*view, 0, "made as the file opens");
}

TEST_F(OpeningPictureTest, PictureMadeAgainWhileTheFileOpens)
{
    player.load(QUrl::fromLocalFile(film));
    auto first = newPicture();
    first.reset();
    auto view = newPicture();
    expectShows(*view, 0, "made again while the file opens");
}

TEST_F(OpeningPictureTest, PictureMadeOnceTheFileHasOpened)
{
    player.load(QUrl::fromLocalFile(film));
    auto first = newPicture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0 && first->surface()->frame().isValid(); }, kWaitMs));
    first.reset();
    auto view = newPicture();
    expectShows(*view, 0, "made once the file has opened");
}

// Made when the file has opened but cannot seek yet, with no picture before.
TEST_F(OpeningPictureTest, PictureMadeAsTheFileFinishesOpening)
{
    std::unique_ptr<PictureView> view;
    QObject::connect(player.mediaPlayer(), &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && !view)
            view = newPicture();
    });
    player.load(QUrl::fromLocalFile(film));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view != nullptr; }, kWaitMs));
    expectShows(*view, 0, "made as the file finishes opening");
}

TEST_F(OpeningPictureTest, PictureThereBeforeTheFile)
{
    auto view = newPicture();
    player.load(QUrl::fromLocalFile(film));
    expectShows(*view, 0, "there before the file");
}

// The editor asked for another place while the file was still opening.
TEST_F(OpeningPictureTest, PictureOfAPlaceAskedForWhileOpening)
{
    player.load(QUrl::fromLocalFile(film));
    player.seek(6.48);
    auto view = newPicture();
    expectShows(*view, 162, "a place asked for while opening");
}

// The editor screen opening a video item, as the application does at start
// and when an item is chosen; then the screen built again for the same item
// (the window rebuilt at start, the editor shown again).
TEST_F(OpeningPictureTest, TheEditorOpensOnThePicture)
{
    QTemporaryDir root;
    Settings settings(root.filePath(QStringLiteral("settings.conf")));
    ProjectStore store(root.filePath(QStringLiteral("root")), settings);
    ToastCenter toasts;
    AppModel model(store, toasts);
    SourceAvailability sources([](const QString &) { return true; });
    Theme::registerFonts();
    const QUuid project = store.createProject(QStringLiteral("Entretiens")).id;
    const MediaItem item = numberedproxy::readyItem(film);
    ASSERT_NO_FATAL_FAILURE(numberedproxy::addWithProxy(store, project, item, film));
    EditorController editor(store, settings, std::make_unique<QtMediaBackend>());
    const EditorContext context{store, model, editor, sources, settings, project, item.id};

    for (const char *how : {"opened", "built again"}) {
        EditorScreen screen(context);
        screen.resize(1400, 900);
        screen.show();
        PlayerSurface *surface = screen.sidePanel()->surface();
        ASSERT_TRUE(surface) << how;
        EXPECT_TRUE(QTest::qWaitFor([&] { return numberOf(surface->frame()) == 0; }, kWaitMs))
            << how << ": picture " << numberOf(surface->frame());
        EXPECT_EQ(numberOf(surface->grab().toImage()), 0) << how << ": painted";
        EXPECT_EQ(screen.sidePanel()->positionLabel()->text().toStdString(), "10:00:00:00") << how;
        EXPECT_FALSE(editor.player()->isPlaying()) << how;
    }
}
