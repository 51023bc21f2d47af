#include "EditorFixture.h"

#include "ui/editor/TranscriptTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>

// A word replaced by typing over it is the same word corrected: it keeps
// the times, highlight and speaker of what was selected. Only a word typed
// after a space is a new, untimed one.
namespace {

using editorfixture::word;

// "tous" ends at 12.39 and "tata" starts at 14.24: a word that lost its
// times would take the pause between them.
Transcript overtypeTranscript()
{
    Transcript t;
    t.language = QStringLiteral("fr");
    Paragraph first;
    first.speakerID = QStringLiteral("S1");
    first.words = {word("Bonjour", 1.0, 1.5), word("à", 1.5, 2.0), word("tous", 3.0, 12.39)};
    Paragraph second;
    second.speakerID = QStringLiteral("S2");
    second.words = {word("tata", 14.24, 14.81, true), word("est", 14.81, 15.2, true), word("là", 15.2, 15.6),
                    word("vraiment", 15.6, 16.0, true), word("ici", 16.0, 16.4, true)};
    t.paragraphs = {first, second};
    return t;
}

// The transcript as a reader checks it: every word with its times and
// highlight, under its paragraph's speaker.
QStringList described(const Transcript &t)
{
    QStringList lines;
    for (const Paragraph &p : t.paragraphs) {
        QStringList words;
        for (const Word &w : p.words)
            words.append(QStringLiteral("%1 %2-%3%4")
                             .arg(w.text)
                             .arg(w.start, 0, 'f', 2)
                             .arg(w.end, 0, 'f', 2)
                             .arg(w.highlighted ? QStringLiteral("*") : QString()));
        lines.append(p.speakerID + QStringLiteral(": ") + words.join(QLatin1Char(' ')));
    }
    return lines;
}

std::string lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

} // namespace

struct OvertypeFixture : EditorFixture {
    std::unique_ptr<TranscriptTextView> view;

    void SetUp() override
    {
        EditorFixture::SetUp();
        makeProxy(first);
        view = std::make_unique<TranscriptTextView>(editor.get());
        view->resize(900, 500);
        view->show();
        editor->open(project, first);
    }

    void TearDown() override
    {
        view.reset();
        EditorFixture::TearDown();
    }

    // A fresh text from the fixture transcript, in edit mode.
    void reset()
    {
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = overtypeTranscript(); });
        editor->reloadText();
        editor->setEditMode(true);
        view->setFocus();
    }

    // The stored transcript with one word's text replaced, all else as it was.
    static QStringList expectedWith(const QString &old, const QString &typed)
    {
        Transcript t = overtypeTranscript();
        for (Paragraph &p : t.paragraphs)
            for (Word &w : p.words)
                if (w.text == old)
                    w.text = typed;
        return described(t);
    }

    QStringList stored() const { return described(*store->media(project, first)->transcript); }

    QStringList paragraphTimecodes() const
    {
        QStringList out;
        for (const ParaInfo &p : editor->maps().paragraphs)
            out.append(editor->timecode(p.start));
        return out;
    }

    QPoint pointAt(qsizetype position) const
    {
        const QRectF r = view->rangeRects({position, 1}).value(0);
        return QPoint(int(r.center().x()), int(r.center().y() - view->verticalScrollBar()->value()));
    }
};

TEST_F(OvertypeFixture, AWordDoubleClickedAndTypedOverKeepsItsTimesAndHighlight)
{
    const struct {
        const char *name;
        QString old;
        QString typed;
    } cases[] = {
        {"the file's first word", QStringLiteral("Bonjour"), QStringLiteral("Hello")},
        {"a paragraph's first word, after a pause, highlighted", QStringLiteral("tata"), QStringLiteral("Let")},
        {"the first word of a highlight", QStringLiteral("vraiment"), QStringLiteral("really")},
        {"a plain word after a highlighted one", QStringLiteral("là"), QStringLiteral("there")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QStringList timecodes = paragraphTimecodes();
        ASSERT_EQ(timecodes, (QStringList{QStringLiteral("01:00:01:00"), QStringLiteral("01:00:14:06")}));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointAt(text().indexOf(c.old) + 1));
        ASSERT_EQ(view->textCursor().selectedText(), c.old);

        QTest::keyClicks(view.get(), c.typed);
        editor->flushPendingRebuild();
        EXPECT_EQ(lines(stored()), lines(expectedWith(c.old, c.typed)));
        EXPECT_EQ(paragraphTimecodes(), timecodes); // the gutter, and every export
    }
}

// Keys, an input method (at once, or composing first) and a paste replace
// a selection alike, whichever way the selection was made.
TEST_F(OvertypeFixture, EveryWayOfReplacingASelectionKeepsWhatItBeganWith)
{
    const auto composeThenCommit = [this](const QString &typed) {
        QInputMethodEvent composing(typed.left(1), {});
        QApplication::sendEvent(view.get(), &composing);
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(view.get(), &commit);
    };
    const struct {
        const char *name;
        std::function<void(const QString &)> replace;
    } ways[] = {
        {"keys", [this](const QString &typed) { QTest::keyClicks(view.get(), typed); }},
        {"input method",
         [this](const QString &typed) {
             QInputMethodEvent commit;
             commit.setCommitString(typed);
             QApplication::sendEvent(view.get(), &commit);
         }},
        {"input method composing", composeThenCommit},
        {"paste",
         [this](const QString &typed) {
             QApplication::clipboard()->setText(typed);
             QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        reset();
        // From the end of the word backwards, as Ctrl+Shift+Left selects.
        QTextCursor caret(editor->document());
        caret.setPosition(int(text().indexOf(QStringLiteral("vraiment")) + 8));
        view->setTextCursor(caret);
        QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(view->textCursor().selectedText(), QStringLiteral("vraiment"));

        way.replace(QStringLiteral("really"));
        editor->flushPendingRebuild();
        EXPECT_EQ(lines(stored()), lines(expectedWith(QStringLiteral("vraiment"), QStringLiteral("really"))));
    }

    // A word typed after a space is a new word, without times of its own.
    reset();
    QTextCursor caret(editor->document());
    caret.setPosition(int(text().indexOf(QStringLiteral("là"))));
    view->setTextCursor(caret);
    QTest::keyClicks(view.get(), QStringLiteral("bien "));
    editor->flushPendingRebuild();
    EXPECT_EQ(stored().last().toStdString(), std::string("S2: tata 14.24-14.81* est 14.81-15.20* bien 15.20-15.20 "
                                                "là 15.20-15.60 vraiment 15.60-16.00* ici 16.00-16.40*"));
}

// Qt reports an input method's change over its whole paragraph: only what
// it typed takes the typing look, the paragraph's uncertain words keep
// their mark.
TEST_F(OvertypeFixture, AnInputMethodChangesOnlyWhatItTypes)
{
    reset();
    Transcript t = overtypeTranscript();
    t.paragraphs[1].words[4].uncertain = true; // "ici"
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = t; });
    editor->reloadText();
    QTextCursor caret(editor->document());
    caret.setPosition(int(text().indexOf(QStringLiteral("là"))));
    view->setTextCursor(caret);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("bien "));
    QApplication::sendEvent(view.get(), &commit);
    editor->flushPendingRebuild();
    const QList<Word> words = store->media(project, first)->transcript->paragraphs[1].words;
    ASSERT_EQ(words.size(), 6);
    EXPECT_EQ(words[2].text, QStringLiteral("bien"));
    EXPECT_EQ(words[5].uncertain, std::optional<bool>(true));
    EXPECT_EQ(editor->uncertainCount(), 1);
}
