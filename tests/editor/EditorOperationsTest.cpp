/*
 * Drives EditorController's operations on a document of known layout. These are the words and
 * times a range covers, highlighting, search, stepping through uncertain words, restoring removed
 * passages, copying with timecode, clip export and speakers. Tests open the first item, some after
 * openWith stores a transcript of their own. They compare editor state, the store's copy through
 * stored(), the clipboard and the shared toast. TimecodeCopy::block and newSpeaker are checked
 * alone, with no document.
 */
#include "EditorFixture.h"
#include "LanguageGuard.h"

#include "base/ToastCenter.h"
#include "editor/TimecodeCopy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

// Positions in the first item's text (EditorFixture):
// "Bonjour à tous." 0-15 (Bonjour 0-7, à 8-9, tous. 10-15), U+2028 15,
// "Hello everyone." 16-31, break 31, "Merci beaucoup." 32-47 (both highlighted).
struct OperationsFixture : EditorFixture {
    // The toast is shared across tests, so each starts with none and toast() sees only its own.
    void SetUp() override
    {
        EditorFixture::SetUp();
        ToastCenter::shared().setMessage(std::nullopt);
    }

    // Opens the first item with another transcript.
    void openWith(const Transcript &transcript, const QList<Speaker> *speakers = nullptr)
    {
        // The transcript goes into the store first. reloadText follows open because opening the
        // item already shown would keep the old text.
        store->mutateMedia(project, first, false, [&](MediaItem &m) {
            m.transcript = transcript;
            if (speakers)
                m.speakers = *speakers;
        });
        editor->open(project, first);
        editor->reloadText();
    }

    // The item is kept in m_item so the returned reference stays valid, but only until the next
    // call replaces it.
    const Transcript &stored() const
    {
        m_item = store->media(project, first);
        return *m_item->transcript;
    }

    // An empty string stands for no toast.
    QString toast() const { return ToastCenter::shared().message().value_or(QString()); }

private:
    mutable std::optional<MediaItem> m_item;
};

namespace {

Paragraph paragraph(const char *speaker, QList<Word> words)
{
    Paragraph p;
    p.speakerID = QString::fromLatin1(speaker);
    p.words = std::move(words);
    return p;
}

// A word marked uncertain, the kind nextUncertain and restore work with.
Word uncertain(const char *text, double start, double end)
{
    Word w = editorfixture::word(text, start, end);
    w.uncertain = true;
    return w;
}

} // namespace

TEST_F(OperationsFixture, WordSpansAndTimesOfRanges)
{
    editor->open(project, first);
    // Ranges are location and length with the end excluded. {5, 6} runs 5 to 11: it cuts Bonjour,
    // takes à and cuts tous., giving words 0 to 2 over 1.0 to 3.4 s. {5, 5} stops at 10, where
    // tous. begins, so it is left out. {14, 20} runs from tous. into Merci across the translation
    // line, whose sentence starts the time at 1.0.
    const struct {
        TextRange range;
        std::optional<WordSpan> span;
        std::optional<TimeSpan> time;
    } cases[] = {
        {{0, 0}, WordSpan{0, 0}, TimeSpan{1.0, 1.5}},  // a caret at a word's first character
        {{3, 0}, WordSpan{0, 0}, TimeSpan{1.0, 1.5}},  // inside it
        {{7, 0}, std::nullopt, std::nullopt},          // just after its last: none
        {{8, 0}, WordSpan{1, 1}, TimeSpan{1.5, 2.0}},
        {{5, 6}, WordSpan{0, 2}, TimeSpan{1.0, 3.4}},  // half words count whole
        {{5, 5}, WordSpan{0, 1}, TimeSpan{1.0, 2.0}},
        {{16, 3}, std::nullopt, TimeSpan{1.0, 3.4}},   // a translation line: its sentence's time
        {{15, 0}, std::nullopt, std::nullopt},
        {{14, 20}, WordSpan{2, 3}, TimeSpan{1.0, 5.4}},
        {{0, 47}, WordSpan{0, 4}, TimeSpan{1.0, 6.0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.location << "+" << c.range.length);
        EXPECT_EQ(editor->wordSpan(c.range), c.span);
        EXPECT_EQ(editor->timeRange(c.range), c.time);
    }
}

TEST_F(OperationsFixture, HighlightingIsOneUndoableStepStoredAtOnce)
{
    editor->open(project, first);
    // Flags are read from the store, which shows each toggle stored at once.
    const auto flags = [&](qsizetype p) {
        QList<bool> out;
        for (const Word &w : stored().paragraphs[p].words)
            out.append(w.highlighted);
        return out;
    };
    // A mixed selection: every word highlighted.
    editor->setTextSelection({3, 0});
    editor->toggleHighlight();
    EXPECT_EQ(flags(0), (QList<bool>{true, false, false}));
    // 5 to 12 covers Bonjour, now highlighted, and à and tous., which are not: a mixed selection.
    // All become highlighted and join the second paragraph's run.
    editor->setTextSelection({5, 7});
    editor->toggleHighlight();
    EXPECT_EQ(flags(0), (QList<bool>{true, true, true}));
    EXPECT_FALSE(editor->hasPendingRebuild());
    EXPECT_EQ(editor->highlights().size(), 1); // one run, across both paragraphs

    // A fully highlighted selection: none.
    editor->setTextSelection({34, 8});
    // 34 to 42 lies inside Merci beaucoup., both highlighted, so the toggle clears both.
    editor->toggleHighlight();
    EXPECT_EQ(flags(1), (QList<bool>{false, false}));

    // One undo gives back the whole highlight, and is stored.
    editor->document()->undo();
    // The undo changes only the document; the flush stores it.
    editor->flushPendingRebuild();
    EXPECT_EQ(flags(1), (QList<bool>{true, true}));
    EXPECT_EQ(flags(0), (QList<bool>{true, true, true}));

    // A caret after a word touches nothing.
    editor->setTextSelection({7, 0});
    const QString before = text();
    const int revision = editor->revision();
    editor->toggleHighlight();
    // Unchanged: nothing was toggled.
    EXPECT_EQ(editor->revision(), revision);
}

TEST_F(OperationsFixture, SearchIgnoresCaseAndAccentsAndGivesTrueRanges)
{
    Transcript t;
    t.language = QStringLiteral("fr");
    // The third word is E plus a combining acute, six characters. The text reads École 0-5, ÉCOLE
    // 6-11, the decomposed word 12-18, écoles, 19-26 and ecole 27-32.
    t.paragraphs = {paragraph("S1", {editorfixture::word("École", 1, 2), editorfixture::word("ÉCOLE", 3, 4),
                                     editorfixture::word("E\u0301cole", 5, 6), editorfixture::word("écoles,", 7, 8),
                                     editorfixture::word("ecole", 9, 10)})};
    openWith(t);
    QSignalSpy changes(editor.get(), &EditorController::searchChanged);
    // Matches are in the document's own characters: the decomposed word matches over all six, and
    // "coles" inside "écoles," starts at 20. The query is trimmed, so " ÉCOLE\t" finds what
    // "ecole" finds and spaces alone find nothing.
    const struct {
        QString query;
        QList<TextRange> matches;
    } cases[] = {
        {QStringLiteral("ecole"), {{0, 5}, {6, 5}, {12, 6}, {19, 5}, {27, 5}}},
        {QStringLiteral(" ÉCOLE\t"), {{0, 5}, {6, 5}, {12, 6}, {19, 5}, {27, 5}}},
        {QStringLiteral("coles"), {{20, 5}}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("ÉCOLES"), {{19, 6}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        editor->setSearchQuery(c.query);
        editor->setSearchIndex(0);
        // applySearch(true) also seeks to the current match, as the time checks below show.
        editor->applySearch(true);
        EXPECT_EQ(editor->searchMatches(), c.matches);
    }
    EXPECT_GT(changes.count(), 0);

    // Wrapping both ways, seeking to each match.
    editor->setSearchQuery(QStringLiteral("ecole"));
    editor->setSearchIndex(0);
    editor->applySearch(true);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 1);
    // From index 0, -1 wraps to the last match, 4, and seeks to its word at 9 s; +1 wraps back to
    // 0.
    editor->searchNext(-1);
    EXPECT_EQ(editor->searchIndex(), 4);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 9);
    editor->searchNext(+1);
    EXPECT_EQ(editor->searchIndex(), 0);

    // An edit that removes the current match: the read-back searches again.
    editor->setSearchIndex(4);
    // Deleting 27 to 32 removes ecole, the match at index 4; four matches remain and the index
    // falls back to 0.
    QTextCursor cursor(editor->document());
    cursor.setPosition(27);
    cursor.setPosition(32, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    editor->flushPendingRebuild();
    EXPECT_EQ(editor->searchMatches().size(), 4);
    EXPECT_EQ(editor->searchIndex(), 0);

    // No matches: stepping does nothing.
    editor->setSearchQuery(QStringLiteral("zzz"));
    editor->applySearch(true);
    editor->searchNext(1);
    EXPECT_EQ(editor->searchIndex(), 0);
    EXPECT_TRUE(editor->searchMatches().isEmpty());
}

TEST_F(OperationsFixture, NextUncertainWrapsAroundAndSaysWhenThereIsNone)
{
    LanguageGuard english(QStringLiteral("en"));
    Transcript t;
    t.language = QStringLiteral("en");
    t.paragraphs = {paragraph("S1", {editorfixture::word("so", 1, 2), uncertain("maybe", 2, 3)}),
                    paragraph("S1", {editorfixture::word("and", 4, 5), uncertain("then", 6, 7)})};
    openWith(t);
    // "so maybe" 0-8, break 8, "and then" 9-17.
    QSignalSpy selects(editor.get(), &EditorController::selectRequested);
    // maybe is 3 to 8 and then 13 to 17, and a third call wraps back to maybe.
    const QList<TextRange> expected{{3, 5}, {13, 4}, {3, 5}};
    for (const TextRange &range : expected) {
        editor->nextUncertain();
        EXPECT_EQ(editor->textSelection(), range);
        EXPECT_EQ(selects.last().first().value<TextRange>(), range);
    }
    // Each step also seeks to the word and selects its time: maybe runs 2 to 3 s.
    EXPECT_DOUBLE_EQ(editor->player()->time(), 2);
    EXPECT_EQ(editor->selection(), (TimeSpan{2, 3}));

    // With both flags cleared no uncertain word is left: the toast says so and the selection stays
    // put.
    t.paragraphs[0].words[1].uncertain.reset();
    t.paragraphs[1].words[1].uncertain.reset();
    openWith(t);
    editor->setTextSelection({0, 2});
    editor->nextUncertain();
    EXPECT_EQ(toast(), QStringLiteral("No uncertain word"));
    EXPECT_EQ(editor->textSelection(), (TextRange{0, 2}));
}

TEST_F(OperationsFixture, RestoringAPassage)
{
    LanguageGuard english(QStringLiteral("en"));
    // Each call sets the item's QC report to the passage plus an empty entry, opens t, restores
    // the passage and returns the stored transcript.
    const auto restoreInto = [&](Transcript t, QCItem passage, QList<Speaker> speakers = {}) {
        store->mutateMedia(project, first, false, [&](MediaItem &m) {
            m.qc = QCReport{};
            m.qc->removed = {passage, QCItem{}};
        });
        openWith(t, speakers.isEmpty() ? nullptr : &speakers);
        editor->restore(passage);
        return stored();
    };
    Transcript t;
    t.language = QStringLiteral("en");
    t.paragraphs = {paragraph("S1", {editorfixture::word("one", 0, 1), editorfixture::word("two", 11, 12)}),
                    paragraph("S2", {editorfixture::word("three", 20, 21)})};

    // Three words over 10.0-10.6 s, before the first word that starts later.
    QCItem passage{QUuid::createUuid(), 10.0, 10.6, QStringLiteral("a  b c"), QStringLiteral("loop")};
    // 10.0 to 10.6 s over three words gives 0.2 s each: a 10.0-10.2, b 10.2-10.4, c 10.4-10.6.
    // They go between one and two, which starts at 11, and the double space makes no empty word.
    Transcript after = restoreInto(t, passage);
    const QList<Word> &words = after.paragraphs[0].words;
    ASSERT_EQ(words.size(), 5);
    const double times[][2] = {{10.0, 10.2}, {10.2, 10.4}, {10.4, 10.6}};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(words[1 + j].text, QString(QChar('a' + j)));
        EXPECT_NEAR(words[1 + j].start, times[j][0], 1e-9);
        EXPECT_NEAR(words[1 + j].end, times[j][1], 1e-9);
        // Restored words are marked uncertain, so uncertainCount below counts all three.
        EXPECT_EQ(words[1 + j].uncertain, true);
    }
    const auto item = store->media(project, first);
    // Only the restored passage's entry is taken out of removed.
    EXPECT_EQ(item->qc->removed.size(), 1); // the other entry stays
    EXPECT_EQ(toast(), QStringLiteral("Passage restored (to check)"));
    EXPECT_TRUE(text().contains(QStringLiteral("one a b c two")));
    EXPECT_EQ(editor->uncertainCount(), 3);

    // The same words listed again at the same time are not inserted twice.
    QCItem again = passage;
    again.id = QUuid::createUuid();
    // after already holds a, b and c at those times, so restoring them again keeps five words.
    Transcript twice = restoreInto(after, again);
    EXPECT_EQ(twice.paragraphs[0].words.size(), 5);

    // Four words over 0.1 s get 0.05 s each.
    Transcript tight = restoreInto(t, {QUuid::createUuid(), 5.0, 5.1, QStringLiteral("w x y z"), {}});
    // 0.1 s over four words would be 0.025 s each, but each gets 0.05 s, so z ends at 5.0 + 4 ×
    // 0.05 = 5.2, past 5.1.
    EXPECT_NEAR(tight.paragraphs[0].words[4].end, 5.2, 1e-9);

    // Which paragraph: 0.005 s before its first word still goes in; 0.02 s before, the previous one.
    Transcript near = restoreInto(t, {QUuid::createUuid(), 19.995, 20.5, QStringLiteral("x"), {}});
    // three starts at 20: 19.995 is 0.005 s early and goes to its paragraph's front, while 19.98
    // is 0.02 s early and ends the first paragraph.
    EXPECT_EQ(near.paragraphs[1].words.first().text, QStringLiteral("x"));
    Transcript earlier = restoreInto(t, {QUuid::createUuid(), 19.98, 20.5, QStringLiteral("x"), {}});
    EXPECT_EQ(earlier.paragraphs[0].words.last().text, QStringLiteral("x"));
    // Before every paragraph: the start of the first.
    t.paragraphs[0].words[0].start = 3;
    // With one moved to 3 s, a passage at 1 s precedes every word and becomes the first word of
    // the first paragraph.
    Transcript before = restoreInto(t, {QUuid::createUuid(), 1, 2, QStringLiteral("x"), {}});
    EXPECT_EQ(before.paragraphs[0].words.first().text, QStringLiteral("x"));

    // An empty transcript gets a paragraph of the first speaker, "S1" without one.
    Transcript empty;
    empty.language = QStringLiteral("en");
    // With no paragraph at all, one is made for the first listed speaker, S7.
    Transcript made = restoreInto(empty, {QUuid::createUuid(), 1, 2, QStringLiteral("x y"), {}},
                                  {Speaker{QStringLiteral("S7"), QStringLiteral("Eve"), 6}});
    ASSERT_EQ(made.paragraphs.size(), 1);
    EXPECT_EQ(made.paragraphs[0].speakerID, QStringLiteral("S7"));
    // Speakers are emptied, then the transcript, so the last restore meets an empty transcript
    // with no speaker and names its paragraph S1.
    store->mutateMedia(project, first, false, [](MediaItem &m) { m.speakers.clear(); });
    editor->reloadText();
    editor->restore({QUuid::createUuid(), 1, 2, QStringLiteral("x"), {}});
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = empty; });
    editor->reloadText();
    editor->restore({QUuid::createUuid(), 1, 2, QStringLiteral("x"), {}});
    EXPECT_EQ(stored().paragraphs[0].speakerID, QStringLiteral("S1"));

    // Nothing to insert: nothing changes, no toast.
    ToastCenter::shared().setMessage(std::nullopt);
    const Transcript unchanged = stored();
    editor->restore({QUuid::createUuid(), 1, 2, QStringLiteral("   "), {}});
    EXPECT_EQ(stored(), unchanged);
    EXPECT_TRUE(toast().isEmpty());
}

TEST(TimecodeCopyBlock, Forms)
{
    using TimecodeCopy::Piece;
    const QString in = QStringLiteral("00:01:02:03");
    const QString out = QStringLiteral("00:01:05:10");
    const QList<Piece> one{{QStringLiteral("Marie"), QStringLiteral("Bonjour à tous")}};
    const QList<Piece> two{{QStringLiteral("Marie"), QStringLiteral("Bonjour")}, {QString(), QStringLiteral("Merci")}};
    // One piece gives one line: in, then speaker and " : " when asked and named, then text, then
    // out. Several pieces put in, each piece and out on lines of their own, where an unnamed
    // speaker still gets " : ". No pieces keep the one-line form with empty text, and the prefix
    // leads the block.
    const struct {
        QList<Piece> pieces;
        bool speaker;
        QString prefix;
        QString expected;
    } cases[] = {
        {one, true, {}, QStringLiteral("[00:01:02:03] Marie : Bonjour à tous [00:01:05:10]")},
        {one, false, {}, QStringLiteral("[00:01:02:03] Bonjour à tous [00:01:05:10]")},
        {{{QString(), QStringLiteral("x")}}, true, {}, QStringLiteral("[00:01:02:03] x [00:01:05:10]")},
        {two, true, {}, QStringLiteral("[00:01:02:03]\nMarie : Bonjour\n : Merci\n[00:01:05:10]")},
        {two, false, QStringLiteral("Translation: "),
         QStringLiteral("Translation: [00:01:02:03]\nBonjour\nMerci\n[00:01:05:10]")},
        {{}, true, {}, QStringLiteral("[00:01:02:03]  [00:01:05:10]")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimecodeCopy::block(c.pieces, c.prefix, in, out, c.speaker), c.expected);
}

TEST_F(OperationsFixture, CopyWithTimecodeFromTheSelection)
{
    LanguageGuard english(QStringLiteral("en"));
    editor->open(project, first);
    // A known clipboard text lets the last check see that nothing was copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // {0, 9} is Bonjour à, 1.0 to 2.0 s. {10, 30} runs from tous. into beaucoup, whose 6.0 s end
    // is the out point. {2, 10} cuts Bonjour and tous. and copies both whole. {17, 5} lies inside
    // Hello everyone. alone. With the file name on, a File: line leads.
    const struct {
        TextRange selection;
        bool speaker;
        bool fileName;
        QString expected;
    } cases[] = {
        // Inside one paragraph, with its translation below.
        {{0, 9}, true, false,
         QStringLiteral("[01:00:01:00] Anne Martin : Bonjour à [01:00:02:00]\n\n"
                        "Translation: [01:00:01:00] Anne Martin : Hello everyone. [01:00:02:00]")},
        // Across both paragraphs, without the translation line; the words
        // copied are those the timecodes frame: all the translated
        // sentence the selection takes in, and the word it cuts, whole.
        {{10, 30}, false, true,
         QStringLiteral("File: entretien-1.mov\n[01:00:01:00]\nBonjour à tous.\nMerci beaucoup.\n[01:00:06:00]\n\n"
                        "Translation: [01:00:01:00] Hello everyone. [01:00:06:00]")},
        // Cut at both ends.
        {{2, 10}, true, false,
         QStringLiteral("[01:00:01:00] Anne Martin : Bonjour à tous. [01:00:03:10]\n\n"
                        "Translation: [01:00:01:00] Anne Martin : Hello everyone. [01:00:03:10]")},
        // Only the translation line: the words under its sentence.
        {{17, 5}, true, false,
         QStringLiteral("[01:00:01:00] Anne Martin : Bonjour à tous. [01:00:03:10]\n\n"
                        "Translation: [01:00:01:00] Anne Martin : Hello everyone. [01:00:03:10]")},
    };
    for (const auto &c : cases) {
        settings->setValue(QStringLiteral("copySpeaker"), c.speaker);
        settings->setValue(QStringLiteral("copyFileName"), c.fileName);
        editor->setTextSelection(c.selection);
        editor->copyWithTimecode();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.expected.toStdString());
        // Every case has a translation under it, so each gives the toast that says so.
        EXPECT_EQ(toast(), QStringLiteral("Copied with timecode and translation"));
    }

    // Nothing selected, or nothing open: the clipboard stays, no toast.
    ToastCenter::shared().setMessage(std::nullopt);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A caret is no selection, and with the editor closed a range copies nothing either.
    editor->setTextSelection({3, 0});
    editor->copyWithTimecode();
    editor->setTextSelection({3, 4});
    editor->close();
    editor->copyWithTimecode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(toast().isEmpty());
}

// Under a selection's timecodes goes only the translation it covers: the
// sentences it covers whole, and of a sentence covered in part (a paragraph
// without sentence marks is one sentence) only its words in the span.
TEST_F(OperationsFixture, CopyWithTimecodeAttachesOnlyTheTranslationItCovers)
{
    LanguageGuard english(QStringLiteral("en"));
    settings->setValue(QStringLiteral("copySpeaker"), false);
    settings->setValue(QStringLiteral("copyFileName"), false);
    using editorfixture::word;
    Transcript t = editorfixture::interview();
    // Two sentences, then one long unpunctuated one.
    t.paragraphs[0].words = {word("Il", 1.0, 1.2),     word("a", 1.2, 1.4),   word("dit", 1.4, 1.6),
                             word("oui.", 1.6, 2.0),   word("Puis", 2.0, 2.4), word("il", 2.4, 2.6),
                             word("est", 2.6, 2.8),    word("parti.", 2.8, 3.2)};
    t.paragraphs[0].translation = QList<TranslatedSentence>{{1.0, 2.0, QStringLiteral("He said yes.")},
                                                            {2.0, 3.2, QStringLiteral("Then he left.")}};
    t.paragraphs[1].words = {word("Paris", 5.0, 5.5),  word("est", 5.5, 6.0),   word("une", 6.0, 6.5),
                             word("ville", 6.5, 7.0),  word("que", 7.0, 7.5),   word("Marie", 7.5, 8.0),
                             word("aime", 8.0, 8.5),   word("beaucoup", 8.5, 9.0)};
    t.paragraphs[1].translation =
        QList<TranslatedSentence>{{5.0, 9.0, QStringLiteral("Paris is a city that Marie loves very much")}};
    openWith(t);
    const QString shown = text();
    // Copies from the first word to the end of the second and returns only the translation block,
    // from its label on.
    const auto selectWords = [&](const QString &from, const QString &to) {
        const qsizetype a = shown.indexOf(from);
        const qsizetype b = shown.indexOf(to, a) + to.size();
        editor->setTextSelection({a, b - a});
        editor->copyWithTimecode();
        const QString copied = QGuiApplication::clipboard()->text();
        return copied.mid(copied.indexOf(QStringLiteral("Translation: ")));
    };
    // Puis to parti. is exactly the second sentence, 2.0 to 3.2 s, copied whole.
    EXPECT_EQ(selectWords(QStringLiteral("Puis"), QStringLiteral("parti.")),
              QStringLiteral("Translation: [01:00:02:00] Then he left. [01:00:03:05]"));
    // Across the first translation line: all its sentence, and of the
    // second only the words in the span.
    EXPECT_EQ(selectWords(QStringLiteral("dit"), QStringLiteral("Puis")),
              QStringLiteral("Translation: [01:00:01:00] He said yes. Then [01:00:02:10]"));
    // "Marie" anchors the estimate: the selection around it gets its part.
    EXPECT_EQ(selectWords(QStringLiteral("Marie"), QStringLiteral("Marie")),
              QStringLiteral("Translation: [01:00:07:12] Marie [01:00:08:00]"));
    // The whole paragraph covers its one sentence, so all of it is copied.
    EXPECT_EQ(selectWords(QStringLiteral("Paris"), QStringLiteral("beaucoup")),
              QStringLiteral("Translation: [01:00:05:00] Paris is a city that Marie loves very much [01:00:09:00]"));
}

// Sentences the translator answered with nothing add no space, and a
// passage whose translation is all empty gets no translation block; the
// toast says whether a translation was copied.
TEST_F(OperationsFixture, CopyWithTimecodeLeavesOutEmptyTranslations)
{
    settings->setValue(QStringLiteral("copySpeaker"), true);
    settings->setValue(QStringLiteral("copyFileName"), false);
    using editorfixture::word;
    Transcript t = editorfixture::interview();
    t.paragraphs[0].words = {word("Un", 1.0, 1.5), word("deux", 1.5, 2.0), word("trois", 2.0, 2.5),
                             word("quatre", 2.5, 3.0), word("cinq.", 3.0, 3.4)};
    // Empty sentences at 1.0 and 2.0, a padded one with a doubled space and one of spaces only;
    // paragraph 1 has nothing but empty ones.
    t.paragraphs[0].translation = QList<TranslatedSentence>{{1.0, 1.5, QString()},
                                                            {1.5, 2.0, QStringLiteral("Middle kept.")},
                                                            {2.0, 2.5, QString()},
                                                            {2.5, 3.0, QStringLiteral(" Last  kept. ")},
                                                            {3.0, 3.4, QStringLiteral("  ")}};
    t.paragraphs[1].translation = QList<TranslatedSentence>{{5.0, 5.4, QString()}, {5.4, 6.0, QStringLiteral(" ")}};
    openWith(t);
    const auto copy = [&](const QString &from, const QString &to) {
        const QString shown = text();
        const qsizetype a = shown.indexOf(from);
        const qsizetype b = shown.indexOf(to, a) + to.size();
        ToastCenter::shared().setMessage(std::nullopt);
        editor->setTextSelection({a, b - a});
        editor->copyWithTimecode();
        return std::pair{QGuiApplication::clipboard()->text(), toast()};
    };
    using Copied = std::pair<QString, QString>;
    {
        LanguageGuard english(QStringLiteral("en"));
        // Only the two kept sentences are copied, trimmed and single-spaced: " Last  kept. "
        // becomes "Last kept.".
        EXPECT_EQ(copy(QStringLiteral("Un"), QStringLiteral("cinq.")),
                  (Copied{QStringLiteral("[01:00:01:00] Anne Martin : Un deux trois quatre cinq. [01:00:03:10]\n\n"
                                         "Translation: [01:00:01:00] Anne Martin : Middle kept. Last kept. "
                                         "[01:00:03:10]"),
                          QStringLiteral("Copied with timecode and translation")}));
        // All of Merci beaucoup.'s sentences are empty, so there is no block and the shorter
        // toast.
        EXPECT_EQ(copy(QStringLiteral("Merci"), QStringLiteral("beaucoup.")),
                  (Copied{QStringLiteral("[01:00:05:00] Bruno : Merci beaucoup. [01:00:06:00]"),
                          QStringLiteral("Copied with timecode")}));
        // Across both: a translation block for the paragraph that has one.
        EXPECT_EQ(copy(QStringLiteral("quatre"), QStringLiteral("Merci")),
                  (Copied{QStringLiteral("[01:00:02:12]\nAnne Martin : quatre cinq.\nBruno : Merci\n[01:00:05:10]\n\n"
                                         "Translation: [01:00:02:12] Anne Martin : Last kept. [01:00:05:10]"),
                          QStringLiteral("Copied with timecode and translation")}));
    }
    // Under French the label and toast change; the copied texts do not.
    LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(copy(QStringLiteral("Un"), QStringLiteral("cinq.")),
              (Copied{QStringLiteral("[01:00:01:00] Anne Martin : Un deux trois quatre cinq. [01:00:03:10]\n\n"
                                     "Traduction : [01:00:01:00] Anne Martin : Middle kept. Last kept. [01:00:03:10]"),
                      QStringLiteral("Copié avec timecode et traduction")}));
    EXPECT_EQ(copy(QStringLiteral("Merci"), QStringLiteral("beaucoup.")),
              (Copied{QStringLiteral("[01:00:05:00] Bruno : Merci beaucoup. [01:00:06:00]"),
                      QStringLiteral("Copié avec timecode")}));
}

TEST_F(OperationsFixture, ClipExportGetsTheSelectionsSpan)
{
    LanguageGuard english(QStringLiteral("en"));
    editor->open(project, first);
    // With no selection yet the export only shows a toast.
    editor->exportClip();
    EXPECT_EQ(toast(), QStringLiteral("Select some text first"));

    std::optional<TimeSpan> asked;
    // The exporter receives the project, the item and the span in seconds.
    editor->setClipExporter([&](const QUuid &p, const MediaItem &m, double start, double end) {
        EXPECT_EQ(p, project);
        EXPECT_EQ(m.id, first);
        asked = TimeSpan{start, end};
    });
    // 32 to 47 is Merci beaucoup., 5.0 to 6.0 s.
    editor->setTextSelection({32, 15});
    editor->exportClip();
    EXPECT_EQ(asked, (TimeSpan{5.0, 6.0}));
}

TEST(NewSpeaker, TakesTheNextFreeNumber)
{
    LanguageGuard english(QStringLiteral("en"));
    const auto ids = [](std::initializer_list<const char *> list) {
        QList<Speaker> out;
        for (const char *id : list)
            out.append(Speaker{QString::fromLatin1(id), QString(), 0});
        return out;
    };
    // The number follows the highest one used, not the first gap: after S1, S2 and S4 comes S5.
    // The colour index is the number less one, and the name follows the interface language.
    EXPECT_EQ(EditorController::newSpeaker(ids({"S1", "S2", "S3"})),
              (Speaker{QStringLiteral("S4"), QStringLiteral("Speaker 4"), 3}));
    EXPECT_EQ(EditorController::newSpeaker(ids({"S1", "S2", "S4"})),
              (Speaker{QStringLiteral("S5"), QStringLiteral("Speaker 5"), 4}));
    LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(EditorController::newSpeaker({}), (Speaker{QStringLiteral("S1"), QStringLiteral("Locuteur 1"), 0}));
}

TEST_F(OperationsFixture, SpeakersOfParagraphs)
{
    editor->open(project, first);
    // The first paragraph, translation line included, to S2; one undo gives it back.
    editor->setSpeaker(0, QStringLiteral("S2"));
    EXPECT_EQ(stored().paragraphs[0].speakerID, QStringLiteral("S2"));
    EXPECT_EQ(editor->maps().paragraphs[0].speakerID, QStringLiteral("S2"));
    EXPECT_EQ(editor->document()->begin().blockFormat().stringProperty(plSpeaker), QStringLiteral("S2"));
    editor->document()->undo();
    editor->flushPendingRebuild();
    EXPECT_EQ(stored().paragraphs[0].speakerID, QStringLiteral("S1"));

    // A new speaker is stored and given the paragraph.
    EXPECT_EQ(editor->assignNewSpeaker(1), QStringLiteral("S3"));
    const auto item = store->media(project, first);
    EXPECT_EQ(item->speakers.size(), 3);
    EXPECT_EQ(item->speakers.last().colorIndex, 2);
    EXPECT_EQ(stored().paragraphs[1].speakerID, QStringLiteral("S3"));

    // Renaming changes the name only, and bumps the revision even for an unknown id.
    const int revision = editor->revision();
    editor->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Anne"));
    editor->renameSpeaker(QStringLiteral("S9"), QStringLiteral("Nobody"));
    EXPECT_EQ(editor->revision(), revision + 2);
    EXPECT_EQ(editor->speaker(QStringLiteral("S1"))->name, QStringLiteral("Anne"));
    EXPECT_EQ(stored().paragraphs[0].speakerID, QStringLiteral("S1"));

    // Play from a paragraph: it plays from there, whether or not it was playing.
    makeProxy(first);
    // The proxy made after opening is loaded only by a fresh open, hence the close first.
    editor->close();
    editor->open(project, first);
    // Paragraph 1 starts at 5.0 s and paragraph 0 at 1.0 s; playback runs after both, the second
    // call made while already playing.
    editor->playFromParagraph(1);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.0);
    EXPECT_NE(editor->player()->rate(), 0);
    editor->playFromParagraph(0);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 1.0);
    EXPECT_NE(editor->player()->rate(), 0);
}

TEST_F(OperationsFixture, SelectingAHighlightRunAppliesPendingEditsFirst)
{
    editor->open(project, first);
    ASSERT_EQ(editor->highlights().size(), 1);
    const HighlightRun run = editor->highlights().first();
    // Five characters typed before the run move it from 32 to 37; select applies the pending edit
    // first, so the selection lands on the moved text.
    type(0, QStringLiteral("Oui, "));  // shifts every range by five
    editor->select(run);
    EXPECT_EQ(editor->textSelection(), (TextRange{37, 15}));
    EXPECT_DOUBLE_EQ(editor->player()->time(), 5.0);
    EXPECT_EQ(editor->selection(), (TimeSpan{5.0, 6.0}));

    HighlightRun gone = run;
    // A run naming a paragraph the item lacks leaves the selection as it was.
    gone.paragraphIndex = 5;
    editor->setTextSelection({});
    editor->select(gone);
    EXPECT_EQ(editor->textSelection(), (TextRange{}));
}
