#include "ScreenFixture.h"
#include "TranslatedTranscript.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

// What the transcript holds of its structure through edits made with keys
// in the window: a new paragraph's id, a word's own times, and which
// translated sentences its words keep.
namespace {

QStringList sentenceTexts(const Transcript &t)
{
    QStringList texts;
    for (const Paragraph &p : t.paragraphs)
        for (const TranslatedSentence &s : p.translation.value_or(QList<TranslatedSentence>{}))
            texts.append(s.text);
    return texts;
}

} // namespace

struct StructureKept : ScreenInWindow {
    bool had = false;

    void beforeScreen() override
    {
        had = Settings::shared().contains(QStringLiteral("showTranslation"));
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = translated::interview(); });
    }

    void TearDown() override
    {
        if (!had)
            Settings::shared().remove(QStringLiteral("showTranslation"));
        ScreenInWindow::TearDown();
    }

    // The interview afresh, laid out with or without its translation, in
    // edit mode (Ctrl+E).
    void start(bool shown)
    {
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = translated::interview(); });
        Settings::shared().setValue(QStringLiteral("showTranslation"), shown);
        appEditor->reloadText();
        screen->textView()->setFocus();
        if (!appEditor->editMode())
            QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(appEditor->editMode());
    }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(screen->textView(), k, mods); }
    void type(const char *keys) { QTest::keyClicks(screen->textView(), QString::fromUtf8(keys)); }

    // From the start of `from` to the end of `to`, searched in the text.
    void select(const QString &from, const QString &to)
    {
        const QString text = appEditor->document()->toRawText();
        const qsizetype a = text.indexOf(from);
        QTextCursor cursor(appEditor->document());
        cursor.setPosition(int(a));
        cursor.setPosition(int(text.indexOf(to, a) + to.size()), QTextCursor::KeepAnchor);
        screen->textView()->setTextCursor(cursor);
    }

    // Before the transcript's word, not the same letters in a translation line.
    void caretBefore(const QString &word)
    {
        QTextDocument *document = appEditor->document();
        const QString text = document->toRawText();
        QTextCursor cursor(document);
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            cursor.setPosition(int(at + 1));
            if (!cursor.charFormat().hasProperty(plTransLine))
                break;
        }
        cursor.setPosition(cursor.position() - 1);
        screen->textView()->setTextCursor(cursor);
    }

    Transcript stored()
    {
        appEditor->flushPendingRebuild();
        return *store->media(project, first)->transcript;
    }

    // The stored paragraph whose first word is `word`.
    std::optional<Paragraph> paragraphStarting(const QString &word)
    {
        for (const Paragraph &p : stored().paragraphs)
            if (!p.words.isEmpty() && p.words.first().text == word)
                return p;
        return std::nullopt;
    }
};

// A paragraph made by a split keeps the id it got then, whatever is split
// or joined before it later, through undo and redo, and once reopened.
TEST_F(StructureKept, ASplitParagraphKeepsTheIdItGot)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(shown);
        caretBefore(QStringLiteral("built"));
        key(Qt::Key_Return);
        const std::optional<Paragraph> made = paragraphStarting(QStringLiteral("built"));
        ASSERT_TRUE(made);
        for (const Paragraph &p : translated::interview().paragraphs)
            EXPECT_NE(made->id, p.id);

        // Split before it, in the same paragraph and in the one above.
        caretBefore(QStringLiteral("farm"));
        key(Qt::Key_Return);
        caretBefore(QStringLiteral("Paul."));
        key(Qt::Key_Return);
        ASSERT_EQ(stored().paragraphs.size(), 7);
        EXPECT_EQ(paragraphStarting(QStringLiteral("built"))->id, made->id);
        // Joined back, one after the other.
        caretBefore(QStringLiteral("Paul."));
        key(Qt::Key_Backspace);
        caretBefore(QStringLiteral("farm"));
        key(Qt::Key_Backspace);
        ASSERT_EQ(stored().paragraphs.size(), 5);
        EXPECT_EQ(paragraphStarting(QStringLiteral("built"))->id, made->id);
        const std::optional<Paragraph> farm = paragraphStarting(QStringLiteral("The"));
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Z, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(paragraphStarting(QStringLiteral("built"))->id, made->id);
        EXPECT_EQ(paragraphStarting(QStringLiteral("The")), farm);

        const Transcript before = stored();
        appEditor->close();
        appEditor->open(project, first);
        EXPECT_EQ(stored(), before);
    }
}

// Words typed where a sentence's words were deleted take times between
// their neighbours that may lie inside that sentence's span: they are not
// words spoken in it and do not bring its translation back, shown or
// hidden, before and after the item is opened again.
TEST_F(StructureKept, TypedWordsDoNotBringBackADeletedSentence)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(shown);
        // "I grew up here." goes, its sentence with it.
        const QString text = appEditor->document()->toRawText();
        QTextCursor cursor(appEditor->document());
        cursor.setPosition(int(text.indexOf(QStringLiteral("I grew"))));
        cursor.setPosition(int(text.indexOf(QStringLiteral("here.")) + 5), QTextCursor::KeepAnchor);
        screen->textView()->setTextCursor(cursor);
        key(Qt::Key_Delete);
        ASSERT_FALSE(sentenceTexts(stored()).contains(QStringLiteral("J'ai grandi ici.")));
        // Four words in the gap from 1.23 s to 3.55 s: the second one's
        // times lie within the sentence's span (1.55 to 2.73 s).
        type("one two three four");
        const Transcript typed = stored();
        const Word &two = typed.paragraphs[0].words[5];
        ASSERT_EQ(two.text, QStringLiteral("two"));
        ASSERT_GE(two.start, 1.55);
        ASSERT_LE(two.end, 2.73);
        EXPECT_EQ(sentenceTexts(typed),
                  QStringList({QStringLiteral("Je m'appelle Paul."), QStringLiteral("La ferme est ancienne."),
                               QStringLiteral("Elle a été construite par mon grand-père."),
                               QStringLiteral("Il connaissait chaque champ."), QStringLiteral("Nous l'avons vendue."),
                               QStringLiteral("C'était il y a longtemps.")}));
        appEditor->close();
        appEditor->open(project, first);
        EXPECT_EQ(stored(), typed);

    }
}

// A word typed between neighbours out of time order (words pasted before
// earlier ones) gets no time rather than end before it starts.
TEST_F(StructureKept, AWordBetweenWordsOutOfTimeOrderNeverEndsBeforeItStarts)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(shown);
        // "new" typed before "is" (0.65 s), then "farm " (3.85 s) pasted
        // before it.
        caretBefore(QStringLiteral("is Paul"));
        type("new ");
        const QString again = appEditor->document()->toRawText();
        QTextCursor cursor(appEditor->document());
        cursor.setPosition(int(again.indexOf(QStringLiteral("farm "))));
        cursor.setPosition(int(again.indexOf(QStringLiteral("farm ")) + 5), QTextCursor::KeepAnchor);
        screen->textView()->setTextCursor(cursor);
        key(Qt::Key_C, Qt::ControlModifier);
        caretBefore(QStringLiteral("new "));
        key(Qt::Key_V, Qt::ControlModifier);
        const QList<Word> words = stored().paragraphs[0].words;
        ASSERT_EQ(words[3].text, QStringLiteral("new"));
        for (const Word &w : words)
            EXPECT_LE(w.start, w.end) << w.text.toStdString();
        EXPECT_EQ(words[3].start, words[2].end);
        EXPECT_EQ(words[3].end, words[2].end);
    }
}

// Words pasted with their sentence bring it back; undoing the paste takes
// it away again, even where words typed earlier, stored since, lie in its
// span: what is stored follows the text, not what was once pasted into it.
TEST_F(StructureKept, UndoingAPasteTakesBackTheSentenceItBrought)
{
    const QString longAgo = QStringLiteral("C'était il y a longtemps.");
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(shown);
        select(QStringLiteral("long"), QStringLiteral("ago."));
        key(Qt::Key_C, Qt::ControlModifier);
        // The last paragraph's words give way to four typed ones, the last
        // of which takes times (12.13 to 12.53 s) inside the span of the
        // sentence (12.05 to 13.23 s): it is not brought back.
        select(QStringLiteral("That"), QStringLiteral("ago."));
        key(Qt::Key_Delete);
        type("one two three four");
        ASSERT_FALSE(sentenceTexts(stored()).contains(longAgo));
        appEditor->close();
        appEditor->open(project, first);
        screen->textView()->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(appEditor->editMode());
        const Transcript before = stored();
        ASSERT_FALSE(sentenceTexts(before).contains(longAgo));

        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Space);
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(sentenceTexts(stored()).contains(longAgo));
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stored().paragraphs.last().words.size(), 4);
        EXPECT_FALSE(sentenceTexts(stored()).contains(longAgo));
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stored(), before);
    }
}

// Text pasted with a line break makes a paragraph of its own, with an id
// of its own that a split before it leaves alone: the paragraph it was
// pasted into and every other keep their ids.
TEST_F(StructureKept, APastedBreakMakesAParagraphOfItsOwn)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(shown);
        const Transcript before = stored();
        QGuiApplication::clipboard()->setText(QStringLiteral(" y más\nluego "));
        caretBefore(QStringLiteral("name"));
        key(Qt::Key_V, Qt::ControlModifier);
        const Transcript after = stored();
        ASSERT_EQ(after.paragraphs.size(), before.paragraphs.size() + 1);
        EXPECT_EQ(after.paragraphs[0].id, before.paragraphs[0].id);
        for (qsizetype i = 1; i < before.paragraphs.size(); ++i)
            EXPECT_EQ(after.paragraphs[i + 1].id, before.paragraphs[i].id) << i;
        for (const Paragraph &p : before.paragraphs)
            EXPECT_NE(after.paragraphs[1].id, p.id);
        EXPECT_EQ(after.paragraphs[1].words.first().text, QStringLiteral("luego"));
        // And keeps its own through a split before it.
        caretBefore(QStringLiteral(" y más"));
        key(Qt::Key_Return);
        EXPECT_EQ(paragraphStarting(QStringLiteral("luego"))->id, after.paragraphs[1].id);
    }
}
