#include "ScreenFixture.h"
#include "TranslatedTranscript.h"

#include "editor/EditorText.h"
#include "editor/TranscriptClip.h"
#include "model/Json.h"
#include "translation/TranslationController.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/translation/TranslateSheet.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

namespace {

// The translation display for the guard's lifetime, as the translate
// dialog's box sets it (the application's editor reads the shared settings).
class ShowTranslation
{
public:
    explicit ShowTranslation(bool on)
        : m_had(Settings::shared().contains(key()))
        , m_old(Settings::shared().value(key()))
    {
        Settings::shared().setValue(key(), on);
    }
    ~ShowTranslation()
    {
        if (m_had)
            Settings::shared().setValue(key(), m_old);
        else
            Settings::shared().remove(key());
    }
    ShowTranslation(const ShowTranslation &) = delete;
    ShowTranslation &operator=(const ShowTranslation &) = delete;
    static QString key() { return QStringLiteral("showTranslation"); }

private:
    bool m_had;
    QVariant m_old;
};

QString joinedSentenceTexts(const Paragraph &p)
{
    QStringList texts;
    for (const TranslatedSentence &s : p.translation.value_or(QList<TranslatedSentence>{}))
        texts.append(s.text);
    return texts.join(QLatin1Char('|'));
}

// The translate dialog's engine: a pair that is installed, and nothing to
// translate here (the transcript comes translated).
class InstalledPair : public TranslationEngine
{
public:
    QCoro::Task<QStringList> languages() override
    {
        QStringList codes{QStringLiteral("fr")};
        co_return codes;
    }
    QCoro::Task<TranslationAvailability> availability(QString, QString) override
    {
        TranslationAvailability installed;
        installed.status = TranslationAvailability::Status::Installed;
        installed.modes = QStringList{QStringLiteral("eng-fra")};
        co_return installed;
    }
    // Answers each sentence with its text in guillemets when asked to.
    bool answer = false;
    QCoro::Task<void> translate(QString, QString, QList<TranslationRequest> requests, ResponseHandler onResponse,
                                ActivityHandler) override
    {
        if (answer)
            for (const TranslationRequest &r : requests)
                onResponse({r.id, QStringLiteral("«%1»").arg(r.text)});
        co_return;
    }
    void cancel() override {}
};

} // namespace

// The translated interview in the window, in edit mode (Ctrl+E), in the
// interface language of the run, with the translate dialog the window's menu
// opens (Ctrl+Shift+T).
struct TranslationKept : ScreenInWindow, testing::WithParamInterface<const char *> {
    Transcript original;
    std::optional<LanguageGuard> language;
    std::optional<ShowTranslation> shownBefore; // gives the setting back
    InstalledPair engine;
    std::unique_ptr<TranslationController> translation;
    DialogPresenter *presenter = nullptr; // the window's

    // The text of the run's language.
    QString tr(const char *french, const char *english) const
    {
        return QString::fromUtf8(QByteArray(GetParam()) == "fr" ? french : english);
    }

    void beforeScreen() override
    {
        language.emplace(QString::fromUtf8(GetParam()));
        shownBefore.emplace(true);
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = translated::interview(); });
        original = *store->media(project, first)->transcript;
    }

    void SetUp() override
    {
        ScreenInWindow::SetUp();
        translation = std::make_unique<TranslationController>(*store, Settings::shared(), toasts, engine);
        DialogPresenter::Factories factories;
        factories.translate = [this](const MediaRef &ref, QWidget *parent) -> QDialog * {
            return new TranslateSheet(ref.project, ref.media, *translation, *store, *appEditor, Settings::shared(),
                                      parent);
        };
        presenter = new DialogPresenter(*store, *model, window.get(), std::move(factories));
        presenter->setStartUpAlerts(false);
        editMode();
    }

    void TearDown() override
    {
        ScreenInWindow::TearDown();
        translation.reset();
    }

    // The item as it opens with `t` stored, the translation shown or not.
    void start(const Transcript &t, bool shown)
    {
        appEditor->flushPendingRebuild();
        Settings::shared().setValue(ShowTranslation::key(), shown);
        store->mutateMedia(project, first, false, [&](MediaItem &m) { m.transcript = t; });
        appEditor->reloadText();
        editMode();
    }

    void editMode()
    {
        screen->textView()->setFocus();
        if (!appEditor->editMode())
            QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(appEditor->editMode());
    }

    // The translation shown or hidden as the user does it: Ctrl+Shift+T,
    // the box "Afficher la traduction dans l'éditeur" ticked or cleared,
    // Escape; the text view has the keys again, still in edit mode.
    void display(bool on)
    {
        QTest::keyClick(window->windowHandle(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QPointer<TranslateSheet> sheet;
        ASSERT_TRUE(waitFor([&] {
            sheet = window->findChild<TranslateSheet *>();
            return sheet && sheet->isVisible();
        }));
        auto *box = sheet->findChild<QCheckBox *>(QStringLiteral("show"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), tr("Afficher la traduction dans l'éditeur", "Show the translation in the editor"));
        ASSERT_NE(box->isChecked(), on);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        ASSERT_EQ(box->isChecked(), on);
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !model->translateMedia() && (!sheet || !sheet->isVisible()); }));
        // The window system gives the window back its activation (offscreen
        // nothing does); the window's own focus goes back to the text.
        if (!QApplication::activeWindow())
            window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == screen->textView(); }));
        ASSERT_TRUE(appEditor->editMode());
        EXPECT_EQ(Settings::shared().showTranslation(), on);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(screen->textView(), k, mods);
    }

    QString text() const
    {
        return appEditor->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }

    // Selects from the start of `from` to the end of `to` (both searched in
    // the text), or to the start of `to` when `until`.
    void select(const QString &from, const QString &to, bool until = false)
    {
        const QString shown = text();
        const qsizetype a = shown.indexOf(from);
        const qsizetype b = shown.indexOf(to, a) + (until ? 0 : to.size());
        ASSERT_GE(a, 0) << from.toStdString();
        ASSERT_GE(b, a) << to.toStdString();
        QTextCursor cursor(appEditor->document());
        cursor.setPosition(int(a));
        cursor.setPosition(int(b), QTextCursor::KeepAnchor);
        screen->textView()->setTextCursor(cursor);
    }

    void caret(qsizetype at)
    {
        QTextCursor cursor(appEditor->document());
        cursor.setPosition(int(at));
        screen->textView()->setTextCursor(cursor);
    }

    Transcript stored()
    {
        appEditor->flushPendingRebuild();
        return *store->media(project, first)->transcript;
    }

    // The transcript as project.json holds it.
    Transcript onDisk()
    {
        appEditor->flushPendingRebuild();
        store->flushAll();
        const auto p = ProjectStore::readProject(store->projectFolder(project));
        for (const MediaItem &m : p.value().media)
            if (m.id == first)
                return m.transcript.value();
        return {};
    }
};

// Hiding the translation, editing, letting the edit be stored and showing
// the translation again keeps every translated sentence where it was.
TEST_P(TranslationKept, ShowingTheTranslationAgainAfterAnEditKeepsIt)
{
    start(original, true);
    display(false);
    ASSERT_FALSE(text().contains(QStringLiteral("Je m'appelle")));
    caret(0);
    key(Qt::Key_A);
    // Stored by the rebuild that follows the typing, not by a flush.
    ASSERT_TRUE(waitFor([&] {
        return store->media(project, first)->transcript->paragraphs[0].words[0].text == QStringLiteral("aMy");
    }));

    display(true);
    EXPECT_TRUE(text().contains(QStringLiteral("Je m'appelle Paul.")));
    const Transcript after = onDisk();
    ASSERT_EQ(after.paragraphs.size(), original.paragraphs.size());
    for (qsizetype i = 0; i < after.paragraphs.size(); ++i)
        EXPECT_EQ(after.paragraphs[i].translation, original.paragraphs[i].translation) << i;

    // And the same on the way back, with no edit in between.
    display(false);
    EXPECT_EQ(onDisk(), after);
}

// Cuts across paragraphs with the translation hidden: the translations stay
// with the words they translate, and pasting back or undoing gives back the
// transcript exactly, translations included. Shown, the same selections take
// in a translation line: the cut is refused and a toast says why.
TEST_P(TranslationKept, CutsAcrossParagraphsKeepTranslationsWithTheirWords)
{
    const struct {
        const char *shape;
        const char *from;
        const char *to;
        bool until;
    } cases[] = {
        {"across a speaker change", "grandfather.", "He knew", false},
        {"across one speaker's paragraphs", "here.", "The farm", false},
        {"over three paragraphs", "here.", "He", false},
        {"a whole paragraph", "The farm", "He knew", true},
    };
    for (bool shown : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            const QString before = text();
            select(QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.until);
            ToastCenter::shared().setMessage(std::nullopt);
            QGuiApplication::clipboard()->clear();
            key(Qt::Key_X, Qt::ControlModifier);
            if (shown) {
                EXPECT_EQ(text(), before);
                EXPECT_EQ(stored(), original);
                EXPECT_EQ(ToastCenter::shared().message(),
                          tr("Coupe refusée : la sélection comprend une ligne de traduction, qui ne se modifie pas",
                             "Cut refused: the selection takes in a translation line, which cannot be changed"));
                continue;
            }
            ASSERT_NE(text(), before);
            // Every sentence whose words are left is stored once, with them.
            const Transcript cut = onDisk();
            QStringList sentences;
            for (const Paragraph &p : cut.paragraphs)
                if (p.translation)
                    for (const TranslatedSentence &s : *p.translation)
                        sentences.append(s.text);
            for (const Paragraph &p : original.paragraphs) {
                for (const TranslatedSentence &s : *p.translation) {
                    const bool wordsLeft = std::any_of(cut.paragraphs.cbegin(), cut.paragraphs.cend(), [&](const Paragraph &q) {
                        return std::any_of(q.words.cbegin(), q.words.cend(),
                                           [&](const Word &w) { return w.start >= s.start && w.end <= s.end; });
                    });
                    EXPECT_EQ(sentences.count(s.text), wordsLeft ? 1 : 0) << s.text.toStdString();
                }
            }
            key(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(text(), before);
            EXPECT_EQ(onDisk(), original);
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(onDisk(), cut);
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(text(), before);
            EXPECT_EQ(onDisk(), original);
        }
    }
}

// A cut across two paragraphs, checked paragraph by paragraph: a cut of "grandfather.⏎He knew"
// leaves the third paragraph's sentences with the words that remain of it,
// now in the second paragraph.
TEST_P(TranslationKept, AJoinKeepsBothParagraphsSentencesInOrder)
{
    start(original, false);
    select(QStringLiteral("grandfather."), QStringLiteral("He knew"));
    key(Qt::Key_X, Qt::ControlModifier);
    const Transcript t = onDisk();
    ASSERT_EQ(t.paragraphs.size(), 3);
    EXPECT_EQ(joinedSentenceTexts(t.paragraphs[1]),
              QStringLiteral("La ferme est ancienne.|Elle a été construite par mon grand-père.|"
                             "Il connaissait chaque champ.|Nous l'avons vendue."));
    EXPECT_EQ(t.paragraphs[1].id, original.paragraphs[1].id);
}

// Return splits a paragraph: each half keeps the sentences whose words it
// holds, whether the translation is shown or not; Backspace joins them back.
TEST_P(TranslationKept, ASplitGivesEachHalfItsSentences)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(original, shown);
        const QString before = text();
        // Before "It", the second sentence of the second paragraph.
        caret(text().indexOf(QStringLiteral("It was")));
        key(Qt::Key_Return);
        const Transcript split = onDisk();
        ASSERT_EQ(split.paragraphs.size(), 5);
        EXPECT_EQ(joinedSentenceTexts(split.paragraphs[1]), QStringLiteral("La ferme est ancienne."));
        EXPECT_EQ(joinedSentenceTexts(split.paragraphs[2]), QStringLiteral("Elle a été construite par mon grand-père."));
        EXPECT_EQ(split.paragraphs[2].speakerID, QStringLiteral("S1"));
        key(Qt::Key_Backspace);
        EXPECT_EQ(text(), before);
        EXPECT_EQ(onDisk(), original);
    }
}

// With the translation shown, a selection across a sentence's end holds its
// translation line: the copy has the words alone, and pasting it gives the
// words back with their times, highlight, uncertainty and paragraph breaks
// with their speakers, as the same copy does with the translation hidden;
// the sentences stay with the words they were copied from.
TEST_P(TranslationKept, CopyAcrossATranslationLinePastesTheWordsWithTheirTimes)
{
    const struct {
        const char *shape;
        const char *from;
        const char *to;
        const char *copied;
    } cases[] = {
        {"across a sentence end", "old.", "It was", "old. It was"},
        {"across a paragraph end", "grandfather.", "He knew", "grandfather.\nHe knew"},
        {"two sentences", "The farm", "grandfather.", "The farm is old. It was built by my grandfather."},
        {"over three paragraphs", "here.", "every field.", "here.\nThe farm is old. It was built by my grandfather.\nHe knew every field."},
    };
    for (const auto &c : cases) {
        QList<QList<Word>> pasted;
        QList<QStringList> speakers;
        for (bool shown : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            const QString before = text();
            select(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
            key(Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.copied));
            // In a paragraph of their own at the top (the end of the text
            // is the end of a translation line when it is shown).
            caret(0);
            key(Qt::Key_Return);
            caret(0);
            key(Qt::Key_V, Qt::ControlModifier);
            const Transcript t = onDisk();
            const qsizetype added = QString::fromUtf8(c.copied).count(QLatin1Char('\n')) + 1;
            ASSERT_EQ(t.paragraphs.size(), original.paragraphs.size() + added);
            QList<Word> words;
            QStringList who;
            for (qsizetype i = 0; i < added; ++i) {
                words.append(t.paragraphs[i].words);
                who.append(t.paragraphs[i].speakerID);
                EXPECT_FALSE(t.paragraphs[i].translation && !t.paragraphs[i].translation->isEmpty());
            }
            for (qsizetype i = 0; i < original.paragraphs.size(); ++i) {
                const Paragraph &now = t.paragraphs[added + i];
                EXPECT_EQ(now.words, original.paragraphs[i].words) << i;
                EXPECT_EQ(now.speakerID, original.paragraphs[i].speakerID) << i;
                EXPECT_EQ(now.translation, original.paragraphs[i].translation) << i;
            }
            // Each pasted word is the copied word, times and marks included.
            QList<Word> copied;
            for (const Paragraph &p : original.paragraphs)
                for (const Word &w : p.words)
                    copied.append(w);
            const QStringList texts = QString::fromUtf8(c.copied).split(QRegularExpression(QStringLiteral("[ \n]")));
            ASSERT_EQ(words.size(), texts.size());
            for (const Word &w : words) {
                const bool found = std::any_of(copied.cbegin(), copied.cend(), [&](const Word &o) { return o == w; });
                EXPECT_TRUE(found) << w.text.toStdString() << " " << w.start;
            }
            pasted.append(words);
            speakers.append(who);
            key(Qt::Key_Z, Qt::ControlModifier);
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(text(), before);
            EXPECT_EQ(onDisk(), original);
        }
        EXPECT_EQ(pasted.value(0), pasted.value(1)) << c.shape;
        EXPECT_EQ(speakers.value(0), speakers.value(1)) << c.shape;
    }
}

// A refused edit says what was refused, in the interface language, and
// speaks of a selection only when the user made one.
TEST_P(TranslationKept, ARefusedEditSaysWhatWasRefused)
{
    const QString atCaret = tr("Une ligne de traduction ne se modifie pas : placez le curseur dans le texte transcrit",
                               "A translation line cannot be changed: put the cursor in the transcript text");
    const QString selected = tr("Une ligne de traduction ne se modifie pas : ne sélectionnez que le texte transcrit",
                                "A translation line cannot be changed: select only the transcript text");
    const QString cut = tr("Coupe refusée : la sélection comprend une ligne de traduction, qui ne se modifie pas",
                           "Cut refused: the selection takes in a translation line, which cannot be changed");
    const struct {
        const char *shape;
        const char *from; // the caret before it (at the text's end when empty), or the selection's start
        const char *to;   // the selection's end, or nothing for a caret
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const QString &message;
    } cases[] = {
        {"a letter typed inside a line", "m'appelle", nullptr, Qt::Key_X, Qt::NoModifier, atCaret},
        {"Backspace inside a line", "m'appelle", nullptr, Qt::Key_Backspace, Qt::NoModifier, atCaret},
        {"a letter typed at the text's end, after the last line", "", nullptr, Qt::Key_X, Qt::NoModifier, atCaret},
        {"Delete over a selection across a line", "Paul.", "I grew", Qt::Key_Delete, Qt::NoModifier, selected},
        {"a cut across a line", "Paul.", "I grew", Qt::Key_X, Qt::ControlModifier, cut},
    };
    start(original, true);
    const QString before = text();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        if (c.to)
            select(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        else if (!*c.from)
            caret(text().size());
        else
            caret(text().indexOf(QString::fromUtf8(c.from)));
        ToastCenter::shared().setMessage(std::nullopt);
        key(c.key, c.modifiers);
        EXPECT_EQ(ToastCenter::shared().message(), c.message);
        EXPECT_EQ(text(), before);
    }
    EXPECT_EQ(onDisk(), original);
}

// Playback's underlines stay on their words through an edit before them (a
// paste at the top), and go with an edit that takes in their word.
TEST_P(TranslationKept, TheUnderlinesStayOnTheirWordsThroughAnEditBeforeThem)
{
    start(original, true);
    const auto underlined = [&](const std::optional<TextRange> &r) {
        return r ? text().mid(r->location, r->length) : QString();
    };
    appEditor->player()->seek(8.1); // "He knew every field." and its translation
    ASSERT_TRUE(waitFor([&] { return underlined(appEditor->currentWord()) == QStringLiteral("He"); }));
    const QString translated = underlined(appEditor->currentTranslatedWord());
    ASSERT_TRUE(translated.startsWith(QStringLiteral("Il"))) << translated.toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral("Buenos días "));
    caret(0);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(underlined(appEditor->currentWord()), QStringLiteral("He"));
    EXPECT_EQ(underlined(appEditor->currentTranslatedWord()), translated);
    select(QStringLiteral("He knew"), QStringLiteral("knew"));
    key(Qt::Key_Delete);
    EXPECT_EQ(appEditor->currentWord(), std::nullopt);
    EXPECT_EQ(underlined(appEditor->currentTranslatedWord()), translated);
}

// Return inside a word then Backspace gives the word back whole, with its
// times; so does the same on a word typed since (which has no times).
TEST_P(TranslationKept, ReturnThenBackspaceGivesTheWordBack)
{
    start(original, false);
    const QString before = text();
    caret(text().indexOf(QStringLiteral("grandfather")) + 5);
    key(Qt::Key_Return);
    ASSERT_TRUE(text().contains(QStringLiteral("grand\nfather.")));
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), before);
    EXPECT_EQ(onDisk(), original);

    caret(text().indexOf(QStringLiteral(" ago.")));
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_V, Qt::Key_E, Qt::Key_R, Qt::Key_Y})
        key(k);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    key(Qt::Key_Backspace);
    EXPECT_TRUE(text().endsWith(QStringLiteral("That was long very ago.")));
    const QList<Word> last = onDisk().paragraphs.last().words;
    ASSERT_EQ(last.size(), 5);
    EXPECT_EQ(last[3].text, QStringLiteral("very"));
}

// A sentence whose words are all deleted goes with them, whatever word
// elsewhere happens to share one of their times: here "Paul.The", stored
// from an earlier join, starts where "Paul." starts; shown or hidden alike.
// A copy of its words pasted before they were deleted carries their times
// whole and keeps it. Undo gives back the transcript as it was.
TEST_P(TranslationKept, ASentenceWhoseWordsAreDeletedFollowsThemNotASharedTime)
{
    Transcript joined = original;
    Word &the = joined.paragraphs[1].words[0];
    the.text = QStringLiteral("Paul.The");
    the.start = original.paragraphs[0].words[3].start;
    const QString je = QStringLiteral("Je m'appelle Paul.");
    const QString rest0 = QStringLiteral("J'ai grandi ici.");
    const QString rest1 = QStringLiteral("La ferme est ancienne.|Elle a été construite par mon grand-père.");
    const struct {
        const char *shape;
        const Transcript &start;
        bool pasteACopy;
        QString hidden[2]; // the first two paragraphs' sentences
        QString shown[2];
    } cases[] = {
        {"a word sharing a start", joined, false, {rest0, rest1}, {rest0, rest1}},
        {"a copy pasted first", original, true, {rest0, je + u'|' + rest1}, {rest0, je + u'|' + rest1}},
    };
    for (const auto &c : cases) {
        for (bool shown : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(c.start, shown);
            if (c.pasteACopy) {
                select(QStringLiteral(" Paul."), QStringLiteral("Paul."));
                key(Qt::Key_C, Qt::ControlModifier);
                caret(text().indexOf(QStringLiteral("grandfather.")) + 12);
                key(Qt::Key_V, Qt::ControlModifier);
            }
            const Transcript before = onDisk();
            select(QStringLiteral("My"), QStringLiteral("Paul."));
            key(Qt::Key_Delete);
            const Transcript t = onDisk();
            ASSERT_EQ(t.paragraphs.size(), original.paragraphs.size());
            EXPECT_EQ(t.paragraphs[0].words, original.paragraphs[0].words.mid(4));
            for (int i : {0, 1})
                EXPECT_EQ(joinedSentenceTexts(t.paragraphs[i]), shown ? c.shown[i] : c.hidden[i]) << i;
            for (qsizetype i = 2; i < t.paragraphs.size(); ++i)
                EXPECT_EQ(t.paragraphs[i], before.paragraphs[i]) << i;
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(onDisk(), before);
        }
    }
}

namespace {

// The paragraphs' ids, speakers and words, to compare paragraphs an edit
// must leave alone.
QList<QUuid> idsOf(const Transcript &t)
{
    QList<QUuid> ids;
    for (const Paragraph &p : t.paragraphs)
        ids.append(p.id);
    return ids;
}

// What the font size box of the settings does.
class FontSize
{
public:
    explicit FontSize(double size)
        : m_had(Settings::shared().contains(key()))
        , m_old(Settings::shared().value(key()))
    {
        Settings::shared().setValue(key(), size);
    }
    ~FontSize()
    {
        if (m_had)
            Settings::shared().setValue(key(), m_old);
        else
            Settings::shared().remove(key());
    }
    FontSize(const FontSize &) = delete;
    FontSize &operator=(const FontSize &) = delete;
    static QString key() { return QStringLiteral("editorFontSize"); }

private:
    bool m_had;
    QVariant m_old;
};

} // namespace

// Words cut, the display changed (which lays the text out anew), and pasted
// back come back whole: times, marks, speaker, paragraph id and the
// sentences they were spoken in, from the clipboard's own form. An undo
// after the display change gives back what was stored before the cut.
TEST_P(TranslationKept, CutWordsPastedAfterADisplayChangeComeBackWhole)
{
    Transcript moved = original; // "It was built by my grandfather." now opens the last paragraph
    {
        Paragraph &from = moved.paragraphs[1];
        Paragraph &to = moved.paragraphs[3];
        to.words = from.words.mid(4) + to.words;
        from.words = from.words.mid(0, 4);
        // Pasted before "That" with no space: "grandfather.That".
        to.words[5].text += to.words[6].text;
        to.words[5].end = to.words[6].end;
        to.words[5].highlighted = true; // as "That" is
        to.words.removeAt(6);
        to.translation = QList<TranslatedSentence>{from.translation->at(1), to.translation->at(0)};
        from.translation = QList<TranslatedSentence>{from.translation->at(0)};
    }
    const struct {
        const char *shape;
        bool shownFirst;
        const char *from;
        const char *to;
        bool until;
        const char *pasteAt;
        const Transcript &expected;
    } cases[] = {
        {"a paragraph with its break, hidden then shown", false, "The farm", "He knew", true, "He knew", original},
        {"a paragraph with its break, at another paragraph's start", false, "The farm", "He knew", true, "That was",
         original},
        {"a sentence, shown then hidden, at another paragraph's start", true, "It was", "grandfather.", false,
         "That was", moved},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        start(original, c.shownFirst);
        select(QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.until);
        key(Qt::Key_X, Qt::ControlModifier);
        const Transcript cut = onDisk();
        ASSERT_NE(cut, original);
        display(!c.shownFirst);
        // The display change kept the history.
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(onDisk(), original);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(onDisk(), cut);
        caret(text().indexOf(QString::fromUtf8(c.pasteAt)));
        key(Qt::Key_V, Qt::ControlModifier);
        Transcript expected = c.expected;
        if (&c.expected == &original && QByteArray(c.pasteAt) == "That was") {
            // The paragraph comes back before the last one.
            const Paragraph second = expected.paragraphs.takeAt(1);
            expected.paragraphs.insert(2, second);
        }
        EXPECT_EQ(onDisk(), expected);
    }
}

// Which sentence a word was spoken in is read from its times, wherever it
// stands: moved to the end of the last paragraph, then reloaded, then the
// paragraph's own first word deleted, "I grew up here." keeps its sentence.
TEST_P(TranslationKept, ASentenceStaysWithItsWordsWhereverTheyStand)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(original, shown);
        select(QStringLiteral("I grew"), QStringLiteral("here."));
        key(Qt::Key_X, Qt::ControlModifier);
        caret(text().indexOf(QStringLiteral("ago.")) + 4);
        key(Qt::Key_Space);
        key(Qt::Key_V, Qt::ControlModifier);
        onDisk();
        appEditor->reloadText(); // as a quit and a start again
        editMode();
        select(QStringLiteral("That"), QStringLiteral("was"), true);
        key(Qt::Key_Delete);
        const Transcript t = onDisk();
        ASSERT_EQ(t.paragraphs.size(), 4);
        EXPECT_EQ(joinedSentenceTexts(t.paragraphs[0]), QStringLiteral("Je m'appelle Paul."));
        EXPECT_EQ(joinedSentenceTexts(t.paragraphs[3]), QStringLiteral("J'ai grandi ici.|C'était il y a longtemps."));
        EXPECT_EQ(idsOf(t), idsOf(original));
    }
}

// Plain text (from another program, or a translation line) has no times:
// it gets times between its neighbours, never one word's times for all.
TEST_P(TranslationKept, PlainTextTakesTimesBetweenItsNeighbours)
{
    const struct {
        const char *shape;
        const char *before; // the word it is pasted before
        qsizetype paragraph;
        qsizetype at;       // index of its first word there
    } cases[] = {
        {"at the first paragraph's start", "My name", 0, 0},
        {"inside a paragraph", "is Paul.", 0, 2},
        {"at the third paragraph's start", "He knew", 2, 0},
    };
    const QStringList pasted{QStringLiteral("Buenos"), QStringLiteral("días"), QStringLiteral("y"),
                             QStringLiteral("gracias")};
    for (bool shown : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            QGuiApplication::clipboard()->setText(pasted.join(QLatin1Char(' ')) + QLatin1Char(' '));
            caret(text().indexOf(QString::fromUtf8(c.before)));
            key(Qt::Key_V, Qt::ControlModifier);
            const Transcript t = onDisk();
            ASSERT_EQ(idsOf(t), idsOf(original));
            const QList<Word> &words = t.paragraphs[c.paragraph].words;
            ASSERT_GE(words.size(), c.at + pasted.size() + 1);
            const Word &next = words[c.at + pasted.size()];
            double after = 0; // the end of the word before them
            if (c.at > 0)
                after = words[c.at - 1].end;
            else if (c.paragraph > 0)
                after = t.paragraphs[c.paragraph - 1].words.last().end;
            for (qsizetype k = 0; k < pasted.size(); ++k) {
                const Word &w = words[c.at + k];
                EXPECT_EQ(w.text, pasted[k]);
                EXPECT_GE(w.start, after - 1e-9) << k;
                EXPECT_LT(w.start, w.end) << k;
                EXPECT_LE(w.end, next.start + 1e-9) << k;
                after = w.end;
            }
            // The paragraph's own words keep theirs.
            EXPECT_EQ(next, original.paragraphs[c.paragraph].words[c.at]);
        }
    }
}

// Words pasted at a paragraph's start join it: the words that were there
// keep their paragraph's id and speaker; pasted paragraphs that come with
// breaks bring their own speakers.
TEST_P(TranslationKept, WordsPastedAtAParagraphsStartJoinIt)
{
    const struct {
        const char *shape;
        const char *from;
        const char *to;
        const char *pasteAt;
        qsizetype target;             // the paragraph pasted into
        QStringList speakersBefore;   // of the paragraphs the paste adds before it
    } cases[] = {
        {"words of another speaker", "We sold", "sold", "My name", 0, {}},
        {"three paragraphs' words", "here.", "every field.", "That was", 3, {"S1", "S1"}},
    };
    for (bool shown : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            select(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
            key(Qt::Key_C, Qt::ControlModifier);
            caret(text().indexOf(QString::fromUtf8(c.pasteAt)));
            key(Qt::Key_V, Qt::ControlModifier);
            const Transcript t = onDisk();
            const qsizetype added = c.speakersBefore.size();
            ASSERT_EQ(t.paragraphs.size(), original.paragraphs.size() + added);
            for (qsizetype i = 0; i < original.paragraphs.size(); ++i) {
                const Paragraph &now = t.paragraphs[i < c.target ? i : i + added];
                const Paragraph &was = original.paragraphs[i];
                EXPECT_EQ(now.id, was.id) << i;
                EXPECT_EQ(now.speakerID, was.speakerID) << i;
                if (i != c.target)
                    EXPECT_EQ(now.words, was.words) << i;
                else // the first of them joined to the last word pasted
                    EXPECT_EQ(now.words.mid(now.words.size() - was.words.size() + 1), was.words.mid(1));
            }
            for (qsizetype k = 0; k < added; ++k) {
                const Paragraph &p = t.paragraphs[c.target + k];
                EXPECT_EQ(p.speakerID, c.speakersBefore[k]) << k;
                EXPECT_FALSE(idsOf(original).contains(p.id)) << k;
            }
        }
    }
}

// Shown or hidden, the same edit stores the same thing: a sentence whose
// words are all deleted goes with them (and comes back on undo), and a
// Backspace at a paragraph's start joins it to the one before.
TEST_P(TranslationKept, ShownOrHiddenTheSameEditStoresTheSame)
{
    Transcript withoutSold = original;
    withoutSold.paragraphs[2].words = original.paragraphs[2].words.mid(0, 4);
    withoutSold.paragraphs[2].translation = QList<TranslatedSentence>{original.paragraphs[2].translation->at(0)};
    Transcript joined = original;
    joined.paragraphs[0].words += original.paragraphs[1].words;
    *joined.paragraphs[0].translation += *original.paragraphs[1].translation;
    joined.paragraphs.removeAt(1);
    const struct {
        const char *shape;
        const char *from;
        const char *to; // nothing: a caret before `from` and Backspace
        const Transcript &expected;
    } cases[] = {
        {"a sentence's words deleted", "We sold", "it.", withoutSold},
        {"a join", "The farm", nullptr, joined},
    };
    for (const auto &c : cases) {
        for (bool shown : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            ToastCenter::shared().setMessage(std::nullopt);
            if (c.to) {
                select(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
                key(Qt::Key_Delete);
            } else {
                caret(text().indexOf(QString::fromUtf8(c.from)));
                key(Qt::Key_Backspace);
            }
            EXPECT_EQ(ToastCenter::shared().message(), std::nullopt);
            Transcript expected = c.expected;
            Transcript t = onDisk();
            if (!c.to && shown) {
                // Shown, the join keeps the second paragraph's first word apart.
                EXPECT_TRUE(text().contains(QStringLiteral("ici.") + lineSeparator + QStringLiteral("The farm")));
            }
            EXPECT_EQ(t, expected);
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(onDisk(), original);
        }
    }
}

// A display change (the translation shown or hidden, the font size) keeps
// the undo history: undo after it gives back what was stored before, step
// by step, and redo the edits again.
TEST_P(TranslationKept, ADisplayChangeKeepsTheUndoHistory)
{
    const struct {
        const char *shape;
        bool shownFirst;
        bool fontSize; // the change is the font size's, else the translation's
    } cases[] = {
        {"hidden, then shown", false, false},
        {"shown, then hidden", true, false},
        {"a new font size", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        start(original, c.shownFirst);
        caret(text().indexOf(QStringLiteral("That was")));
        key(Qt::Key_A);
        const Transcript typed = onDisk();
        select(QStringLiteral("He knew"), QStringLiteral("every"));
        key(Qt::Key_X, Qt::ControlModifier);
        const Transcript cut = onDisk();
        if (c.fontSize) {
            FontSize size(22);
            appEditor->relayText();
            editMode();
        } else {
            display(!c.shownFirst);
        }
        EXPECT_EQ(onDisk(), cut);
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(onDisk(), typed);
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(onDisk(), original);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(onDisk(), cut);
        if (c.fontSize)
            appEditor->relayText();
    }
}

// Words copied from another item keep their text and marks, not its times
// (nor its paragraphs and sentences): they take times between their
// neighbours here, as plain text does.
TEST_P(TranslationKept, WordsFromAnotherItemComeWithoutItsTimes)
{
    start(original, false);
    select(QStringLiteral("He knew"), QStringLiteral("knew"));
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    std::optional<TranscriptClip::Clip> clip = TranscriptClip::read(copied->data(TranscriptClip::mimeType));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text(), QStringLiteral("He knew"));
    clip->media = QUuid::createUuid();
    auto *other = new QMimeData;
    other->setText(clip->text() + QLatin1Char(' '));
    clip->pieces.last().runs.append({QStringLiteral(" ")});
    other->setData(TranscriptClip::mimeType, TranscriptClip::write(*clip));
    QGuiApplication::clipboard()->setMimeData(other);
    caret(text().indexOf(QStringLiteral("That was")));
    key(Qt::Key_V, Qt::ControlModifier);
    const Transcript t = onDisk();
    ASSERT_EQ(idsOf(t), idsOf(original));
    const QList<Word> &words = t.paragraphs[3].words;
    ASSERT_EQ(words.size(), 6);
    EXPECT_EQ(words[0].text, QStringLiteral("He"));
    EXPECT_EQ(words[1].text, QStringLiteral("knew"));
    // Between the end of "it." and the start of "That".
    EXPECT_GE(words[0].start, original.paragraphs[2].words.last().end);
    EXPECT_LT(words[0].end, words[1].end);
    EXPECT_LE(words[1].end, original.paragraphs[3].words[0].start);
    EXPECT_EQ(t.paragraphs[3].translation, original.paragraphs[3].translation);
    EXPECT_EQ(t.paragraphs[2], original.paragraphs[2]);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TranslationKept, testing::Values("fr", "en"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

namespace {

// What the screen shows of the translation: each paragraph's lines, in
// text order, a paragraph without words included (it should show none).
QList<QStringList> linesShown(const QTextDocument &document)
{
    QList<QStringList> all;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QStringList lines;
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const bool translation = fragment.charFormat().hasProperty(plTransLine);
            for (QChar c : fragment.text()) {
                if (translation && c != QChar::LineSeparator) {
                    line += c;
                } else if (!line.isEmpty()) {
                    lines.append(std::exchange(line, {}));
                }
            }
        }
        if (!line.isEmpty())
            lines.append(line);
        all.append(lines);
    }
    return all;
}

// The lines a stored transcript asks for on the same blocks: its
// paragraphs' sentences in the order they were spoken, none for a block
// without words.
QList<QStringList> linesStored(const QTextDocument &document, const Transcript &t)
{
    QList<QStringList> all;
    qsizetype index = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QStringList lines;
        if (EditorText::holdsWords(block) && index < t.paragraphs.size()) {
            QList<TranslatedSentence> sorted = t.paragraphs[index++].translation.value_or(QList<TranslatedSentence>{});
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const TranslatedSentence &a, const TranslatedSentence &b) { return a.start < b.start; });
            for (const TranslatedSentence &s : std::as_const(sorted))
                lines.append(s.text);
        }
        all.append(lines);
    }
    return all;
}

} // namespace

// A copy pasted while its words stay where they are brings no sentence
// along and takes none away: each stays with the paragraph its words were
// spoken in, on disk and after a restart, shown or hidden. Only once none of
// its words is left there does it go with the copy.
TEST_P(TranslationKept, ACopyLeavesEachSentenceWhereItsWordsWereSpoken)
{
    const struct {
        const char *shape;
        const char *from;
        const char *to;
        bool until;          // the selection ends at the start of `to` (with the break before it)
        const char *pasteAt; // at the start of these words
        int pastes;
    } cases[] = {
        {"words of a sentence", "name is", "is", false, "He knew", 1},
        {"a paragraph with its break, twice", "The farm", "He knew", true, "That was", 2},
    };
    for (bool shown : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.shape << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            select(QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.until);
            key(Qt::Key_C, Qt::ControlModifier);
            for (int i = 0; i < c.pastes; ++i) {
                caret(text().indexOf(QString::fromUtf8(c.pasteAt)));
                key(Qt::Key_V, Qt::ControlModifier);
            }
            const auto check = [&](const Transcript &t) {
                for (const Paragraph &p : t.paragraphs) {
                    const auto was = std::find_if(original.paragraphs.cbegin(), original.paragraphs.cend(),
                                                  [&](const Paragraph &o) { return o.id == p.id; });
                    if (was != original.paragraphs.cend())
                        EXPECT_EQ(joinedSentenceTexts(p), joinedSentenceTexts(*was)) << p.words.value(0).text.toStdString();
                    else
                        EXPECT_EQ(joinedSentenceTexts(p), QString()) << p.words.value(0).text.toStdString();
                }
            };
            const Transcript pasted = onDisk();
            ASSERT_EQ(pasted.paragraphs.size(), original.paragraphs.size() + (c.pastes > 1 ? c.pastes : 0));
            check(pasted);
            if (shown) {
                EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), pasted));
            }
            appEditor->close();
            appEditor->open(project, first);
            editMode();
            EXPECT_EQ(onDisk(), pasted);
            check(onDisk());
        }
    }
    // The words copied from "My name is Paul." deleted where they were
    // spoken: the sentence goes with the copy.
    start(original, true);
    select(QStringLiteral("name is"), QStringLiteral("is"));
    key(Qt::Key_C, Qt::ControlModifier);
    caret(text().indexOf(QStringLiteral("He knew")));
    key(Qt::Key_V, Qt::ControlModifier);
    select(QStringLiteral("My"), QStringLiteral("Paul."));
    key(Qt::Key_Delete);
    const Transcript t = onDisk();
    EXPECT_EQ(joinedSentenceTexts(t.paragraphs[0]), QStringLiteral("J'ai grandi ici."));
    EXPECT_EQ(joinedSentenceTexts(t.paragraphs[2]),
              QStringLiteral("Je m'appelle Paul.|Il connaissait chaque champ.|Nous l'avons vendue."));
    EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), t));
}

// Words typed into a sentence stay typed words through every reload of the
// text: the translation shown or hidden, another font size, an undo carried
// across such a change, a restart. Deleting the sentence's spoken words
// around them then takes its translation away, as it does without a reload.
TEST_P(TranslationKept, TypedWordsStayTypedThroughEveryReload)
{
    const char *const reloads[] = {"display", "font size", "undo across a display change", "restart"};
    for (bool shown : {false, true}) {
        for (const char *reload : reloads) {
            SCOPED_TRACE(testing::Message() << reload << (shown ? ", shown" : ", hidden"));
            start(original, shown);
            caret(text().indexOf(QStringLiteral("built")));
            for (Qt::Key k : {Qt::Key_X, Qt::Key_Y, Qt::Key_Z, Qt::Key_Space})
                key(k);
            const std::string how = reload;
            std::optional<FontSize> size;
            if (how == "display") {
                display(!shown);
            } else if (how == "font size") {
                size.emplace(21);
                appEditor->relayText();
                editMode();
            } else if (how == "undo across a display change") {
                caret(text().indexOf(QStringLiteral("That was")));
                key(Qt::Key_Q);
                display(!shown);
                key(Qt::Key_Z, Qt::ControlModifier);
                ASSERT_FALSE(text().contains(QStringLiteral("qThat")));
            } else {
                appEditor->close();
                appEditor->open(project, first);
                editMode();
            }
            const Transcript typed = onDisk();
            const Word &xyz = typed.paragraphs[1].words[6];
            ASSERT_EQ(xyz.text, QStringLiteral("xyz"));
            EXPECT_TRUE(xyz.timesGiven);
            EXPECT_FALSE(typed.paragraphs[1].words[5].timesGiven);
            // The sentence's own words, on either side of the typed one.
            select(QStringLiteral("built"), QStringLiteral("grandfather."));
            key(Qt::Key_Delete);
            select(QStringLiteral("It"), QStringLiteral("was"));
            key(Qt::Key_Delete);
            const Transcript t = onDisk();
            EXPECT_EQ(joinedSentenceTexts(t.paragraphs[1]), QStringLiteral("La ferme est ancienne."));
            if (Settings::shared().showTranslation()) {
                EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), t));
            }
            size.reset();
        }
    }
}

// With the translation shown, the lines on screen are the sentences stored,
// in the order they were spoken, after every edit: a paragraph pasted back
// from a cut shows its lines, a sentence whose words are all deleted loses
// its line, one whose words now stand after a later sentence's shows its
// line first. Undoing every edit gives back the text as loaded.
TEST_P(TranslationKept, TheLinesShownAreTheSentencesStored)
{
    start(original, true);
    const QString loaded = text();
    const auto same = [&](const char *step) {
        SCOPED_TRACE(step);
        const Transcript t = onDisk();
        EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), t));
    };
    select(QStringLiteral("The farm"), QStringLiteral("He knew"), true);
    key(Qt::Key_X, Qt::ControlModifier);
    same("a paragraph cut with its break");
    caret(text().indexOf(QStringLiteral("That was")));
    key(Qt::Key_V, Qt::ControlModifier);
    same("pasted back before the last one");
    select(QStringLiteral("I grew"), QStringLiteral("here."));
    key(Qt::Key_Delete);
    same("a sentence's words deleted");
    select(QStringLiteral("My name"), QStringLiteral("Paul."));
    key(Qt::Key_X, Qt::ControlModifier);
    caret(text().indexOf(QStringLiteral("ago.")) + 4);
    key(Qt::Key_V, Qt::ControlModifier);
    same("words pasted after a later sentence's");
    const Transcript edited = onDisk();
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(onDisk(), original);
    EXPECT_EQ(text(), loaded);
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(onDisk(), edited);
    same("redone");
}

// Words pasted into the empty paragraph Return made take the speaker that
// paragraph shows, not the one they were copied from.
TEST_P(TranslationKept, ACopyPastedIntoAnEmptyParagraphTakesItsSpeaker)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(original, shown);
        select(QStringLiteral("We sold"), QStringLiteral("sold"));
        key(Qt::Key_C, Qt::ControlModifier);
        caret(text().indexOf(QStringLiteral("That was")));
        key(Qt::Key_Return);
        key(Qt::Key_Up);
        key(Qt::Key_V, Qt::ControlModifier);
        const Transcript t = onDisk();
        ASSERT_EQ(t.paragraphs.size(), original.paragraphs.size() + 1);
        EXPECT_EQ(t.paragraphs[3].words.value(0).text, QStringLiteral("We"));
        EXPECT_EQ(t.paragraphs[3].speakerID, QStringLiteral("S2"));
        // From a paragraph of S1: the empty line shows S2, the pasted words too.
        start(original, shown);
        select(QStringLiteral("The farm"), QStringLiteral("farm"));
        key(Qt::Key_C, Qt::ControlModifier);
        caret(text().indexOf(QStringLiteral("That was")));
        key(Qt::Key_Return);
        key(Qt::Key_Up);
        key(Qt::Key_V, Qt::ControlModifier);
        const Transcript u = onDisk();
        ASSERT_EQ(u.paragraphs.size(), original.paragraphs.size() + 1);
        EXPECT_EQ(u.paragraphs[3].words.value(0).text, QStringLiteral("The"));
        EXPECT_EQ(u.paragraphs[3].speakerID, QStringLiteral("S2"));
        EXPECT_EQ(u.paragraphs[4].speakerID, QStringLiteral("S2"));
        EXPECT_FALSE(idsOf(original).contains(u.paragraphs[3].id));
    }
}

// A sentence the user typed, then translated: it was spoken in those typed
// words and stays with them through later edits elsewhere, a display change,
// a restart, a cut and paste; it goes once they are deleted.
TEST_P(TranslationKept, ATranslationOfTypedWordsStaysWithThem)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(original, shown);
        // After the space before "We": words of their own, without times.
        caret(text().indexOf(QStringLiteral("We sold")));
        QTest::keyClicks(screen->textView(), QStringLiteral("Thank you all. "));
        ASSERT_TRUE(onDisk().paragraphs[2].words[4].timesGiven);
        translation->setEditor(appEditor);
        engine.answer = true;
        translation->start(project, first, QStringLiteral("fr"));
        ASSERT_TRUE(waitFor([&] { return !translation->isRunning(); }));
        engine.answer = false;
        // A finished translation is shown; hidden again as it was.
        ASSERT_TRUE(Settings::shared().showTranslation());
        if (!shown)
            display(false);
        const QString three = QStringLiteral("«He knew every field.»|«Thank you all.»|«We sold it.»");
        ASSERT_EQ(joinedSentenceTexts(onDisk().paragraphs[2]), three);
        // Edits in the first paragraph, around a display change and a restart.
        caret(0);
        key(Qt::Key_A);
        EXPECT_EQ(joinedSentenceTexts(onDisk().paragraphs[2]), three);
        display(!shown);
        caret(0);
        key(Qt::Key_B);
        EXPECT_EQ(joinedSentenceTexts(onDisk().paragraphs[2]), three);
        appEditor->close();
        appEditor->open(project, first);
        editMode();
        caret(0);
        key(Qt::Key_C);
        const Transcript t = onDisk();
        EXPECT_EQ(joinedSentenceTexts(t.paragraphs[2]), three);
        if (Settings::shared().showTranslation()) {
            EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), t));
        }
        // Cut and pasted at the last paragraph's start: the sentence goes
        // with them, and stays there once the words beside them change.
        select(QStringLiteral("Thank"), QStringLiteral("all."));
        key(Qt::Key_X, Qt::ControlModifier);
        caret(text().indexOf(QStringLiteral("That was")));
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_Space);
        const QString moved = QStringLiteral("«Thank you all.»|«That was long ago.»");
        EXPECT_EQ(joinedSentenceTexts(onDisk().paragraphs[2]), QStringLiteral("«He knew every field.»|«We sold it.»"));
        EXPECT_EQ(joinedSentenceTexts(onDisk().paragraphs[3]), moved);
        select(QStringLiteral("sold"), QStringLiteral("it."));
        key(Qt::Key_Delete);
        appEditor->close();
        appEditor->open(project, first);
        editMode();
        caret(0);
        key(Qt::Key_D);
        const Transcript u = onDisk();
        EXPECT_EQ(joinedSentenceTexts(u.paragraphs[3]), moved);
        if (Settings::shared().showTranslation()) {
            EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), u));
        }
        // The typed words deleted: their sentence goes with them.
        select(QStringLiteral("Thank"), QStringLiteral("all."));
        key(Qt::Key_Delete);
        EXPECT_EQ(joinedSentenceTexts(onDisk().paragraphs[3]), QStringLiteral("«That was long ago.»"));
    }
}

// A sentence copied elsewhere, then its own words moved by a cut and a
// paste: the moved words are the ones it was spoken in, not a copy of them,
// and it stays with them, not with the copy made before.
TEST_P(TranslationKept, WordsMovedAfterACopyKeepTheirSentence)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(original, shown);
        select(QStringLiteral("My"), QStringLiteral("Paul."));
        key(Qt::Key_C, Qt::ControlModifier);
        caret(text().indexOf(QStringLiteral("He knew")));
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_Space);
        // The words it was spoken in, moved to their paragraph's end.
        select(QStringLiteral("My"), QStringLiteral("Paul."));
        key(Qt::Key_X, Qt::ControlModifier);
        caret(text().indexOf(QStringLiteral("here.")) + 5);
        key(Qt::Key_Space);
        key(Qt::Key_V, Qt::ControlModifier);
        const auto check = [&](const Transcript &t) {
            ASSERT_EQ(t.paragraphs.size(), original.paragraphs.size());
            EXPECT_EQ(t.paragraphs[0].id, original.paragraphs[0].id);
            EXPECT_EQ(joinedSentenceTexts(t.paragraphs[0]), QStringLiteral("Je m'appelle Paul.|J'ai grandi ici."));
            EXPECT_EQ(joinedSentenceTexts(t.paragraphs[2]),
                      QStringLiteral("Il connaissait chaque champ.|Nous l'avons vendue."));
        };
        const Transcript moved = onDisk();
        check(moved);
        if (shown) {
            EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), moved));
        }
        appEditor->close();
        appEditor->open(project, first);
        editMode();
        check(onDisk());
    }
}

// Words joined into one across two sentences are spoken in neither, whether
// their pieces were loaded or pasted: a sentence whose only words were cut
// and come back joined to a word of another sentence is not stored, and what
// is stored reads the same after a restart and a later edit.
TEST_P(TranslationKept, AWordJoinedAcrossSentencesReadsTheSameAfterARestart)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        start(original, shown);
        // "That was long ago." made one word, cut, and the text opened again.
        for (const char *joined : {"That", "Thatwas", "Thatwaslong"}) {
            caret(text().indexOf(QString::fromUtf8(joined)) + qsizetype(strlen(joined)));
            key(Qt::Key_Delete);
        }
        select(QStringLiteral("Thatwaslongago."), QStringLiteral("Thatwaslongago."));
        key(Qt::Key_X, Qt::ControlModifier);
        appEditor->close();
        appEditor->open(project, first);
        editMode();
        // Pasted right after "it.": one word with it.
        caret(text().indexOf(QStringLiteral("sold it.")) + 8);
        key(Qt::Key_V, Qt::ControlModifier);
        const Transcript pasted = onDisk();
        ASSERT_EQ(pasted.paragraphs[2].words.last().text, QStringLiteral("it.Thatwaslongago."));
        EXPECT_EQ(joinedSentenceTexts(pasted.paragraphs[2]),
                  QStringLiteral("Il connaissait chaque champ.|Nous l'avons vendue."));
        if (shown) {
            EXPECT_EQ(linesShown(*appEditor->document()), linesStored(*appEditor->document(), pasted));
        }
        appEditor->close();
        appEditor->open(project, first);
        editMode();
        caret(0);
        key(Qt::Key_A);
        const Transcript again = onDisk();
        for (qsizetype i = 0; i < again.paragraphs.size(); ++i)
            EXPECT_EQ(joinedSentenceTexts(again.paragraphs[i]), joinedSentenceTexts(pasted.paragraphs.value(i))) << i;
    }
}
