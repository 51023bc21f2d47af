/*
 * Drives the editor screen inside its main window through the keyboard to check copy, cut, paste
 * and undo in edit mode. Before the screen is built, the fixture puts a three-paragraph transcript
 * into the first media item and keeps the stored result as `original`. It then focuses the text
 * view and enters edit mode with Ctrl+E. Each test sends key clicks to the text view and compares
 * the document text, the selection, the system clipboard and the stored transcript. Reading the
 * stored transcript first flushes the editor's pending rebuild, so typed edits are already in it.
 */
#include "ScreenFixture.h"

#include "ui/editor/EditorScreen.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/WindowRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

namespace {

using editorfixture::word;

// "Mother example, the first line." 0-31, break 31,
// "Yes indeed, quite so." 32-53, break 53, "And then we left." 54-71.
// Two speakers; one word highlighted, one uncertain.
Transcript threeParagraphs()
{
    Transcript t;
    t.language = QStringLiteral("en");
    Paragraph first;
    first.speakerID = QStringLiteral("S1");
    first.words = {word("Mother", 0.5, 0.9), word("example,", 0.9, 1.5), word("the", 1.6, 1.8),
                   word("first", 1.8, 2.2, true), word("line.", 2.2, 2.7)};
    Paragraph second;
    second.speakerID = QStringLiteral("S2");
    second.words = {word("Yes", 3.0, 3.3), word("indeed,", 3.3, 3.8), word("quite", 3.9, 4.2), word("so.", 4.2, 4.6)};
    second.words[2].uncertain = true;
    Paragraph third;
    // The third paragraph keeps speaker S2, so the break before it is a paragraph break within one
    // speaker, while the break before the second paragraph also changes speaker.
    third.speakerID = QStringLiteral("S2");
    third.words = {word("And", 5.0, 5.2), word("then", 5.2, 5.5), word("we", 5.5, 5.7), word("left.", 5.7, 6.2)};
    t.paragraphs = {first, second, third};
    return t;
}

// One key repeated `times` times with the same modifiers; for example {Qt::Key_Right, {}, 16}
// moves the cursor sixteen characters.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    int times = 1;
};

} // namespace

// The editor screen in its window, in edit mode as the user enters it
// (Ctrl+E).
struct ClipboardTest : ScreenInWindow {
    Transcript original;

    // Runs before the screen exists, so the editor opens on this transcript; `original` is read
    // back from the store so later comparisons with stored() see the same stored form.
    void beforeScreen() override
    {
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = threeParagraphs(); });
        original = *store->media(project, first)->transcript;
    }

    void SetUp() override
    {
        ScreenInWindow::SetUp();
        screen->textView()->setFocus();
        // The shortcut goes to the window once the text view has focus; the assertion stops the
        // test if edit mode did not turn on.
        QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(appEditor->editMode());
    }

    void press(const Key &k)
    {
        for (int i = 0; i < k.times; ++i)
            QTest::keyClick(screen->textView(), k.key, k.mods);
    }

    QString text() const
    {
        // Qt separates blocks with U+2029; turning it into '\n' lets the expected strings use
        // plain line breaks.
        return appEditor->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }

    QString selected() const
    {
        return screen->textView()->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }

    Transcript stored()
    {
        // The editor may not have written recent edits to the store yet; the flush makes the
        // transcript below current.
        appEditor->flushPendingRebuild();
        return *store->media(project, first)->transcript;
    }
};

// Cut then paste at the same place gives back the text and the stored
// transcript exactly (times, speakers, marks, paragraphs), copy gives the
// selection as it stands, and each step undoes, for every shape of selection.
TEST_F(ClipboardTest, CutAndPasteGiveBackExactlyWhatWasSelected)
{
    const QString shown = text();
    ASSERT_EQ(shown, QStringLiteral("Mother example, the first line.\nYes indeed, quite so.\nAnd then we left."));
    const Key home{Qt::Key_Home, Qt::ControlModifier};
    // Each case starts from Ctrl+Home at offset 0 of the shown text; the keys build the selection
    // and `selection` is what it must contain.
    const struct {
        const char *shape;
        // Example, "several words": Right 16 times passes "Mother " (7) and "example, " (9),
        // landing before "the"; two word-steps with Shift then select "the first ".
        QList<Key> keys;
        // Example, "across two speakers": End puts the cursor at 31, Left 5 gives 26, Shift+Right
        // 6 takes "line.\n" and one word-step adds "Yes ".
        QString selection;
    } cases[] = {
        {"a word with its following space", {home, {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier}},
         QStringLiteral("Mother ")},
        {"a word with its leading space",
         {home, {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left}, {Qt::Key_Right, Qt::ShiftModifier, 9}},
         QStringLiteral(" example,")},
        {"several words", {home, {Qt::Key_Right, {}, 16}, {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 2}},
         QStringLiteral("the first ")},
        {"part of a word", {home, {Qt::Key_Right, {}, 2}, {Qt::Key_Right, Qt::ShiftModifier, 3}},
         QStringLiteral("the")},
        {"across a paragraph break",
         {home, {Qt::Key_Down}, {Qt::Key_End}, {Qt::Key_Left, {}, 3}, {Qt::Key_Right, Qt::ShiftModifier, 4},
          {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier}},
         QStringLiteral("so.\nAnd ")},
        {"across two speakers",
         {home, {Qt::Key_End}, {Qt::Key_Left, {}, 5}, {Qt::Key_Right, Qt::ShiftModifier, 6},
          {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier}},
         QStringLiteral("line.\nYes ")},
        {"a whole paragraph", {home, {Qt::Key_Down}, {Qt::Key_Down, Qt::ShiftModifier}},
         QStringLiteral("Yes indeed, quite so.\n")},
        {"the whole text", {{Qt::Key_A, Qt::ControlModifier}}, shown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        // Every case starts from the same stored transcript and text, whatever the case before it
        // left.
        store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = original; });
        appEditor->reloadText();
        // Focus returns to the text view so the key clicks reach it.
        screen->textView()->setFocus();
        for (const Key &k : c.keys)
            press(k);
        ASSERT_EQ(selected(), c.selection);
        const qsizetype at = screen->textView()->textCursor().selectionStart();
        // The expected text after the cut; for "part of a word", at is 2 and the size is 3, so
        // "Mother" becomes "Mor".
        const QString cutText = QString(shown).remove(at, c.selection.size());

        // Clearing first means a clipboard left over from an earlier case cannot satisfy the
        // check.
        QGuiApplication::clipboard()->clear();
        press({Qt::Key_C, Qt::ControlModifier});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.selection);
        EXPECT_EQ(text(), shown);

        QGuiApplication::clipboard()->clear();
        press({Qt::Key_X, Qt::ControlModifier});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.selection);
        EXPECT_EQ(text(), cutText);
        // Kept to check that undoing the paste returns exactly to the state after the cut.
        const Transcript afterCut = stored();

        press({Qt::Key_V, Qt::ControlModifier});
        EXPECT_EQ(text(), shown);
        // Pasting where the cut was must restore times, speakers, marks and paragraphs, not only
        // the text.
        EXPECT_EQ(stored(), original);

        // The first undo takes back the paste and the second the cut, in that order.
        press({Qt::Key_Z, Qt::ControlModifier});
        EXPECT_EQ(text(), cutText);
        EXPECT_EQ(stored(), afterCut);
        press({Qt::Key_Z, Qt::ControlModifier});
        EXPECT_EQ(text(), shown);
        EXPECT_EQ(stored(), original);
    }
}

// What another program put on the clipboard since is pasted as it is,
// plain: it takes the speaker of the paragraph where it lands.
TEST_F(ClipboardTest, TextCopiedElsewhereSinceIsPastedAsItIs)
{
    press({Qt::Key_Home, Qt::ControlModifier});
    press({Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier});
    press({Qt::Key_C, Qt::ControlModifier});
    ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mother "));
    // Replacing the clipboard as another program would means the paste must use this plain text,
    // not what the editor copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("Father "));
    press({Qt::Key_End});
    // End then Right crosses the break, so the cursor sits at the start of the second paragraph,
    // before "Yes".
    press({Qt::Key_Right});
    press({Qt::Key_V, Qt::ControlModifier});
    EXPECT_EQ(text(), QStringLiteral("Mother example, the first line.\nFather Yes indeed, quite so.\nAnd then we left."));
    const Transcript t = stored();
    // The pasted text joins the existing paragraph and makes no new one.
    ASSERT_EQ(t.paragraphs.size(), 3);
    EXPECT_EQ(t.paragraphs[1].speakerID, QStringLiteral("S2"));
    EXPECT_EQ(t.paragraphs[1].words.value(0).text, QStringLiteral("Father"));
}
