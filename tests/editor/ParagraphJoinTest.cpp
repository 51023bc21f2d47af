/*
 * Builds a three-paragraph transcript, opens it in a real TranscriptTextView in edit mode, joins
 * two paragraphs with Backspace or Delete, then reads what the store keeps. The paragraphs are
 * "what to do" (S1), "what now" (S2) and an empty one (S1). pressAt places the caret, sends one
 * key and flushes the pending rebuild, so every check reads the store after the edit. The tests
 * check that a join leaves one space between the words, that each word keeps its times and flags,
 * and that a single undo brings the paragraphs back.
 */
#include "EditorFixture.h"

#include "ui/editor/TranscriptTextView.h"

#include <QTest>

// Joining two paragraphs with Backspace or Delete in the real text view,
// then reading what the store keeps.
struct ParagraphJoin : EditorFixture {
    std::unique_ptr<TranscriptTextView> view;
    // Id of the item added in SetUp; open() and stored() both read it.
    QUuid media;

    void SetUp() override
    {
        EditorFixture::SetUp();
        Transcript t;
        t.language = QStringLiteral("en");
        Paragraph one;
        one.speakerID = QStringLiteral("S1");
        one.words = {editorfixture::word("what", 1.0, 1.4), editorfixture::word("to", 1.4, 1.6),
                     editorfixture::word("do", 1.6, 2.0, true)};
        Paragraph two;
        two.speakerID = QStringLiteral("S2");
        two.words = {editorfixture::word("what", 3.0, 3.5), editorfixture::word("now", 3.5, 4.0)};
        // Has no words, so it gives a paragraph boundary where no words meet.
        Paragraph empty;
        empty.speakerID = QStringLiteral("S1");
        t.paragraphs = {one, two, empty};
        const MediaItem item = editorfixture::item(QStringLiteral("join.mov"), t);
        media = item.id;
        store->addMedia(item, project);
        makeProxy(media);
        view = std::make_unique<TranscriptTextView>(editor.get());
        view->resize(900, 500);
        view->show();
        editor->open(project, media);
        editor->setEditMode(true);
        view->setFocus();
    }

    void TearDown() override
    {
        view.reset();
        EditorFixture::TearDown();
    }

    void pressAt(int position, Qt::Key key)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position);
        view->setTextCursor(cursor);
        QTest::keyClick(view.get(), key);
        // Text edits stay pending until this flush; without it, stored() would read the transcript
        // as it was before the key.
        editor->flushPendingRebuild();
    }

    QList<Paragraph> stored() const { return store->media(project, media)->transcript->paragraphs; }
};

TEST_F(ParagraphJoin, BackspaceAtAParagraphStartKeepsASpaceBetweenTheWords)
{
    // "what now" matches only the second paragraph, just after the break that ends "what to do",
    // because the first "what" is followed by " to".
    const int second = int(text().indexOf(QStringLiteral("what now")));
    pressAt(second, Qt::Key_Backspace);
    EXPECT_TRUE(text().startsWith(QStringLiteral("what to do what now")));
    const QList<Paragraph> paragraphs = stored();
    ASSERT_GE(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0].speakerID, QStringLiteral("S1"));
    // Three words from the first paragraph plus two from the second give five.
    ASSERT_EQ(paragraphs[0].words.size(), 5);
    // Each word keeps its own times and flags.
    EXPECT_EQ(paragraphs[0].words[2], editorfixture::word("do", 1.6, 2.0, true));
    EXPECT_EQ(paragraphs[0].words[3], editorfixture::word("what", 3.0, 3.5));

    // One step: undo gives back both paragraphs.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    editor->flushPendingRebuild();
    // The count is two even though SetUp added three paragraphs: the stored transcript has no
    // entry for the empty one.
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(stored()[1].words.first().text, QStringLiteral("what"));
}

TEST_F(ParagraphJoin, DeleteAtAParagraphEndKeepsASpaceToo)
{
    // The first "do" starts at 8, so 8 + 2 = 10 is the end of the first paragraph, just before its
    // break.
    const int end = int(text().indexOf(QStringLiteral("do"))) + 2;
    pressAt(end, Qt::Key_Delete);
    const QList<Paragraph> paragraphs = stored();
    ASSERT_GE(paragraphs.size(), 1);
    QStringList words;
    for (const Word &w : paragraphs[0].words)
        words << w.text;
    EXPECT_EQ(words, (QStringList{"what", "to", "do", "what", "now"}));
}

TEST_F(ParagraphJoin, NoSpaceIsAddedWhereNoWordsMeet)
{
    // The empty last paragraph: joining it adds nothing after "now".
    const int last = int(text().size());
    pressAt(last, Qt::Key_Backspace);
    EXPECT_TRUE(text().endsWith(QStringLiteral("what now")));
    // A space already there: the break just goes.
    const int second = int(text().indexOf(QStringLiteral("what now")));
    // The Space goes in at the start of "what now". Backspace at the same position then removes
    // the break before that space, so the space it leaves is the only one between "do" and "what".
    pressAt(second, Qt::Key_Space);
    pressAt(second, Qt::Key_Backspace);
    EXPECT_TRUE(text().startsWith(QStringLiteral("what to do what now")));
}
