/*
 * Checks TranslationController's sentence cutting and text cleaning as static functions, then
 * drives whole runs through TranslationFixture's FakeEngine and reads back what the ProjectStore
 * holds. Each run test sets engine flags such as hold, holdAfter, failAfter or outOfStep before
 * start, because FakeEngine reads them once translate is called and as it answers. It then waits
 * until isRunning turns false and compares the stored transcript, progress, error, toast and
 * showTranslation setting. The last tests check the default target language, and the naming and
 * sorting of offered languages in the interface language.
 */
#include "TranslationFixture.h"

#include <QSignalSpy>

#include <algorithm>

using Sentence = TranslationController::Sentence;

// --- Sentence cut --------------------------------------------------------------

TEST(SentenceCut, CutsAfterThreeWordsAtAClosingMark)
{
    // One table row: a paragraph's words and the sentences expected from them, each as {start,
    // end, text}, where start and end come from the first and last word's times.
    struct Case {
        const char *name;
        QList<Word> words;
        QList<Sentence> expected;
    };
    // Reading the rows: "Il a dit «Oui.»" has three words before the closing word, so it cuts
    // after «Oui.» at time 4. "Oui. Non." has too few words, so it stays one sentence. "Is it
    // true?" cuts at 3 and "Yes it is!" runs from 3 to 6.
    const QList<Case> cases = {
        {"guillemet after the full stop",
         {tw("Il", 0, 1), tw("a", 1, 2), tw("dit", 2, 3), tw("«Oui.»", 3, 4), tw("Puis", 4, 5)},
         {{0, 4, QStringLiteral("Il a dit «Oui.»")}, {4, 5, QStringLiteral("Puis")}}},
        {"two short sentences stay one", {tw("Oui.", 0, 1), tw("Non.", 1, 2)}, {{0, 2, QStringLiteral("Oui. Non.")}}},
        {"a lone quote never ends", {tw("a", 0, 1), tw("b", 1, 2), tw("\"", 2, 3), tw("c", 3, 4)},
         {{0, 4, QStringLiteral("a b \" c")}}},
        {"an ellipsis ends", {tw("Je", 0, 1), tw("ne", 1, 2), tw("sais…", 2, 3), tw("Bon", 3, 4)},
         {{0, 3, QStringLiteral("Je ne sais…")}, {3, 4, QStringLiteral("Bon")}}},
        {"question and exclamation", {tw("Is", 0, 1), tw("it", 1, 2), tw("true?", 2, 3), tw("Yes", 3, 4),
                                      tw("it", 4, 5), tw("is!", 5, 6)},
         {{0, 3, QStringLiteral("Is it true?")}, {3, 6, QStringLiteral("Yes it is!")}}},
        {"no words", {}, {}},
        // A closing guillemet written apart belongs to the sentence it closes.
        {"spaced guillemets",
         {tw("Il", 0, 1), tw("a", 1, 2), tw("dit", 2, 3), tw("«", 3, 3), tw("oui.", 3, 4), tw("»", 4, 4.1),
          tw("Puis", 5, 6), tw("rien", 6, 7)},
         {{0, 4.1, QStringLiteral("Il a dit « oui. »")}, {5, 7, QStringLiteral("Puis rien")}}},
    };
    // para gives the words speaker S1; c.name is printed only when a row fails.
    for (const Case &c : cases)
        EXPECT_EQ(TranslationController::sentences(para(c.words)), c.expected) << c.name;
}

// What the engine wrote is stored with its spaces collapsed, and closing
// marks that begin a sentence go back to the one they close.
TEST(TranslatedText, IsCleanedBeforeItIsStored)
{
    // Leading and trailing spaces and the newline go, and the double space inside shrinks to one.
    EXPECT_EQ(TranslationController::cleaned(QStringLiteral("  Entonces  dejó.\n ")), QStringLiteral("Entonces dejó."));
    // A tab becomes a single space, and the space already before "!" stays, so a mark standing
    // apart keeps its gap.
    EXPECT_EQ(TranslationController::cleaned(QStringLiteral("Qué\t?  No !")), QStringLiteral("Qué ? No !"));
    // A non-breaking space before "?" is not counted as white space to collapse; it comes back
    // unchanged.
    EXPECT_EQ(TranslationController::cleaned(QStringLiteral("Vraiment\u00A0?")), QStringLiteral("Vraiment\u00A0?"));

    // Each row lists the sentence texts before and after moveStrayClosers. "»" moves back with its
    // space ("sí. »"), while ")" joins without one ("rió.)"). A closer with no sentence before it
    // stays where it is.
    const struct {
        QStringList in;
        QStringList out;
    } cases[] = {
        {{QStringLiteral("Dijo « sí."), QStringLiteral("» Después se fue.")},
         {QStringLiteral("Dijo « sí. »"), QStringLiteral("Después se fue.")}},
        {{QStringLiteral("(Se rió."), QStringLiteral(") Bien.")}, {QStringLiteral("(Se rió.)"), QStringLiteral("Bien.")}},
        {{QStringLiteral("“Ok.”"), QStringLiteral("Bien.")}, {QStringLiteral("“Ok.”"), QStringLiteral("Bien.")}},
        {{QStringLiteral("» Solo.")}, {QStringLiteral("» Solo.")}}, // nothing before it
    };
    for (const auto &c : cases) {
        QList<TranslatedSentence> sentences;
        for (const QString &text : c.in)
            sentences.append({0, 1, text});
        TranslationController::moveStrayClosers(sentences);
        QStringList texts;
        for (const TranslatedSentence &sentence : sentences)
            texts.append(sentence.text);
        EXPECT_EQ(texts, c.out) << c.in.join(u'|').toStdString();
    }
}

// --- Runs --------------------------------------------------------------------

TEST_F(TranslationFixture, StoresSentencesInOrderUnderTheirParagraphs)
{
    // The interface language is French for this test, which fixes the toast text checked at the
    // end.
    LanguageGuard french(QStringLiteral("fr"));
    addItem(transcript({para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3), tw("Four", 3, 4)}),
                        para({}),
                        para({tw("Five", 5, 6), tw("six", 6, 7), tw("seven.", 7, 8)})}));
    QSignalSpy finished(controller.get(), &TranslationController::finished);
    translate(QStringLiteral("es"));

    // One batch: every sentence of the transcript goes to the engine in a single translate call.
    ASSERT_EQ(engine.batches.size(), 1);
    // Ids read "paragraph index:sentence index", e.g. "0:1" is the second sentence of the first
    // paragraph.
    QStringList ids;
    for (const TranslationRequest &r : engine.batches.constFirst())
        ids << r.id;
    // The empty paragraph keeps its number: the next one is 2.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("0:0"), QStringLiteral("0:1"), QStringLiteral("2:0")}));

    // Responses came back last first; they are stored in sentence order.
    const Transcript t = stored();
    EXPECT_EQ(t.translationLanguage, QStringLiteral("es"));
    EXPECT_EQ(t.paragraphs.at(0).translation,
              (QList<TranslatedSentence>{{0, 3, QStringLiteral("One two three. [es]")}, {3, 4, QStringLiteral("Four [es]")}}));
    EXPECT_EQ(t.paragraphs.at(1).translation, QList<TranslatedSentence>{}); // translated, no sentence
    EXPECT_EQ(t.paragraphs.at(2).translation,
              (QList<TranslatedSentence>{{5, 8, QStringLiteral("Five six seven. [es]")}}));
    // Progress is 1.0 once each of the three sentences has its answer.
    EXPECT_DOUBLE_EQ(controller->progress(), 1.0);
    EXPECT_FALSE(controller->error());
    // A finished run turns showTranslation on; the remove test below shows that remove leaves it
    // alone.
    EXPECT_TRUE(settings.showTranslation());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(toasts.message(), QStringLiteral("Traduction terminée"));
}

// An engine that answers ids again (its first answers were out of step):
// the later answers are stored, and progress counts each sentence once.
TEST_F(TranslationFixture, ALaterAnswerReplacesAnEarlierOne)
{
    addItem(transcript({para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3), tw("Four", 3, 4)})}));
    // With outOfStep, FakeEngine first sends "out of step" for both ids, then the real answers, so
    // four responses arrive for two sentences.
    engine.outOfStep = true;
    QList<double> progress;
    QObject::connect(controller.get(), &TranslationController::progressChanged,
                     [&] { progress.append(controller->progress()); });
    translate(QStringLiteral("es"));

    EXPECT_EQ(stored().paragraphs.at(0).translation,
              (QList<TranslatedSentence>{{0, 3, QStringLiteral("One two three. [es]")}, {3, 4, QStringLiteral("Four [es]")}}));
    ASSERT_FALSE(progress.isEmpty());
    // If each response were counted, progress would climb to 4/2 = 2.0; the expectation is that it
    // never falls and stays at or below 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.constLast(), 1.0);
}

// The transcript already holds a Spanish translation, so the test can check that a failed French
// run leaves both the text and the language untouched.
TEST_F(TranslationFixture, AFailureMidwayStoresNothing)
{
    Paragraph p = para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3), tw("Four", 3, 4)});
    p.translation = QList<TranslatedSentence>{{0, 4, QStringLiteral("Uno dos tres cuatro")}};
    Transcript before = transcript({p});
    before.translationLanguage = QStringLiteral("es");
    addItem(before);
    // failAfter = 1: FakeEngine delivers one answer, then throws ToolError("engine broke") before
    // the second.
    engine.failAfter = 1;
    translate(QStringLiteral("fr"));

    // The error shown is the ToolError's message as thrown.
    EXPECT_EQ(controller->error(), QStringLiteral("engine broke"));
    EXPECT_EQ(stored(), before);
}

// A run that stops moving ends as failed once the limit passes without a
// move: the engine is stopped, the error told in the interface language and
// by a toast, the stored translation kept, and a new start runs whole; what
// the stopped run answers afterwards reaches nothing.
TEST_F(TranslationFixture, ARunThatStopsMovingEndsAsFailed)
{
    Paragraph p = para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3), tw("Four", 3, 4)});
    p.translation = QList<TranslatedSentence>{{0, 4, QStringLiteral("Uno dos tres cuatro")}};
    Transcript before = transcript({p});
    before.translationLanguage = QStringLiteral("es");
    addItem(before);
    // 100 ms as the stall limit, which the expected messages show as "0,1 s" in French and "0.1 s"
    // in English.
    controller->setStallLimit(std::chrono::milliseconds(100));
    const struct {
        const char *language;
        const char *error;
    } cases[] = {
        {"fr", "La traduction n'a pas avancé pendant 0,1 s : elle a été arrêtée."},
        {"en", "The translation made no progress for 0.1 s and was stopped."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard lang(QString::fromLatin1(c.language));
        // The count before this case, so that exactly one cancel is expected per run.
        const int cancels = engine.cancels;
        engine.holdAfter = 1; // one answer, then nothing
        controller->start(project, media, QStringLiteral("fr"));
        // First the engine must have parked after its one answer; only then is the controller
        // expected to end by itself once the limit passes.
        ASSERT_TRUE(waitFor([&] { return engine.isHeld(); }));
        ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));
        EXPECT_EQ(controller->error(), QString::fromUtf8(c.error));
        EXPECT_EQ(toasts.message(), QString::fromUtf8(c.error));
        // The stall stops the engine through cancel, which also releases the parked coroutine.
        EXPECT_EQ(engine.cancels, cancels + 1);
        EXPECT_EQ(stored(), before);
    }

    // Without holdAfter, the last run answers every sentence and must replace the Spanish
    // translation with the French one.
    engine.holdAfter.reset();
    translate(QStringLiteral("fr"));
    EXPECT_FALSE(controller->error());
    const Transcript after = stored();
    ASSERT_TRUE(after.paragraphs.at(0).translation);
    EXPECT_EQ(*after.paragraphs.at(0).translation,
              (QList<TranslatedSentence>{{0, 3, QStringLiteral("One two three. [fr]")}, {3, 4, QStringLiteral("Four [fr]")}}));
    EXPECT_EQ(after.translationLanguage, QStringLiteral("fr"));
}

// Two paragraphs with no words give no sentence to send, yet the run still records its target
// language.
TEST_F(TranslationFixture, AnEmptyTranscriptGetsItsLanguageAndNoTranslation)
{
    addItem(transcript({para({}), para({})}));
    translate(QStringLiteral("fr"));
    const Transcript t = stored();
    EXPECT_EQ(t.translationLanguage, QStringLiteral("fr"));
    for (const Paragraph &p : t.paragraphs)
        EXPECT_EQ(p.translation, QList<TranslatedSentence>{});
    EXPECT_FALSE(t.hasTranslation());
    EXPECT_DOUBLE_EQ(controller->progress(), 0.0); // no response, no division by zero
}

TEST_F(TranslationFixture, EditsDuringTheRunAreKept)
{
    Paragraph kept = para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3)});
    Paragraph edited = para({tw("Four", 3, 4), tw("five", 4, 5), tw("six.", 5, 6)});
    addItem(transcript({kept, edited}));
    // hold parks translate before its first answer, so the store can be edited while the run is
    // under way.
    engine.hold = true;
    controller->start(project, media, QStringLiteral("es"));
    ASSERT_TRUE(waitFor([&] { return engine.isHeld(); }));

    // Meanwhile a paragraph is inserted first and the second one is corrected.
    store->mutateMedia(project, media, false, [](MediaItem &item) {
        item.transcript->paragraphs[1].words[0].text = QStringLiteral("Fore");
        item.transcript->paragraphs.prepend(para({tw("New", 10, 11)}));
    });
    engine.release();
    ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));

    const Transcript t = stored();
    ASSERT_EQ(t.paragraphs.size(), 3);
    EXPECT_FALSE(t.paragraphs.at(0).translation); // not sent
    // The answers are expected on the paragraph they were cut from, found by id even though its
    // index moved.
    EXPECT_EQ(t.paragraphs.at(1).id, kept.id);
    EXPECT_EQ(t.paragraphs.at(1).translation,
              (QList<TranslatedSentence>{{0, 3, QStringLiteral("One two three. [es]")}}));
    EXPECT_EQ(t.paragraphs.at(2).words.at(0).text, QStringLiteral("Fore")); // the edit stays
    // The corrected paragraph gets no translation, even though its old words were sent.
    EXPECT_FALSE(t.paragraphs.at(2).translation);
}

// The first run is parked; hold is cleared before the second start, so only the second runs to the
// end.
TEST_F(TranslationFixture, ASecondStartStopsTheFirst)
{
    addItem(transcript({para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3)})}));
    engine.hold = true;
    controller->start(project, media, QStringLiteral("fr"));
    ASSERT_TRUE(waitFor([&] { return engine.isHeld(); }));
    engine.hold = false;
    controller->start(project, media, QStringLiteral("es"));
    ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));
    QCoreApplication::processEvents(); // let the stopped run unwind

    // The second start cancels the first once. That cancel releases the parked run, which then
    // sees its flag set and throws CancelledError.
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_EQ(engine.batches.size(), 2);
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(stored().translationLanguage, QStringLiteral("es"));
    EXPECT_EQ(stored().paragraphs.at(0).translation->constFirst().text, QStringLiteral("One two three. [es]"));
}

// A media item with no transcript: start must do nothing and send nothing to the engine.
TEST_F(TranslationFixture, StartWithoutTranscriptDoesNothingAndRemoveClears)
{
    addItem(std::nullopt);
    controller->start(project, media, QStringLiteral("fr"));
    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(engine.batches.isEmpty());

    addItem(transcript({para({tw("One", 0, 1), tw("two", 1, 2), tw("three.", 2, 3)})}));
    translate(QStringLiteral("fr"));
    ASSERT_TRUE(stored().hasTranslation());
    // showTranslation is turned off by hand first, so the last check can show that remove does not
    // switch it back on.
    settings.setValue(QStringLiteral("showTranslation"), false);
    controller->remove(project, media);
    EXPECT_FALSE(stored().translationLanguage);
    EXPECT_FALSE(stored().paragraphs.at(0).translation);
    EXPECT_FALSE(settings.showTranslation()); // left as it was
}

// --- Languages -----------------------------------------------------------------

TEST(TranslationTargets, DefaultTarget)
{
    // From these cases: an existing translation language wins. Otherwise English goes to fr and
    // anything else, or no transcript, goes to en. If that choice is not offered, the only offered
    // code is taken, and with nothing offered the result is empty.
    const QStringList offered{QStringLiteral("ca"), QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr")};
    Transcript english;
    english.language = QStringLiteral("en");
    Transcript spanish;
    spanish.language = QStringLiteral("es");
    Transcript translated = spanish;
    translated.translationLanguage = QStringLiteral("ca");
    EXPECT_EQ(TranslationController::defaultTarget(english, offered), QStringLiteral("fr"));
    EXPECT_EQ(TranslationController::defaultTarget(spanish, offered), QStringLiteral("en"));
    EXPECT_EQ(TranslationController::defaultTarget(std::nullopt, offered), QStringLiteral("en"));
    EXPECT_EQ(TranslationController::defaultTarget(translated, offered), QStringLiteral("ca"));
    EXPECT_EQ(TranslationController::defaultTarget(english, {QStringLiteral("es")}), QStringLiteral("es"));
    EXPECT_EQ(TranslationController::defaultTarget(english, {}), QString());
}

TEST_F(TranslationFixture, LanguagesAreSortedByTheirShownName)
{
    const auto codes = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *code : list)
            out << QString::fromUtf8(code);
        return out;
    };
    // "xx" has no known name; it is shown as its code and expected last in both orders.
    engine.offered = codes({"en", "nn", "nl", "nb", "eo", "es", "de", "xx"});
    // Sorted as the interface language sorts: accents and case second.
    const struct {
        const char *language;
        QStringList order;
    } cases[] = {
        // Allemand, Anglais, Espagnol, Espéranto, Néerlandais, Norvégien bokmål, Norvégien nynorsk, xx.
        {"fr", codes({"de", "en", "es", "eo", "nl", "nb", "nn", "xx"})},
        // Dutch, English, Esperanto, German, Norwegian Bokmål, Norwegian Nynorsk, Spanish, xx.
        {"en", codes({"nl", "en", "eo", "de", "nb", "nn", "es", "xx"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard lang(QString::fromUtf8(c.language));
        // A fresh controller per interface language, whose loadSupported is awaited before
        // supported() is read.
        TranslationController fresh(*store, settings, toasts, engine);
        valueOf(await(fresh.loadSupported()));
        EXPECT_EQ(fresh.supported().join(u' ').toStdString(), c.order.join(u' ').toStdString());
    }
    LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(TranslationController::name(QStringLiteral("nb")), QString::fromUtf8("Norvégien bokmål"));
    EXPECT_EQ(TranslationController::name(QStringLiteral("nn")), QString::fromUtf8("Norvégien nynorsk"));
    EXPECT_EQ(TranslationController::name(QStringLiteral("xx")), QStringLiteral("xx"));
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(TranslationController::name(QStringLiteral("es")), QStringLiteral("Spanish"));
    EXPECT_EQ(TranslationController::name(QStringLiteral("ast")), QStringLiteral("Asturian"));
}
