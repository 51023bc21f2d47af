#include "TranslationFixture.h"
#include "WidgetParts.h"
#include "editor/EditorController.h"
#include "translation/ApertiumEngine.h"
#include "ui/translation/TranslateSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTest>

// Sentences that Apertium answers with nothing cost one more run, not one
// per half of the batch; the target list names languages as the table
// writes them; the translate dialog keeps its size and place while the
// target changes.

using Status = TranslationAvailability::Status;

namespace {

// A program that notes each of its runs, then is the installed Apertium.
QString countingApertium(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("apertium"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho \"$1\" >> \"$0.runs\"\nexec /usr/bin/apertium \"$@\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Translation runs (not mode listings) made by `program` so far.
int translationRuns(const QString &program)
{
    QFile log(program + QStringLiteral(".runs"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().split('\n').count("-u"));
}

// `lines` through the modes one after another, a blank line between
// sentences, as the engine sends them: the blocks of the last output.
QStringList throughModes(const QStringList &modes, const QStringList &lines)
{
    QTemporaryDir dir;
    QString input = dir.filePath(QStringLiteral("in.txt"));
    QFile file(input);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(QStringLiteral("\n\n")) + u'\n').toUtf8());
    file.close();
    QByteArray out;
    for (const QString &mode : modes) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/apertium"), {QStringLiteral("-u"), mode, input});
        EXPECT_TRUE(p.waitForFinished(300000));
        out = p.readAllStandardOutput();
        input = dir.filePath(mode + QStringLiteral(".txt"));
        QFile next(input);
        EXPECT_TRUE(next.open(QIODevice::WriteOnly));
        next.write(out);
    }
    return ApertiumEngine::blocks(QString::fromUtf8(out));
}

} // namespace

// French to English through Spanish, 80 sentences of which four come back
// as nothing ("¡" and "¿" alone): those four are empty, every other one is
// translated as the whole batch translates it, and both programs of the
// route run twice in all; also when sentences hold numbers that begin like
// the engine's own markers (a postcode, a phone number, a long reference).
TEST(ApertiumRelay, SentencesAnsweredWithNothingCostOneMoreRun)
{
    QTemporaryDir dir;
    const QString program = countingApertium(dir);
    ApertiumEngine engine({program, QStringLiteral("/usr/share/apertium")});
    const QStringList present = valueOf(await(engine.installedModes()));
    if (!present.contains(QStringLiteral("fr-es")) || !present.contains(QStringLiteral("spa-eng")))
        GTEST_SKIP() << "apertium-fr-es and apertium-eng-spa are not installed";
    const QStringList subjects = {QStringLiteral("La maison"), QStringLiteral("Le moulin"), QStringLiteral("La gare"),
                                  QStringLiteral("Le fleuve"), QStringLiteral("La ville")};
    for (const bool numbers : {false, true}) {
        SCOPED_TRACE(numbers ? "with numbers" : "plain");
        QList<TranslationRequest> requests;
        QStringList answered;
        for (int i = 0; i < 80; ++i) {
            QString text = subjects[i % subjects.size()] + QStringLiteral(" était très vieille en l'an %1.").arg(1800 + i);
            if (i == 5 || i == 77)
                text = QStringLiteral("¡");
            else if (i == 40 || i == 60)
                text = QStringLiteral("¿");
            else if (numbers && i == 12)
                text = QStringLiteral("Le bureau est à Kourou 97310, téléphone 0594 97 31 00.");
            else if (numbers && i == 30)
                text = QStringLiteral("La référence 9731000000000000000042 est connue.");
            if (text.size() > 1)
                answered.append(ApertiumEngine::lineFor(text));
            requests.append({QString::number(i), text});
        }
        const QStringList expected = throughModes({QStringLiteral("fr-es"), QStringLiteral("spa-eng")}, answered);
        ASSERT_EQ(expected.size(), answered.size());

        const int before = translationRuns(program);
        QHash<QString, QString> byId;
        valueOf(await(engine.translate(QStringLiteral("fr"), QStringLiteral("en"), requests,
                                       [&](const TranslationResponse &r) { byId.insert(*r.id, r.text); }),
                      std::chrono::seconds(600)));
        EXPECT_EQ(translationRuns(program) - before, 4);
        QStringList got, wanted;
        qsizetype next = 0;
        for (const TranslationRequest &r : requests) {
            got << byId.value(r.id);
            const bool silent = r.text.size() == 1;
            wanted << (silent ? QString() : ApertiumEngine::joined(answered.at(next), expected.at(next)));
            next += silent ? 0 : 1;
        }
        EXPECT_EQ(got.join(u'\n').toStdString(), wanted.join(u'\n').toStdString());
    }
}

namespace {

struct TargetsTest : TranslationFixture {
    std::unique_ptr<EditorController> editor;
    void SetUp() override
    {
        TranslationFixture::SetUp();
        editor = std::make_unique<EditorController>(*store, settings);
        addItem(transcript({para({tw("The", 0, 1), tw("house", 1, 2), tw("is", 2, 3), tw("red.", 3, 4)})}));
    }
    std::unique_ptr<TranslateSheet> open()
    {
        auto sheet = std::make_unique<TranslateSheet>(project, media, *controller, *store, *editor, settings);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return sheet;
    }
};

} // namespace

// The list names each language as the language table writes it, capitals
// inside and lower case included.
TEST_F(TargetsTest, TheListWritesNamesAsTheTableDoes)
{
    engine.offered = {QStringLiteral("en"), QStringLiteral("hbs"), QStringLiteral("nb"), QStringLiteral("es")};
    const struct {
        const char *language;
        QStringList names;
    } cases[] = {
        {"en", {QStringLiteral("Norwegian Bokmål"), QStringLiteral("Serbo-Croatian"), QStringLiteral("Spanish")}},
        {"fr", {QStringLiteral("Espagnol"), QStringLiteral("Norvégien bokmål"), QStringLiteral("Serbo-croate")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard lang(QString::fromUtf8(c.language));
        TranslationController fresh(*store, settings, toasts, engine);
        auto sheet = std::make_unique<TranslateSheet>(project, media, fresh, *store, *editor, settings);
        sheet->show();
        ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
        auto *targets = partNamed<QComboBox>(*sheet, "targets");
        ASSERT_NE(targets, nullptr);
        QStringList names;
        for (int i = 0; i < targets->count(); ++i)
            names << targets->itemText(i);
        EXPECT_EQ(names.join(u'|').toStdString(), c.names.join(u'|').toStdString());
    }
}

// From the first status shown on, choosing other targets never resizes
// the dialog: not while each status is asked, nor when it comes.
TEST_F(TargetsTest, TheDialogKeepsItsSizeWhileTheTargetChanges)
{
    LanguageGuard en(QStringLiteral("en"));
    engine.offered = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("ca")};
    auto sheet = open();
    ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
    QApplication::processEvents();
    const QRect first = sheet->geometry();
    auto *targets = partNamed<QComboBox>(*sheet, "targets");
    ASSERT_NE(targets, nullptr);
    const QList<std::pair<QString, TranslationAvailability>> choices = {
        {QStringLiteral("es"), {Status::ToInstall, {}, {}, {QStringLiteral("apertium-eng-spa")}}},
        {QStringLiteral("ca"), {Status::Installed, {QStringLiteral("eng-cat")}, {}, {}}},
        {QStringLiteral("fr"), {Status::Unsupported, {}, {}, {}}},
    };
    for (const auto &[code, answer] : choices) {
        SCOPED_TRACE(code.toStdString());
        engine.answer = answer;
        engine.holdAvailability = true;
        targets->setCurrentIndex(targets->findData(code));
        ASSERT_FALSE(sheet->availability().has_value());
        QApplication::processEvents();
        EXPECT_EQ(sheet->geometry(), first) << "while asking";
        engine.release();
        ASSERT_TRUE(waitFor([&] { return sheet->availability().has_value(); }));
        QApplication::processEvents();
        EXPECT_EQ(sheet->geometry(), first) << "once answered";
    }
}
