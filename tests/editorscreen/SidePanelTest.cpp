/*
 * Tests SidePanel and its tab contents, built over the fixture's editor controller. The transport
 * buttons and the position, time and speed labels are checked, along with the video surface or
 * audio placeholder and the choice of tab by number or segment. The highlights count, cards and
 * export request follow the editor, and wheel scrolling runs through 100,000 speakers. Each panel
 * shows the item the editor has already opened: open() opens the item before building the panel.
 * TearDown deletes the panel before the fixture's state it reads.
 */
#include "ScreenFixture.h"

#include "ui/editor/EditorWidgets.h"
#include "ui/editor/HighlightsTab.h"
#include "ui/editor/InfoTab.h"
#include "ui/editor/PlayerSurface.h"
#include "ui/editor/QualityPanel.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/shell/TextLabel.h"

#include "Wheel.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

struct SidePanelTest : ScreenFixture {
    std::unique_ptr<SidePanel> panel;

    void open(qint64 tab = 0, const QUuid &media = {})
    {
        // A null id means the fixture's first item.
        const QUuid item = media.isNull() ? first : media;
        editor->open(project, item);
        panel = std::make_unique<SidePanel>(context(item), tab);
        panel->resize(420, 800);
        panel->show();
    }

    void TearDown() override
    {
        panel.reset();
        ScreenFixture::TearDown();
    }

    // Button indexes, as the tests below use them: 0 goes back 5 s, 2 plays or pauses, 3 is K, 4
    // is L, 5 goes forward 5 s.
    void click(int button) { QTest::mouseClick(panel->transport().at(size_t(button)), Qt::LeftButton); }
};

} // namespace

TEST_F(SidePanelTest, TransportButtonsDriveThePlayer)
{
    LanguageGuard english(QStringLiteral("en"));
    open();
    // At time 0 the position reads 01:00:00:00, and at 5 s it reads 01:00:05:00, so it runs one
    // hour ahead of the player time.
    EXPECT_EQ(panel->positionLabel()->text(), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(panel->speedLabel()->text(), QStringLiteral("Speed 1×"));
    EXPECT_EQ(panel->transport()[2]->symbol(), QStringLiteral("play.fill"));

    // L from a pause: 1, 2, 4, 8, then 8 again.
    QList<float> rates;
    for (int i = 0; i < 5; ++i) {
        click(4);
        rates.append(editor->player()->rate());
    }
    // Each L press doubles the rate from a pause, 1, 2, 4, then 8, and a fifth press holds it at
    // 8.
    EXPECT_EQ(rates, (QList<float>{1, 2, 4, 8, 8}));
    EXPECT_EQ(panel->speedLabel()->text(), QStringLiteral("Speed 8×"));
    EXPECT_EQ(panel->transport()[2]->symbol(), QStringLiteral("pause.fill"));
    click(3); // K
    EXPECT_EQ(editor->player()->rate(), 0);
    click(2); // play
    EXPECT_NE(editor->player()->rate(), 0);
    click(2);
    EXPECT_EQ(editor->player()->rate(), 0);

    editor->player()->seek(3);
    // 3 s minus 5 s stops at 0, not a negative time.
    click(0); // back 5 s from 3 s
    EXPECT_DOUBLE_EQ(editor->player()->time(), 0);
    click(5);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5);
    EXPECT_EQ(panel->positionLabel()->text(), QStringLiteral("01:00:05:00"));
    // "1:05" is the 65 s duration that ScreenFixture::SetUp gives the first item.
    EXPECT_EQ(panel->timeLabel()->text(), QStringLiteral("0:05 / 1:05"));
}

TEST_F(SidePanelTest, PictureForVideoPlaceholderForAudio)
{
    LanguageGuard french(QStringLiteral("fr"));
    open();
    ASSERT_TRUE(panel->surface());
    EXPECT_FALSE(panel->findChild<TextLabel *>(QStringLiteral("audioPlaceholder")));

    panel.reset();
    // The first item has the h264 codec from SetUp; the second has none, so it gets a placeholder
    // instead of a surface.
    open(0, second); // no video codec
    EXPECT_FALSE(panel->surface());
    auto *placeholder = panel->findChild<TextLabel *>(QStringLiteral("audioPlaceholder"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), QStringLiteral("Fichier audio"));
}

TEST_F(SidePanelTest, WithoutItsItemThePositionIsDashes)
{
    editor->open(project, first);
    // A new random id names no stored item, so the labels show dashes and zero times, and the
    // speakers tab has no rows.
    panel = std::make_unique<SidePanel>(context(QUuid::createUuid()), 0);
    EXPECT_EQ(panel->positionLabel()->text(), QStringLiteral("--:--:--:--"));
    EXPECT_EQ(panel->timeLabel()->text(), QStringLiteral("0:00 / 0:00"));
    EXPECT_TRUE(qobject_cast<SpeakersTab *>(panel->tabContent()));
    EXPECT_TRUE(static_cast<SpeakersTab *>(panel->tabContent())->rows().isEmpty());
}

// The tab number picks the content; one outside 0-3 shows the information
// with no segment checked, which a tab bar could not do.
TEST_F(SidePanelTest, TabsFollowTheNumberAndTheSegments)
{
    // For 7 and -1, no segment index 0–3 equals the tab, so all four stay unchecked.
    const std::pair<qint64, const char *> cases[] = {
        {0, "SpeakersTab"}, {1, "HighlightsTab"}, {2, "InfoTab"}, {3, "QualityPanel"}, {7, "InfoTab"}, {-1, "InfoTab"}};
    for (const auto &[tab, type] : cases) {
        open(tab);
        EXPECT_STREQ(panel->tabContent()->metaObject()->className(), type) << tab;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panel->segment(i)->isChecked(), i == tab) << tab << " segment " << i;
    }
    QTest::mouseClick(panel->segment(3), Qt::LeftButton);
    EXPECT_EQ(panel->tab(), 3);
    EXPECT_TRUE(qobject_cast<QualityPanel *>(panel->tabContent()));
    EXPECT_TRUE(panel->segment(3)->isChecked());
    EXPECT_FALSE(panel->segment(2)->isChecked());
}

TEST_F(SidePanelTest, HighlightsCountAndCardsFollowTheEditor)
{
    LanguageGuard english(QStringLiteral("en"));
    open(1);
    // The fixture's one highlight gives "(1)" in the segment text.
    EXPECT_EQ(panel->segment(1)->text(), QStringLiteral("Highlights (1)"));
    auto *card = panel->tabContent()->findChild<CardButton *>(QStringLiteral("highlight-1-0"));
    ASSERT_TRUE(card);
    // A click selects the passage and seeks to its first word.
    TranscriptTextView view(editor.get());
    QTest::mouseClick(card, Qt::LeftButton);
    // The card's passage spans 5.0 to 6.0 s, and the player seeks to its start.
    EXPECT_EQ(editor->selection(), (TimeSpan{5.0, 6.0}));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.0);

    // Highlighting removed: the count and the list follow.
    editor->toggleHighlight();
    EXPECT_EQ(panel->segment(1)->text(), QStringLiteral("Highlights (0)"));
    // Replaced widgets are deleted later, so pending deletions are flushed before searching for
    // cards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel->tabContent()->findChild<CardButton *>());
    EXPECT_FALSE(panel->tabContent()->findChild<KitButton *>(QStringLiteral("exportHighlights")));
    QStringList shown;
    for (TextLabel *label : panel->tabContent()->findChildren<TextLabel *>())
        shown.append(label->text());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Select text then “Highlight” (Ctrl+Shift+H) to mark important passages.")});
}

TEST_F(SidePanelTest, HighlightsExportAsksForThisFile)
{
    open(1);
    // The export starts hidden, so the click alone must show it, for this file only.
    model->setShowExport(false, true);
    auto *button = panel->tabContent()->findChild<KitButton *>(QStringLiteral("exportHighlights"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(model->showExport());
    EXPECT_FALSE(model->exportWholeProject());
}

// A speaker detection gone wild leaves 100,000 speakers: the panel scrolls
// by the wheel to the very last one, a page per notch (Ctrl) and a few lines
// per notch, and the window answers all the way: a queued event posted
// before each notch has arrived once that notch has been handled. What the
// panel shows is the right speakers, in stored order.
TEST_F(SidePanelTest, AHundredThousandSpeakersScrollByTheWheelToTheLast)
{
    const int speakers = 100000;
    // Speakers S1 to S100000 are named "Voice n", with n-1 as their colour index.
    store->mutateMedia(project, first, false, [&](MediaItem &m) {
        m.speakers.clear();
        for (int i = 0; i < speakers; ++i)
            m.speakers.append({QStringLiteral("S%1").arg(i + 1), QStringLiteral("Voice %1").arg(i + 1), i});
    });
    open(0);
    panel->resize(420, 1800); // a tall window: fewer pages to the end
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QCoreApplication::processEvents();
    auto *tab = qobject_cast<SpeakersTab *>(panel->tabContent());
    ASSERT_TRUE(tab);
    // A QScrollArea's widget sits in its viewport, whose parent is the area itself.
    auto *area = qobject_cast<QScrollArea *>(tab->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    QScrollBar *bar = area->verticalScrollBar();
    // The wheel is aimed at the viewport's centre, in panel coordinates.
    const QPoint at = area->viewport()->mapTo(panel.get(), area->viewport()->rect().center());

    // Whether the window answered: the marker posted before the notch came through.
    int posted = 0, delivered = 0;
    // Posts a queued marker, then injects one wheel notch (±120, negative scrolling down) and
    // processes events. It returns true only if the marker has arrived, meaning the loop was not
    // held up by the scroll.
    const auto notch = [&](bool down, Qt::KeyboardModifiers mods) {
        ++posted;
        QMetaObject::invokeMethod(panel.get(), [&delivered] { ++delivered; }, Qt::QueuedConnection);
        const QPoint global = panel->mapToGlobal(at);
        QWindowSystemInterface::handleWheelEvent(panel->windowHandle(), QPointF(at), QPointF(global), QPoint(),
                                                 QPoint(0, down ? -120 : 120), mods, Qt::NoScrollPhase,
                                                 Qt::MouseEventNotSynthesized);
        QCoreApplication::processEvents();
        return delivered == posted;
    };
    // Every row made is its speaker's, at its place, and few are made.
    const auto rowsAreRight = [&] {
        const QList<SpeakerRow *> rows = tab->rows();
        // Rows that fit in the view, plus one. For example, an 1800 px viewport with 40 px rows
        // gives 46, so at most 184 rows may exist.
        const int inView = area->viewport()->height() / std::max(1, rows.isEmpty() ? 1 : rows.first()->height()) + 1;
        EXPECT_LE(rows.size(), 4 * inView);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // "S123" gives 123 after dropping the first character.
            const int number = rows[i]->speakerId().mid(1).toInt();
            EXPECT_EQ(rows[i]->nameField()->text(), QStringLiteral("Voice %1").arg(number));
            if (i == 0)
                continue;
            EXPECT_EQ(number, rows[i - 1]->speakerId().mid(1).toInt() + 1);
            EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
        }
        // HasFailure counts any earlier failure in the test, so once it fails it stays false.
        return !::testing::Test::HasFailure();
    };

    // The reported gesture: 300 notches down.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(notch(true, Qt::NoModifier)) << "no answer at notch " << i;
    ASSERT_GT(bar->value(), 0);
    ASSERT_TRUE(rowsAreRight());
    // Then a page a notch, to the end.
    const int most = int(qint64(speakers) * 60 / std::max(1, bar->pageStep())) + 100;
    int notches = 0;
    while (bar->value() < bar->maximum() && notches < most) {
        ASSERT_TRUE(notch(true, Qt::ControlModifier)) << "no answer at page " << notches;
        ++notches;
        // The row check runs every 1000 pages only, since it walks every row made.
        if (notches % 1000 == 0) {
            ASSERT_TRUE(rowsAreRight()) << "at page " << notches;
        }
    }
    ASSERT_EQ(bar->value(), bar->maximum());
    // A few rounds let the rows for the final position be made and laid out.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(rowsAreRight());
    SpeakerRow *last = tab->rows().constLast();
    EXPECT_EQ(last->nameField()->text(), QStringLiteral("Voice 100000"));
    // No paragraph has the last speaker's id, hence "0 ¶".
    EXPECT_EQ(last->countLabel()->text(), QStringLiteral("0 ¶"));
    EXPECT_TRUE(last->isVisible());
    // The last row's rect, in viewport coordinates, must lie wholly inside the viewport.
    const QRect shown(last->mapTo(area->viewport(), QPoint()), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "the last speaker is not in view";
    panel->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/sidepanel-last-of-100000-speakers.png"));

    // And back up a little, line by line.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(notch(false, Qt::NoModifier)) << "no answer going up at notch " << i;
    // Fifty line notches up must leave the maximum, and the rows made must still be correct.
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_TRUE(rowsAreRight());
}
