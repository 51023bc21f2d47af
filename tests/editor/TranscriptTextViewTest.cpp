/*
 * Drives TranscriptTextView over an EditorController document: the gate that allows or refuses a
 * text change (edit mode, internal changes, translation lines), keys that go to the transport
 * outside edit mode, and the gating of paste, drop, middle click and cut. It also covers clicks
 * that seek or open the speaker menu, gutter width, undo and redo, copy formats, search painting
 * and lazy layout. TextViewFixture shows a view on the first item. WindowFixture replaces that
 * view with one inside a QMainWindow that has the real menu bar, over AppModel's own editor, so
 * menu actions and application shortcuts also take part. Edits made through a view stay pending
 * until flushPendingRebuild; after the flush the store is read to check words, times and flags.
 */
#include "EditorFixture.h"

#include "app/AppModel.h"
#include "base/ToastCenter.h"
#include "base/L.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Theme.h"

#include "LanguageGuard.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Positions in the first item's text:
// "Bonjour à tous." 0-15, U+2028 15, "Hello everyone." 16-31, break 31,
// "Merci beaucoup." 32-47. The translation line's range is {15, 17}.
struct TextViewFixture : EditorFixture {
    // Held by pointer so a test can destroy the view while the editor and its document live on.
    std::unique_ptr<TranscriptTextView> view;
    // The text as opened; a refused edit is shown by the text still being equal to it.
    QString original;

    void SetUp() override
    {
        EditorFixture::SetUp();
        makeProxy(first);
        view = std::make_unique<TranscriptTextView>(editor.get());
        view->resize(900, 500);
        view->show();
        editor->open(project, first);
        original = text();
        view->setFocus();
    }

    void TearDown() override
    {
        view.reset();
        EditorFixture::TearDown();
    }

    // With no anchor the caret is simply placed. Otherwise the cursor starts at anchor and moves
    // to position with KeepAnchor, so caretAt(15, 10) selects "tous." with the caret at 15.
    void caretAt(int position, int anchor = -1)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }

    // The viewport point in the middle of the character at position.
    QPoint pointAt(int position) const
    {
        // rangeRects gives document coordinates, so the scroll value is taken off to reach
        // viewport coordinates; value(0) gives an empty rectangle when the range has none.
        const QRectF r = view->rangeRects({position, 1}).value(0);
        return QPoint(int(r.center().x()), int(r.center().y() - view->verticalScrollBar()->value()));
    }

    // Casting to Qt::Key lets callers pass an int constant such as secondPlayKey.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view.get(), Qt::Key(key), mods); }
};

TEST_F(TextViewFixture, TheEditGate)
{
    // The range {15, 17} covers positions 15 to 31: the line separator, "Hello everyone." and the
    // paragraph break after it.
    ASSERT_EQ(editor->maps().translationRanges, (QList<TextRange>{{15, 17}}));
    // Internal changes pass whatever the mode or range. Outside edit mode every other change is
    // refused. In edit mode, an insertion at 15 (the line's left edge) or at 32 passes, but one at
    // 16 or 31 is refused. Deleting {14, 1} takes only the "." and passes, while {14, 2} also
    // takes the separator at 15 and is refused.
    const struct {
        bool internal;
        bool editMode;
        TextRange range;
        bool allowed;
    } cases[] = {
        {true, false, {16, 3}, true},  {true, true, {16, 3}, true},    {true, false, {0, 0}, true},
        {false, false, {0, 0}, false}, {false, false, {0, 3}, false},  {false, true, {0, 3}, true},
        {false, true, {0, 0}, true},   {false, true, {16, 0}, false},  {false, true, {31, 0}, false},
        {false, true, {15, 0}, true},  {false, true, {32, 0}, true},   {false, true, {14, 1}, true},
        {false, true, {14, 2}, false}, {false, true, {31, 1}, false},  {false, true, {32, 3}, true},
    };
    QSignalSpy refused(view.get(), &TranscriptTextView::changeRefused);
    int beeps = 0;
    for (const auto &c : cases) {
        editor->setEditMode(c.editMode);
        // Begin and end stay paired around each call, so one row's internal flag never carries
        // into the next row.
        if (c.internal)
            editor->beginInternalChange();
        EXPECT_EQ(view->shouldChangeText(c.range), c.allowed)
            << "internal " << c.internal << " edit " << c.editMode << " at " << c.range.location << "+"
            << c.range.length;
        if (c.internal)
            editor->endInternalChange();
        // Four rows are refused in edit mode ({16,0}, {31,0}, {14,2}, {31,1}), and only those
        // should emit changeRefused.
        if (!c.allowed && c.editMode)
            ++beeps;
    }
    // Refusals outside edit mode are silent.
    EXPECT_EQ(refused.count(), beeps);
}

TEST_F(TextViewFixture, TypingOutsideEditModeChangesNothing)
{
    caretAt(3);
    QTest::keyClicks(view.get(), QStringLiteral("xyz"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Delete);
    key(Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("collé"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), original);
    // Nothing reached the document, so no rebuild was queued.
    EXPECT_FALSE(editor->hasPendingRebuild());

    // The transport has the keys instead.
    key(Qt::Key_Space);
    // A non-zero rate means Space started playback.
    EXPECT_NE(editor->player()->rate(), 0);
    key(Qt::Key_K);
    EXPECT_EQ(editor->player()->rate(), 0);
}

TEST_F(TextViewFixture, TypingInEditModeStopsAtTranslationLines)
{
    editor->setEditMode(true);
    QSignalSpy refused(view.get(), &TranscriptTextView::changeRefused);
    caretAt(7);
    QTest::keyClicks(view.get(), QStringLiteral("s"));
    EXPECT_TRUE(text().startsWith(QStringLiteral("Bonjours à")));
    // The edit is in the document, but the maps and the store have not taken it yet.
    EXPECT_TRUE(editor->hasPendingRebuild());

    // Straight after typing, before the maps are read back again.
    const QString before = text();
    // After the added "s" the separator sits at 16, not 15, so the refusals below show that the
    // gate follows the edited text rather than the maps read at open.
    const int line = int(before.indexOf(QChar(QChar::LineSeparator)));
    caretAt(int(before.indexOf(QStringLiteral("everyone"))));
    QTest::keyClicks(view.get(), QStringLiteral("x"));
    caretAt(line + 1); // Backspace would remove the line separator
    key(Qt::Key_Backspace);
    caretAt(10, 20); // a selection reaching into the line
    key(Qt::Key_Delete);
    EXPECT_EQ(text(), before);
    // Three refusals: the "x" typed inside the line, the Backspace and the Delete.
    EXPECT_EQ(refused.count(), 3);

    caretAt(line); // the line's left edge: typing there is allowed
    QTest::keyClicks(view.get(), QStringLiteral("!"));
    // The "!" lands after "tous." and before the separator, which moves one place right.
    EXPECT_EQ(text().mid(line - 1, 3), QStringLiteral(".!") + QChar(QChar::LineSeparator));
    EXPECT_EQ(refused.count(), 3);

    key(Qt::Key_Space); // a plain Space types in edit mode
    EXPECT_EQ(editor->player()->rate(), 0);
}

// The end of a text whose last line is a translation line ends that line:
// what is typed there would show on the line and be stored as spoken words.
TEST_F(TextViewFixture, TheEndOfATextEndingWithATranslationLineIsRefusedLikeTheLine)
{
    Transcript t = editorfixture::interview();
    // Gives the last paragraph a translation, so the text ends with that translation line.
    t.paragraphs[1].translation = QList<TranslatedSentence>{{5.0, 6.0, QStringLiteral("Thank you.")}};
    store->mutateMedia(project, second, false, [&](MediaItem &m) { m.transcript = t; });
    editor->open(project, second);
    const QString before = text();
    ASSERT_TRUE(before.endsWith(QStringLiteral("beaucoup.") + QChar(QChar::LineSeparator) + QStringLiteral("Thank you.")));
    editor->setEditMode(true);
    QSignalSpy refused(view.get(), &TranscriptTextView::changeRefused);

    key(Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End puts the caret after "Thank you.", at the very end of the text.
    ASSERT_EQ(view->textCursor().position(), before.size());
    QTest::keyClicks(view.get(), QStringLiteral("guava"));
    key(Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("collé"));
    key(Qt::Key_V, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ime"));
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(text(), before);
    // Eight refusals: five for the letters of "guava", then one each for Return, the paste and the
    // input method commit.
    EXPECT_EQ(refused.count(), 8);
    editor->flushPendingRebuild();
    // After the flush the store still holds exactly the transcript set above.
    EXPECT_EQ(store->media(project, second)->transcript, t);

    // After the last word, before the line, typing goes on.
    caretAt(int(before.indexOf(QStringLiteral("beaucoup.")) + 9));
    // "beaucoup." ends at its index + 9, just before the separator: that is the line's left edge,
    // where typing is allowed.
    QTest::keyClicks(view.get(), QStringLiteral("!"));
    editor->flushPendingRebuild();
    EXPECT_EQ(store->media(project, second)->transcript->paragraphs[1].words[1].text, QStringLiteral("beaucoup.!"));
    // The translation sentence stays as it was, even though the word just before it changed.
    EXPECT_EQ(store->media(project, second)->transcript->paragraphs[1].translation, t.paragraphs[1].translation);
}

TEST_F(TextViewFixture, EscapeLeavesEditModeAndControlSpacePlays)
{
    editor->setEditMode(true);
    // Ctrl+Space is often taken by the input method: F5 plays too.
    key(TranscriptTextView::secondPlayKey);
    EXPECT_NE(editor->player()->rate(), 0);
    key(TranscriptTextView::secondPlayKey);
    EXPECT_EQ(editor->player()->rate(), 0);
    // Ctrl+Space starts playback in edit mode without typing a space.
    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_NE(editor->player()->rate(), 0);
    EXPECT_EQ(text(), original);
    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->editMode());
    EXPECT_FALSE(view->editMode());
    // Ctrl+Space left playback running, and Escape does not change that.
    EXPECT_NE(editor->player()->rate(), 0); // leaving edit mode does not pause
}

TEST_F(TextViewFixture, PasteInsertsPlainTextOnly)
{
    editor->setEditMode(true);
    // The clipboard takes ownership of the mime data it is given, so it is not deleted here.
    auto *rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b style='font-size:40px'>Très</b> "));
    rich->setText(QStringLiteral("Très "));
    QApplication::clipboard()->setMimeData(rich);
    caretAt(0);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Très Bonjour")));
    QTextCursor inserted(editor->document());
    inserted.setPosition(1);
    // A cursor at 1 reports the format of the "T" before it, which must not be bold and must keep
    // the document's own pixel size rather than the pasted 40px.
    EXPECT_NE(inserted.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(inserted.charFormat().property(QTextFormat::FontPixelSize),
              QTextCursor(editor->document()).charFormat().property(QTextFormat::FontPixelSize));

    auto *htmlOnly = new QMimeData;
    // This data has HTML and no plain text, so the paste has to turn the HTML into plain text.
    htmlOnly->setHtml(QStringLiteral("<i>vite</i>,&nbsp;"));
    QApplication::clipboard()->setMimeData(htmlOnly);
    caretAt(0);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(text().startsWith(QStringLiteral("vite,")));
    EXPECT_FALSE(QTextCursor(editor->document()).charFormat().fontItalic());

    const QString before = text();
    caretAt(int(before.indexOf(QStringLiteral("everyone"))));
    // The caret is inside the translation line, so the paste is refused and the text is unchanged.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), before);
}

TEST_F(TextViewFixture, MiddleClickPasteIsGated)
{
    QClipboard *clipboard = QApplication::clipboard();
    // Both the selection and the clipboard hold the text, so a middle click has something to paste
    // whichever one it reads.
    clipboard->setText(QStringLiteral("milieu "), QClipboard::Selection);
    clipboard->setText(QStringLiteral("milieu "));
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, pointAt(2));
    EXPECT_EQ(text(), original); // outside edit mode

    editor->setEditMode(true);
    // Position 20 is inside the translation line, which runs from 16 to 31.
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, pointAt(20));
    EXPECT_EQ(text(), original); // on a translation line

    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, pointAt(2));
    // Without a selection clipboard a middle click pastes nothing, so the change is only expected
    // where the platform has one.
    if (clipboard->supportsSelection()) {
        EXPECT_NE(text(), original);
    }
}

namespace {
// Sends enter, move and drop in that order, as a drag over the viewport would deliver them,
// offering both copy and move.
void drop(QWidget *viewport, QPoint at, const QString &text)
{
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
}
} // namespace

TEST_F(TextViewFixture, DropsAreGated)
{
    // Outside edit mode the drop is refused.
    drop(view->viewport(), pointAt(2), QStringLiteral("lâché "));
    EXPECT_EQ(text(), original);
    editor->setEditMode(true);
    // In edit mode, a drop on the translation line (20) is still refused; one inside "Merci
    // beaucoup." (34) is accepted.
    drop(view->viewport(), pointAt(20), QStringLiteral("lâché "));
    EXPECT_EQ(text(), original);
    drop(view->viewport(), pointAt(34), QStringLiteral("lâché "));
    EXPECT_TRUE(text().contains(QStringLiteral("lâché ")));
}

TEST_F(TextViewFixture, ADragOnTheSelectionDoesNotMoveText)
{
    editor->setEditMode(true);
    caretAt(15, 10); // "tous."
    const QPoint from = pointAt(12);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    for (int dx = 10; dx <= 200; dx += 10)
        QTest::mouseMove(view->viewport(), from + QPoint(dx, 60));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from + QPoint(200, 60));
    EXPECT_EQ(text(), original);
    // The press began a new selection where it was, so no drag could start.
    EXPECT_EQ(view->textCursor().anchor(), view->cursorForPosition(from).position());
    EXPECT_NE(view->textCursor().selectedText(), QStringLiteral("tous."));
}

TEST_F(TextViewFixture, CutCopiesOutsideEditModeAndIsGatedInIt)
{
    // Outside edit mode, Ctrl+X over "Bonjour" leaves the text unchanged, as a copy would.
    caretAt(7, 0);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), original);

    editor->setEditMode(true);
    // A selection from 12 to 20 reaches into the translation line, so the cut is refused.
    caretAt(20, 12);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), original);
    // Selecting 0 to 8 takes "Bonjour " only, which may be cut.
    caretAt(8, 0);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(text().startsWith(QStringLiteral("à tous.")));
}

TEST_F(TextViewFixture, APlainClickSeeksToItsWord)
{
    // Position 34 is inside "Merci", so playback moves to that word's time.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(34));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.0);
    // Between the words of a line: the word before the caret.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(3));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 1.0);
    // Past the end: the last word.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(800, 450));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.4);

    // A drag selects and does not seek.
    editor->player()->seek(0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointAt(1));
    QTest::mouseMove(view->viewport(), pointAt(12));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointAt(12));
    EXPECT_TRUE(view->textCursor().hasSelection());
    EXPECT_DOUBLE_EQ(editor->player()->time(), 0);
}

TEST_F(TextViewFixture, AGutterClickAppliesPendingEditsThenNamesItsParagraph)
{
    editor->setEditMode(true);
    caretAt(8); // split "Bonjour | à tous."
    key(Qt::Key_Return);
    // The Return split the paragraph, but the maps have not been rebuilt yet.
    ASSERT_TRUE(editor->hasPendingRebuild());
    QSignalSpy menus(view.get(), &TranscriptTextView::speakerMenuRequested);
    const int cursorBefore = view->textCursor().position();

    // The sentence stays with "Bonjour", its line with it.
    const int second = int(editor->document()->toRawText().indexOf(QStringLiteral("à tous.")));
    // x = 60 is inside the full gutter; the y is that of the new second paragraph.
    const QPoint inSecond(60, pointAt(second + 2).y());
    QTest::mouseClick(view->gutter(), Qt::LeftButton, {}, inSecond);
    // The click applies the pending rebuild first, so the index it sends belongs to the split
    // text, where "à tous." is paragraph 1.
    EXPECT_FALSE(editor->hasPendingRebuild());
    ASSERT_EQ(menus.count(), 1);
    const int paragraph = menus.first().first().toInt();
    EXPECT_EQ(paragraph, 1);
    // The map it indexes is the text as it is now.
    EXPECT_EQ(editor->maps().paragraphs[paragraph].range.location, second);
    EXPECT_EQ(view->textCursor().position(), cursorBefore); // the caret stays

    // Far below every paragraph: nothing.
    QTest::mouseClick(view->gutter(), Qt::LeftButton, {}, QPoint(60, 480));
    EXPECT_EQ(menus.count(), 1);
}

// A narrower gutter (a small window) moves the text left, still clicks to
// the speaker menu, and leaves the undo history whole.
TEST_F(TextViewFixture, ANarrowGutterMovesTheTextAndKeepsTheUndoSteps)
{
    editor->setEditMode(true);
    caretAt(7); // after "Bonjour"
    QTest::keyClicks(view.get(), QStringLiteral("s"));
    ASSERT_TRUE(text().startsWith(QStringLiteral("Bonjours à")));
    // The x of the first character in view coordinates while the gutter has its full width.
    const int fullStart = view->viewport()->mapTo(view.get(), pointAt(0)).x();

    const int least = view->leastGutterWidth();
    ASSERT_LT(least, TranscriptTextView::fullGutter);
    view->setSideWidth(0); // never narrower than its timecodes
    EXPECT_EQ(view->gutterWidth(), least);
    // Lets the gutter widget take its new size before it is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->gutter()->width(), least);
    // The text moves left by exactly the width the gutter gave up.
    EXPECT_EQ(view->viewport()->mapTo(view.get(), pointAt(0)).x(), fullStart - (TranscriptTextView::fullGutter - least));

    QSignalSpy menus(view.get(), &TranscriptTextView::speakerMenuRequested);
    // A click halfway across the narrow gutter, level with "Merci", still asks for paragraph 1's
    // speaker menu.
    QTest::mouseClick(view->gutter(), Qt::LeftButton, {}, QPoint(least / 2, pointAt(34).y()));
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.first().first().toInt(), 1);
    // Any popup opened by the click is closed before the undo keys.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();

    key(Qt::Key_Z, Qt::ControlModifier);
    // Changing the gutter width added no undo step and kept the typing's step, so one undo gives
    // the opened text back.
    EXPECT_EQ(text(), original);
    view->setSideWidth(TranscriptTextView::fullSides);
    EXPECT_EQ(view->gutterWidth(), TranscriptTextView::fullGutter);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Bonjours à")));
}

TEST_F(TextViewFixture, TheContextMenuPutsTheEditorItemsFirst)
{
    const auto titles = [](QMenu *menu) {
        QStringList result;
        for (QAction *a : menu->actions())
            result.append(a->isSeparator() ? QStringLiteral("|") : a->text());
        return result;
    };
    // No text is selected, so the three editor items come first but are disabled.
    std::unique_ptr<QMenu> menu(view->createContextMenu(pointAt(3)));
    const QList<QAction *> actions = menu->actions();
    ASSERT_GT(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), L::tr(QStringLiteral("Surligner / retirer le surlignage"),
                                        QStringLiteral("Highlight / remove highlight")));
    EXPECT_EQ(actions[1]->text(), L::tr(QStringLiteral("Copier avec timecode"), QStringLiteral("Copy with timecode")));
    EXPECT_EQ(actions[2]->text(),
              L::tr(QStringLiteral("Exporter le segment vidéo…"), QStringLiteral("Export video segment…")));
    EXPECT_TRUE(actions[3]->isSeparator()) << titles(menu.get()).join(',').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(actions[i]->isEnabled());

    // With 12 to 20 selected, all three editor items are enabled.
    caretAt(20, 12);
    menu.reset(view->createContextMenu(pointAt(14)));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(menu->actions()[i]->isEnabled());

    // The standard cut and delete go through the gate.
    editor->setEditMode(true);
    menu.reset(view->createContextMenu(pointAt(14)));
    int rerouted = 0;
    for (QAction *a : menu->actions()) {
        // These are the object names Qt gives to the standard Cut and Delete entries of a text
        // widget's context menu.
        if (a->objectName() == QLatin1String("edit-cut") || a->objectName() == QLatin1String("edit-delete")) {
            a->trigger();
            ++rerouted;
        }
    }
    EXPECT_EQ(rerouted, 2);
    // The selection reaches into the translation line, so both entries were refused and nothing
    // changed.
    EXPECT_EQ(text(), original);
}

TEST_F(TextViewFixture, ParagraphHitTest)
{
    // These y values are in document coordinates, the same ones paragraphIndexAtY takes.
    const qreal firstTop = view->rangeRects({0, 1}).value(0).top();
    const qreal secondTop = view->rangeRects({32, 1}).value(0).top();
    EXPECT_EQ(view->paragraphIndexAtY(firstTop + 2), 0);
    // A point 9 px above the first line still belongs to paragraph 0, but 12 px above it gives no
    // paragraph.
    EXPECT_EQ(view->paragraphIndexAtY(firstTop - 9), 0);
    EXPECT_EQ(view->paragraphIndexAtY(secondTop + 2), 1);
    EXPECT_FALSE(view->paragraphIndexAtY(firstTop - 12));
    EXPECT_FALSE(view->paragraphIndexAtY(secondTop + 200));
}

TEST_F(TextViewFixture, TypedTextNeverTakesTheUncertainMark)
{
    Transcript t = editorfixture::interview();
    t.paragraphs[1].words[1].uncertain = true; // "beaucoup."
    store->mutateMedia(project, second, false, [&](MediaItem &m) { m.transcript = t; });
    editor->open(project, second);
    editor->setEditMode(true);
    // The text ends with "beaucoup.", so typing at the end adds to that word.
    const int end = int(text().size());
    caretAt(end);
    QTest::keyClicks(view.get(), QStringLiteral("xx"));
    editor->flushPendingRebuild();
    const auto stored = store->media(project, second)->transcript->paragraphs[1].words;
    EXPECT_EQ(stored.last().text, QStringLiteral("beaucoup.xx"));
    EXPECT_FALSE(stored.last().uncertain.has_value()); // partly uncertain is not uncertain
    QTextCursor typed(editor->document());
    // A cursor at end + 1 reports the format of the first typed "x".
    typed.setPosition(end + 1);
    EXPECT_FALSE(typed.charFormat().hasProperty(plUncertain));
}

// The Edit menu acts on the focused view through its own copy and cut.
TEST_F(TextViewFixture, TheEditMenusCutIsGatedToo)
{
    ToastCenter toasts;
    AppModel model(*store, toasts);
    WindowRegistry windows;
    QMenuBar bar;
    // Builds the application's real menus; the Cut action is then found by its title in the
    // current language.
    MenuBar::build(&bar, model, windows);
    QAction *cut = nullptr;
    for (QAction *a : bar.findChildren<QAction *>())
        if (a->text() == L::tr(QStringLiteral("Couper"), QStringLiteral("Cut")))
            cut = a;
    ASSERT_TRUE(cut);
    // The menu acts on the focused view, so the view's window is made active and the view takes
    // focus.
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view.get());

    editor->setEditMode(true);
    caretAt(20, 12);
    // The 12 to 20 selection reaches the translation line, so the menu's cut is refused; 0 to 8 is
    // cut.
    cut->trigger();
    EXPECT_EQ(text(), original);
    caretAt(8, 0);
    cut->trigger();
    EXPECT_TRUE(text().startsWith(QStringLiteral("à tous.")));
}

// Screens come and go; the controller's text stays usable without a view.
TEST_F(TextViewFixture, TheTextOutlivesItsView)
{
    // Only the editor and its document remain.
    view.reset();
    editor->reloadText();
    // With no view, the text is changed through the fixture's type helper at position 0.
    type(0, QStringLiteral("Alors "));
    // The document still lays itself out with no view to show it.
    EXPECT_GT(editor->document()->documentLayout()->documentSize().height(), 0);
    editor->flushPendingRebuild();
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));
    TranscriptTextView again(editor.get());
    again.resize(600, 400);
    again.show();
    // A new view on the same editor paints the edited document.
    EXPECT_FALSE(again.grab().isNull());
}

// The view inside a main window with the real menu bar, over the
// application state's own editor, as the user has it.
struct WindowFixture : TextViewFixture {
    ToastCenter toasts;
    std::unique_ptr<AppModel> model;
    WindowRegistry windows;
    std::unique_ptr<QMainWindow> window;
    EditorController *ed = nullptr;
    TranscriptTextView *shown = nullptr;

    void SetUp() override
    {
        TextViewFixture::SetUp();
        // The base fixture's view goes, so only the view in the window shows the document.
        view.reset();
        model = std::make_unique<AppModel>(*store, toasts);
        // This editor belongs to the model, not to the base fixture, so the menu bar built over
        // the model acts on it.
        ed = &model->editor();
        window = std::make_unique<QMainWindow>();
        // The window takes ownership of the menu bar and of the central view, and deletes both
        // when it is reset.
        window->setMenuBar(new QMenuBar);
        shown = new TranscriptTextView(ed);
        window->setCentralWidget(shown);
        window->resize(900, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        MenuBar::build(window->menuBar(), *model, windows);
        ed->open(project, first);
        shown->setFocus();
    }

    void TearDown() override
    {
        // The window, whose view was built on the model's editor, is deleted before the model.
        window.reset();
        model.reset();
        TextViewFixture::TearDown();
    }

    QString shownText() const { return ed->document()->toRawText(); }

    // Matches the title in the current language through L::tr and returns nullptr when no action
    // has it.
    QAction *action(const QString &fr, const QString &en) const
    {
        for (QAction *a : window->menuBar()->findChildren<QAction *>())
            if (a->text() == L::tr(fr, en))
                return a;
        return nullptr;
    }

    // from is the anchor and to is the caret, as in TextViewFixture::caretAt.
    void select(int from, int to)
    {
        QTextCursor cursor(ed->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        shown->setTextCursor(cursor);
    }
};

// Ctrl+Z reaches the text through the Edit menu's application shortcut, not
// the view's key handler: outside edit mode neither it, the menu item nor
// an input method may change the text.
TEST_F(WindowFixture, OutsideEditModeNothingChangesTheText)
{
    ed->setEditMode(true);
    // An empty selection at 3 puts the caret inside "Bonjour".
    select(3, 3);
    QTest::keyClicks(shown, QStringLiteral("xy"));
    const QString typed = shownText();
    ASSERT_NE(typed, original);
    QTest::keyClick(shown, Qt::Key_Escape);
    // Escape left edit mode, and the typed "xy" is still in the text.
    ASSERT_FALSE(ed->editMode());

    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(), typed);
    action(QStringLiteral("Annuler"), QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(shownText(), typed);
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    action(QStringLiteral("Rétablir"), QStringLiteral("Redo"))->trigger();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ime"));
    QApplication::sendEvent(shown, &commit);
    EXPECT_EQ(shownText(), typed);

    // In edit mode the same shortcut undoes.
    ed->setEditMode(true);
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    // The same Ctrl+Z now undoes the typing, so the text differs from what was typed.
    EXPECT_NE(shownText(), typed);
}

// Highlights and speakers are changed outside edit mode, so they are
// undone there too; a step that would change words waits for edit mode.
TEST_F(WindowFixture, OutsideEditModeUndoTakesBackHighlightsAndSpeakersOnly)
{
    QAction *undo = action(QStringLiteral("Annuler"), QStringLiteral("Undo"));
    QAction *redo = action(QStringLiteral("Rétablir"), QStringLiteral("Redo"));
    ASSERT_TRUE(undo && redo);
    const auto highlighted = [&] { return store->media(project, first)->transcript->paragraphs[0].words[0].highlighted; };
    const auto speaker = [&] { return store->media(project, first)->transcript->paragraphs[1].speakerID; };

    ed->setEditMode(true);
    select(3, 3);
    QTest::keyClicks(shown, QStringLiteral("xy"));
    QTest::keyClick(shown, Qt::Key_Escape);
    const QString typed = shownText();

    select(0, 7);
    // Ctrl+Shift+H highlights the selected "Bonjour" outside edit mode.
    QTest::keyClick(shown, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(highlighted());
    std::unique_ptr<QMenu> menu(shown->createSpeakerMenu(1));
    // Entry 1 of paragraph 1's speaker menu assigns speaker S1.
    menu->actions()[1]->trigger(); // Anne Martin
    ASSERT_EQ(speaker(), QStringLiteral("S1"));

    // Each undo takes back one change, stored at once.
    undo->trigger();
    EXPECT_EQ(speaker(), QStringLiteral("S2"));
    // The second undo, sent by key this time, takes back the highlight.
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(highlighted());
    EXPECT_FALSE(ed->hasPendingRebuild());
    EXPECT_EQ(shownText(), typed);
    // Next comes the typing: it waits.
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    undo->trigger();
    EXPECT_EQ(shownText(), typed);
    EXPECT_FALSE(highlighted());

    // Redo, by the menu and by both keys.
    redo->trigger();
    EXPECT_TRUE(highlighted());
    QTest::keyClick(shown, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(speaker(), QStringLiteral("S1"));
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z takes the speaker back and Ctrl+Shift+Z puts it again, so S1 remains.
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(speaker(), QStringLiteral("S1"));
    EXPECT_EQ(shownText(), typed);

    // In edit mode the typing is undone too.
    ed->setEditMode(true);
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    // Three undos in edit mode: the speaker, the highlight, then the typing, which leaves the text
    // as opened.
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(), original);
}

// While correcting, Ctrl+C and Ctrl+X copy the words as plain text (they
// are pasted back into the transcript); copy with timecode has its own keys.
TEST_F(WindowFixture, InEditModeCopyIsPlainAndCopyWithTimecodeKeepsItsCommand)
{
    QAction *copy = action(QStringLiteral("Copier"), QStringLiteral("Copy")); // the menu is in French
    ASSERT_TRUE(copy);
    LanguageGuard english(QStringLiteral("en"));
    // Turns on the speaker name in copies with timecode, which the checks below expect after the
    // timecode.
    Settings::shared().setValue(QStringLiteral("copySpeaker"), true);
    ed->setEditMode(true);
    select(0, 20); // "Bonjour à tous." and part of the translation line
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    // The part of the translation line in the selection is left out of the plain copy.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bonjour à tous."));
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bonjour à tous."));
    select(10, 37); // across the translation line and the paragraph break
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    // The translation line is left out, and the paragraph break becomes a newline.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("tous.\nMerci"));
    select(17, 22); // only in the translation line
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    // Positions 17 to 21 are "ello " in "Hello everyone.", copied as they are.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ello "));

    select(0, 7);
    // Ctrl+Shift+C copies with timecode even in edit mode.
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("[01:00:01:00] Anne Martin : Bonjour [")));
    QApplication::clipboard()->clear();
    // Menu entry 1 is "Copy with timecode", as the context menu test checks.
    std::unique_ptr<QMenu> menu(shown->createContextMenu(QPoint(300, 40)));
    menu->actions()[1]->trigger(); // "Copy with timecode"
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("[01:00:01:00]")));

    select(0, 8);
    QTest::keyClick(shown, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bonjour "));
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("à tous.")));
    // Pasting it back gives the words as they were.
    select(0, 0);
    QTest::keyClick(shown, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shownText(), original);
}

TEST_F(WindowFixture, CopyKeysAndMenusCopyWithTimecode)
{
    QAction *copy = action(QStringLiteral("Copier"), QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    LanguageGuard english(QStringLiteral("en"));
    Settings::shared().setValue(QStringLiteral("copySpeaker"), true);
    // With the file name left out, the copy starts directly at the first timecode.
    Settings::shared().setValue(QStringLiteral("copyFileName"), false);
    select(0, 7);
    // Outside edit mode Ctrl+C copies with timecode, followed by a blank line and the selection's
    // translation in the same form.
    const QString expected = QStringLiteral("[01:00:01:00] Anne Martin : Bonjour [01:00:01:12]\n\n"
                                            "Translation: [01:00:01:00] Anne Martin : Hello [01:00:01:12]");
    // The clipboard is cleared before each copy, so each check sees only its own copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected.toStdString());
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    QApplication::clipboard()->clear();
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(WindowFixture, NextUncertainAndHighlightKeys)
{
    Transcript t = editorfixture::interview();
    t.paragraphs[1].words[1].uncertain = true; // "beaucoup."
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = t; });
    ed->reloadText();
    // Ctrl+Alt+U selects the next word marked uncertain.
    QTest::keyClick(shown, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shown->textCursor().selectedText(), QStringLiteral("beaucoup."));

    select(0, 7);
    QTest::keyClick(shown, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(store->media(project, first)->transcript->paragraphs[0].words[0].highlighted);
}

TEST_F(WindowFixture, SearchKeys)
{
    // Counts requests to move focus to the search field.
    QSignalSpy focus(ed, &EditorController::focusSearchRequested);
    QTest::keyClick(shown, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focus.count(), 1);
    EXPECT_TRUE(ed->focusSearch()); // until the search field takes it
    ed->setFocusSearch(false);

    ed->setSearchQuery(QStringLiteral("E"));
    ed->applySearch(true);
    ASSERT_GE(ed->searchMatches().size(), 3);
    // Ctrl+G moves from the current match, 0, to 1.
    QTest::keyClick(shown, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(ed->searchIndex(), 1);
    QTest::keyClick(shown, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+G goes from 1 to 0, then wraps round to the last match.
    QTest::keyClick(shown, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ed->searchIndex(), ed->searchMatches().size() - 1);
    // The current match is in view and playback is at its word.
    const TextRange current = ed->searchMatches().last();
    EXPECT_GT(ed->player()->time(), 0);
    // An empty list would mean the match was not laid out on screen.
    EXPECT_FALSE(shown->rangeRects(current).isEmpty());
}

TEST_F(WindowFixture, TheSpeakerMenuOfAParagraph)
{
    LanguageGuard english(QStringLiteral("en")); // the menu is made afresh, in English
    std::unique_ptr<QMenu> menu(shown->createSpeakerMenu(1));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction *a : menu->actions())
        titles.append(a->isSeparator() ? QStringLiteral("|")
                                       : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Assign this paragraph to:"), QStringLiteral("Anne Martin"),
                                   QStringLiteral("Bruno*"), QStringLiteral("|"), QStringLiteral("New speaker"),
                                   QStringLiteral("Play from here")}));
    // Entry 0 is a title and cannot be triggered.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(store->media(project, first)->transcript->paragraphs[1].speakerID, QStringLiteral("S1"));
    // Entry 4, "New speaker", adds a speaker with the next free id, S3, and names it "Speaker 3".
    menu->actions()[4]->trigger();
    EXPECT_EQ(store->media(project, first)->transcript->paragraphs[1].speakerID, QStringLiteral("S3"));
    EXPECT_EQ(store->media(project, first)->speakers.last().name, QStringLiteral("Speaker 3"));
}

// The text view beside other controls in one window (fake player).
TEST_F(TextViewFixture, TheKeyMonitorTakesTransportKeysOnlyWhereNothingElseWantsThem)
{
    // The window below gets a view of its own, beside a line edit and a button.
    view.reset();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *button = new QPushButton(QStringLiteral("b"));
    auto *text = new TranscriptTextView(editor.get());
    column->addWidget(field);
    column->addWidget(button);
    column->addWidget(text);
    window.resize(900, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    PlayerController *player = editor->player();
    // Returns whether one Space click on target changed the playback rate.
    const auto space = [&](QWidget *target) {
        const float before = player->rate();
        QTest::keyClick(target, Qt::Key_Space);
        return player->rate() != before;
    };
    QSignalSpy clicks(button, &QPushButton::clicked);
    button->setFocus();
    EXPECT_TRUE(space(button)); // taken: the button is not pressed
    EXPECT_EQ(clicks.count(), 0);
    player->pause();
    text->setFocus();
    EXPECT_TRUE(space(text)); // the view's own routing: one toggle, not two
    player->pause();
    field->setFocus();
    EXPECT_FALSE(space(field)); // a field that takes text gets the key
    // The field received the Space as text.
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_L, Qt::ControlModifier); // modifiers go on
    EXPECT_EQ(player->rate(), 0);

    QWidget other; // another window (a dialog, the settings) keeps its keys
    auto *otherButton = new QPushButton(QStringLiteral("o"), &other);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherButton->setFocus();
    EXPECT_FALSE(space(otherButton));
    other.close();

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->close(); // nothing open: nothing taken
    button->setFocus();
    EXPECT_FALSE(space(button));
    // With nothing open, the Space reaches the button and presses it, so the button has one click.
    EXPECT_EQ(clicks.count(), 1);
}

namespace {

// Many paragraphs of numbered words: "w0 w1 w2 …", 0.4 s apart.
Transcript longTranscript(int paragraphs, int words)
{
    Transcript t;
    t.language = QStringLiteral("fr");
    for (int p = 0; p < paragraphs; ++p) {
        Paragraph paragraph;
        paragraph.speakerID = QStringLiteral("S1");
        for (int w = 0; w < words; ++w) {
            // Words are numbered across paragraphs: with 30 words per paragraph, paragraph 50,
            // word 5 is w1505, from 602.0 to 602.3 s.
            const int n = p * words + w;
            // Built directly, with highlight off and no uncertain value.
            paragraph.words.append(Word{QStringLiteral("w%1").arg(n), n * 0.4, n * 0.4 + 0.3, false, std::nullopt});
        }
        t.paragraphs.append(paragraph);
    }
    return t;
}

} // namespace

// A word replaced by typing comes back with one undo, and the undo leaves
// the caret and the view at the word, far down a long text.
TEST_F(TextViewFixture, ReplacingAWordIsOneUndoStepThatStaysAtTheChange)
{
    // 60 paragraphs of 30 words give 1800 words, far longer than the 500 px view.
    store->mutateMedia(project, second, false, [&](MediaItem &m) { m.transcript = longTranscript(60, 30); });
    editor->open(project, second);
    editor->setEditMode(true);
    const QString before = text();
    // The surrounding spaces match the whole word; the + 1 skips the leading space, so at is the
    // "w" of w1505.
    const int at = int(before.indexOf(QStringLiteral(" w1505 "))) + 1;
    caretAt(at + 5, at); // "w1505" selected
    view->ensureCursorVisible();
    const int scroll = view->verticalScrollBar()->value();
    // A scroll over 1000 shows the word is far down the text.
    ASSERT_GT(scroll, 1000);

    QTest::keyClicks(view.get(), QStringLiteral("maison"));
    // The six letters of "maison" took the place of the five of "w1505", and the space after it is
    // still there.
    ASSERT_EQ(text().mid(at, 7), QStringLiteral("maison "));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), before);
    // at + 5 is the end of the restored "w1505".
    EXPECT_EQ(view->textCursor().position(), at + 5);
    // The view stays within 200 px of where it was before the typing.
    EXPECT_GT(view->verticalScrollBar()->value(), scroll - 200);
    EXPECT_FALSE(view->rangeRects({at, 5}).isEmpty());

    // Redo answers both keys.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text().mid(at, 7), QStringLiteral("maison "));
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(text().mid(at, 7), QStringLiteral("maison "));

    // Each word typed is a step of its own.
    caretAt(at + 7);
    // Two words, "bleue " and "et ", so two undo steps.
    QTest::keyClicks(view.get(), QStringLiteral("bleue et "));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text().mid(at, 19), QStringLiteral("maison bleue w1506 "));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text().mid(at, 13), QStringLiteral("maison w1506 "));
    // After both undos the caret is back at at + 7, where the typing began.
    EXPECT_EQ(view->textCursor().position(), at + 7);
    editor->flushPendingRebuild();
    EXPECT_TRUE(storedWords(second).contains(QStringLiteral("maison")));
}

// A long transcript opens with its caret at the top and only the lines on
// screen laid out: the rest is laid out later, not before the first paint.
TEST_F(TextViewFixture, ALongTranscriptOpensAtTheTopWithoutLayingOutTheRest)
{
    Transcript t;
    t.language = QStringLiteral("fr");
    // 150 paragraphs of 40 words give 6000 words, the count the map is checked against below.
    for (int p = 0; p < 150; ++p) {
        Paragraph paragraph;
        paragraph.speakerID = QStringLiteral("S1");
        for (int w = 0; w < 40; ++w) {
            const double start = (p * 40 + w) * 0.4;
            paragraph.words.append(editorfixture::word("mot", start, start + 0.3));
        }
        t.paragraphs.append(paragraph);
    }
    store->mutateMedia(project, second, false, [&](MediaItem &m) { m.transcript = t; });
    // The old view goes and a new view is built before open, then shown after it, so open happens
    // with a view that has not yet painted.
    editor->close();
    view = std::make_unique<TranscriptTextView>(editor.get());
    view->resize(900, 500);
    editor->open(project, second);
    view->show();
    EXPECT_FALSE(view->grab().isNull());

    EXPECT_EQ(view->document(), editor->document());
    EXPECT_EQ(view->textCursor().position(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // The first block has lines laid out; the last has none, so it was not laid out.
    EXPECT_GT(view->document()->firstBlock().layout()->lineCount(), 0);
    EXPECT_EQ(view->document()->lastBlock().layout()->lineCount(), 0);
    // The map is whole all the same.
    EXPECT_EQ(editor->maps().words.size(), 6000);
}

// Search colours are drawn over the text's own, never written into it.
TEST_F(TextViewFixture, SearchMatchesAreColouredOutsideTheDocument)
{
    // Looks for a pixel with exactly the colour's RGB, anywhere in the image.
    const auto holds = [](const QImage &image, const QColor &colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
        return false;
    };
    editor->setSearchQuery(QStringLiteral("merci"));
    editor->applySearch(false);
    QImage image = view->viewport()->grab().toImage();
    EXPECT_TRUE(holds(image, Theme::searchCurrent()));
    EXPECT_EQ(text(), original);
    // Colouring the matches changed neither the text nor the pending state, so nothing was written
    // into the document.
    EXPECT_FALSE(editor->hasPendingRebuild());
    editor->setSearchQuery(QStringLiteral("o"));
    // With the current match at 2, the other matches are painted in the plain search colour.
    editor->setSearchIndex(2);
    editor->applySearch(false);
    image = view->viewport()->grab().toImage();
    EXPECT_TRUE(holds(image, Theme::search()));
    // Saves the painted viewport under the build directory.
    EXPECT_TRUE(image.save(QStringLiteral(PALOMET_BINARY_DIR "/editor-search.png")));
    editor->setSearchQuery(QString());
    editor->applySearch(false);
    // An empty query takes the search colours away again.
    EXPECT_FALSE(holds(view->viewport()->grab().toImage(), Theme::search()));
}
