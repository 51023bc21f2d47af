/*
 * Checks that switching between the light and dark appearance while the editor is open recolours
 * the side panel's tabs and the top bar's search field. SetUp gives the first media item values
 * for the tabs to show before any screen is built. openRoot builds the editor inside a RootView.
 * shownTexts picks the texts that lie whole in the visible part of a tab. expectTabLooksRight
 * grabs the window and compares the pixels behind and inside each text with the Theme colours
 * resolved for the appearance in force.
 */
#include "Pixels.h"
#include "ScreenFixture.h"

#include "app/ClipExportState.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SearchField.h"
#include "ui/editor/SidePanel.h"
#include "ui/shell/RootView.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// A report with a removed passage and a detected language, for the quality tab.
QCReport reportWithOneRemoval()
{
    QCReport qc;
    qc.totalSeconds = 65;
    qc.speechSeconds = 42.4;
    qc.speechRegions = 3;
    qc.languageDetected = QStringLiteral("fr");
    qc.languageProbability = 0.987;
    // A single removed item, from 12.0 to 14.5 seconds with its text and kind, so the quality tab
    // has a row to draw.
    qc.removed = {QCItem{QUuid::createUuid(), 12.0, 14.5, QStringLiteral("Sous-titres réalisés par Amara.org"),
                         QStringLiteral("phrase")}};
    return qc;
}

struct AppearanceSwitchTest : ScreenFixture {
    ClipExportState clip;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // These values are stored before either test builds an EditorScreen, so every tab built
        // later reads them.
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            m.qc = reportWithOneRemoval();
            m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
            m.audio.label = QStringLiteral("Piste 1");
            m.audio.codec = QStringLiteral("aac");
        });
    }

    void TearDown() override
    {
        // Theme::applyAppearance is called without an instance, so the appearance outlives the
        // test; light is put back so the next test starts from it.
        Theme::applyAppearance(QStringLiteral("light"));
        ScreenFixture::TearDown();
    }

    // The editor inside the main window's root view, as the user sees it.
    std::unique_ptr<RootView> openRoot()
    {
        RootView::Screens screens;
        // The project id is ignored; the screen is built for the given media only.
        screens.editor = [this](const QUuid &, const QUuid &media) -> QWidget * {
            return new EditorScreen(0, context(media));
        };
        auto root = std::make_unique<RootView>(*store, *model, toasts, clip, screens);
        root->resize(1440, 860);
        root->show();
        store->setSelectedProjectID(project);
        store->setSelectedMediaID(first);
        // Lets the root react to the selection, so the caller finds the EditorScreen as its
        // current widget straight after this returns.
        QCoreApplication::processEvents();
        return root;
    }

    // The texts of the shown tab that lie whole in its visible part.
    static QList<QWidget *> shownTexts(SidePanel &panel)
    {
        QWidget *content = panel.tabContent();
        // The content's parent is taken as the viewport that clips it; visible is that viewport's
        // rect in its own coordinates.
        QWidget *viewport = content->parentWidget();
        const QRect visible(QPoint(0, 0), viewport->size());
        QList<QWidget *> out;
        QList<QWidget *> all;
        for (TextLabel *label : content->findChildren<TextLabel *>())
            if (!label->text().trimmed().isEmpty())
                all.append(label);
        for (QLineEdit *field : content->findChildren<QLineEdit *>())
            all.append(field);
        for (QWidget *w : all)
            if (w->isVisible() && visible.contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size())))
                out.append(w);
        return out;
    }

    // Every text of the shown tab in its colour of the appearance in force,
    // on the panel's surface colour.
    static void expectTabLooksRight(QWidget &root, SidePanel &panel, bool dark, const std::string &context)
    {
        QWidget *content = panel.tabContent();
        ASSERT_NE(content, nullptr);
        // A tab's content built afresh shows once the events have run.
        ASSERT_TRUE(waitFor([&] { return !shownTexts(panel).isEmpty(); })) << context;
        const QImage image = root.grab().toImage();
        const QColor surface = Theme::surface.resolve(dark);
        for (QWidget *w : shownTexts(panel)) {
            auto *label = qobject_cast<TextLabel *>(w);
            auto *field = qobject_cast<QLineEdit *>(w);
            const std::string name = (label ? label->text() : field->text()).toStdString();
            // The margin left of the text, on the tab's own background.
            const QPoint margin = content->mapTo(&root, QPoint(4, w->mapTo(content, QPoint(0, w->height() / 2)).y()));
            EXPECT_TRUE(pixels::near(image.pixelColor(margin), surface))
                << context << ": behind \"" << name << "\" " << qPrintable(image.pixelColor(margin).name())
                << ", not " << qPrintable(surface.name());
            // Labels carry their own colour role, while line edits are expected in Theme::text.
            const QColor ink = label ? label->color().resolve(dark) : Theme::text.resolve(dark);
            const QRect rect(w->mapTo(&root, QPoint(0, 0)), w->size());
            EXPECT_TRUE(pixels::textIn(image, rect, ink, surface))
                << context << ": \"" << name << "\" in " << qPrintable(pixels::inkOn(image, rect, surface).name())
                << ", not " << qPrintable(ink.name());
        }
    }
};

} // namespace

// The appearance switched while the editor is open, both ways: every tab,
// whether shown before the switch or after, takes the new colours, and so
// do the texts in it.
TEST_F(AppearanceSwitchTest, EveryTabFollowsALiveSwitch)
{
    LanguageGuard french(QStringLiteral("fr"));
    for (const bool toDark : {true, false}) {
        // Starts in the opposite appearance, so the switch made later in the loop is a real
        // change.
        Theme::applyAppearance(toDark ? QStringLiteral("light") : QStringLiteral("dark"));
        for (int before = 0; before < 4; ++before) {
            std::unique_ptr<RootView> root = openRoot();
            auto *screen = qobject_cast<EditorScreen *>(root->currentWidget());
            ASSERT_NE(screen, nullptr);
            SidePanel &panel = *screen->sidePanel();
            // The tab is shown before the switch, so its content is built in the old colours and
            // has to follow the switch.
            QTest::mouseClick(panel.segment(before), Qt::LeftButton);
            QCoreApplication::processEvents();
            Theme::applyAppearance(toDark ? QStringLiteral("dark") : QStringLiteral("light"));
            QCoreApplication::processEvents();
            const std::string to = toDark ? "to dark" : "to light";
            expectTabLooksRight(*root, panel, toDark, to + ", tab " + std::to_string(before) + " shown before");
            // The next tab, wrapping around: for example, 3 gives 0. Across the loop, each of the
            // four tabs is checked both when built before the switch and when built after it.
            const int after = (before + 1) % 4;
            QTest::mouseClick(panel.segment(after), Qt::LeftButton);
            QCoreApplication::processEvents();
            expectTabLooksRight(*root, panel, toDark, to + ", tab " + std::to_string(after) + " shown after");
            if (before == 2)
                root->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-switched-%1.png")
                                      .arg(toDark ? QLatin1String("dark") : QLatin1String("light")));
            // Puts back the starting appearance, so the next round opens a root in the old colours
            // again.
            Theme::applyAppearance(toDark ? QStringLiteral("light") : QStringLiteral("dark"));
            editor->close();
        }
    }
}

// The top bar's search field, with a query typed, switched both ways: the
// query, the counter and the step buttons take the new colours.
TEST_F(AppearanceSwitchTest, TheSearchFieldFollowsALiveSwitch)
{
    for (const bool toDark : {true, false}) {
        // Each pass builds a fresh screen in the old appearance and types a query, so the field,
        // the counter and the step buttons have text before the switch.
        Theme::applyAppearance(toDark ? QStringLiteral("light") : QStringLiteral("dark"));
        EditorScreen screen(0, context());
        screen.resize(1179, 860);
        screen.show();
        SearchField *search = screen.searchField();
        QTest::keyClicks(search->lineEdit(), QStringLiteral("Merci"));
        screen.textView()->setFocus(); // no caret to count as text
        Theme::applyAppearance(toDark ? QStringLiteral("dark") : QStringLiteral("light"));
        QCoreApplication::processEvents();
        const QImage image = screen.grab().toImage();
        // Only the search field's part of the grab is saved, for inspection.
        image.copy(QRect(search->mapTo(&screen, QPoint(0, 0)), search->size()))
            .save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-search-switched-%1.png")
                      .arg(toDark ? QLatin1String("dark") : QLatin1String("light")));
        const QColor surface = Theme::surface.resolve(toDark);
        const auto rectOf = [&](QWidget *w) { return QRect(w->mapTo(&screen, QPoint(0, 0)), w->size()); };
        const std::string to = toDark ? "to dark" : "to light";
        EXPECT_TRUE(pixels::textIn(image, rectOf(search->lineEdit()), Theme::text.resolve(toDark), surface)) << to;
        // The counter is expected in the secondary text colour and the clear button in the muted
        // colour, each on the surface colour.
        EXPECT_TRUE(pixels::textIn(image, rectOf(search->counter()), Theme::text2.resolve(toDark), surface)) << to;
        for (QToolButton *button : {search->previousButton(), search->nextButton()})
            EXPECT_TRUE(pixels::textIn(image, rectOf(button), Theme::text.resolve(toDark), surface))
                << to << " " << pixels::inkOn(image, rectOf(button), surface).name().toStdString();
        EXPECT_TRUE(pixels::textIn(image, rectOf(search->clearButton()), Theme::muted.resolve(toDark), surface)) << to;
        editor->close();
    }
}
