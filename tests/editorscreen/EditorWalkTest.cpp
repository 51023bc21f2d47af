#include "ScreenFixture.h"
#include "TranslatedTranscript.h"

#include "editor/TranscriptText.h"
#include "model/Json.h"
#include "model/TranslationTiming.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QTest>

#include <optional>
#include <random>

// A random walk through the editor in its window, as a user corrects a
// translated transcript: keys, clipboard, speakers, highlights, undo and
// redo, pauses that let the stored edit catch up, and the translation hidden
// and shown. After every step the stored transcript must make sense of the
// text; a failing seed prints the steps that led there.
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

// The start and end times of the words each sentence was shown with when
// the text was last loaded.
using Sources = QHash<SentenceId, QList<std::pair<double, double>>>;

Sources sourcesOf(const Transcript &t)
{
    Sources sources;
    for (const Paragraph &p : t.paragraphs) {
        QList<TranslatedSentence> sorted = p.translation.value_or(QList<TranslatedSentence>{});
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TranslatedSentence &a, const TranslatedSentence &b) { return a.start < b.start; });
        for (const TranslatedSentence &s : std::as_const(sorted))
            sources.insert({s.start, s.end, s.text}, {});
        // The sentence each word is shown under, in the words' order.
        qsizetype k = -1;
        for (const Word &w : p.words) {
            k = std::max(k, TranslationAlign::sentenceOf(w, sorted));
            if (k >= 0)
                sources[{sorted[k].start, sorted[k].end, sorted[k].text}].append({w.start, w.end});
        }
    }
    return sources;
}

QByteArray bytes(const Transcript &t)
{
    return Json::writeTranscript(t);
}

QString collapsed(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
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
    Sources sources;
    QByteArray stretchStart; // the transcript stored when the text was last loaded

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    QTextDocument *document() const { return appEditor->document(); }
    int length() const { return document()->characterCount() - 1; }
    QString text() const { return document()->toRawText(); }
    Transcript stored() const { return *store->media(project, first)->transcript; }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(screen->textView(), k, mods); }

    void editMode()
    {
        screen->textView()->setFocus();
        if (!appEditor->editMode())
            QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    }

    // The translate dialog's box: the setting, then the text again.
    void display(bool on)
    {
        shown = on;
        Settings::shared().setValue(QStringLiteral("showTranslation"), on);
        appEditor->reloadText();
        editMode();
        appEditor->flushPendingRebuild();
        stretchStart = bytes(stored());
        sources = sourcesOf(stored());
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
        const int r = pick(100);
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
        if (r < 71) {
            key(Qt::Key_V, Qt::ControlModifier);
            return QStringLiteral("paste '%1'").arg(QGuiApplication::clipboard()->text().left(40));
        }
        if (r < 79) {
            key(Qt::Key_Z, Qt::ControlModifier);
            return QStringLiteral("undo");
        }
        if (r < 84) {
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
            appEditor->setSpeaker(paragraph, speaker);
            return QStringLiteral("speaker %1 for paragraph %2").arg(speaker).arg(paragraph);
        }
        if (r < 91) {
            appEditor->toggleHighlight(); // the Edit menu's command
            return QStringLiteral("highlight");
        }
        if (r < 97) {
            paused = true;
            if (!waitFor([&] { return !appEditor->hasPendingRebuild(); }))
                return QStringLiteral("pause (the edit was never stored)");
            return QStringLiteral("pause");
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
                if (!sources.contains(id))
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
        // The times the characters of each such paragraph carry: a word's
        // own, on every piece of it (a word joined to another by deleting
        // the space between them keeps both, and a letter typed into a word
        // takes its times).
        QList<QList<std::pair<double, double>>> times(blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const QTextBlock block = document()->findBlock(int(blocks[i].location));
            for (auto f = block.begin(); !f.atEnd(); ++f) {
                const QTextCharFormat format = f.fragment().charFormat();
                const QString piece = f.fragment().text();
                const bool blank = std::all_of(piece.cbegin(), piece.cend(), TranscriptText::isSeparator);
                if (!blank && !format.hasProperty(plTransLine) && format.hasProperty(plStart))
                    times[i].append({format.doubleProperty(plStart), format.doubleProperty(plEnd)});
            }
        }
        if (blocks.size() != t.paragraphs.size())
            return QStringLiteral("%1 paragraphs on screen, %2 stored").arg(blocks.size()).arg(t.paragraphs.size());
        // A piece names a loaded word by both its times: one time alone is
        // no name (a word made of two keeps the first one's start, and
        // another word may start there). Loaded words of several sentences
        // may share both times too: their pieces name them all, and none of
        // those sentences can be said to be there or gone by them alone.
        QHash<std::pair<double, double>, QSet<SentenceId>> named;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            for (const auto &pair : it.value())
                named[pair].insert(it.key());
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            // A sentence loaded with no word under it goes with its neighbours.
            if (it.value().isEmpty())
                continue;
            QSet<qsizetype> holders, surely; // paragraphs with a piece naming one of its words (alone)
            for (qsizetype i = 0; i < times.size(); ++i) {
                for (const auto &pair : times[i]) {
                    const QSet<SentenceId> names = named.value(pair);
                    if (names.contains(it.key()))
                        holders.insert(i);
                    if (names.size() == 1 && names.contains(it.key()))
                        surely.insert(i);
                }
            }
            const auto at = where.constFind(it.key());
            if (at == where.cend()) {
                if (!surely.isEmpty())
                    return QStringLiteral("'%1' is lost while its words are there").arg(it.key().text);
                continue;
            }
            if (holders.contains(*at))
                continue;
            if (!surely.isEmpty())
                return QStringLiteral("'%1' is stored with paragraph %2, its words are in others")
                    .arg(it.key().text)
                    .arg(*at);
            // Without its words it stays only where its line still shows it.
            const TextRange block = blocks.value(*at);
            if (!shown || !shownText.mid(block.location, block.length).contains(collapsed(it.key().text)))
                return QStringLiteral("'%1' is stored without its words").arg(it.key().text);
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
            return QStringLiteral("redoing %1 steps does not give back the stored transcript").arg(undone);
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
                          << "\nstored:\n" << QString::fromUtf8(bytes(stored())).toStdString();
        };
        for (int i = 0; i < count; ++i) {
            bool paused = false;
            QString done = step(paused);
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
    const bool had = Settings::shared().contains(QStringLiteral("showTranslation"));
    // PL_WALK_SEEDS="5 6" walks other seeds, to look into one.
    QList<quint32> seeds{1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u};
    if (const QString asked = qEnvironmentVariable("PL_WALK_SEEDS"); !asked.isEmpty()) {
        seeds.clear();
        for (const QString &s : asked.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            seeds.append(s.toUInt());
    }
    for (quint32 seed : std::as_const(seeds)) {
        walk(seed, 1500);
        if (HasFailure())
            break;
    }
    if (!had)
        Settings::shared().remove(QStringLiteral("showTranslation"));
    else
        Settings::shared().setValue(QStringLiteral("showTranslation"), true);
}
