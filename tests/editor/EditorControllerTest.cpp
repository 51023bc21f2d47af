/*
 * Drives EditorController through EditorFixture: opening, switching and closing items, and when
 * typed edits reach the store. It also covers the playback underline and auto-scroll, transport
 * keys and edit mode. The first item has two paragraphs, five words and one translated sentence.
 * Results are read through text(), storedWords, wordsOnDisk and engine's source and playing state.
 */
#include "EditorFixture.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <cmath>

namespace {

// U+2028 separates a paragraph's words from its translation line, as the opening test checks.
const QString lineSeparator(QChar::LineSeparator);

} // namespace

TEST_F(EditorFixture, OpeningShowsTheItemWithItsMaps)
{
    editor->open(project, first);
    EXPECT_EQ(editor->projectID(), project);
    EXPECT_EQ(editor->mediaID(), first);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Bonjour à tous.") + lineSeparator + QStringLiteral("Hello everyone.")));
    EXPECT_EQ(editor->maps().words.size(), 5);
    EXPECT_EQ(editor->maps().paragraphs.size(), 2);
    EXPECT_EQ(editor->maps().translationRanges.size(), 1);
    EXPECT_EQ(editor->highlights().size(), 1);
    // Loading is not an edit, and without a proxy nothing plays.
    EXPECT_FALSE(editor->hasPendingRebuild());
    EXPECT_TRUE(engine->source().isEmpty());
    // Times map to timecodes from 01:00:00:00, so 1.0 s reads 01:00:01:00.
    EXPECT_EQ(editor->timecode(1.0), QStringLiteral("01:00:01:00"));
}

TEST_F(EditorFixture, OpeningTheShownItemAgainDoesNothing)
{
    editor->open(project, first);
    type(0, QStringLiteral("Alors "));
    editor->player()->togglePlay();
    const int revision = editor->revision();
    // The same ids again keep the typed text, its pending store and the revision: nothing is
    // reloaded over the edit.
    editor->open(project, first);
    EXPECT_EQ(editor->revision(), revision);
    EXPECT_TRUE(editor->hasPendingRebuild());
    EXPECT_TRUE(text().startsWith(QStringLiteral("Alors ")));
}

TEST_F(EditorFixture, OpeningAnotherItemStoresThePendingEditIntoThePreviousOne)
{
    editor->open(project, first);
    editor->setEditMode(true);
    type(0, QStringLiteral("Alors "));
    // Switching items stores the edit into first before second is shown, and leaves edit mode.
    editor->open(project, second);

    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));
    EXPECT_EQ(storedWords(second).first(), QStringLiteral("Bonjour"));
    EXPECT_TRUE(text().startsWith(QStringLiteral("Bonjour")));
    EXPECT_FALSE(editor->hasPendingRebuild());
    EXPECT_FALSE(editor->editMode());
}

TEST_F(EditorFixture, AnEditIsStoredOnceTheTypingPauses)
{
    editor->open(project, first);
    type(0, QStringLiteral("Alors "));
    // The edit stays pending and the store keeps the old word until typing pauses; waitFor polls
    // until the store has it.
    EXPECT_TRUE(editor->hasPendingRebuild());
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Bonjour"));
    EXPECT_TRUE(waitFor([&] { return storedWords(first).first() == QStringLiteral("Alors"); }));
    // Stored: a flush now has nothing left to store.
    EXPECT_FALSE(editor->hasPendingRebuild());
}

// The stop sequence flushes the editor, then the store's coalesced writes.
TEST_F(EditorFixture, QuittingRightAfterAKeystrokeStoresIt)
{
    editor->open(project, first);
    // flushAll first, so the disk holds the item as opened and the check below shows the typing
    // not yet written.
    store->flushAll();
    type(0, QStringLiteral("Alors "));
    EXPECT_FALSE(wordsOnDisk(first).contains(QStringLiteral("Alors")));

    // This is the quit order: editor first, then store, since the store can only write what the
    // editor has handed it.
    editor->flushPendingRebuild();
    store->flushAll();
    EXPECT_EQ(wordsOnDisk(first).first(), QStringLiteral("Alors"));
}

TEST_F(EditorFixture, OpeningAnItemThatNoLongerExistsClosesTheEditor)
{
    editor->open(project, first);
    editor->setEditMode(true);
    type(0, QStringLiteral("Alors "));
    QSignalSpy opened(editor.get(), &EditorController::openChanged);
    // A new random id is no item of the project, so the editor stores the edit into first and
    // closes, emitting openChanged once.
    editor->open(project, QUuid::createUuid());

    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors")); // stored before leaving
    EXPECT_FALSE(editor->projectID());
    EXPECT_FALSE(editor->mediaID());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(text().isEmpty());
    EXPECT_TRUE(editor->maps().words.isEmpty());
    EXPECT_FALSE(editor->editMode());

    // Nothing typed now can land in another item.
    const QStringList before = storedWords(first);
    // With nothing open, typing and flushing store nothing into either item.
    type(0, QStringLiteral("perdu"));
    editor->flushPendingRebuild();
    EXPECT_EQ(storedWords(first), before);
    EXPECT_EQ(storedWords(second).first(), QStringLiteral("Bonjour"));
}

TEST_F(EditorFixture, OpeningLoadsTheProxyWhenItExists)
{
    // The proxy is found as proxy.mov in the item's media folder, and an empty file is enough to
    // load it.
    const QString folder = store->mediaDir(project, first);
    QDir().mkpath(folder);
    QFile proxy(QDir(folder).filePath(QStringLiteral("proxy.mov")));
    ASSERT_TRUE(proxy.open(QIODevice::WriteOnly));
    proxy.close();

    editor->open(project, first);
    EXPECT_EQ(engine->source(), QUrl::fromLocalFile(proxy.fileName()));
    // second has no such file, so switching leaves the engine with no source.
    editor->open(project, second);
    EXPECT_TRUE(engine->source().isEmpty());
}

TEST_F(EditorFixture, ClosingStoresPausesAndUnloads)
{
    makeProxy(first);
    editor->open(project, first);
    editor->player()->togglePlay();
    ASSERT_TRUE(engine->playing);
    type(0, QStringLiteral("Alors "));

    // close stores the edit, stops playback and unloads the source.
    editor->close();
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));
    EXPECT_FALSE(engine->playing);
    EXPECT_TRUE(engine->source().isEmpty());
    EXPECT_FALSE(editor->mediaID());
    EXPECT_TRUE(text().startsWith(QStringLiteral("Alors"))); // the text stays

    // The same ids open afresh.
    editor->open(project, first);
    // Closing cleared the ids, so the same ids load afresh with no edit pending.
    EXPECT_EQ(editor->mediaID(), first);
    EXPECT_FALSE(editor->hasPendingRebuild());
}

TEST_F(EditorFixture, ReplacingTheTranscriptFlushesBeforeAndReloadsAfter)
{
    editor->open(project, first);
    type(0, QStringLiteral("Alors "));
    editor->onTranscriptAboutToBeReplaced(project, second); // another item: nothing
    EXPECT_TRUE(editor->hasPendingRebuild());
    // For the shown item the edit is stored before the replacement lands, so it is not lost.
    editor->onTranscriptAboutToBeReplaced(project, first);
    EXPECT_FALSE(editor->hasPendingRebuild());
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));

    Transcript fresh;
    fresh.language = QStringLiteral("fr");
    Paragraph p;
    p.speakerID = QStringLiteral("S1");
    p.words = {editorfixture::word("Nouveau", 0, 1), editorfixture::word("texte", 1, 2)};
    fresh.paragraphs = {p};
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = fresh; });
    // onTranscriptReplaced reloads only for the shown item; for another the typed text stays.
    editor->onTranscriptReplaced(project, second);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Alors")));
    editor->onTranscriptReplaced(project, first);
    EXPECT_EQ(text(), QStringLiteral("Nouveau texte"));
}

// Text typed after the final translation line becomes a word of the last paragraph on flush, the
// translation stays, and one undo removes the typing.
TEST_F(EditorFixture, TextTypedAfterAFinalTranslationLineBecomesWordsInOneUndoStep)
{
    store->mutateMedia(project, first, false, [](MediaItem &m) {
        m.transcript->paragraphs[1].translation = QList<TranslatedSentence>{{5.0, 6.0, QStringLiteral("Thanks a lot.")}};
    });
    editor->open(project, first);
    editor->setEditMode(true);
    const QString original = text();
    ASSERT_TRUE(original.endsWith(QStringLiteral("Thanks a lot.")));
    // original.size() is the document end, just after "Thanks a lot.".
    type(original.size(), QStringLiteral(" vraiment"));
    editor->flushPendingRebuild();

    const auto item = store->media(project, first);
    const Paragraph &last = item->transcript->paragraphs.last();
    EXPECT_EQ(last.words.last().text, QStringLiteral("vraiment"));
    ASSERT_TRUE(last.translation);
    EXPECT_EQ(last.translation->first().text, QStringLiteral("Thanks a lot."));

    editor->document()->undo();
    EXPECT_EQ(text().toStdString(), original.toStdString());
}

// --- Playback ----------------------------------------------------------------

TEST_F(EditorFixture, TheCurrentWordWindow)
{
    editor->open(project, first);
    // Bonjour 1.0-1.5, à 1.5-2.0, tous. 3.0-3.4, Merci 5.0-5.4, beaucoup. 5.4-6.0
    const struct {
        double t;
        int word; // -1: none
    } cases[] = {
        {0.98, 0}, {0.97, -1}, {1.49, 1},  {2.6, 1},  {2.65, -1}, {2.97, -1},
        {2.98, 2}, {4.0, 2},   {4.01, -1}, {5.45, 4}, {6.6, 4},   {6.61, -1},
    };
    for (const auto &c : cases) {
        const auto index = editor->wordIndexAtTime(c.t);
        EXPECT_EQ(index.value_or(-1), c.word) << "t = " << c.t;
    }

    // Playback reports move the underline the same way.
    QSignalSpy changed(editor.get(), &EditorController::underlineChanged);
    // The same windows hold for playback reports: 2.98 underlines tous., and 4.5 lies past its 4.0
    // end.
    editor->player()->seek(2.98);
    EXPECT_EQ(editor->currentWord(), editor->maps().words[2].range);
    editor->player()->seek(4.5);
    EXPECT_FALSE(editor->currentWord());
    EXPECT_GE(changed.count(), 2);
}

TEST_F(EditorFixture, TheTranslatedWordWindow)
{
    editor->open(project, first);
    const QList<WordRef> &words = editor->maps().transWords;
    ASSERT_EQ(words.size(), 2);
    // Translated words open the same 0.02 s early but stay only 0.3 s after their end, so end +
    // 0.31 underlines nothing.
    editor->player()->seek(words[0].start - 0.02);
    EXPECT_EQ(editor->currentTranslatedWord(), words[0].range);
    editor->player()->seek(words[1].end + 0.3);
    EXPECT_EQ(editor->currentTranslatedWord(), words[1].range);
    editor->player()->seek(words[1].end + 0.31);
    EXPECT_FALSE(editor->currentTranslatedWord());
}

TEST_F(EditorFixture, AfterALoadTheNextReportUnderlinesAfresh)
{
    editor->open(project, first);
    editor->player()->seek(1.2);
    ASSERT_TRUE(editor->currentWord());
    // A reload drops the underline; the next report, even at the same 1.2 s, sets it again and
    // signals.
    editor->reloadText();
    EXPECT_FALSE(editor->currentWord());
    QSignalSpy changed(editor.get(), &EditorController::underlineChanged);
    editor->player()->seek(1.2);
    EXPECT_EQ(editor->currentWord(), editor->maps().words[0].range);
    EXPECT_GE(changed.count(), 1);
}

TEST_F(EditorFixture, PlaybackScrollsOnlyWhilePlayingOutsideEditMode)
{
    makeProxy(first);
    editor->open(project, first);
    QSignalSpy scrolls(editor.get(), &EditorController::scrollRequested);
    // scrollRequested needs playback, auto-scroll on and edit mode off, so a paused seek does not
    // scroll.
    editor->player()->seek(1.2); // paused
    EXPECT_EQ(scrolls.count(), 0);

    editor->player()->togglePlay();
    // Playing at 5.2 s asks to scroll to Merci, word 3.
    editor->player()->seek(5.2);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.first().first().value<TextRange>(), editor->maps().words[3].range);

    editor->setAutoScroll(false);
    editor->player()->seek(1.2);
    EXPECT_EQ(scrolls.count(), 1);
    editor->setAutoScroll(true);
    // In edit mode, playing again still scrolls nothing.
    editor->setEditMode(true); // pauses
    editor->player()->togglePlay();
    editor->player()->seek(5.2);
    EXPECT_EQ(scrolls.count(), 1);
}

// --- Keys and edit mode ------------------------------------------------------

namespace {
// Returns whether handleTransportKey took the key; text is what a typed letter carries.
bool press(EditorController &editor, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    const QKeyEvent event(QEvent::KeyPress, key, mods, text);
    return editor.handleTransportKey(event);
}
} // namespace

TEST_F(EditorFixture, TransportKeys)
{
    makeProxy(first);
    editor->open(project, first);
    PlayerController *player = editor->player();
    // Each L raises the rate through 1, 2, 4 and 8, and a fifth L stays at 8.
    const float rates[] = {1, 2, 4, 8, 8};
    for (float rate : rates) {
        EXPECT_TRUE(press(*editor, Qt::Key_L, Qt::NoModifier, QStringLiteral("l")));
        EXPECT_EQ(player->rate(), rate);
    }
    EXPECT_TRUE(press(*editor, Qt::Key_K));
    EXPECT_EQ(player->rate(), 0);
    // Shift+Space starts playback, and a plain Space then stops it.
    EXPECT_TRUE(press(*editor, Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_NE(player->rate(), 0);
    EXPECT_TRUE(press(*editor, Qt::Key_Space));
    EXPECT_EQ(player->rate(), 0);

    // No reverse playback here: J jumps back 5 s.
    player->seek(12);
    EXPECT_TRUE(press(*editor, Qt::Key_J));
    EXPECT_DOUBLE_EQ(player->time(), 7);

    // Shift+L, the right arrow and the keypad left arrow are taken too.
    EXPECT_TRUE(press(*editor, Qt::Key_L, Qt::ShiftModifier, QStringLiteral("L")));
    player->pause();
    EXPECT_TRUE(press(*editor, Qt::Key_Right));
    EXPECT_TRUE(press(*editor, Qt::Key_Left, Qt::KeypadModifier));

    // Control, Alt or Meta, Shift with an arrow, Escape and a plain letter all make
    // handleTransportKey return false.
    EXPECT_FALSE(press(*editor, Qt::Key_L, Qt::ControlModifier));
    EXPECT_FALSE(press(*editor, Qt::Key_J, Qt::AltModifier));
    EXPECT_FALSE(press(*editor, Qt::Key_K, Qt::MetaModifier));
    EXPECT_FALSE(press(*editor, Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_FALSE(press(*editor, Qt::Key_Escape));
    EXPECT_FALSE(press(*editor, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
}

TEST_F(EditorFixture, EditModeOnPausesAndOpeningLeavesIt)
{
    makeProxy(first);
    editor->open(project, first);
    QSignalSpy changes(editor.get(), &EditorController::editModeChanged);
    editor->player()->togglePlay();
    // Edit mode on drops the rate to 0, and on then off makes two editModeChanged signals.
    editor->setEditMode(true);
    EXPECT_TRUE(editor->editMode());
    EXPECT_EQ(editor->player()->rate(), 0);
    editor->setEditMode(false);
    EXPECT_EQ(changes.count(), 2);
    editor->setEditMode(true);
    // Opening another item turns edit mode off.
    editor->open(project, second);
    EXPECT_FALSE(editor->editMode());
}
