#include "Await.h"
#include "Utf8Text.h"
#include "LanguageGuard.h"
#include "WaitFor.h"
#include "WidgetParts.h"
#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "export/TranscriptExport.h"
#include "model/Errors.h"
#include "model/ProjectStore.h"
#include "selftest/AutomationSteps.h"
#include "translation/ApertiumEngine.h"
#include "ui/editor/EditorScreen.h"
#include "ui/translation/TranslateSheet.h"
#include "translation/ApertiumRoutes.h"
#include "translation/TranslationController.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <signal.h>

using Status = TranslationAvailability::Status;

namespace {
QStringList modes(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromUtf8(name);
    return list;
}
} // namespace

TEST(ApertiumRoutes, ModeNames)
{
    EXPECT_EQ(ApertiumRoutes::parseMode(s("eng-spa")), (ApertiumRoutes::Mode{s("eng-spa"), s("en"), s("es"), {}}));
    EXPECT_EQ(ApertiumRoutes::parseMode(s("fr-es")), (ApertiumRoutes::Mode{s("fr-es"), s("fr"), s("es"), {}}));
    EXPECT_EQ(ApertiumRoutes::parseMode(s("eng-cat_valencia_uni")),
              (ApertiumRoutes::Mode{s("eng-cat_valencia_uni"), s("en"), s("ca"), s("valencia_uni")}));
    EXPECT_FALSE(ApertiumRoutes::parseMode(s("eco-fr-es")));
    EXPECT_FALSE(ApertiumRoutes::parseMode(s("eng-xyz")));
    EXPECT_EQ(ApertiumRoutes::parseModeList(s("  eng-spa\n  fr-es\n\n")), modes({"eng-spa", "fr-es"}));
}

TEST(ApertiumRoutes, Plans)
{
    const QStringList here = modes({"eng-spa", "spa-eng", "spa-eng_US", "fr-es", "es-fr", "eco-fr-es", "eng-cat",
                                    "cat-eng", "fra-cat", "cat-fra", "eng-cat_valencia"});
    struct Case {
        const char *source;
        const char *target;
        QStringList installed;
        TranslationAvailability expected;
    };
    const QList<Case> cases = {
        {"en", "es", here, {Status::Installed, modes({"eng-spa"}), {}, {}}},
        // No French-English pair: through Spanish, then Catalan.
        {"fr", "en", here, {Status::Installed, modes({"fr-es", "spa-eng"}), s("es"), {}}},
        {"fr", "en", modes({"fra-cat", "cat-eng"}), {Status::Installed, modes({"fra-cat", "cat-eng"}), s("ca"), {}}},
        {"fr", "en", modes({"fr-es"}), {Status::ToInstall, {}, s("es"), modes({"apertium-eng-spa"})}},
        {"fr", "en", {}, {Status::ToInstall, {}, s("es"), modes({"apertium-fr-es", "apertium-eng-spa"})}},
        {"en", "gl", here, {Status::ToInstall, {}, {}, modes({"apertium-en-gl"})}},
        {"en", "ca", modes({"eng-cat_valencia"}), {Status::Installed, modes({"eng-cat_valencia"}), {}, {}}},
        {"?", "en", here, {}},
        {"en", "en", here, {}},
        {"ja", "en", here, {}},
        {"eo", "en", here, {}}, // Esperanto pairs only go into Esperanto
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApertiumRoutes::plan(s(c.source), s(c.target), c.installed, {}), c.expected)
            << c.source << " -> " << c.target;

    // A package already installed that lacks the direction is not proposed
    // again: another route is.
    EXPECT_EQ(ApertiumRoutes::plan(s("en"), s("gl"), {}, {s("apertium-en-gl")}),
              (TranslationAvailability{Status::ToInstall, {}, s("es"), modes({"apertium-eng-spa", "apertium-es-gl"})}));
    EXPECT_EQ(ApertiumRoutes::plan(s("eu"), s("en"), {}, {s("apertium-eu-en"), s("apertium-eu-es")}).status,
              Status::Unsupported);
}

TEST(ApertiumRoutes, TargetsCoverInstalledAndInstallablePairs)
{
    const QStringList targets = ApertiumRoutes::targetLanguages({});
    for (const char *code : {"en", "es", "fr", "ca", "gl", "pt", "eo", "frp"})
        EXPECT_TRUE(targets.contains(s(code))) << code;
    EXPECT_FALSE(targets.contains(s("ja")));
}

TEST(ApertiumEngine, LinesAndBlocks)
{
    EXPECT_EQ(ApertiumEngine::lineFor(s(" one\ntwo\u2028three ")), s("one two three"));
    EXPECT_EQ(ApertiumEngine::lineFor(s(" \n ")), QString());
    // Characters that print nothing go; the sentence stays.
    EXPECT_EQ(ApertiumEngine::lineFor(s("a\uFFFFb \uFDD0c")), s("ab c"));
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"x\U0010FFFFy\U0001F600")), QString::fromUcs4(U"xy\U0001F600"));
    EXPECT_EQ(ApertiumEngine::lineFor(s("\uFFFF")), QString());
    EXPECT_EQ(ApertiumEngine::lineFor(s("\u00AD \u200B\u2060")), QString());
    EXPECT_EQ(ApertiumEngine::lineFor(s("d\u00ADog\u200D\u200E \u0007cat\u001Cbird")), s("dog cat bird"));
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"fish\U000E0001")), s("fish"));
    // A zero-width joiner between emoji makes one picture of them, and stays;
    // between letters, alone or at a word's edge it joins nothing, and goes.
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::u32string rainbow = U"\U0001F3F3\uFE0F\u200D\U0001F308";
    const std::u32string coder = U"\U0001F469\U0001F3FD\u200D\U0001F4BB";
    const std::u32string shaking = U"\U0001F642\u200D\u2194\uFE0F";
    for (const std::u32string &picture : {family, rainbow, coder, shaking}) {
        const QString word = QString::fromStdU32String(picture);
        EXPECT_EQ(ApertiumEngine::lineFor(s("We ") + word + s(" go")), s("We ") + word + s(" go"));
        EXPECT_EQ(ApertiumEngine::lineFor(s("a") + word + s("b")), s("a") + word + s("b"));
    }
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"\u200D \U0001F44D\u200D x\u200D\U0001F44D \u200D")),
              QString::fromUcs4(U"\U0001F44D x\U0001F44D"));
    // The tags that name a subdivision's flag stay with it, in full; tags
    // anywhere else, or left open, print nothing and go.
    const QString scotland = QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
    EXPECT_EQ(ApertiumEngine::lineFor(s("Go ") + scotland + s(" now.")), s("Go ") + scotland + s(" now ."));
    EXPECT_EQ(ApertiumEngine::lineFor(scotland + scotland), scotland + scotland);
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"x\U000E0067\U000E0062\U000E007F y")), s("x y"));
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062 y\U000E007F")),
              QString::fromUcs4(U"\U0001F3F4 y"));
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"\U0001F3F4\U000E007F\U000E0001")), QString::fromUcs4(U"\U0001F3F4"));
    // Variation selectors stay with what they select.
    EXPECT_EQ(ApertiumEngine::lineFor(QString::fromUcs4(U"I \u2764\uFE0F it \u845B\U000E0100")),
              QString::fromUcs4(U"I \u2764\uFE0F it \u845B\U000E0100"));
    EXPECT_EQ(ApertiumEngine::joined(s("No ."), s("No .")), s("No."));
    EXPECT_EQ(ApertiumEngine::joined(s("Il a dit « non . »"), s("Ha dicho « no . »")), s("Ha dicho « no. »"));
    EXPECT_EQ(ApertiumEngine::joined(s("In 2024."), s("En 2024 .")), s("En 2024 ."));
    EXPECT_EQ(ApertiumEngine::blocks(s("Hola.\n\n Dijo: \"sí\". \n\n\nVale\n")),
              modes({"Hola.", "Dijo: \"sí\".", "Vale"}));
}

// A plain sentence end is set apart from its word; an abbreviation, or a
// capitalised word inside the sentence, keeps its full stop for Apertium.
TEST(ApertiumEngine, SetsApartOnlyAPlainFinalStop)
{
    const struct {
        const char *text;
        const char *line;
    } cases[] = {
        {"No.", "No ."},
        {"I said no.", "I said no ."},
        {"Is it true? No.", "Is it true? No ."},
        {"Il a dit « non. »", "Il a dit « non . »"},
        {"Bring tools, e.g.", "Bring tools, e.g."},
        {"We met at 10:30 a.m.", "We met at 10:30 a.m."},
        {"He moved to the U.S.", "He moved to the U.S."},
        {"He lives at No.", "He lives at No."},
        {"J'ai parlé avec Mme.", "J'ai parlé avec Mme."},
        {"Oh, No.", "Oh, No."},
        {"In 2024.", "In 2024."},
        {"Wait...", "Wait..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApertiumEngine::lineFor(s(c.text)).toStdString(), c.line);
}

// --- Real Apertium runs ----------------------------------------------------------

namespace {

struct Collected {
    QList<TranslationResponse> responses;
};

std::shared_ptr<Outcome<bool>> run(ApertiumEngine &engine, const char *source, const char *target,
                                   const QList<TranslationRequest> &requests, Collected &out)
{
    return await(engine.translate(s(source), s(target), requests,
                                  [&out](const TranslationResponse &r) { out.responses.append(r); }),
                 std::chrono::seconds(300));
}

// The modes installed, asked of the program once: they decide which tests
// run and the routes of the reference runs.
const QStringList &installedModes()
{
    static const QStringList present = valueOf(await(ApertiumEngine().installedModes()));
    return present;
}

bool installed(std::initializer_list<const char *> wanted)
{
    for (const char *mode : wanted)
        if (!installedModes().contains(s(mode)))
            return false;
    return true;
}

// The route the engine plans between installed modes (which packages are
// present only matters to a route still to install).
TranslationAvailability installedRoute(const QString &source, const QString &target)
{
    return ApertiumRoutes::plan(source, target, installedModes(), {});
}

} // namespace

TEST(ApertiumRun, EnglishToSpanish)
{
    ApertiumEngine engine;
    if (!installed({"eng-spa"}))
        GTEST_SKIP() << "apertium-eng-spa is not installed";
    Collected out;
    const QList<TranslationRequest> requests = {{s("0:0"), s("The house is red.")},
                                                {s("0:1"), s("   ")},
                                                {s("1:0"), s("I have\ntwo dogs.")}};
    valueOf(run(engine, "en", "es", requests, out));
    ASSERT_EQ(out.responses.size(), 3);
    QHash<QString, QString> byId;
    for (const TranslationResponse &r : out.responses)
        byId.insert(*r.id, r.text);
    EXPECT_EQ(byId.value(s("0:0")), s("La casa es roja."));
    EXPECT_EQ(byId.value(s("0:1")), QString());
    EXPECT_EQ(byId.value(s("1:0")), s("Tengo dos perros."));
}

namespace {

// What plain `apertium -u` gives for each sentence through the modes of a
// route (sentences apart by a blank line translate as they would alone), its
// spaces collapsed as the controller stores them.
QStringList plainApertium(const QStringList &route, const QStringList &sentences)
{
    QByteArray text = sentences.join(s("\n\n")).toUtf8() + '\n';
    for (const QString &mode : route) {
        QProcess process;
        process.start(ApertiumEngine::Options::standard().program, {s("-u"), mode});
        process.write(text);
        process.closeWriteChannel();
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return {s("apertium failed: ") + QString::fromUtf8(process.readAllStandardError())};
        text = process.readAllStandardOutput();
    }
    QStringList out;
    for (const QString &block : QString::fromUtf8(text).split(s("\n\n"), Qt::SkipEmptyParts))
        out.append(TranslationController::cleaned(block));
    return out;
}

QHash<QString, QString> translated(ApertiumEngine &engine, const char *source, const char *target,
                                   const QList<TranslationRequest> &requests)
{
    Collected out;
    valueOf(run(engine, source, target, requests, out));
    QHash<QString, QString> byId;
    for (const TranslationResponse &r : out.responses)
        byId.insert(*r.id, TranslationController::cleaned(r.text));
    EXPECT_EQ(byId.size(), requests.size());
    return byId;
}

} // namespace

// Abbreviations come out as Apertium gives them for the same sentence; only
// a plain sentence end differs ("no." alone is read as "núm.").
TEST(ApertiumRun, AbbreviationsComeOutAsApertiumGivesThem)
{
    ApertiumEngine engine;
    if (!installed({"eng-spa", "fr-es", "spa-eng"}))
        GTEST_SKIP() << "apertium-eng-spa and apertium-fr-es are not installed";
    struct Case {
        const char *source;
        const char *target;
        const char *sentence;
        const char *expected;
        bool asApertium; // what plain `apertium -u` gives
    };
    const QList<Case> cases = {
        {"en", "es", "Bring tools, e.g.", "Trae herramientas, p. ej.", true},
        {"en", "es", "We met at 10:30 a.m.", "Cumplimos en 10:30 a.m.", true},
        {"en", "es", "He moved to the U.S.", "Movió a los EE.UU.", true},
        // "at No. 5" cut after "No.", as any word ending a sentence.
        {"en", "es", "He lives at No.", "Vive en Núm.", true},
        {"en", "es", "5 on the street.", "5 en la calle.", true},
        {"en", "es", "I said no.", "Dije no.", false},
        {"en", "es", "Is it true? No.", "Es cierto? No.", false},
        {"en", "es", "No.", "No.", false},
        {"fr", "en", "J'ai parlé avec Mme.", "I have spoken with Mrs.", true},
        {"fr", "en", "Dupont hier.", "Dupont yesterday.", true},
        {"fr", "en", "Il a dit non.", "It has said no.", true},
    };
    for (const char *pair : {"en>es", "fr>en"}) {
        const QStringList ends = s(pair).split(u'>');
        QList<TranslationRequest> requests;
        for (const Case &c : cases)
            if (ends == QStringList{s(c.source), s(c.target)})
                requests.append({QString::number(requests.size()), s(c.sentence)});
        const QStringList route = installedRoute(ends.at(0), ends.at(1)).modes;
        const QHash<QString, QString> byId =
            translated(engine, ends.at(0).toUtf8().constData(), ends.at(1).toUtf8().constData(), requests);
        QStringList reference;
        QStringList fromApertium;
        qsizetype k = 0;
        for (const Case &c : cases) {
            if (ends != QStringList{s(c.source), s(c.target)})
                continue;
            EXPECT_EQ(byId.value(QString::number(k++)).toStdString(), c.expected) << c.sentence;
            if (c.asApertium) {
                reference.append(s(c.sentence));
                fromApertium.append(s(c.expected));
            }
        }
        EXPECT_EQ(plainApertium(route, reference), fromApertium);
    }
}

// A sentence made of characters that print nothing, or holding one, keeps its
// place: one soft hyphen alone used to come back as nothing, one U+FFFF to
// stop every sentence after it.
TEST(ApertiumRun, CharactersThatPrintNothingNeverCostASentence)
{
    ApertiumEngine engine;
    if (!installed({"eng-spa"}))
        GTEST_SKIP() << "apertium-eng-spa is not installed";
    const char32_t characters[] = {0x00AD, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x200E, 0x202E,
                                   0x2066, 0x0007, 0x001C, 0x001F, 0xFFFF, 0xFDD0, 0xE0001};
    QList<TranslationRequest> requests;
    for (const char32_t c : characters) {
        const QString mark = QString::fromUcs4(&c, 1);
        const QString code = QString::number(c, 16);
        // Information separators and the zero-width space part words, as a
        // space does ("Zero\u200Bwidth" is two words).
        const bool parts = (c >= 0x1C && c <= 0x1F) || c == 0x200B;
        requests.append({code + s(":alone"), mark});
        requests.append({code + s(":inside"), parts ? s("The dog") + mark + s("is red.") : s("The d") + mark + s("og is red.")});
        requests.append({code + s(":after"), s("The house is red.")});
    }
    const QHash<QString, QString> byId = translated(engine, "en", "es", requests);
    for (const char32_t c : characters) {
        const QString code = QString::number(c, 16);
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(byId.value(code + s(":alone")).toStdString(), "");
        EXPECT_EQ(byId.value(code + s(":inside")).toStdString(), "El perro es rojo.");
        EXPECT_EQ(byId.value(code + s(":after")).toStdString(), "La casa es roja.");
    }
}

namespace {

// A store with one French item of one paragraph, translated through the
// controller as the dialog starts it.
struct ControllerRun {
    QTemporaryDir dir;
    Settings settings{dir.filePath(s("settings.ini"))};
    ProjectStore store{dir.filePath(s("root")), settings};
    ToastCenter toasts;
    TranslationController controller;
    QUuid project;
    QUuid media;

    explicit ControllerRun(ApertiumEngine &engine) : controller(store, settings, toasts, engine) {}

    ::testing::AssertionResult translate(const QList<Word> &words, const char *target)
    {
        return translate(QList<QList<Word>>{words}, target, "fr");
    }
    ::testing::AssertionResult translate(const QList<QList<Word>> &paragraphs, const char *target,
                                         const char *language)
    {
        add(paragraphs, language);
        controller.start(project, media, s(target));
        if (!waitFor([&] { return !controller.isRunning(); }, 300000))
            return ::testing::AssertionFailure() << "still running";
        if (controller.error())
            return ::testing::AssertionFailure() << controller.error()->toStdString();
        return ::testing::AssertionSuccess();
    }
    // An item whose paragraphs hold these words, in `language`.
    void add(const QList<QList<Word>> &paragraphs, const char *language)
    {
        project = store.createProject(s("P")).id;
        MediaItem item;
        item.name = s("entretien.wav");
        Transcript t;
        t.language = s(language);
        for (const QList<Word> &words : paragraphs) {
            Paragraph p;
            p.words = words;
            t.paragraphs.append(p);
        }
        item.transcript = t;
        media = item.id;
        store.addMedia(item, project);
    }
    Transcript stored() const { return *store.media(project, media)->transcript; }
};

} // namespace

// French spaced guillemets through the controller: the closing one stays
// with its sentence, and what is stored has single spaces.
TEST(ApertiumRun, StoredFrenchToSpanishIsClean)
{
    ApertiumEngine engine;
    if (!installed({"fr-es"}))
        GTEST_SKIP() << "apertium-fr-es is not installed";
    ControllerRun run(engine);
    ASSERT_TRUE(run.translate({Word{s("Il"), 0, 1, false, {}}, Word{s("a"), 1, 2, false, {}}, Word{s("dit"), 2, 3, false, {}}, Word{s("«"), 3, 3, false, {}},
                               Word{s("non."), 3, 4, false, {}}, Word{s("»"), 4, 4, false, {}}, Word{s("Puis"), 5, 6, false, {}},
                               Word{s("il"), 6, 7, false, {}}, Word{s("est"), 7, 8, false, {}}, Word{s("parti."), 8, 9, false, {}}},
                              "es"));
    const QList<TranslatedSentence> sentences = *run.stored().paragraphs.at(0).translation;
    ASSERT_EQ(sentences.size(), 2);
    EXPECT_EQ(sentences.at(0).text, s("Ha dicho « no. »"));
    EXPECT_EQ(sentences.at(0).end, 4);
    EXPECT_EQ(sentences.at(1).text, s("Después está marchado."));
}

// Emoji made one by zero-width joiners come back whole, as plain Apertium
// gives them: a family stays one family, the rainbow flag one flag, a skin
// tone and a variation selector stay with their emoji, on a direct route as
// through Spanish.
TEST(ApertiumRun, EmojiJoinedIntoOneStayOne)
{
    ApertiumEngine engine;
    if (!installed({"eng-spa", "fr-es", "spa-eng"}))
        GTEST_SKIP() << "apertium-eng-spa and apertium-fr-es are not installed";
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString rainbow = QString::fromUcs4(U"\U0001F3F3\uFE0F\u200D\U0001F308");
    const QString coder = QString::fromUcs4(U"\U0001F469\U0001F3FD\u200D\U0001F4BB");
    const QString kiss = QString::fromUcs4(U"\U0001F469\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468");
    const QString heart = QString::fromUcs4(U"\u2764\uFE0F");
    struct Sentence {
        QString text;
        QString picture; // what must come back whole
    };
    struct Route {
        const char *source;
        const char *target;
        QList<Sentence> sentences;
    };
    const QList<Route> routes{
        {"en", "es",
         {{s("My family ") + family + s(" is here."), family},
          {s("The flag ") + rainbow + s(" waves."), rainbow},
          {s("Hello ") + coder + s(" there."), coder},
          {s("Kiss ") + kiss + s(" now."), kiss},
          {s("I love ") + heart + s(" you."), heart},
          {s("A cat") + family + s(" runs."), family}}},
        {"fr", "en",
         {{s("Ma famille ") + family + s(" est ici."), family},
          {s("Le drapeau ") + rainbow + s(" flotte."), rainbow}}},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.source);
        QList<QList<Word>> paragraphs;
        QStringList texts;
        for (const Sentence &sentence : route.sentences) {
            QList<Word> words;
            for (const QString &text : sentence.text.split(u' ')) {
                Word word;
                word.text = text;
                word.start = double(words.size());
                word.end = word.start + 1;
                words.append(word);
            }
            paragraphs.append(words);
            texts.append(sentence.text);
        }
        ControllerRun run(engine);
        ASSERT_TRUE(run.translate(paragraphs, route.target, route.source));
        const QStringList modes = installedRoute(s(route.source), s(route.target)).modes;
        const QStringList plain = plainApertium(modes, texts);
        ASSERT_EQ(plain.size(), texts.size());
        const Transcript stored = run.stored();
        for (qsizetype i = 0; i < route.sentences.size(); ++i) {
            ASSERT_TRUE(stored.paragraphs.at(i).translation);
            ASSERT_EQ(stored.paragraphs.at(i).translation->size(), 1);
            const QString got = stored.paragraphs.at(i).translation->at(0).text;
            EXPECT_TRUE(got.contains(route.sentences.at(i).picture)) << got.toStdString();
            EXPECT_EQ(got.toStdString(), plain.at(i).toStdString());
        }
    }
}

// A subdivision's flag is a black flag and tag letters: it comes back whole,
// as plain Apertium gives it, from every route, direct or through a third
// language, and so it is stored and exported.
TEST(ApertiumRun, SubdivisionFlagsComeBackWhole)
{
    ApertiumEngine engine;
    const QStringList flags{
        QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"),
        QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"),
    };
    struct Route {
        const char *source;
        const char *target;
        const char *before; // the flag goes between these
        const char *after;
    };
    const QList<Route> routes{
        // Direct, and through Spanish or Catalan.
        {"en", "es", "The flag", "waves."},
        {"es", "fr", "La bandera", "ondea."},
        {"fr", "en", "Le drapeau", "flotte."},
        {"en", "fr", "The flag", "waves."},
    };
    QStringList ran;
    for (const Route &route : routes) {
        SCOPED_TRACE(std::string(route.source) + " -> " + route.target);
        const TranslationAvailability plan = installedRoute(s(route.source), s(route.target));
        if (plan.status != Status::Installed)
            continue;
        ran << s(route.source) + u'>' + s(route.target);
        QList<QList<Word>> paragraphs;
        QStringList texts;
        for (const QString &flag : flags) {
            QList<Word> words;
            for (const QString &text : (s(route.before) + u' ' + flag + u' ' + s(route.after)).split(u' '))
                words.append(Word{text, double(words.size()), double(words.size() + 1), false, {}});
            paragraphs.append(words);
            texts.append(s(route.before) + u' ' + flag + u' ' + s(route.after));
        }
        ControllerRun run(engine);
        ASSERT_TRUE(run.translate(paragraphs, route.target, route.source));
        const QStringList plain = plainApertium(plan.modes, texts);
        ASSERT_EQ(plain.size(), flags.size());
        const Transcript stored = run.stored();
        for (qsizetype i = 0; i < flags.size(); ++i) {
            ASSERT_TRUE(stored.paragraphs.at(i).translation);
            ASSERT_EQ(stored.paragraphs.at(i).translation->size(), 1);
            const QString got = stored.paragraphs.at(i).translation->at(0).text;
            EXPECT_TRUE(got.contains(flags.at(i))) << got.toStdString();
            EXPECT_EQ(got.toStdString(), plain.at(i).toStdString());
        }
        if (ran.size() > 1)
            continue;
        // The documents carry the stored text.
        const Project project = *run.store.project(run.project);
        for (const ExportFormat format : {ExportFormat::Txt, ExportFormat::Docx}) {
            ExportOptions options;
            options.format = format;
            const QString path = run.dir.filePath(s("export.") + ExportFormats::rawValue(format));
            TranscriptExport::write(project, project.media, options, path);
            QString text;
            if (format == ExportFormat::Txt) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                text = QString::fromUtf8(file.readAll());
            } else {
                QProcess unzip;
                unzip.start(s("unzip"), {s("-p"), path, s("word/document.xml")});
                ASSERT_TRUE(unzip.waitForFinished(-1));
                text = QString::fromUtf8(unzip.readAllStandardOutput());
            }
            for (const QString &flag : flags)
                EXPECT_TRUE(text.contains(flag)) << ExportFormats::rawValue(format).toStdString();
        }
    }
    if (ran.isEmpty())
        GTEST_SKIP() << "no Apertium pair of English, French and Spanish is installed";
    std::cout << "routes: " << ran.join(s(", ")).toStdString() << std::endl;
}

TEST(ApertiumRun, FrenchToEnglishThroughSpanish)
{
    ApertiumEngine engine;
    if (!installed({"fr-es", "spa-eng"}))
        GTEST_SKIP() << "apertium-fr-es and apertium-eng-spa are not installed";
    const TranslationAvailability plan = valueOf(await(engine.availability(s("fr"), s("en"))));
    EXPECT_EQ(plan.modes, modes({"fr-es", "spa-eng"}));

    ControllerRun run(engine);
    ASSERT_TRUE(run.translate({Word{s("La"), 0, 1, false, {}}, Word{s("maison"), 1, 2, false, {}}, Word{s("est"), 2, 3, false, {}},
                               Word{s("rouge."), 3, 4, false, {}}, Word{s("Je"), 4, 5, false, {}}, Word{s("pense"), 5, 6, false, {}},
                               Word{s("que"), 6, 7, false, {}}, Word{s("oui."), 7, 8, false, {}}},
                              "en"));
    const Transcript stored = run.stored();
    ASSERT_TRUE(stored.paragraphs.at(0).translation);
    const QList<TranslatedSentence> sentences = *stored.paragraphs.at(0).translation;
    ASSERT_EQ(sentences.size(), 2);
    EXPECT_EQ(sentences.at(0).start, 0);
    EXPECT_EQ(sentences.at(0).end, 4);
    EXPECT_TRUE(sentences.at(0).text.contains(s("house"), Qt::CaseInsensitive)) << sentences.at(0).text.toStdString();
    EXPECT_TRUE(sentences.at(0).text.contains(s("red"), Qt::CaseInsensitive)) << sentences.at(0).text.toStdString();
    EXPECT_EQ(stored.translationLanguage, s("en"));
}

// Apertium answers a sentence made only of "¡" or "¿" with nothing, which
// moves every later answer up one: that sentence alone is left empty, every
// other one translates as it does alone, on a direct route as through Spanish.
TEST(ApertiumRun, ASentenceAnsweredWithNothingCostsOnlyItself)
{
    ApertiumEngine engine;
    if (!installed({"spa-eng", "fr-es"}))
        GTEST_SKIP() << "apertium-eng-spa and apertium-fr-es are not installed";
    // What the fault rests on: alone, these sentences come back as nothing.
    EXPECT_EQ(plainApertium({s("spa-eng")}, {s("¡"), s("¿")}).join(u'|').remove(u'|').toStdString(), "");

    struct Route {
        const char *source;
        QStringList modes;
        QStringList sentences;
    };
    const QList<Route> routes = {
        {"es", modes({"spa-eng"}),
         {s("Hola, amigos."), s("¡"), s("Buenos días a todos."), s("¿"), s("Gracias por venir.")}},
        {"fr", modes({"fr-es", "spa-eng"}), {s("Bonjour à tous."), s("¡"), s("Merci beaucoup.")}},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.source);
        QList<TranslationRequest> requests;
        QStringList words; // the sentences Apertium answers
        for (qsizetype i = 0; i < route.sentences.size(); ++i) {
            requests.append({QString::number(i), route.sentences.at(i)});
            if (route.sentences.at(i).size() > 1)
                words.append(route.sentences.at(i));
        }
        // Apart by blank lines, sentences translate as they would alone.
        const QStringList alone = plainApertium(route.modes, words);
        ASSERT_EQ(alone.size(), words.size()) << alone.join(u'|').toStdString();
        const QHash<QString, QString> byId = translated(engine, route.source, "en", requests);
        QStringList got;
        QStringList expected;
        for (qsizetype i = 0; i < route.sentences.size(); ++i) {
            got << byId.value(QString::number(i));
            const qsizetype word = words.indexOf(route.sentences.at(i));
            expected << (word < 0 ? QString() : alone.at(word));
        }
        EXPECT_EQ(got, expected);
    }

    // Through the controller, a paragraph that is only "¡" is stored with an
    // empty sentence, and the others with their translations.
    ControllerRun run(engine);
    ASSERT_TRUE(run.translate({{Word{s("Hola,"), 0, 1, false, {}}, Word{s("amigos."), 1, 2, false, {}}},
                               {Word{s("¡"), 2, 3, false, {}}},
                               {Word{s("Gracias"), 3, 4, false, {}}, Word{s("por"), 4, 5, false, {}}, Word{s("venir."), 5, 6, false, {}}}},
                              "en", "es"));
    const Transcript stored = run.stored();
    QStringList texts;
    for (const Paragraph &p : stored.paragraphs) {
        ASSERT_TRUE(p.translation);
        QStringList sentences;
        for (const TranslatedSentence &t : *p.translation)
            sentences << t.text;
        texts << sentences.join(u'|');
    }
    const QStringList alone = plainApertium({s("spa-eng")}, {s("Hola, amigos."), s("Gracias por venir.")});
    EXPECT_EQ(texts, (QStringList{alone.value(0), QString(), alone.value(1)}));
    EXPECT_EQ(stored.translationLanguage, s("en"));
}

TEST(ApertiumRun, MissingProgramAndMissingPair)
{
    ApertiumEngine missing({s("/nonexistent/apertium"), s("/nonexistent")});
    EXPECT_TRUE(valueOf(await(missing.installedModes())).isEmpty());
    const TranslationAvailability plan = valueOf(await(missing.availability(s("en"), s("es"))));
    EXPECT_EQ(plan.status, Status::ToInstall);
    EXPECT_EQ(plan.packages, modes({"apertium-eng-spa"}));

    LanguageGuard english(s("en"));
    Collected out;
    const QList<TranslationRequest> requests = {{s("0:0"), s("Hello there friend.")}};
    try {
        valueOf(run(missing, "en", "es", requests, out));
        ADD_FAILURE() << "no error";
    } catch (const ToolError &error) {
        EXPECT_EQ(error.message(), s("This language pair is not installed: install apertium-eng-spa."));
    }
    EXPECT_TRUE(out.responses.isEmpty());
}

TEST(ApertiumRun, TheEditorShowsTheTranslationUnderItsParagraph)
{
    ApertiumEngine engine;
    if (!installed({"eng-spa"}))
        GTEST_SKIP() << "apertium-eng-spa is not installed";
    QTemporaryDir dir;
    Settings settings(dir.filePath(s("settings.ini")));
    ProjectStore store(dir.filePath(s("root")), settings);
    ToastCenter toasts;
    EditorController editor(store, settings);
    TranslationController controller(store, settings, toasts, engine);
    controller.setEditor(&editor);
    const QUuid project = store.createProject(s("P")).id;
    MediaItem item;
    item.name = s("interview.wav");
    item.status = MediaStatus::Ready;
    item.speakers = {Speaker{s("S1"), s("Ana"), 0}};
    Transcript t;
    t.language = s("en");
    Paragraph p;
    p.speakerID = s("S1");
    p.words = {Word{s("The"), 0, 0.4, false, {}}, Word{s("house"), 0.4, 0.9, false, {}}, Word{s("is"), 0.9, 1.1, false, {}}, Word{s("red."), 1.1, 1.6, false, {}},
               Word{s("I"), 2, 2.2, false, {}}, Word{s("have"), 2.2, 2.5, false, {}}, Word{s("two"), 2.5, 2.8, false, {}}, Word{s("dogs."), 2.8, 3.3, false, {}}};
    t.paragraphs = {p};
    item.transcript = t;
    store.addMedia(item, project);
    settings.setValue(s("showTranslation"), false);
    editor.open(project, item.id);

    // As a user does: the dialog, a target, its status, the button.
    TranslateSheet sheet(project, item.id, controller, store, editor, settings);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(waitFor([&] { return sheet.availability().has_value(); }, 180000));
    EXPECT_EQ(sheet.target(), s("fr")); // English goes to French first
    EXPECT_EQ(sheet.availability()->status, Status::Installed); // through Catalan or Spanish
    auto *targets = partNamed<QComboBox>(sheet, "targets");
    ASSERT_NE(targets, nullptr);
    ASSERT_GE(targets->findData(s("es")), 0);
    targets->setCurrentIndex(targets->findData(s("es")));
    ASSERT_TRUE(waitFor([&] { return sheet.availability().has_value(); }, 180000));
    EXPECT_EQ(sheet.availability()->modes, modes({"eng-spa"}));
    clickNamed(sheet, "translate");
    ASSERT_TRUE(controller.isRunning());
    ASSERT_TRUE(waitFor([&] { return !controller.isRunning(); }, 300000));
    ASSERT_FALSE(controller.error());
    // Shown without asking: the setting is on again and the text reloaded.
    EXPECT_TRUE(settings.showTranslation());
    const QString text = editor.document()->toRawText();
    EXPECT_TRUE(text.contains(s("La casa es roja."))) << text.toStdString();
    EXPECT_TRUE(text.contains(s("Tengo dos perros."))) << text.toStdString();

    {
        AppModel model(store, toasts);
        SourceAvailability sources;
        EditorScreen screen(EditorContext{store, model, editor, sources, settings, project, item.id});
        screen.resize(900, 400);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        EXPECT_TRUE(screen.grab().save(QDir::temp().filePath(s("palomet-editor-translated.png"))));
    }

    // An edit typed afterwards keeps the translation (the text was reloaded).
    editor.rebuild(true);
    EXPECT_TRUE(store.media(project, item.id)->transcript->hasTranslation());
}

// --- A scripted stand-in for the program ----------------------------------------

namespace {

// A shell script that lists `eng-spa`, `fr-es` and `spa-eng` and answers
// each run as `behaviour` says: "echo" copies its input upper-cased, "silent"
// answers the sentence "two" with nothing, "nonewline" omits the final line
// break, "fail" exits 2, "paced" copies one line every 0.1 s, "stuck" never
// answers (its process id in "<script>.pid"), "deaf" answers its first sentence, ignores SIGTERM and answers the
// rest once "<script>.go" exists.
QString fakeApertium(const QTemporaryDir &dir, const char *behaviour)
{
    const QString path = dir.filePath(s("apertium"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArrayLiteral("#!/bin/sh\n"
                                 "if [ \"$1\" = -l ]; then printf '  eng-spa\\n  fr-es\\n  spa-eng\\n'; exit 0; fi\n"
                                 "case \"") + behaviour + QByteArrayLiteral("\" in\n"
                                 "  echo) tr a-z A-Z < \"$3\" ;;\n"
                                 "  silent) sed 's/^two$//' \"$3\" | tr a-z A-Z ;;\n"
                                 "  nonewline) printf 'UNO\\n\\nDOS' ;;\n"
                                 "  fail) echo 'broken pair' >&2; exit 2 ;;\n"
                                 "  slow) if [ ! -e \"$0.seen\" ]; then touch \"$0.seen\"; sleep 20; fi;"
                                 " tr a-z A-Z < \"$3\" ;;\n"
                                 "  paced) while IFS= read -r line; do sleep 0.1; printf '%s\\n' \"$line\"; done < \"$3\" ;;\n"
                                 "  stuck) echo $$ > \"$0.pid\"; exec sleep 600 ;;\n"
                                 "  deaf) trap '' TERM; printf 'ONE\\n\\n';"
                                 " while [ ! -e \"$0.go\" ]; do sleep 0.05; done; printf 'TWO\\n\\nTHREE\\n' ;;\n"
                                 "esac\n"));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ApertiumEngine, ChecksWhatTheProgramReturns)
{
    LanguageGuard english(s("en"));
    const QList<TranslationRequest> requests = {{s("0:0"), s("one")}, {s("0:1"), s("two")}};
    struct Case {
        const char *behaviour;
        QStringList texts;   // the responses, when it succeeds
        const char *error;   // the start of the error, else nullptr
    };
    const QList<Case> cases = {
        {"echo", modes({"ONE", "TWO"}), nullptr},
        {"nonewline", modes({"UNO", "DOS"}), nullptr},
        // Run again by halves: "two" alone gives nothing, and only it is empty.
        {"silent", modes({"ONE", ""}), nullptr},
        {"fail", {}, "apertium (2): broken pair"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.behaviour);
        QTemporaryDir dir;
        ApertiumEngine engine({fakeApertium(dir, c.behaviour), dir.path()});
        Collected out;
        const auto outcome = run(engine, "en", "es", requests, out);
        if (c.error) {
            try {
                valueOf(outcome);
                ADD_FAILURE() << "no error";
            } catch (const ToolError &error) {
                EXPECT_EQ(error.message(), s(c.error));
            }
            continue;
        }
        valueOf(outcome);
        // A later answer for an id replaces the earlier one.
        QHash<QString, QString> byId;
        for (const TranslationResponse &r : out.responses)
            byId.insert(*r.id, r.text);
        EXPECT_EQ(byId.size(), requests.size());
        QStringList texts;
        for (const TranslationRequest &r : requests)
            texts << byId.value(r.id);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(ApertiumEngine, ANewRunStopsTheOneUnderWay)
{
    QTemporaryDir dir;
    const QString program = fakeApertium(dir, "slow");
    ApertiumEngine engine({program, dir.path()});
    const QList<TranslationRequest> requests = {{s("0:0"), s("one")}};
    Collected first;
    bool firstCancelled = false;
    auto runFirst = [&]() -> QCoro::Task<void> {
        try {
            co_await engine.translate(s("en"), s("es"), requests,
                                      [&](const TranslationResponse &r) { first.responses.append(r); });
        } catch (const CancelledError &) {
            firstCancelled = true;
        }
    };
    auto pending = runFirst();
    // The first run's program has started and hangs.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(program + s(".seen")); }, 180000));
    Collected second;
    valueOf(run(engine, "en", "es", requests, second));
    ASSERT_TRUE(waitFor([&] { return firstCancelled; }));
    EXPECT_TRUE(first.responses.isEmpty());
    ASSERT_EQ(second.responses.size(), 1);
    EXPECT_EQ(second.responses.constFirst().text, s("ONE"));
}

namespace {

struct Answers {
    QStringList texts;
    bool callerGone = false;
    int late = 0; // answers given after the caller went away
    bool ended = false;
};

QCoro::Task<void> translateInto(ApertiumEngine &engine, QList<TranslationRequest> requests,
                                std::shared_ptr<Answers> out)
{
    // Named, not written inside the co_await: g++ 12 destroys a lambda that
    // owns its captures twice when it is a temporary of a co_await
    // expression, and `out` would lose one reference too many.
    const TranslationEngine::ResponseHandler onResponse = [out](const TranslationResponse &r) {
        out->texts.append(r.text);
        if (out->callerGone)
            ++out->late;
    };
    try {
        co_await engine.translate(s("en"), s("es"), requests, onResponse);
    } catch (...) {
    }
    out->ended = true;
}

} // namespace

// The engine may go away while its program still writes (a test that gave up,
// the application's end): what comes after reaches no one.
TEST(ApertiumEngine, AnswersNothingOnceItIsGone)
{
    QTemporaryDir dir;
    const QString program = fakeApertium(dir, "deaf");
    auto engine = std::make_unique<ApertiumEngine>(ApertiumEngine::Options{program, dir.path()});
    auto out = std::make_shared<Answers>();
    const QList<TranslationRequest> requests = {{s("0"), s("one")}, {s("1"), s("two")}, {s("2"), s("three")}};
    QCoro::Task<void> pending = translateInto(*engine, requests, out);
    ASSERT_TRUE(waitFor([&] { return out->texts.size() == 1; }, 180000));
    EXPECT_EQ(out->texts, QStringList{s("ONE")});
    out->callerGone = true;
    engine.reset();
    QFile go(program + s(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitFor([&] { return out->ended; }, 180000));
    EXPECT_EQ(out->late, 0) << out->texts.join(u'|').toStdString();
}

// A translation program that never answers, met in the dialog as a user
// meets it: the run ends once it has not moved for the limit, the program is
// stopped, the error is in the dialog's error line and in a toast, the
// stored translation is as it was, and Translate can be pressed again.
TEST(ApertiumEngine, AStuckProgramEndsTheRunInTheDialog)
{
    const struct {
        const char *language;
        const char *error;
    } cases[] = {
        {"fr", "La traduction n'a pas avancé pendant 0,5 s : elle a été arrêtée."},
        {"en", "The translation made no progress for 0.5 s and was stopped."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard lang(s(c.language));
        QTemporaryDir dir;
        const QString program = fakeApertium(dir, "stuck");
        ApertiumEngine engine({program, dir.path()});
        ControllerRun run(engine);
        run.add({{Word{s("Le"), 0, 1, false, {}}, Word{s("chat"), 1, 2, false, {}}, Word{s("dort."), 2, 3, false, {}}}}, "fr");
        run.store.mutateMedia(run.project, run.media, false, [](MediaItem &item) {
            item.transcript->paragraphs[0].translation = QList<TranslatedSentence>{{0, 3, s("The cat sleeps.")}};
            item.transcript->translationLanguage = s("en");
        });
        const Transcript before = run.stored();
        run.controller.setStallLimit(std::chrono::milliseconds(500));
        EditorController editor(run.store, run.settings);
        TranslateSheet sheet(run.project, run.media, run.controller, run.store, editor, run.settings);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        auto *translate = partNamed<QAbstractButton>(sheet, "translate");
        ASSERT_TRUE(waitFor([&] { return translate->isEnabled(); }));
        clickNamed(sheet, "translate");
        ASSERT_TRUE(run.controller.isRunning());
        ASSERT_TRUE(waitFor([&] { return QFile::exists(program + s(".pid")); }));
        ASSERT_TRUE(waitFor([&] { return !run.controller.isRunning(); }));

        auto *error = partNamed<QLabel>(sheet, "error");
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text().toStdString(), c.error);
        EXPECT_EQ(run.toasts.message().value_or(QString()).toStdString(), c.error);
        EXPECT_FALSE(partNamed<QWidget>(sheet, "progressRow")->isVisible());
        EXPECT_TRUE(translate->isEnabled());
        EXPECT_EQ(run.stored(), before);
        QFile pidFile(program + s(".pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; })) << "the program still runs";
        EXPECT_TRUE(sheet.grab().save(QDir::temp().filePath(s("palomet-translate-stuck-%1.png").arg(s(c.language)))));
    }
}

// With PL_TRANSLATE the automation waits as long as the run moves: a route of
// two slow steps, the first of which answers nothing, ends well after the
// limit; a run that stops moving fails once the limit has passed without a
// move.
TEST(AutomationTranslation, WaitsWhileTheRunMovesAndNotForAStuckOne)
{
    LanguageGuard english(s("en"));
    const std::chrono::seconds stall(2);
    for (const char *behaviour : {"paced", "stuck"}) {
        SCOPED_TRACE(behaviour);
        QTemporaryDir dir;
        ApertiumEngine engine({fakeApertium(dir, behaviour), dir.path()});
        ControllerRun run(engine);
        QList<QList<Word>> paragraphs;
        for (int i = 0; i < 20; ++i)
            paragraphs.append({Word{s("Le"), 0, 1, false, {}}, Word{s("chat"), 1, 2, false, {}}, Word{s("dort."), 2, 3, false, {}}});
        run.add(paragraphs, "fr");
        run.controller.setStallLimit(stall);
        const QString line = valueOf(await(
            SnapshotAutomation::awaitTranslation(run.controller, run.project, run.media, s("en")),
            std::chrono::seconds(300)));
        if (QByteArray(behaviour) == "stuck") {
            EXPECT_EQ(line.toStdString(), "TRANSLATION ERROR: The translation made no progress for 2 s and was stopped.");
            continue;
        }
        EXPECT_EQ(line.toStdString(), "TRANSLATION OK");
        const Transcript stored = run.stored();
        for (const Paragraph &p : stored.paragraphs) {
            ASSERT_TRUE(p.translation);
            ASSERT_EQ(p.translation->size(), 1);
            EXPECT_EQ(p.translation->at(0).text, s("Le chat dort."));
        }
    }
}
