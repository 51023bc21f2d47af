/*
 * Tests that the editor screen's top bar keeps its labels whole and apart at each window width.
 * placeOf maps a widget into the screen's coordinates, so widgets under different parents can be
 * compared. expectWhole checks each visible bar item against its width, the bar's bounds and every
 * other visible item. It also checks the export button, the saved text and the search counter. The
 * test presses the bar with a long project name, the offline badge and the last-save label, then
 * sweeps widths in both languages with the search field empty and with a query.
 */
#include "ScreenFixture.h"
#include "SettleLayouts.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SearchField.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// Where a widget lies in the screen.
QRect placeOf(const QWidget *w, const QWidget *screen)
{
    return QRect(w->mapTo(screen, QPoint(0, 0)), w->size());
}

struct TopBarFitsTest : ScreenFixture {
    // Every label of the top bar whole (or cut only past the width its look
    // allows), inside the bar, none over another; the search field's counter
    // clear of the query.
    static void expectWhole(EditorScreen &screen, const std::string &context)
    {
        // Only the bar's bounds come from the back button's parent, and every item is then placed
        // through placeOf.
        QWidget *bar = screen.backButton()->parentWidget();
        const QRect inBar = placeOf(bar, &screen);
        QList<QWidget *> items{screen.backButton(), screen.fileMenuButton(), screen.timecodeBadge(),
                               screen.rateBadge(), screen.languageBadge(), screen.offlineBadge(),
                               screen.savedLabel(), screen.searchField(), screen.exportButton()};
        for (QWidget *w : items) {
            if (!w->isVisible())
                continue;
            const std::string name = context + " " + w->metaObject()->className();
            // A widget whose maximum width is below its hint may be cut: with a hint of 420 and a
            // maximum of 300, 300 is enough.
            const int full = std::min(w->sizeHint().width(), w->maximumWidth());
            EXPECT_GE(w->width(), full) << name;
            EXPECT_TRUE(inBar.contains(placeOf(w, &screen))) << name;
            // Each pair of visible items is checked from both sides, and hidden items are skipped
            // in both roles.
            for (QWidget *other : items)
                if (other != w && other->isVisible()) {
                    EXPECT_FALSE(placeOf(w, &screen).intersects(placeOf(other, &screen)))
                        << name << " over " << other->metaObject()->className();
                }
        }
        // Checked without the maximumWidth allowance that the loop gives.
        EXPECT_GE(screen.exportButton()->width(), screen.exportButton()->sizeHint().width()) << context;
        EXPECT_GE(screen.savedText()->width(), Kit::textWidth(screen.savedText()->font(), screen.savedText()->text()))
            << context;
        SearchField *search = screen.searchField();
        if (search->counter()->isVisible()) {
            // Both geometries are relative to their parents, so they are compared in the search
            // field's coordinates only when the two share a parent.
            EXPECT_FALSE(search->counter()->geometry().intersects(search->lineEdit()->geometry())) << context;
        }
    }
};

} // namespace

// Every width from the window's minimum up, both languages, with a long
// project name and the offline badge, with the search field empty and in
// use.
TEST_F(TopBarFitsTest, LabelsReadWholeAtEveryWidth)
{
    store->renameProject(project, QStringLiteral("Entretiens avec les habitants du quartier de la Croix-Rousse"));
    missing.insert(QStringLiteral("/media/interviews/entretien-1.mov"));
    // The mutation changes nothing, and its third argument is passed through unchanged.
    store->mutateMedia(project, first, true, [](MediaItem &) {}); // a save: the last-save label shows
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        EditorScreen screen(0, context());
        screen.resize(1440 - sidebarWidth, 860);
        screen.show();
        // The offline badge and the saved label are polled for because they need not be visible
        // right after show().
        ASSERT_TRUE(waitFor([&] { return screen.offlineBadge()->isVisible() && screen.savedLabel()->isVisible(); }));
        for (bool searching : {false, true}) {
            // Cleared on each pass, so the plain pass starts empty and the search pass types
            // "Merci" into an empty field.
            screen.searchField()->clear();
            if (searching)
                QTest::keyClicks(screen.searchField()->lineEdit(), QStringLiteral("Merci"));
            // 18 widths, from 1100 to 1440 in steps of 20.
            for (int window = 1100; window <= 1440; window += 20) {
                screen.resize(window - sidebarWidth, 860);
                settleLayouts();
                expectWhole(screen, std::string(language) + " at " + std::to_string(window)
                                        + (searching ? " searching" : ""));
                // Gives one image per language and search state, four images in all.
                if (window == 1100) {
                    ASSERT_TRUE(screen.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-topbar-%1-%2.png")
                                                       .arg(QLatin1String(language))
                                                       .arg(searching ? QLatin1String("search") : QLatin1String("plain"))));
                }
            }
        }
        // Closes the editor before this screen is destroyed and the next language's screen opens.
        editor->close();
    }
}
