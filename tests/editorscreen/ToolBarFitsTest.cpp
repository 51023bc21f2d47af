/*
 * Tests that the editor screen's tool bar keeps its buttons, selection label and hint whole at
 * each window width. expectWhole checks the screen as it is laid out at that moment. Each button
 * must be at least as wide as its size hint and lie inside the bar. A visible selection label must
 * show its full text inside the bar, and a hint is checked only when it is visible and has some
 * width. The first test sweeps appearances, languages, widths, edit mode and selection, settling
 * layouts before each check and saving grabs at three widths. The second test checks that the
 * selection label's appearance does not shift the text view.
 */
#include "ScreenFixture.h"
#include "SettleLayouts.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/ToolBarLayout.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QTest>

namespace {

struct ToolBarFitsTest : ScreenFixture {
    // Checks every tool bar label and the selection read whole in the screen
    // as it is laid out now; the context names the case on failure.
    static void expectWhole(EditorScreen &screen, const std::string &context)
    {
        QWidget *bar = screen.toolBar();
        // bar->rect() has its origin at 0,0, and a button's geometry() is relative to the button's
        // parent, so the containment check below expects each button to be a direct child of the
        // bar.
        const QRect inBar = bar->rect();
        for (KitButton *button : {screen.editButton(), screen.highlightButton(), screen.copyButton(),
                                  screen.translateButton(), screen.clipButton()}) {
            const std::string name = context + " " + button->displayText().toStdString();
            // A button narrower than its full label draws it cut with "…".
            EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            EXPECT_TRUE(inBar.contains(button->geometry())) << name;
        }
        TextLabel *span = screen.selectionLabel();
        if (span->isVisible()) {
            EXPECT_GE(span->width(), Kit::textWidth(span->font(), span->text())) << context;
            EXPECT_EQ(span->shownText(), span->text()) << context;
            // The label's parent is mapped into the bar's coordinates, so the box checked is the
            // label's container, at whatever depth it sits under the bar.
            const QRect box(span->parentWidget()->mapTo(bar, QPoint(0, 0)), span->parentWidget()->size());
            EXPECT_TRUE(inBar.contains(box)) << context;
        }
        // The hint is whole or left out.
        TextLabel *hint = screen.hintLabel();
        // A hint squeezed to zero width counts as left out, so only a hint that was given some
        // width must fit its whole text.
        if (hint->isVisible() && hint->width() > 0) {
            EXPECT_GE(hint->width(), Kit::textWidth(hint->font(), hint->text())) << context;
            EXPECT_TRUE(inBar.contains(hint->geometry())) << context;
        }
    }
};

} // namespace

// Every width from the window's minimum up, both languages, both modes,
// with and without a selection; and grabs of the screen to look at.
TEST_F(ToolBarFitsTest, LabelsAndTheSelectionReadWholeAtEveryWidth)
{
    // Changed once, before the loops, so every screen built below lays out the same item.
    store->mutateMedia(project, first, false, [](MediaItem &m) { m.startTimecode = QStringLiteral("10:00:00:00"); });
    for (const char *appearance : {"light", "dark"}) {
        Theme::applyAppearance(QString::fromLatin1(appearance));
        for (const char *language : {"fr", "en"}) {
            LanguageGuard guard(QString::fromLatin1(language));
            EditorScreen screen(0, context());
            // The widths in the loop are of the whole window, and the screen gets what the sidebar
            // leaves: at a window of 1100 the screen is 1100 - sidebarWidth wide.
            screen.resize(1440 - sidebarWidth, 860);
            screen.show();
            QCoreApplication::processEvents();
            // Steps of 20 up to 1440, then 80: 1100, 1120, …, 1440, 1520, 1600, which is 20
            // widths, each checked four times for mode and selection.
            for (int window = 1100; window <= 1600; window += (window < 1440 ? 20 : 80)) {
                for (bool editing : {false, true}) {
                    editor->setEditMode(editing);
                    for (bool selecting : {false, true}) {
                        // A cursor built on the document sits at position 0 with no anchor, which
                        // clears the selection left by the previous pass.
                        if (selecting)
                            selectWord(screen.textView(), QStringLiteral("Bonjour"), QStringLiteral("beaucoup."));
                        else
                            screen.textView()->setTextCursor(QTextCursor(screen.textView()->document()));
                        // Resized after the selection changes, so settleLayouts lays out both the
                        // new width and the label's new visibility.
                        screen.resize(window - sidebarWidth, 860);
                        settleLayouts();
                        // expectWhole skips a hidden label, so this assertion keeps a label that
                        // failed to appear from passing unchecked.
                        ASSERT_EQ(screen.selectionLabel()->isVisible(), selecting);
                        expectWhole(screen, std::string(language) + " " + appearance + " at "
                                                + std::to_string(window) + (editing ? " editing" : "")
                                                + (selecting ? " selecting" : ""));
                        // 3 widths × 2 languages × 2 appearances give 12 images. The first arg()
                        // call fills %1 and %2 and the second fills %3, as in
                        // editorscreen-dark-fr-1280.png.
                        if (window == 1100 || window == 1280 || window == 1440) {
                            if (selecting && !editing) {
                                const QString path =
                                    QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-%1-%2-%3.png")
                                        .arg(QLatin1String(appearance), QLatin1String(language))
                                        .arg(window);
                                ASSERT_TRUE(screen.grab().save(path));
                            }
                        }
                    }
                }
            }
            // Resets the mode and closes the editor before this language's screen goes out of
            // scope and the next one is built.
            editor->setEditMode(false);
            editor->close();
        }
    }
    // Sets the light appearance again so that tests which run after this one start from it.
    Theme::applyAppearance(QStringLiteral("light"));
}

TEST_F(ToolBarFitsTest, SelectingDoesNotMoveTheText)
{
    LanguageGuard french(QStringLiteral("fr"));
    EditorScreen screen(0, context());
    screen.resize(1100 - sidebarWidth, 800);
    screen.show();
    QCoreApplication::processEvents();
    // The text view's origin in the screen's coordinates, taken before any selection label is
    // shown.
    const QPoint before = screen.textView()->mapTo(&screen, QPoint(0, 0));
    selectWord(screen.textView(), QStringLiteral("Bonjour"), QStringLiteral("beaucoup."));
    // Lets the label's show and the layout it triggers run before the position is compared.
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.selectionLabel()->isVisible());
    EXPECT_EQ(screen.textView()->mapTo(&screen, QPoint(0, 0)), before);
}
