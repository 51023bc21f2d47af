#include "ScreenFixture.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/SidePanel.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace {

struct PictureControlsTest : ScreenFixture {
    std::unique_ptr<EditorScreen> screen;
    PictureView *picture = nullptr;

    void open()
    {
        screen = std::make_unique<EditorScreen>(0, context());
        screen->resize(1179, 800);
        screen->show();
        picture = screen->sidePanel()->picture();
        ASSERT_TRUE(picture);
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        screen.reset();
        ScreenFixture::TearDown();
    }

    // A mouse event on a slider, with the left button held as a drag has it.
    static void mouse(QWidget *widget, QEvent::Type type, double share)
    {
        const QPointF at(5 + share * (widget->width() - 10), widget->height() / 2.0);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
};

} // namespace

TEST_F(PictureControlsTest, TheSliderSeeksWhileItIsDragged)
{
    open();
    PictureSlider *slider = picture->positionSlider();
    ASSERT_TRUE(slider->isVisible());
    EXPECT_EQ(slider->maximum(), 60000); // the engine's 60 s

    mouse(slider, QEvent::MouseButtonPress, 0.25);
    EXPECT_NEAR(editor->player()->time(), 15, 0.2);
    EXPECT_NEAR(engine->pos, 15, 0.2);
    mouse(slider, QEvent::MouseMove, 0.5);
    EXPECT_NEAR(engine->pos, 30, 0.2); // before the button is let go
    // Playback reports do not pull the handle from under the mouse.
    engine->pos = 31;
    editor->player()->seek(31);
    EXPECT_NEAR(slider->sliderPosition(), 30000, 200);
    mouse(slider, QEvent::MouseButtonRelease, 0.75);
    EXPECT_NEAR(editor->player()->time(), 45, 0.2);
    EXPECT_FALSE(slider->isSliderDown());

    // And it follows playback afterwards.
    editor->player()->seek(6);
    EXPECT_EQ(slider->value(), 6000);
}

TEST_F(PictureControlsTest, FrameButtonsPlayAndVolume)
{
    open();
    editor->player()->seek(2.0);
    QTest::mouseClick(picture->nextFrameButton(), Qt::LeftButton);
    EXPECT_NEAR(engine->pos, 2.04, 1e-9); // one frame at 25 fps
    QTest::mouseClick(picture->previousFrameButton(), Qt::LeftButton);
    QTest::mouseClick(picture->previousFrameButton(), Qt::LeftButton);
    EXPECT_NEAR(engine->pos, 1.96, 1e-9);

    QTest::mouseClick(picture->playButton(), Qt::LeftButton);
    EXPECT_NE(editor->player()->rate(), 0);
    EXPECT_EQ(picture->playButton()->symbol(), QStringLiteral("pause.fill"));
    QTest::mouseClick(picture->playButton(), Qt::LeftButton);
    EXPECT_EQ(editor->player()->rate(), 0);

    QTest::mouseClick(picture->volumeButton(), Qt::LeftButton);
    EXPECT_EQ(editor->player()->volume(), 0);
    EXPECT_EQ(engine->volume(), 0);
    EXPECT_EQ(picture->volumeButton()->symbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(picture->volumeSlider()->value(), 0);
    QTest::mouseClick(picture->volumeButton(), Qt::LeftButton);
    EXPECT_EQ(editor->player()->volume(), 1);
    mouse(picture->volumeSlider(), QEvent::MouseButtonPress, 0.5);
    mouse(picture->volumeSlider(), QEvent::MouseButtonRelease, 0.5);
    EXPECT_NEAR(editor->player()->volume(), 0.5, 0.02);
    // Muting and back restores the level it had.
    QTest::mouseClick(picture->volumeButton(), Qt::LeftButton);
    QTest::mouseClick(picture->volumeButton(), Qt::LeftButton);
    EXPECT_NEAR(editor->player()->volume(), 0.5, 0.02);
}

TEST_F(PictureControlsTest, FullScreenAndBackWithEscape)
{
    open();
    QWidget *home = picture->parentWidget();
    QTest::mouseClick(picture->fullScreenButton(), Qt::LeftButton);
    ASSERT_TRUE(picture->isWindow());
    EXPECT_TRUE(picture->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(picture->fullScreenButton()->symbol(), QStringLiteral("arrow.down.right.and.arrow.up.left"));
    // The transport keys still work there.
    QTest::keyClick(picture, Qt::Key_Space);
    EXPECT_NE(editor->player()->rate(), 0);
    QTest::keyClick(picture, Qt::Key_K);
    EXPECT_EQ(editor->player()->rate(), 0);

    QTest::keyClick(picture, Qt::Key_Escape);
    EXPECT_FALSE(picture->isWindow());
    EXPECT_EQ(picture->parentWidget(), home);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->geometry(), home->rect());

    // The button goes and comes back too.
    QTest::mouseClick(picture->fullScreenButton(), Qt::LeftButton);
    ASSERT_TRUE(picture->isWindow());
    QTest::mouseClick(picture->fullScreenButton(), Qt::LeftButton);
    EXPECT_EQ(picture->parentWidget(), home);

    // The screen going away while full screen takes the picture window with it.
    QTest::mouseClick(picture->fullScreenButton(), Qt::LeftButton);
    QPointer<PictureView> window = picture;
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(PictureControlsTest, TooltipsInBothLanguages)
{
    const auto tips = [this] {
        return QStringList{picture->playButton()->toolTip(),       picture->previousFrameButton()->toolTip(),
                           picture->nextFrameButton()->toolTip(),  picture->positionSlider()->toolTip(),
                           picture->volumeButton()->toolTip(),     picture->fullScreenButton()->toolTip()};
    };
    {
        LanguageGuard french(QStringLiteral("fr"));
        open();
        EXPECT_EQ(tips(), (QStringList{QStringLiteral("Lecture (Espace)"), QStringLiteral("Image précédente (←)"),
                                       QStringLiteral("Image suivante (→)"),
                                       QStringLiteral("Position : faire glisser pour parcourir le média"),
                                       QStringLiteral("Couper le son"), QStringLiteral("Plein écran")}));
        screen.reset();
    }
    LanguageGuard english(QStringLiteral("en"));
    open();
    EXPECT_EQ(tips(), (QStringList{QStringLiteral("Play (Space)"), QStringLiteral("Previous frame (←)"),
                                   QStringLiteral("Next frame (→)"),
                                   QStringLiteral("Position: drag to move through the media"),
                                   QStringLiteral("Mute"), QStringLiteral("Full screen")}));
    QTest::mouseClick(picture->fullScreenButton(), Qt::LeftButton);
    EXPECT_EQ(picture->fullScreenButton()->toolTip(), QStringLiteral("Exit full screen (Esc)"));
    QTest::keyClick(picture, Qt::Key_Escape);
}

TEST_F(PictureControlsTest, AnAudioFileHasNoPictureControls)
{
    screen = std::make_unique<EditorScreen>(0, context(second));
    screen->show();
    EXPECT_FALSE(screen->sidePanel()->picture());
    EXPECT_FALSE(screen->findChild<PictureSlider *>());
}

// The volume is a picker: a wheel turned over it before it was chosen goes
// by, and once chosen by a click the wheel moves the slider and the volume
// together.
TEST_F(PictureControlsTest, TheVolumeTakesTheWheelOnlyOnceChosen)
{
    open();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    PictureSlider *volume = picture->volumeSlider();
    ASSERT_TRUE(volume->isVisible());
    const auto wheel = [&](int notches) {
        const QPointF at(volume->width() / 2.0, volume->height() / 2.0);
        QWheelEvent event(at, volume->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(volume, &event);
    };
    ASSERT_EQ(volume->value(), 100);
    wheel(-2);
    EXPECT_EQ(volume->value(), 100);
    EXPECT_EQ(editor->player()->volume(), 1);
    EXPECT_EQ(engine->volume(), 1);

    QTest::mouseClick(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->width() / 2, volume->height() / 2));
    ASSERT_TRUE(volume->hasFocus());
    const int chosen = volume->value();
    wheel(-2);
    EXPECT_LT(volume->value(), chosen);
    EXPECT_NEAR(editor->player()->volume(), volume->value() / 100.0, 1e-6);
    EXPECT_NEAR(engine->volume(), volume->value() / 100.0, 1e-6);
    // And a change of the volume elsewhere (the mute button) moves the slider.
    QTest::mouseClick(picture->volumeButton(), Qt::LeftButton);
    EXPECT_EQ(volume->value(), 0);
    EXPECT_EQ(editor->player()->volume(), 0);
}

// In a short window (twice the scale on a 1920×1080 screen leaves the
// editor 940×500 points) as in a tall one, every part of the side panel has
// a place of its own: the picture with its control strip, the position, the
// six transport buttons, the speed and time, the tabs and their content.
TEST_F(PictureControlsTest, EveryPartOfThePanelHasItsOwnPlace)
{
    open();
    // Inside the main window, as there: a window's least size does not hold it.
    QWidget window;
    screen->setParent(&window);
    window.show();
    screen->show();
    SidePanel *panel = screen->sidePanel();
    for (const QSize size : {QSize(1400, 900), QSize(1179, 800), QSize(940, 500), QSize(940, 420)}) {
        window.resize(size);
        screen->setGeometry(QRect(QPoint(0, 0), size));
        QCoreApplication::processEvents();
        ASSERT_EQ(screen->size(), size);
        const auto place = [&](const QWidget *w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
        std::vector<std::pair<std::string, QRect>> parts{
            {"picture", place(picture)},
            {"position", place(panel->positionLabel())},
            {"speed", place(panel->speedLabel())},
            {"time", place(panel->timeLabel())},
            {"tabs", place(panel->segment(0)->parentWidget())},
            {"tab content", place(panel->tabContent()->parentWidget())},
        };
        for (size_t i = 0; i < panel->transport().size(); ++i)
            parts.push_back({"transport " + std::to_string(i), place(panel->transport()[i])});
        const std::string at = std::to_string(size.width()) + "×" + std::to_string(size.height());
        EXPECT_TRUE(panel->rect().contains(place(picture->controlBar())))
            << at << ": the picture's control strip is outside the panel";
        EXPECT_TRUE(place(picture).contains(place(picture->controlBar()))) << at;
        EXPECT_GE(picture->height(), 90) << at;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_FALSE(parts[i].second.isEmpty()) << at << ": " << parts[i].first << " has no room";
            EXPECT_TRUE(panel->rect().contains(parts[i].second)) << at << ": " << parts[i].first << " leaves the panel";
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                    << at << ": " << parts[i].first << " over " << parts[j].first;
        }
    }
    screen.reset(); // before the window that holds it
}
