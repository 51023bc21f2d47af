#include "ScreenFixture.h"
#include "TranslatedTranscript.h"

#include "editor/TranscriptText.h"
#include "model/Json.h"
#include "model/TranslationTiming.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTest>

#include <optional>
#include <random>

// A random walk through the editor in its window, as a user corrects a
// translated transcript: keys, clipboard (copies of the editor and plain
// text, pasted anywhere, paragraph starts and ends included), speakers,
// highlights, undo and redo, pauses that let the stored edit catch up, the
// translation hidden and shown between any two steps and between typing and
// deleting (so is the font size), copies pasted while their words stay, and
// the item closed and opened again. After every step the stored transcript must make sense
// of the text; a failing seed prints the steps that led there.
namespace {

struct SentenceId {
    double start;
    double end;
    QString text;
    bool operator==(const SentenceId &) const = default;
};
size_t qHash(const SentenceId &s, size_t seed = 0)
{
    return qHashMulti(seed, s.start, s.end, s.text);
}

// Every sentence the walk's transcript was translated into: the walk
// makes no other.
QList<SentenceId> sentencesOf(const Transcript &t)
{
    QList<SentenceId> all;
    for (const Paragraph &p : t.paragraphs)
        for (const TranslatedSentence &s : p.translation.value_or(QList<TranslatedSentence>{}))
            all.append({s.start, s.end, s.text});
    return all;
}

// Each paragraph's id, speaker and words, a line each.
QString outline(const Transcript &t)
{
    QStringList lines;
    for (const Paragraph &p : t.paragraphs) {
        QStringList words;
        for (const Word &w : p.words)
            words.append(w.text);
        lines.append(p.id.toString(QUuid::WithoutBraces) + QLatin1Char(' ') + p.speakerID + QLatin1Char(' ')
                     + words.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

// Two paragraphs' words alike: the same texts and marks, and the same times
// where those are the recording's (typed words' move with their neighbours).
bool sameWords(const QList<Word> &a, const QList<Word> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const Word &x, const Word &y) {
        return x.text == y.text && x.highlighted == y.highlighted && x.uncertain == y.uncertain
               && x.timesGiven == y.timesGiven && (x.timesGiven || (x.start == y.start && x.end == y.end));
    });
}

QByteArray bytes(const Transcript &t)
{
    return Json::writeTranscript(t);
}

} // namespace

struct EditorWalk : ScreenInWindow {
    void beforeScreen() override
    {
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            m.transcript = translated::interview();
            m.speakers.append({QStringLiteral("S3"), QStringLiteral("Chloé"), 2});
        });
    }

    std::mt19937 rng;
    QStringList steps;
    bool shown = true;
    QList<SentenceId> sentences = sentencesOf(translated::interview());
    // The times of the recording's words.
    struct Recorded {
        QSet<double> starts, ends;
    };
    Recorded recorded = [] {
        Recorded times;
        for (const Paragraph &p : translated::interview().paragraphs)
            for (const Word &w : p.words) {
                times.starts.insert(w.start);
                times.ends.insert(w.end);
            }
        return times;
    }();

    QByteArray stretchStart; // the transcript stored when the text was last loaded
    const QTextDocument *loaded = nullptr; // the document loaded then
    Transcript last;         // stored after the step before
    bool speakersMayChange = false; // the step may give a paragraph another speaker
    QSet<qsizetype> edited; // paragraphs of `last` the step's keys edited
    // The step was an undo or a redo: it gives back paragraphs as a step
    // left them, which words pasted since may resemble; the stretch check
    // (everything undone, then redone) holds it to the whole transcript.
    bool stepBack = false;
    // The step pasted a copy of words that stayed where they were.
    bool pastedACopy = false;

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    QTextDocument *document() const { return appEditor->document(); }
    int length() const { return document()->characterCount() - 1; }
    QString text() const { return document()->toRawText(); }
    Transcript stored() const { return *store->media(project, first)->transcript; }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        if (k != Qt::Key_Z)
            noteEdited();
        QTest::keyClick(screen->textView(), k, mods);
    }

    // The paragraphs (indexes among those with words) an edit at the
    // selection reaches: those it spans, and their neighbours, which a
    // Backspace or a Delete at an edge joins. Pasted text may make words
    // like theirs again: they are not told apart by their words.
    void noteEdited()
    {
        appEditor->refreshMaps();
        const QTextCursor cursor = screen->textView()->textCursor();
        const int from = document()->findBlock(std::max(0, cursor.selectionStart() - 1)).blockNumber();
        const int to = document()->findBlock(std::min(length(), cursor.selectionEnd() + 1)).blockNumber();
        qsizetype index = 0;
        const QList<ParaInfo> &blocks = appEditor->maps().paragraphs;
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            if (blocks[b].wordCount == 0)
                continue;
            if (b >= from && b <= to)
                edited.insert(index);
            ++index;
        }
    }

    void editMode()
    {
        screen->textView()->setFocus();
        if (!appEditor->editMode())
            QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    }

    // The translate dialog's box: the setting, then the text laid out again.
    void display(bool on)
    {
        shown = on;
        Settings::shared().setValue(QStringLiteral("showTranslation"), on);
        appEditor->relayText();
        editMode();
        loadedNow();
    }

    // The font size the preferences' slider sets, and the text laid out
    // again at it.
    void fontSize(double size)
    {
        Settings::shared().setValue(QStringLiteral("editorFontSize"), size);
        appEditor->relayText();
        editMode();
        loadedNow();
    }

    // The item closed and opened again, as after a restart.
    void reopen()
    {
        appEditor->close();
        appEditor->open(project, first);
        editMode();
        loadedNow();
    }

    void loadedNow()
    {
        appEditor->flushPendingRebuild();
        stretchStart = bytes(stored());
        loaded = document();
    }

    // A paragraph's start or end, at random.
    int paragraphEdge()
    {
        QList<int> edges;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            edges << b.position() << b.position() + b.length() - 1;
        return edges[pick(int(edges.size()))];
    }

    void select(int from, int to)
    {
        QTextCursor cursor(document());
        cursor.setPosition(std::clamp(from, 0, length()));
        cursor.setPosition(std::clamp(to, 0, length()), QTextCursor::KeepAnchor);
        screen->textView()->setTextCursor(cursor);
    }

    // One step of the walk; what it did, for the log. `paused` when the
    // step let the stored edit catch up by itself.
    QString step(bool &paused)
    {
        paused = false;
        const int r = pick(103);
        if (r < 10) {
            const int at = pick(length() + 1);
            select(at, at);
            return QStringLiteral("caret at %1").arg(at);
        }
        if (r < 20) {
            const int at = pick(length() + 1);
            const int to = at + 1 + pick(40);
            select(at, to);
            return QStringLiteral("select %1-%2").arg(at).arg(to);
        }
        if (r < 32) {
            const Qt::Key k = Qt::Key(Qt::Key_A + pick(26));
            key(k);
            return QStringLiteral("type %1").arg(QChar(char16_t(u'a' + (k - Qt::Key_A))));
        }
        if (r < 38) {
            key(Qt::Key_Space);
            key(Qt::Key_N);
            key(Qt::Key_E);
            key(Qt::Key_W);
            return QStringLiteral("type ' new'");
        }
        if (r < 44) {
            key(Qt::Key_Return);
            return QStringLiteral("Return");
        }
        if (r < 51) {
            key(Qt::Key_Backspace);
            return QStringLiteral("Backspace");
        }
        if (r < 56) {
            key(Qt::Key_Delete);
            return QStringLiteral("Delete");
        }
        if (r < 61) {
            key(Qt::Key_X, Qt::ControlModifier);
            return QStringLiteral("cut");
        }
        if (r < 65) {
            key(Qt::Key_C, Qt::ControlModifier);
            return QStringLiteral("copy");
        }
        if (r < 68) {
            key(Qt::Key_V, Qt::ControlModifier);
            return QStringLiteral("paste '%1'").arg(QGuiApplication::clipboard()->text().left(40));
        }
        if (r < 70) {
            const int at = paragraphEdge();
            select(at, at);
            key(Qt::Key_V, Qt::ControlModifier);
            return QStringLiteral("paste '%1' at a paragraph's edge %2")
                .arg(QGuiApplication::clipboard()->text().left(40))
                .arg(at);
        }
        if (r < 71) {
            static const char *const texts[] = {"Buenos días ", "otra", " y más\nluego ", "\n"};
            QGuiApplication::clipboard()->setText(QString::fromUtf8(texts[pick(4)]));
            return QStringLiteral("plain text on the clipboard");
        }
        if (r < 79) {
            speakersMayChange = true;
            stepBack = true;
            key(Qt::Key_Z, Qt::ControlModifier);
            return QStringLiteral("undo");
        }
        if (r < 84) {
            speakersMayChange = true;
            stepBack = true;
            key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            return QStringLiteral("redo");
        }
        if (r < 87) {
            // What the speaker menu of the gutter does.
            appEditor->flushPendingRebuild();
            const qsizetype paragraphs = appEditor->maps().paragraphs.size();
            if (paragraphs == 0)
                return QStringLiteral("no paragraph for a speaker");
            const int paragraph = pick(int(paragraphs));
            const QString speaker = QStringLiteral("S%1").arg(1 + pick(3));
            speakersMayChange = true;
            appEditor->setSpeaker(paragraph, speaker);
            return QStringLiteral("speaker %1 for paragraph %2").arg(speaker).arg(paragraph);
        }
        if (r < 91) {
            appEditor->toggleHighlight(); // the Edit menu's command
            return QStringLiteral("highlight");
        }
        if (r < 94) {
            paused = true;
            if (!waitFor([&] { return !appEditor->hasPendingRebuild(); }))
                return QStringLiteral("pause (the edit was never stored)");
            return QStringLiteral("pause");
        }
        if (r < 95) {
            reopen();
            return QStringLiteral("close and open again");
        }
        if (r < 98) {
            // A copy pasted while the words it copies stay where they are.
            const int at = pick(length() + 1);
            const int to = at + 1 + pick(40);
            select(at, to);
            key(Qt::Key_C, Qt::ControlModifier);
            const int into = pick(2) ? paragraphEdge() : pick(length() + 1);
            select(into, into);
            // One with a break splits the paragraph pasted into, whose
            // words after it may go with another id.
            pastedACopy = !QGuiApplication::clipboard()->text().contains(QLatin1Char('\n'));
            key(Qt::Key_V, Qt::ControlModifier);
            return QStringLiteral("copy %1-%2, paste at %3").arg(at).arg(to).arg(into);
        }
        if (r < 100) {
            // Words typed, the text laid out again (the translation shown
            // or hidden, another font size), then words around them deleted.
            const int at = pick(length() + 1);
            select(at, at);
            key(Qt::Key_Space);
            key(Qt::Key_X);
            key(Qt::Key_Y);
            key(Qt::Key_Z);
            QString how;
            if (pick(2)) {
                display(!shown);
                how = shown ? QStringLiteral("shown") : QStringLiteral("hidden");
            } else {
                const double size = pick(2) ? 13 : 20;
                fontSize(size);
                how = QStringLiteral("font size %1").arg(size);
            }
            const int from = std::max(0, int(document()->toRawText().indexOf(QStringLiteral(" xyz"))) - pick(30));
            const int to = from + 1 + pick(50);
            select(from, to);
            key(Qt::Key_Delete);
            return QStringLiteral("type ' xyz' at %1, translation %2, delete %3-%4").arg(at).arg(how).arg(from).arg(to);
        }
        return {}; // a display change, made by the walk with its checks
    }

    // What must hold after every step; the first thing that does not.
    std::optional<QString> broken()
    {
        const Transcript t = stored();
        if (Json::readTranscript(bytes(t)) != t)
            return QStringLiteral("the stored transcript does not read back");
        appEditor->refreshMaps();
        const QString shownText = text();
        QStringList onScreen;
        for (const WordRef &w : appEditor->maps().words)
            onScreen.append(shownText.mid(w.range.location, w.range.length));
        QStringList storedWords;
        for (const Paragraph &p : t.paragraphs)
            for (const Word &w : p.words)
                storedWords.append(w.text);
        if (storedWords != onScreen)
            return QStringLiteral("stored words %1 are not the words on screen %2")
                .arg(storedWords.join(u' '), onScreen.join(u' '));

        // Where each stored sentence is, once each.
        QHash<SentenceId, qsizetype> where;
        for (qsizetype i = 0; i < t.paragraphs.size(); ++i) {
            for (const TranslatedSentence &s : t.paragraphs[i].translation.value_or(QList<TranslatedSentence>{})) {
                const SentenceId id{s.start, s.end, s.text};
                if (!sentences.contains(id))
                    return QStringLiteral("a sentence came from nowhere: %1").arg(s.text);
                if (where.contains(id))
                    return QStringLiteral("a sentence is stored twice: %1").arg(s.text);
                where.insert(id, i);
            }
        }
        // The text paragraphs that hold words, in the stored order.
        QList<TextRange> blocks;
        for (const ParaInfo &info : appEditor->maps().paragraphs)
            if (info.wordCount > 0)
                blocks.append(info.range);
        if (blocks.size() != t.paragraphs.size())
            return QStringLiteral("%1 paragraphs on screen, %2 stored").arg(blocks.size()).arg(t.paragraphs.size());
        // A sentence is stored exactly while a word spoken in it is (one
        // with times of the recording, both inside its span), with a
        // paragraph holding one of those. Typed words take times between
        // their neighbours, which may fall inside the span of a sentence
        // whose words are gone: they do not keep it or bring it back, before
        // or after the text is laid out again. A pasted copy takes it from
        // no paragraph that still holds the words of it it held.
        QHash<SentenceId, QUuid> before;
        for (const Paragraph &p : last.paragraphs)
            for (const TranslatedSentence &s : p.translation.value_or(QList<TranslatedSentence>{}))
                before.insert({s.start, s.end, s.text}, p.id);
        const auto spokenIn = [&](const Word &w, const SentenceId &s) {
            return !w.timesGiven && w.start >= s.start - 1e-6 && w.end <= s.end + 1e-6
                   && recorded.starts.contains(w.start) && recorded.ends.contains(w.end);
        };
        // The times of the words of `s` that the paragraph `id` of `in` holds.
        const auto held = [&](const Transcript &in, const QUuid &id, const SentenceId &s) {
            QSet<std::pair<double, double>> times;
            for (const Paragraph &p : in.paragraphs)
                if (p.id == id)
                    for (const Word &w : p.words)
                        if (spokenIn(w, s))
                            times.insert({w.start, w.end});
            return times;
        };
        for (const SentenceId &s : std::as_const(sentences)) {
            QList<qsizetype> holders;
            for (qsizetype i = 0; i < t.paragraphs.size(); ++i)
                for (const Word &w : t.paragraphs[i].words)
                    if (spokenIn(w, s))
                        holders.append(i);
            const auto at = where.constFind(s);
            if (holders.isEmpty() && at != where.cend())
                return QStringLiteral("'%1' is stored without its words").arg(s.text);
            if (!holders.isEmpty() && at == where.cend())
                return QStringLiteral("'%1' is lost while its words are there").arg(s.text);
            if (at != where.cend() && !holders.contains(*at))
                return QStringLiteral("'%1' is stored with paragraph %2, which holds none of its words")
                    .arg(s.text)
                    .arg(*at);
            if (pastedACopy && at != where.cend() && before.contains(s) && t.paragraphs[*at].id != before.value(s)
                && !held(last, before.value(s), s).isEmpty()
                && held(t, before.value(s), s).contains(held(last, before.value(s), s)))
                return QStringLiteral("a pasted copy took '%1' to paragraph %2 from the paragraph its words are in")
                    .arg(s.text)
                    .arg(*at);
        }
        // What is stored reads back the same from a text laid out either way.
        for (bool lines : {false, true}) {
            QTextDocument scratch;
            EditorTextOptions options;
            options.showTranslation = lines;
            const Transcript again
                = TranscriptText::load(scratch, t, store->media(project, first)->speakers, options).transcript;
            if (again != t)
                return QStringLiteral("the stored transcript laid out %1 reads back otherwise:\n%2")
                    .arg(lines ? QStringLiteral("with its translation") : QStringLiteral("without it"),
                         QString::fromUtf8(bytes(again)));
        }
        // A paragraph the step did not edit keeps its id, and its speaker
        // unless the step gave it another, wherever its words now stand.
        // Paragraphs of the very same words (a paste of a copy) cannot be
        // told apart by them.
        for (qsizetype i = 0; i < last.paragraphs.size(); ++i) {
            const Paragraph &p = last.paragraphs[i];
            if (stepBack || edited.contains(i) || std::count_if(last.paragraphs.cbegin(), last.paragraphs.cend(),
                                 [&](const Paragraph &q) { return sameWords(q.words, p.words); })
                       > 1)
                continue;
            bool same = false, kept = false;
            QStringList now;
            for (const Paragraph &q : t.paragraphs) {
                if (!sameWords(q.words, p.words))
                    continue;
                same = true;
                now.append(q.id.toString() + QLatin1Char(' ') + q.speakerID);
                kept = kept || (q.id == p.id && (speakersMayChange || q.speakerID == p.speakerID));
            }
            if (same && !kept)
                return QStringLiteral("the paragraph '%1…' (%2 %3) lost its id or its speaker: now %4")
                    .arg(p.words.value(0).text, p.id.toString(), p.speakerID, now.join(u','));
        }
        return std::nullopt;
    }

    // Undoing every step since the text was loaded gives back what was
    // stored then; redoing them all, what was stored before.
    std::optional<QString> undoTheStretch()
    {
        appEditor->flushPendingRebuild();
        const QByteArray before = bytes(stored());
        int undone = 0;
        for (; document()->isUndoAvailable() && undone < 100000; ++undone)
            key(Qt::Key_Z, Qt::ControlModifier);
        appEditor->flushPendingRebuild();
        if (bytes(stored()) != stretchStart)
            return QStringLiteral("undoing %1 steps does not give back the stored transcript:\n%2\ninstead of\n%3")
                .arg(undone)
                .arg(QString::fromUtf8(bytes(stored())), QString::fromUtf8(stretchStart));
        for (int i = 0; i < undone; ++i)
            key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        appEditor->flushPendingRebuild();
        if (bytes(stored()) != before)
            return QStringLiteral("redoing %1 steps does not give back the stored transcript:\n%2\ninstead of\n%3")
                .arg(undone)
                .arg(QString::fromUtf8(bytes(stored())), QString::fromUtf8(before));
        return std::nullopt;
    }

    void walk(quint32 seed, int count)
    {
        rng.seed(seed);
        steps.clear();
        QGuiApplication::clipboard()->clear(); // each seed walks the same way alone or after others
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = translated::interview(); });
        display(true);
        const auto fail = [&](const QString &why) {
            ADD_FAILURE() << "seed " << seed << ", after step " << steps.size() << ": " << why.toStdString()
                          << "\nsteps:\n" << steps.join(QLatin1Char('\n')).toStdString() << "\ntext:\n"
                          << text().replace(QChar::LineSeparator, QStringLiteral(" | ")).toStdString()
                          << "\nstored:\n" << QString::fromUtf8(bytes(stored())).toStdString()
                          << "\nbefore the step:\n" << outline(last).toStdString();
        };
        last = stored();
        for (int i = 0; i < count; ++i) {
            bool paused = false;
            speakersMayChange = false;
            edited.clear();
            stepBack = false;
            pastedACopy = false;
            QString done = step(paused);
            // An undo or redo from before a display change loads the text anew.
            if (document() != loaded) {
                editMode();
                loadedNow();
            }
            if (done.isEmpty()) {
                steps.append(QStringLiteral("%1: check the stretch, then %2 the translation")
                                 .arg(i)
                                 .arg(shown ? QStringLiteral("hide") : QStringLiteral("show")));
                if (const auto why = undoTheStretch())
                    return fail(*why);
                // What changing the display stores: nothing new.
                const QByteArray before = bytes(stored());
                display(!shown);
                if (bytes(stored()) != before)
                    return fail(QStringLiteral("changing the display changed the stored transcript:\n%1\ninstead of\n%2")
                                    .arg(QString::fromUtf8(bytes(stored())), QString::fromUtf8(before)));
            } else {
                steps.append(QStringLiteral("%1: %2").arg(i).arg(done));
            }
            // A reader flushes first; a pause lets the edit be stored by itself.
            if (!paused)
                appEditor->flushPendingRebuild();
            if (const auto why = broken())
                return fail(*why);
            last = stored();
            if (i % 200 == 199) {
                store->flushAll();
                const auto p = ProjectStore::readProject(store->projectFolder(project));
                if (!p)
                    return fail(QStringLiteral("project.json does not read"));
                for (const MediaItem &m : p->media)
                    if (m.id == first && m.transcript != stored())
                        return fail(QStringLiteral("project.json holds another transcript"));
            }
        }
    }
};

TEST_F(EditorWalk, SeededWalksKeepTheTranscriptWhole)
{
    // Seeds 1 to 10 of 500 steps each, a few minutes on two loaded cores;
    // PL_WALK_SEEDS="11 12" walks other seeds, PL_WALK_STEPS=1500 longer.
    QList<quint32> seeds;
    for (const QString &s : qEnvironmentVariable("PL_WALK_SEEDS").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        seeds.append(s.toUInt());
    if (seeds.isEmpty())
        seeds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int steps = qEnvironmentVariableIsSet("PL_WALK_STEPS") ? qEnvironmentVariableIntValue("PL_WALK_STEPS") : 500;
    const bool had = Settings::shared().contains(QStringLiteral("showTranslation"));
    const bool hadSize = Settings::shared().contains(QStringLiteral("editorFontSize"));
    for (quint32 seed : std::as_const(seeds)) {
        walk(seed, steps);
        if (HasFailure())
            break;
    }
    if (!had)
        Settings::shared().remove(QStringLiteral("showTranslation"));
    else
        Settings::shared().setValue(QStringLiteral("showTranslation"), true);
    if (!hadSize)
        Settings::shared().remove(QStringLiteral("editorFontSize"));
}
