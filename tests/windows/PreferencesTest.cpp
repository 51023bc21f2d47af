/*
 * Tests for the preferences window and its general pane, built on the fixture's settings, store
 * and editor model. Each test makes a fresh pane or window through the helpers below, drives it
 * with simulated clicks and keys, then checks what was written to the settings and the side
 * effects: the application palette, transcript reloads and the folder opened. Panes and windows
 * are held in unique_ptr, so each one is destroyed at the end of its test or loop pass and no
 * state carries over between them.
 */
#include "WindowsFixture.h"

#include "ui/kit/FieldLabel.h"
#include "ui/windows/GeneralPrefs.h"
#include "ui/windows/PreferencesView.h"
#include "ui/windows/SegmentedPicker.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSlider>

namespace {

struct PreferencesTest : WindowsFixture {
    // Returns a new pane that nobody owns yet: a test wraps it in a unique_ptr, or the view takes
    // it through its factory.
    GeneralPrefs *general() { return new GeneralPrefs(*settings, store->root(), model->editor()); }

    std::unique_ptr<PreferencesView> window()
    {
        // The view gets two factories, the real general pane and a bare QWidget for the second
        // pane; it is shown so that mouse clicks reach its controls.
        auto view = std::make_unique<PreferencesView>(
            *settings, [this] { return general(); }, [] { return new QWidget; });
        view->show();
        return view;
    }

    static void clickSegment(SegmentedPicker *picker, int index)
    {
        // Clicks at the centre of the segment's rectangle, so the picker's own hit testing picks
        // the index, as a user's click would.
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
    }
};

} // namespace

TEST_F(PreferencesTest, NothingStoredShowsTheDefaults)
{
    std::unique_ptr<GeneralPrefs> pane(general());
    // With no settings stored: language "fr" at index 0, appearance at index 0 labelled Follow
    // System, size 16 pt, speaker and QC boxes on, file name box off.
    EXPECT_EQ(pane->languagePicker()->value(), QStringLiteral("fr"));
    EXPECT_EQ(pane->languagePicker()->currentIndex(), 0);
    EXPECT_EQ(pane->appearancePicker()->currentIndex(), 0);
    EXPECT_EQ(pane->appearancePicker()->label(0), QStringLiteral("Follow System"));
    EXPECT_EQ(pane->fontSizeSlider()->value(), 16);
    EXPECT_EQ(pane->fontSizeLabel()->text(), QStringLiteral("Editor text size: 16 pt"));
    EXPECT_TRUE(pane->copySpeakerBox()->isChecked());
    EXPECT_FALSE(pane->copyFileNameBox()->isChecked());
    EXPECT_TRUE(pane->qcBox()->isChecked());
    EXPECT_FALSE(settings->contains(QStringLiteral("appearance"))); // showing writes nothing
}

TEST_F(PreferencesTest, StoredTabChoosesThePane)
{
    struct Case {
        std::optional<qint64> stored;
        bool models;
        int segment;
    };
    // No stored value and 0 both open the general pane on segment 0; 1 opens the models pane on
    // segment 1; 7, out of range, still shows models but leaves no segment selected (-1).
    for (const Case &c : {Case{std::nullopt, false, 0}, Case{0, false, 0}, Case{1, true, 1}, Case{7, true, -1}}) {
        // The value is written or removed on every pass, so a previous case's tab does not leak
        // into the next.
        if (c.stored)
            settings->setValue(QStringLiteral("prefsTab"), *c.stored);
        else
            settings->remove(QStringLiteral("prefsTab"));
        auto view = window();
        // value_or(-1) only labels the failing case in the message.
        EXPECT_EQ(view->showsModels(), c.models) << c.stored.value_or(-1);
        EXPECT_EQ(view->tabPicker()->currentIndex(), c.segment) << c.stored.value_or(-1);
    }
    // Clicking a tab stores it, and the next window opens on it.
    auto view = window();
    // Each click writes prefsTab at once; the temporary window made afterwards reads the stored 1
    // and opens on models.
    clickSegment(view->tabPicker(), 0);
    EXPECT_EQ(settings->prefsTab(), 0);
    EXPECT_FALSE(view->showsModels());
    clickSegment(view->tabPicker(), 1);
    EXPECT_EQ(settings->prefsTab(), 1);
    EXPECT_TRUE(view->showsModels());
    EXPECT_TRUE(window()->showsModels());
}

TEST_F(PreferencesTest, ControlsWriteTheirSettingsAtOnce)
{
    std::unique_ptr<GeneralPrefs> pane(general());
    pane->show();
    // Segment 1 of the language picker stores "en".
    clickSegment(pane->languagePicker(), 1);
    EXPECT_EQ(settings->value(QStringLiteral("uiLanguage")).toString(), QStringLiteral("en"));

    // Each click flips its box from its default: speaker on to off, file name off to on, QC on to
    // off.
    QTest::mouseClick(pane->copySpeakerBox(), Qt::LeftButton);
    QTest::mouseClick(pane->copyFileNameBox(), Qt::LeftButton);
    QTest::mouseClick(pane->qcBox(), Qt::LeftButton);
    EXPECT_FALSE(settings->copySpeaker());
    EXPECT_TRUE(settings->copyFileName());
    EXPECT_FALSE(settings->qcEnabled());
}

TEST_F(PreferencesTest, AppearanceAppliesOnlyWhenChanged)
{
    const QPalette before = QApplication::palette();
    // The capitalised "Dark" matches no segment, so the picker shows index -1 and the palette is
    // left as it was.
    settings->setValue(QStringLiteral("appearance"), QStringLiteral("Dark")); // not one of the three
    std::unique_ptr<GeneralPrefs> pane(general());
    pane->show();
    EXPECT_EQ(pane->appearancePicker()->currentIndex(), -1);
    EXPECT_EQ(QApplication::palette(), before); // opening applies nothing

    // Segment 2 stores "dark" and segment 1 stores "light", both lowercase, and each applies the
    // theme at once.
    clickSegment(pane->appearancePicker(), 2);
    EXPECT_EQ(settings->appearance(), QStringLiteral("dark"));
    EXPECT_TRUE(Theme::isDark());
    clickSegment(pane->appearancePicker(), 1);
    EXPECT_EQ(settings->appearance(), QStringLiteral("light"));
    EXPECT_FALSE(Theme::isDark());
    // Restores the palette so later tests start from the original one.
    QApplication::setPalette(before);
}

TEST_F(PreferencesTest, TextSizeReloadsTheOpenTranscriptOncePerStep)
{
    const Project p = store->createProject(QStringLiteral("Entretiens"));
    const MediaItem item = readyItem(QStringLiteral("a.wav"));
    store->addMedia(item, p.id);
    // An open transcript gives the size change something to reload; the spy counts each
    // textLoaded.
    model->editor().open(p.id, item.id);
    QSignalSpy loads(&model->editor(), &EditorController::textLoaded);

    std::unique_ptr<GeneralPrefs> pane(general());
    pane->show();
    EXPECT_EQ(loads.count(), 0); // opening reloads nothing
    QSlider *slider = pane->fontSizeSlider();
    slider->setFocus();
    // Right steps 16 to 17 with one reload; End jumps to 24 with a second, and Right at the top
    // changes nothing, so the count stays 2, not 3.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(settings->editorFontSize(), 17);
    EXPECT_EQ(pane->fontSizeLabel()->text(), QStringLiteral("Editor text size: 17 pt"));
    EXPECT_EQ(loads.count(), 1);
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_Right); // already at the top
    EXPECT_EQ(settings->editorFontSize(), 24);
    EXPECT_EQ(loads.count(), 2);
}

TEST_F(PreferencesTest, ProjectsFolderIsShownAndOpened)
{
    std::unique_ptr<GeneralPrefs> pane(general());
    pane->show();
    // opened is the fixture's record of folders it was asked to open; it must hold the store root
    // and nothing else.
    click(pane->findChild<QAbstractButton *>(QStringLiteral("showProjectsFolder")));
    EXPECT_EQ(opened, QStringList{store->root()});
}
