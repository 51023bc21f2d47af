// The real application, started as a user or CI starts it: the self-test on a
// generated interview, its second series, and one automation run that saves
// the editor as PNG. Each run gets its own data root and user folders.

#include "CutAudio.h"
#include "CutMedia.h"
#include "MediaKinds.h"
#include "TestMedia.h"
#include "PrivateEnvironment.h"
#include "pipeline/Engines.h"
#include "pipeline/ToolProcessGroups.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>

namespace {

// status stays -1 after a timeout or a crash, so it never passes for a real exit code. lines holds
// standard output and err holds standard error.
struct Outcome {
    int status = -1;
    QStringList lines;
    QString err;

    QString text() const { return lines.join(QLatin1Char('\n')); }
    bool has(const QString &line) const { return lines.contains(line); }
};

// One user of the application: a data root and user folders of its own.
class Palomet
{
public:
    // The six folders are made up front. The runtime folder gets owner-only read, write and
    // execute permissions.
    Palomet()
    {
        for (const char *name : {"root", "config", "data", "cache", "runtime", "work"})
            QDir().mkpath(path(QString::fromLatin1(name)));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // All paths live in the temporary folder, which is removed with this object, so nothing
    // outlives a user.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The environment comes from privateEnvironment over this user's folder, and each pair in
    // variables is inserted over it. Standard input is the null device, so the application never
    // waits for typing.
    Outcome run(const QStringList &arguments, const QList<std::pair<QString, QString>> &variables = {}) const
    {
        QProcessEnvironment env = privateEnvironment(m_dir.path());
        for (const auto &[key, value] : variables)
            env.insert(key, value);

        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(PALOMET_EXE), arguments);
        Outcome outcome;
        // The wait is 600000 ms, ten minutes. On timeout the process is killed and reaped; status
        // stays -1, lines stay empty and err says "timed out".
        if (!process.waitForFinished(600000)) {
            process.kill();
            process.waitForFinished();
            outcome.err = QStringLiteral("timed out");
            return outcome;
        }
        // A crash gives -1 rather than the exit code QProcess reports for it.
        outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Splitting text that ends in a newline leaves an empty last piece. It is dropped so the
        // count equals the printed lines, which expectLines compares exactly.
        outcome.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (!outcome.lines.isEmpty() && outcome.lines.constLast().isEmpty())
            outcome.lines.removeLast();
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // The self-test switch takes the media, then the work folder inside this user's directory.
    Outcome selfTest(const QString &media, const QList<std::pair<QString, QString>> &variables = {}) const
    {
        return run({QStringLiteral("--selftest"), media, path("work")}, variables);
    }

    // The stored projects, read from their documents.
    QList<QJsonObject> projects() const
    {
        QList<QJsonObject> found;
        // Every project.json under root/Projects is found, at any depth. A file that cannot be
        // opened is skipped, and one that is not JSON gives an empty object.
        QDirIterator it(path("root/Projects"), {QStringLiteral("project.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                found.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
};

// What the whisper stand-in "hears" in every piece, instead of listening:
// these words, from 0.2 s on, one every 0.25 s.
QString heard(const Palomet &user, const QString &language, const QStringList &words)
{
    // Word i starts at 0.2 + 0.25·i s and lasts 0.2 s: the third word (i = 2) spans 0.7 to 0.9 s.
    // Each word gets a leading space and p = 0.95.
    QJsonArray tokens;
    for (qsizetype i = 0; i < words.size(); ++i)
        tokens.append(QJsonObject{{"text", QLatin1Char(' ') + words.at(i)},
                                  {"start", 0.2 + 0.25 * double(i)},
                                  {"end", 0.4 + 0.25 * double(i)},
                                  {"p", 0.95}});
    // One segment holds all the tokens, with the language given and a probability of 0.97.
    const QJsonObject entry{{"language", language},
                            {"languageProbability", 0.97},
                            {"segments", QJsonArray{QJsonObject{{"tokens", tokens}}}}};
    // Each language has its own file in the user's folder.
    const QString path = user.path("heard-" + language + ".json");
    QFile file(path);
    // An empty path is returned when the file cannot be written.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The entry is stored under the single key "*".
    file.write(QJsonDocument(QJsonObject{{"*", entry}}).toJson());
    return path;
}

// The stand-in recogniser cannot tell espeak-ng's English from other
// languages by itself: the runs that let it listen say what they speak.
const QList<std::pair<QString, QString>> kEnglishSpeech{{"PL_STANDIN_LANGUAGE", "en"}};

// English speech, with a speaker program written from `script` found first
// on PATH, as an installed one would be.
void withSpeakerProgram(const Palomet &user, const QByteArray &script, QList<std::pair<QString, QString>> &variables)
{
    // The script goes in the user's own bin folder and is made executable by its owner.
    const QString bin = user.path("bin");
    QDir().mkpath(bin);
    QFile program(bin + "/sherpa-onnx-offline-speaker-diarization");
    // ASSERT here only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop there too.
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(script);
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    // Any variables already passed in are replaced: English speech, then PATH with bin first, so
    // this script wins over any installed program of that name.
    variables = kEnglishSpeech;
    variables.append({"PATH", bin + ":" + qEnvironmentVariable("PATH")});
}

QByteArray head(const QString &path, int n)
{
    QFile file(path);
    // An empty array comes back when the file cannot be opened, which never equals the expected
    // magic bytes.
    return file.open(QIODevice::ReadOnly) ? file.read(n) : QByteArray();
}

QString ffprobe(const QString &path)
{
    QProcess process;
    // Codec names and timecode tags are printed in compact form, one stream per line.
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name:stream_tags=timecode"), QStringLiteral("-of"),
                   QStringLiteral("compact"), path});
    // The wait is at most 60 s. If ffprobe is missing or fails, the result is empty and the
    // callers' contains() checks fail.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Checks that the lines match the patterns in this order, each pattern
// matching exactly one line, with no other line between them.
void expectLines(const Outcome &outcome, const QStringList &patterns)
{
    // The counts must match first, so an extra or missing line fails before any pattern is tried.
    ASSERT_EQ(outcome.lines.size(), patterns.size()) << qPrintable(outcome.text()) << qPrintable(outcome.err);
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        // The anchors make each pattern match the whole line, not just a part of it.
        const QRegularExpression pattern(QLatin1Char('^') + patterns.at(i) + QLatin1Char('$'));
        EXPECT_TRUE(pattern.match(outcome.lines.at(i)).hasMatch())
            << "line " << i << ": " << qPrintable(outcome.lines.at(i)) << "\n  expected: " << qPrintable(patterns.at(i));
    }
}

// Any seconds and frames within 10:00 in HH:MM:SS:FF.
const QString kTc = QStringLiteral("10:00:\\d\\d:\\d\\d");

class SelfTestRun : public ::testing::Test
{
protected:
    // The main self-test runs once for the whole suite. Its Outcome is shared by the TEST_F tests
    // below, which only read it.
    static void SetUpTestSuite()
    {
        s_user = std::make_unique<Palomet>();
        s_source = TestMedia::interview(TestMedia::sharedDir());
        s_main = std::make_unique<Outcome>(s_user->selfTest(s_source, kEnglishSpeech));
    }
    static void TearDownTestSuite()
    {
        s_main.reset();
        s_user.reset();
    }

    static std::unique_ptr<Palomet> s_user;
    static std::unique_ptr<Outcome> s_main;
    static QString s_source;
};

std::unique_ptr<Palomet> SelfTestRun::s_user;
std::unique_ptr<Outcome> SelfTestRun::s_main;
QString SelfTestRun::s_source;

TEST_F(SelfTestRun, PrintsEveryStageAndEndsOk)
{
    const Outcome &run = *s_main;
    EXPECT_EQ(run.status, 0) << qPrintable(run.text()) << qPrintable(run.err);
    // expectLines allows exactly these thirteen lines in this order, so any added or missing stage
    // fails the test.
    expectLines(run, {
        QStringLiteral("probe: MOV \\(QuickTime\\) H\\.264 \\(High\\) 25 fps TC 10:00:00:00 audio \\[\"aac/1ch\"\\]"),
        QStringLiteral("  track \\S.* -\\d+\\.\\d dB  distinct"),
        QStringLiteral("needs choice: false"),
        QStringLiteral("pipeline done in \\d+\\.\\ds"),
        // The development stand-ins, but for speech detection where set-up installed the Silero model.
        QStringLiteral("engines: transcription stand-in, speech detection %1, speakers stand-in")
            .arg(QRegularExpression::escape(Engines::speechDetector().program.label)),
        QStringLiteral("proxy: stream\\|codec_name=hevc\\|width=640\\|height=360\\|r_frame_rate=25/1\\|"
                       "tag:timecode=10:00:00:00 \\| .* \\| "),
        QStringLiteral("speakers: \\[\"[^\"]+\", \"[^\"]+\"\\] language: en"),
        QStringLiteral("QC: speech \\d+\\.\\ds of \\d+\\.\\ds in 2 regions; language en \\(p=\\d\\.\\d\\d\\); "
                       "uncertain words \\d+"),
        QStringLiteral("  \\[10:00:00:\\d\\d\\] [^:]+: \\S.*"),
        QStringLiteral("  \\[10:00:0[6-9]:\\d\\d\\] [^:]+: \\S.*"),
        QStringLiteral("exports written"),
        QStringLiteral("clips for %1 \u2192 %1 written").arg(kTc),
        QStringLiteral("SELFTEST OK"),
    });
}

TEST_F(SelfTestRun, WritesDocumentsAndClipsAndKeepsToItsDataRoot)
{
    // The checks below read files from the shared run, which are only there if it passed.
    ASSERT_EQ(s_main->status, 0) << qPrintable(s_main->text());
    const QDir work(s_user->path("work"));
    const QString second = s_main->lines.value(9);
    // The first ": " follows the speaker name, since the pattern [^:]+ allows no colon in it and
    // the timecode has no space after its colons.
    const QStringList words = second.mid(second.indexOf(QLatin1String(": ")) + 2).split(QLatin1Char(' '));

    QFile full(work.filePath("full.txt"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(full.readAll()).contains(words.join(QLatin1Char(' '))));
    QFile highlights(work.filePath("highlights.txt"));
    ASSERT_TRUE(highlights.open(QIODevice::ReadOnly));
    const QString marked = QString::fromUtf8(highlights.readAll());
    // The highlight holds the paragraph's first four words but does not run on to six.
    EXPECT_TRUE(marked.contains(words.mid(0, 4).join(QLatin1Char(' ')))) << qPrintable(marked);
    EXPECT_FALSE(marked.contains(words.mid(0, 6).join(QLatin1Char(' ')))) << qPrintable(marked);
    // DOCX files are ZIP archives, so they begin with "PK", and PDF files begin with "%PDF-".
    for (const char *name : {"full.docx", "highlights.docx"})
        EXPECT_EQ(head(work.filePath(name), 2), "PK") << name;
    for (const char *name : {"full.pdf", "highlights.pdf"})
        EXPECT_EQ(head(work.filePath(name), 5), "%PDF-") << name;

    // The copy starts at a key frame, so its timecode is at or before the range's.
    const QString copy = ffprobe(work.filePath("clip_copy.mov"));
    EXPECT_TRUE(copy.contains("codec_name=hevc")) << qPrintable(copy);
    EXPECT_TRUE(copy.contains(QRegularExpression("timecode=10:00:0\\d:\\d\\d"))) << qPrintable(copy);
    const QString burnt = ffprobe(work.filePath("clip_burn.mov"));
    EXPECT_TRUE(burnt.contains("codec_name=hevc") && burnt.contains("codec_name=aac")) << qPrintable(burnt);
    // Only the finished clip_burn.mov may remain, not its dot-named partial file.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(".clip_burn.mov.part")));

    const QList<QJsonObject> projects = s_user->projects();
    // Exactly one stored project, named "selftest", with one media item.
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.constFirst().value("name").toString(), "selftest");
    EXPECT_EQ(projects.constFirst().value("media").toArray().size(), 1);
    // data/Palomet is where the user's own store would be, inside this user's data folder.
    EXPECT_FALSE(QFileInfo::exists(s_user->path("data/Palomet"))) << "the user's own store was used";
}

// A self-test in a data root of its own leaves the user's settings as they
// were: no mark of its projects folder, no last project.
TEST_F(SelfTestRun, WritesNoUserSetting)
{
    ASSERT_EQ(s_main->status, 0) << qPrintable(s_main->text());
    // If the file is missing, written stays empty and both checks pass: no key was written.
    QFile settings(s_user->path("config/Palomet/Palomet.conf"));
    const QString written = settings.open(QIODevice::ReadOnly) ? QString::fromUtf8(settings.readAll()) : QString();
    EXPECT_FALSE(written.contains("projectFolderMarks")) << qPrintable(written);
    EXPECT_FALSE(written.contains("lastProject")) << qPrintable(written);
}

TEST_F(SelfTestRun, AutomationSavesTheEditorAndTheExportDialog)
{
    // The automation opens the project that the suite's self-test left behind.
    ASSERT_EQ(s_main->status, 0);
    // A folder whose name ends in ".png": only the file names get numbers.
    const QString shots = s_user->path("shots.png");
    QDir().mkpath(shots);
    // The English-to-Spanish Apertium mode file decides whether translation is also tried.
    const bool apertium = QFileInfo::exists("/usr/share/apertium/modes/eng-spa.mode");
    // The application starts without arguments and is driven by these variables alone. PL_SELECT
    // and PL_COPY are set to empty values.
    QList<std::pair<QString, QString>> variables{{"PL_SCREEN", "editor"},
                                                 {"PL_SNAPSHOT", shots + "/editor.png"},
                                                 {"PL_SELECT", ""},
                                                 {"PL_COPY", ""},
                                                 {"PL_SHEET", "export"}};
    if (apertium)
        variables.append(std::pair<QString, QString>("PL_TRANSLATE", "es"));
    // An empty argument list starts the application, not the self-test.
    const Outcome run = s_user->run({}, variables);
    EXPECT_EQ(run.status, 0) << qPrintable(run.err);

    // The line after "CLIPBOARD:" is the copied text, which starts and ends with a timecode in
    // brackets.
    const qsizetype clipboard = run.lines.indexOf("CLIPBOARD:");
    ASSERT_GE(clipboard, 0) << qPrintable(run.text());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[%1\\] \\S.*\\[%1\\]$").arg(kTc))
                    .match(run.lines.value(clipboard + 1))
                    .hasMatch())
        << qPrintable(run.text());
    if (apertium) {
        // With translation asked for, its outcome is the first line printed, and the saved
        // transcript records Spanish.
        EXPECT_EQ(run.lines.value(0), "TRANSLATION OK") << qPrintable(run.text());
        const QJsonObject media = s_user->projects().value(0).value("media").toArray().at(0).toObject();
        EXPECT_EQ(media.value("transcript").toObject().value("translationLanguage").toString(), "es");
    }

    const QImage editor(shots + "/editor.png");
    ASSERT_FALSE(editor.isNull());
    EXPECT_GT(editor.width(), 300);
    // Not a blank picture: the window drew its content.
    QSet<QRgb> colours;
    // Every seventh pixel in each direction is sampled. More than 20 distinct colours means the
    // window really drew its content.
    for (int y = 0; y < editor.height(); y += 7)
        for (int x = 0; x < editor.width(); x += 7)
            colours.insert(editor.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    // The second snapshot gets "-1" before the suffix, in a folder whose own ".png" is left alone.
    const QImage dialog(shots + "/editor-1.png");
    ASSERT_FALSE(dialog.isNull()) << "the export dialog";
    // The dialog's area in pixels is smaller than the editor window's. qint64 keeps the products
    // from overflowing.
    EXPECT_LT(qint64(dialog.width()) * dialog.height(), qint64(editor.width()) * editor.height());
}

TEST(SelfTestSecondSeries, PassesEveryCheckAndLeavesTwoEmptyProjects)
{
    // The series retranscribes in French, which the stand-in recogniser
    // could not hear.
    const Palomet user;
    const QString source = TestMedia::interview(TestMedia::sharedDir());
    // 1 << 24 is 16 MiB. That much of the source is kept to show at the end that the run did not
    // write to it.
    const QByteArray before = head(source, 1 << 24);
    const QString script = heard(user, "fr", {"Bonjour,", "merci", "d'être", "venue."});
    const Outcome run = user.selfTest(source, {{"PL_V03", ""}, {"PL_STANDIN_SCRIPT", script}});
    EXPECT_EQ(run.status, 0) << qPrintable(run.text()) << qPrintable(run.err);
    const qsizetype start = run.lines.indexOf("v0.3 checks:");
    // Greater than zero, so the line before it exists and can be checked.
    ASSERT_GT(start, 0) << qPrintable(run.text());
    EXPECT_EQ(run.lines.at(start - 1), "exports written");
    // These are regular expressions, so literal parentheses and dots are escaped. The backup name
    // is matched by the pattern of its timestamp.
    const QStringList expected{
        "  \u2714 start timecode changed \u2192 10:00:00:00",
        "  \u2714 search finds \u201cBonj\u201d \\(2 results\\)",
        "  \u2714 search with no result",
        "  \u2714 speaker detection afterwards: 2 speakers, words kept \\(8\\)",
        "  \u2714 retranscription done \\(8 words, quality report present\\)",
        "  \u2714 previous text backed up \\(transcript-before-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ\\.json\\)",
        "  \u2714 speakers \u2018later\u2019 honoured \\(1 speaker\\)",
        "  \u2714 proxy never modified",
        "  \u2714 file moved to another project with its proxy",
        "  \u2714 file taken out of the project",
        "  \u2714 source file untouched",
        "SELFTEST OK",
    };
    Outcome tail;
    // The remaining lines are wrapped in an Outcome so that expectLines checks them exactly, with
    // nothing after "SELFTEST OK".
    tail.lines = run.lines.mid(start + 1);
    expectLines(tail, expected);

    // The series removes the clips the first part wrote and leaves both projects without media.
    EXPECT_FALSE(QFileInfo::exists(user.path("work/clip_copy.mov")));
    EXPECT_FALSE(QFileInfo::exists(user.path("work/clip_burn.mov")));
    QStringList names;
    for (const QJsonObject &project : user.projects()) {
        names.append(project.value("name").toString());
        EXPECT_TRUE(project.value("media").toArray().isEmpty());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"selftest", "selftest B"}));
    EXPECT_EQ(head(source, 1 << 24), before);
}

TEST(SelfTestSecondSeries, AFailedRetranscriptionIsNoSuccess)
{
    // The stand-in hears English only: asked for French, the retranscription
    // fails and the item keeps its earlier transcript, ready.
    const Palomet user;
    const Outcome run = user.selfTest(TestMedia::interview(TestMedia::sharedDir()),
                                      {{"PL_V03", "1"}, {"PL_STANDIN_LANGUAGE", "en"}});
    EXPECT_EQ(run.status, 1) << qPrintable(run.text());
    // Only lines that start with a tick or a cross are counted. Five means the series stopped at
    // the failed retranscription, its fifth check.
    const QStringList marked = run.lines.filter(QRegularExpression("^  [\u2714\u2718] "));
    ASSERT_EQ(marked.size(), 5) << qPrintable(run.text());
    EXPECT_TRUE(marked.at(3).startsWith("  \u2714 speaker detection afterwards: 2 speakers")) << qPrintable(run.text());
    EXPECT_TRUE(marked.at(4).startsWith("  \u2718 retranscription done (")) << qPrintable(run.text());
    // The reason in the interface language, then the stand-in's own line.
    const qsizetype failed = run.lines.indexOf(QRegularExpression(
        "^SELFTEST FAILED: check failed: retranscription done \\(\\d+ words, quality report present\\): "
        "(Le moteur de transcription de développement ne reconnaît que l'anglais|"
        "The development transcription engine recognises English only).*"));
    ASSERT_GE(failed, 0) << qPrintable(run.text());
    ASSERT_LT(failed + 1, run.lines.size());
    EXPECT_TRUE(run.lines.at(failed + 1).contains(QRegularExpression(
        "^whisper-cli \\(3\\) ?: error: the development stand-in recognises English only")))
        << qPrintable(run.text());
}

TEST(SelfTestFailures, EndWithTheReasonAndStatusOne)
{
    const Palomet user;
    const QString missing = user.path("no such file.mov");
    const QString manual = user.path("manual.pdf");
    struct Case {
        const char *what;
        QStringList arguments;
    };
    const Case cases[] = {
        {"missing source", {"--selftest", missing, user.path("work")}},
        // The self-test is asked first: the manual is not made.
        {"both switches", {"--export-manual", manual, "--selftest", missing, user.path("work")}},
    };
    for (const Case &c : cases) {
        const Outcome run = user.run(c.arguments);
        EXPECT_EQ(run.status, 1) << c.what << qPrintable(run.text());
        // The reason may take more than one line.
        const QStringList failed = run.lines.filter(QRegularExpression("^SELFTEST FAILED: \\S"));
        EXPECT_EQ(failed.size(), 1) << c.what << qPrintable(run.text());
        EXPECT_FALSE(run.has("SELFTEST OK")) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(manual));
}

// A speaker detection that fails is no success, though the transcript came:
// the run says it failed and why, and ends with status 1.
TEST(SelfTestFailures, AFailedSpeakerDetectionFailsTheRun)
{
    const Palomet user;
    QList<std::pair<QString, QString>> variables;
    // The script writes an error to standard error and exits with code 3.
    ASSERT_NO_FATAL_FAILURE(withSpeakerProgram(
        user, "#!/bin/sh\necho 'error: cannot load the segmentation model' >&2\nexit 3\n", variables));

    const Outcome run = user.selfTest(TestMedia::audioMp3(TestMedia::sharedDir()), variables);
    EXPECT_EQ(run.status, 1) << qPrintable(run.text()) << qPrintable(run.err);
    // The engines line names the speaker stage as failed, and no line names sherpa-onnx as the
    // engine used.
    EXPECT_EQ(run.lines.filter(QRegularExpression("^engines: .*, speakers failed$")).size(), 1) << qPrintable(run.text());
    EXPECT_FALSE(run.text().contains("sherpa-onnx,") || run.text().contains("speakers sherpa-onnx"));
    ASSERT_FALSE(run.lines.isEmpty());
    // The last line gives the cause: the program name with its exit code 3 and its error text.
    EXPECT_TRUE(run.lines.constLast().contains(QRegularExpression(
        "^SELFTEST FAILED: speaker detection failed: sherpa-onnx-offline-speaker-diarization \\(3\\) ?: error: "
        "cannot load the segmentation model$")))
        << qPrintable(run.text());
    EXPECT_FALSE(run.has("SELFTEST OK"));
    // The transcript is kept with the cause, as for any user.
    const QJsonObject media = user.projects().value(0).value("media").toArray().at(0).toObject();
    EXPECT_EQ(media.value("status").toString(), "ready");
    EXPECT_TRUE(media.value("qc").toObject().value("speakerDetectionError").toString().startsWith(
        "sherpa-onnx-offline-speaker-diarization (3)"));
}

// A speaker program that ends well but tells no one apart has failed too:
// the run says so with the program's last lines, and ends with status 1.
TEST(SelfTestFailures, ASpeakerRunWithoutATurnFailsTheRun)
{
    // French reasons, as this user has no language set. none covers output with no turn at all;
    // uncovered covers turns that cover no heard word.
    const QString none = QStringLiteral("aucun tour de parole dans la sortie du programme");
    const QString uncovered = QStringLiteral("aucun tour de parole de la sortie du programme ne couvre un mot entendu");
    const struct {
        const char *what;
        const char *script;
        QStringList said;
        QString why;
    } cases[] = {
        {"a line that is no turn", "#!/bin/sh\necho '0.0 -- 1.0 spk_0'\nexit 0\n", {"0.0 -- 1.0 spk_0"}, none},
        {"nothing at all", "#!/bin/sh\nexit 0\n", {}, none},
        // Turns that do not fit a recording of a few seconds.
        {"turns past the end", "#!/bin/sh\necho '140.6 -- 150.6 speaker_00'\n", {"140.6 -- 150.6 speaker_00"},
         uncovered},
        {"turns before the start", "#!/bin/sh\necho '-9.0 -- -0.5 speaker_00'\n", {"-9.0 -- -0.5 speaker_00"},
         uncovered},
        {"turns backwards", "#!/bin/sh\necho '3.0 -- 0.0 speaker_00'\n", {"3.0 -- 0.0 speaker_00"}, uncovered},
        {"times that are no numbers", "#!/bin/sh\necho 'nan -- nan speaker_00'\n", {"nan -- nan speaker_00"},
         QStringLiteral("aucun tour de parole utilisable dans la sortie du programme")},
        {"times that are words", "#!/bin/sh\necho 'abc -- def speaker_0'\necho '0,500 -- 1,200 speaker_1'\n",
         {"abc -- def speaker_0", "0,500 -- 1,200 speaker_1"},
         QStringLiteral("aucun tour de parole utilisable dans la sortie du programme")},
    };
    // Each case gets a fresh user, so no project or settings carry over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Palomet user;
        QList<std::pair<QString, QString>> variables;
        ASSERT_NO_FATAL_FAILURE(withSpeakerProgram(user, c.script, variables));

        const Outcome run = user.selfTest(TestMedia::audioMp3(TestMedia::sharedDir()), variables);
        EXPECT_EQ(run.status, 1) << qPrintable(run.text()) << qPrintable(run.err);
        EXPECT_EQ(run.lines.filter(QRegularExpression("^engines: .*, speakers failed$")).size(), 1)
            << qPrintable(run.text());
        // When no speaker can be told apart, the run falls back to a single speaker, "Locuteur 1".
        EXPECT_EQ(run.lines.filter(QRegularExpression("^speakers: \\[\"Locuteur 1\"\\] ")).size(), 1)
            << qPrintable(run.text());
        EXPECT_FALSE(run.has("SELFTEST OK"));
        // The failure is the run's last words: the cause, then what the program printed.
        const qsizetype failed = run.lines.indexOf("SELFTEST FAILED: speaker detection failed: "
                                                   "sherpa-onnx-offline-speaker-diarization (0) : "
                                                   + c.why);
        ASSERT_GE(failed, 0) << qPrintable(run.text());
        // After the failure line come exactly the lines the program printed, and nothing more.
        EXPECT_EQ(run.lines.mid(failed + 1), c.said) << qPrintable(run.text());
        const QJsonObject media = user.projects().value(0).value("media").toArray().at(0).toObject();
        EXPECT_EQ(media.value("status").toString(), "ready");
        // The saved media stays ready with that single speaker.
        EXPECT_EQ(media.value("speakers").toArray().size(), 1);
    }
}

// A file that ends early, or breaks in the middle, is no success: the run
// ends with the sentence the user reads (in the interface's French), and
// the project keeps what could be read. A whole file passes.
TEST(SelfTestFailures, AFileThatEndsEarlyFailsTheRun)
{
    const QString dir = TestMedia::sharedDir();
    const struct {
        const char *what;
        QString source;
        // read says whether the run gets as far as a ready media item from what could be read.
        bool read; // processed, with what could be read
    } cases[] = {
        {"cut at 45 %, index first", CutMedia::cut(dir, CutMedia::Index::First, 45), true},
        {"cut at 45 %, index last", CutMedia::cut(dir, CutMedia::Index::Last, 45), false},
        {"damaged in the middle", CutMedia::damaged(dir), true},
        {"whole", CutMedia::whole(dir, CutMedia::Index::First), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Palomet user;
        const Outcome run = user.selfTest(c.source, kEnglishSpeech);
        ASSERT_FALSE(run.lines.isEmpty()) << qPrintable(run.err);
        // With the index at the end cut away, the probe fails. ffmpeg's "moov atom not found"
        // comes after the failure line, and no project is stored.
        if (!c.read) {
            // Without its index nothing can be read: the probe says so.
            EXPECT_EQ(run.status, 1) << qPrintable(run.text());
            const qsizetype failed = run.lines.indexOf(
                "SELFTEST FAILED: Ce fichier n'est pas un fichier audio ou vidéo lisible.");
            ASSERT_GE(failed, 0) << qPrintable(run.text());
            EXPECT_TRUE(run.lines.mid(failed + 1).join('\n').contains("moov atom not found")) << qPrintable(run.text());
            EXPECT_TRUE(user.projects().isEmpty());
            continue;
        }
        const QJsonObject media = user.projects().value(0).value("media").toArray().at(0).toObject();
        EXPECT_EQ(media.value("status").toString(), "ready") << qPrintable(run.text());
        const QJsonObject shortRead = media.value("shortRead").toObject();
        // The whole file passes and stores no shortRead entry.
        if (QString(c.what) == "whole") {
            EXPECT_EQ(run.status, 0) << qPrintable(run.text()) << qPrintable(run.err);
            EXPECT_EQ(run.lines.constLast(), "SELFTEST OK");
            EXPECT_FALSE(media.contains("shortRead")) << qPrintable(QJsonDocument(shortRead).toJson());
            continue;
        }
        EXPECT_EQ(run.status, 1) << qPrintable(run.text());
        const double read = shortRead.value("readSeconds").toDouble();
        // The source lasts 10 s. Anything that was read counts for more than 1 s.
        EXPECT_NEAR(shortRead.value("expectedSeconds").toDouble(), 10.0, 0.05);
        EXPECT_GT(read, 1.0);
        // Damaged in the middle, its end whole: damaged, not incomplete; what
        // it lost there is silence of its length, so it keeps its length.
        const bool damaged = QString(c.what) == "damaged in the middle";
        if (damaged) {
            // Damage in the middle leaves the length within 0.1 s of 10 s and gives the
            // damaged-file sentence.
            EXPECT_NEAR(read, 10.0, 0.1);
            EXPECT_EQ(run.lines.constLast(), "SELFTEST FAILED: Fichier endommagé : FFmpeg a signalé des erreurs de "
                                             "décodage, des passages peuvent manquer.")
                << qPrintable(run.text());
        } else {
            EXPECT_LT(read, 9.0) << "a file that lost its end reads shorter";
            // The French sentence uses a decimal comma: 4.53 s read becomes "4,5" after rounding
            // to one decimal.
            EXPECT_EQ(run.lines.constLast(),
                      QStringLiteral("SELFTEST FAILED: Fichier incomplet : seules %1 s sur 10,0 s ont pu être lues.")
                          .arg(QString::number(read, 'f', 1).replace('.', ',')))
                << qPrintable(run.text());
        }
        EXPECT_FALSE(run.has("SELFTEST OK"));
    }
}

// The interface language of a user whose settings are in `user`'s config.
void speaks(const Palomet &user, const char *language)
{
    // The config folder has to exist before the file is written, and the settings take only the
    // interface language.
    QDir().mkpath(user.path("config/Palomet"));
    QFile settings(user.path("config/Palomet/Palomet.conf"));
    // ASSERT only leaves this helper, but a fatal failure here still fails the test.
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray("[General]\nuiLanguage=") + language + "\n");
}

// The self-test of `source` in `language` ends with a line matching `last`
// (failing unless it is "SELFTEST OK"), and what was read is kept.
void expectRunEnds(const QString &source, const char *language, const QString &last)
{
    const Palomet user;
    speaks(user, language);
    // Status 0 is expected only when last is "SELFTEST OK"; any other ending must give 1.
    const Outcome run = user.selfTest(source, kEnglishSpeech);
    ASSERT_FALSE(run.lines.isEmpty()) << qPrintable(run.err);
    EXPECT_EQ(run.status, last == "SELFTEST OK" ? 0 : 1) << qPrintable(run.text());
    // last is a regular expression anchored at both ends and matched against the final line.
    EXPECT_TRUE(QRegularExpression("^" + last + "$").match(run.lines.constLast()).hasMatch())
        << qPrintable(run.text());
    // Whether the run passes or fails, the first project's media is ready and has a transcript.
    const QJsonObject media = user.projects().value(0).value("media").toArray().at(0).toObject();
    EXPECT_EQ(media.value("status").toString(), "ready") << qPrintable(run.text());
    EXPECT_TRUE(media.value("transcript").isObject());
}

// Sound files whose length ffprobe takes from what is there fail the run
// too: an Ogg file cut short (its last page torn) says its end is missing,
// a WAV cut short the length its header promised; in the user's language.
TEST(SelfTestFailures, ACutOggOrWavFailsTheRun)
{
    const QString dir = TestMedia::sharedDir();
    const struct {
        const char *what;
        QString source;
        const char *language;
        QString pattern;
    } cases[] = {
        {"Opus", CutAudio::cut(dir, CutAudio::Kind::Opus, 50), "fr",
         "SELFTEST FAILED: Fichier incomplet : seules \\d+,\\d s ont pu être lues, la fin du fichier manque\\."},
        {"Vorbis", CutAudio::cut(dir, CutAudio::Kind::Vorbis, 50), "en",
         "SELFTEST FAILED: Incomplete file: only \\d+\\.\\d s could be read, the end of the file is missing\\."},
        {"WAV", CutAudio::cut(dir, CutAudio::Kind::Wav, 50), "fr",
         "SELFTEST FAILED: Fichier incomplet : seules [45],\\d s sur 10,0 s ont pu être lues\\."},
        {"WAV", CutAudio::cut(dir, CutAudio::Kind::Wav, 50), "en",
         "SELFTEST FAILED: Incomplete file: only [45]\\.\\d s of 10\\.0 s could be read\\."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.language);
        expectRunEnds(c.source, c.language, c.pattern);
    }
}

// Files whose length a header or a bit-rate guess misstates, judged by what
// they hold: a whole one passes, a cut one fails, in the user's language.
TEST(SelfTestFailures, AFileIsJudgedByWhatItHolds)
{
    const QString dir = TestMedia::sharedDir();
    const struct {
        const char *what;
        QString source;
        const char *language;
        QString last;
    } cases[] = {
        {"VBR MP3 without a length header, cut at 40 %", MediaKinds::cut(dir, QStringLiteral("mp3-vbr"), 40), "fr",
         "SELFTEST FAILED: Fichier incomplet : seules \\d+,\\d s ont pu être lues, la fin du fichier manque\\."},
        {"VBR MP3 without a length header, cut at 75 %", MediaKinds::cut(dir, QStringLiteral("mp3-vbr"), 75), "en",
         "SELFTEST FAILED: Incomplete file: only \\d+\\.\\d s could be read, the end of the file is missing\\."},
        {"WAV from a pipe, 24-bit stereo", MediaKinds::whole(dir, QStringLiteral("wav24-pipe")), "en", "SELFTEST OK"},
        {"MKV whose picture outlasts its sound", MediaKinds::whole(dir, QStringLiteral("mkv")), "fr", "SELFTEST OK"},
        {"raw AAC", MediaKinds::whole(dir, QStringLiteral("aac")), "fr", "SELFTEST OK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.language);
        expectRunEnds(c.source, c.language, c.last);
    }
}

// Stopped from outside while it runs (a logout, Ctrl+C, a closed terminal,
// a hang-up right after the logout's SIGTERM), the self-test fails, says
// why, and leaves none of its programs running: here the speaker program,
// held with a child that refuses SIGTERM.
TEST(SelfTestFailures, AStopBySignalFailsTheRun)
{
    const QString source = TestMedia::interview(TestMedia::sharedDir());
    // The last case sends SIGTERM and then SIGHUP in a row.
    const QList<QList<int>> stops{{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGTERM, SIGHUP}};
    for (const QList<int> &stop : stops) {
        // The trace shows one signal's number, or the negative of the last signal for the pair, so
        // {SIGTERM, SIGHUP} is told apart from {SIGHUP}.
        SCOPED_TRACE(stop.size() == 1 ? stop.constFirst() : -stop.constLast());
        const Palomet user;
        const QString group = user.path("speakers.group");
        QList<std::pair<QString, QString>> variables;
        // The script starts a background sleep that ignores TERM and HUP, writes its own pid to
        // the group file, then replaces itself with a sleep.
        withSpeakerProgram(user,
                           "#!/bin/sh\n(trap '' TERM HUP; exec sleep 600) &\necho $$ > '" + QFile::encodeName(group)
                               + "'\nexec sleep 600\n",
                           variables);
        QProcessEnvironment env = privateEnvironment(user.path(QString()));
        for (const auto &[key, value] : variables)
            env.insert(key, value);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(PALOMET_EXE), {"--selftest", source, user.path("work")});
        ASSERT_TRUE(process.waitForStarted());
        // Once the speaker program and its child are at work.
        pid_t leader = 0;
        // The loop waits up to 20 ms per turn, until the file holds a pid and members(leader)
        // reports at least two processes. If the application exits first, the loop ends and leader
        // may still be 0.
        while (process.state() == QProcess::Running
               && (leader == 0 || ProcessGroups::members(leader).size() < 2)) {
            process.waitForReadyRead(20);
            QFile file(group);
            if (file.open(QIODevice::ReadOnly))
                leader = pid_t(file.readAll().trimmed().toInt());
        }
        ASSERT_GT(leader, 0) << process.readAllStandardOutput().constData();
        for (const int signal : stop)
            ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(600000));
        const QByteArray out = process.readAllStandardOutput();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << out.constData();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QStringList told;
        for (const int signal : stop)
            told << QStringLiteral("SELFTEST FAILED: stopped by signal %1").arg(signal);
        // The last line must name one of the signals sent. For the pair, either one may be the one
        // reported.
        EXPECT_TRUE(told.contains(QString::fromUtf8(lines.constLast()))) << out.constData();
        const QList<pid_t> left = ProcessGroups::members(leader);
        // Leftover processes are killed before the check, so a failure leaves no sleeping program
        // behind.
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        EXPECT_EQ(left, QList<pid_t>{});
    }
}

// Silence throughout: nothing was detected, and nothing says a language was.
TEST(SelfTestAudio, SilenceDetectsNoLanguage)
{
    const Palomet user;
    // No language variable is given: with silence there is nothing to recognise.
    const Outcome run = user.selfTest(TestMedia::silence(TestMedia::sharedDir()));
    EXPECT_EQ(run.status, 0) << qPrintable(run.text()) << qPrintable(run.err);
    // Every line after the proxy line is compared exactly. 0 regions and "?" show that nothing was
    // detected.
    const QStringList tail = run.lines.mid(run.lines.indexOf(QRegularExpression("^proxy: .*")) + 1);
    EXPECT_EQ(tail, (QStringList{"speakers: [\"Locuteur 1\"] language: ?",
                                 "QC: speech 0.0s of 2.0s in 0 regions; language - (p=0.00); uncertain words 0",
                                 "exports written", "SELFTEST OK"}))
        << qPrintable(run.text());
    // No transcription or speaker engine ran, shown as "-", while speech detection still names its
    // engine.
    EXPECT_TRUE(run.text().contains(QRegularExpression("\nengines: transcription -, speech detection [^,]+, speakers -\n")))
        << qPrintable(run.text());
    const QJsonObject qc = user.projects().value(0).value("media").toArray().at(0).toObject().value("qc").toObject();
    EXPECT_FALSE(qc.contains("languageDetected")) << qPrintable(QJsonDocument(qc).toJson());
    // The documents' header says it in the interface language.
    QFile full(user.path("work/full.txt"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(full.readAll());
    // The header is in French, with "i/s" for frames per second, and says no language was
    // detected.
    EXPECT_TRUE(text.contains("Source : silence.wav · TC 00:00:00:00 · 25 i/s · langue non détectée\n")) << qPrintable(text);
}

TEST(SelfTestAudio, AnAudioFileGetsNoClips)
{
    const Palomet user;
    const Outcome run = user.selfTest(TestMedia::audioWav(TestMedia::sharedDir()), kEnglishSpeech);
    EXPECT_EQ(run.status, 0) << qPrintable(run.text()) << qPrintable(run.err);
    ASSERT_FALSE(run.lines.isEmpty());
    // A WAV file has no timecode, so the probe line shows "TC none".
    EXPECT_TRUE(run.lines.constFirst().endsWith(" - TC none audio [\"pcm_s16le/2ch\"]")) << qPrintable(run.text());
    EXPECT_EQ(run.lines.mid(run.lines.size() - 2), (QStringList{"exports written", "SELFTEST OK"}));
    // The proxy of an audio file is AAC, stored as proxy.m4a, and no clips are written.
    EXPECT_TRUE(run.text().contains(QRegularExpression("\nproxy: stream\\|codec_name=aac")));
    EXPECT_FALSE(QFileInfo::exists(user.path("work/clip_copy.mov")));
    QDirIterator proxies(user.path("root/Projects"), {"proxy.m4a"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(proxies.hasNext());
}

} // namespace

namespace {

TEST(Demo, RunsTheSelfTestAndSaysWhereEverythingIs)
{
    QTemporaryDir dir;
    // This test starts from the system environment rather than a private one, with only
    // XDG_DATA_HOME moved into the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    // The binary of this build, not build/palomet (a sanitizer build has its own).
    env.insert("PALOMET_EXE", QStringLiteral(PALOMET_EXE));
    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.setStandardInputFile(QProcess::nullDevice());
    // The demo script takes the folder where it keeps its run.
    demo.start("bash", {PALOMET_SOURCE_DIR "/scripts/demo", dir.filePath("demo")});
    ASSERT_TRUE(demo.waitForFinished(600000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    EXPECT_EQ(demo.exitCode(), 0) << qPrintable(out) << demo.readAllStandardError().constData();
    EXPECT_TRUE(out.contains("\nSELFTEST OK\n")) << qPrintable(out);
    // The demo prints the transcript path after "Transcript:", which must be work/full.txt inside
    // its folder.
    const QRegularExpressionMatch transcript = QRegularExpression("Transcript: +(\\S+)").match(out);
    ASSERT_TRUE(transcript.hasMatch()) << qPrintable(out);
    EXPECT_EQ(transcript.captured(1), QDir(dir.filePath("demo")).filePath("work/full.txt"));
    EXPECT_TRUE(QFileInfo::exists(transcript.captured(1)));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("demo/work/clip_burn.mov")));
    // data/Palomet inside XDG_DATA_HOME would mean the demo used the user's own store.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("data/Palomet")));
}

} // namespace
